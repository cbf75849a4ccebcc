#!/bin/bash
# A program outside this tree carries the reporter with rudevudid_link alone, built from the
# README's own example: once with this tree added as a subdirectory, once with the reporter
# installed from the build tree and found as a package. Both are configured with the print
# program's packages made unfindable. The example calls the reporter through its public header
# (a caught failure reported, a listener's custom data line in every report), and its failure
# that nothing catches must be reported too. Against the installed package the example is then
# built as people build programs for their users: with CMake's defaults, as Release, stripped
# after the build, with NO_LINE_TABLES, and without any DWARF at all; each must link and report
# the failing function, with its file and line wherever the program has line tables.
#
# usage: carry_reporter_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# The example: each indented block of the README section after a line "`FILE`:" is FILE.
mkdir -p "$work/app"
awk -v out="$work/app" '
    /^## / { inside = ($0 == "## Carrying the reporter in your program"); file = ""; next }
    !inside { next }
    /^`[^`]+`:$/ { file = substr($0, 2, length($0) - 3); next }
    file != "" && /^    / { print substr($0, 5) > (out "/" file); begun[file] = 1; next }
    file != "" && /^$/ { if (begun[file]) print "" > (out "/" file); next }
    { file = "" }
' "$source_dir/README.md"
[[ -s $work/app/CMakeLists.txt && -s $work/app/main.cpp ]] ||
    fail "the README section holds no CMakeLists.txt and main.cpp"

plain_options=(-G Ninja
    -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON -DCMAKE_DISABLE_FIND_PACKAGE_Cups=ON
    -DCMAKE_DISABLE_FIND_PACKAGE_JPEG=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON)
configure_options=("${plain_options[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo)
if command -v ccache > /dev/null; then
    configure_options+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    # The copy's objects are the same as the build tree's wherever it lies.
    export CCACHE_NOHASHDIR=1
fi

# Runs the example without an argument and checks what its user would see: two reports, the
# caught failure's and the one that ends the program, each with the listener's line. With
# `lines` the call stacks show PrintLabel (inlined into main or not) at the line that throws and
# main at the line of each failing call, from the program's stored line tables; with `symbols`
# they name main from the symbol table, with the offset of the call and no file.
check_report() {
    local program=$1 name=$2 expect=$3 home=$work/home-$2
    mkdir -p "$home"
    local status=0
    env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" XDG_DATA_HOME="$home/data" \
        timeout 120 "$program" > "$work/out-$name" 2> "$work/err-$name" || status=$?
    local report=$work/err-$name
    [[ $status -eq 1 ]] || { cat "$report" >&2; fail "$name: exit status $status, not 1"; }
    grep -q "std::invalid_argument" "$report" || fail "$name: no report on standard error"
    grep -q "A label needs a product name." "$report" || fail "$name: the message is missing"
    grep -q "A price needs digits." "$report" || fail "$name: the caught failure is not reported"
    local call caught throw price
    call=$(grep -n 'PrintLabel(argc' "$work/app/main.cpp" | cut -d: -f1)
    caught=$(grep -n 'PrintPrice(argc' "$work/app/main.cpp" | cut -d: -f1)
    throw=$(grep -n 'throw std::invalid_argument("A label' "$work/app/main.cpp" | cut -d: -f1)
    price=$(grep -n 'throw std::invalid_argument("A price' "$work/app/main.cpp" | cut -d: -f1)
    if [[ $expect == lines ]]; then
        grep -Eq "\|main\.cpp *\|[^|]*\|main *\|$call\[" "$report" ||
            { cat "$report" >&2; fail "$name: main.cpp, main, line $call not in the call stack"; }
        grep -Eq "\|main\.cpp *\|[^|]*\|main *\|$caught\[" "$report" ||
            { cat "$report" >&2; fail "$name: the caught failure at line $caught not reported"; }
        grep -Eq "\|main\.cpp *\|[^|]*\|PrintPrice( \(inlined\))? *\|$price\[" "$report" ||
            { cat "$report" >&2; fail "$name: PrintPrice at line $price not in the call stack"; }
        grep -Eq "\|main\.cpp *\|[^|]*\|PrintLabel( \(inlined\))? *\|$throw\[" "$report" ||
            { cat "$report" >&2; fail "$name: PrintLabel at line $throw not in the call stack"; }
    else
        grep -Eq "\|shelf_label *\| +\|[^|]*\|main(\.cold)?\+0x[0-9a-f]+ *\| *\|" "$report" ||
            { cat "$report" >&2; fail "$name: main and its offset not in the call stack"; }
        ! grep -q "main\.cpp" "$report" || fail "$name: a file without line tables is named"
    fi
    [[ -s $home/data/RudevuDid/shelf_label.rdl ]] || fail "$name: the report was not logged"
    [[ $(grep -c "Shelf: B4" "$home/data/RudevuDid/shelf_label.rdl") -eq 2 ]] ||
        fail "$name: the log holds not two reports with the listener's line"
    [[ ! -s $work/out-$name ]] || fail "$name: the reporter wrote to standard output"
}

# Builds the example in SOURCE (a folder of $work) against the installed package into
# $work/NAME, configured with the options that follow, and keeps the build's output in
# $work/build-NAME.log.
build_installed() {
    local name=$1 source=$2
    shift 2
    cmake -S "$work/$source" -B "$work/$name" "$@" -DCMAKE_PREFIX_PATH="$work/prefix" \
        > "$work/configure-$name.log" 2>&1 ||
        { cat "$work/configure-$name.log" >&2; fail "$name: configure"; }
    nice cmake --build "$work/$name" -j2 > "$work/build-$name.log" 2>&1 ||
        { tail -50 "$work/build-$name.log" >&2; fail "$name: build"; }
}

echo "== as a subdirectory"
cmake -S "$work/app" -B "$work/sub" "${configure_options[@]}" -DRUDEVUDID_SOURCE="$source_dir" \
    > "$work/configure-sub.log" 2>&1 || { cat "$work/configure-sub.log" >&2; fail "configure"; }
nice cmake --build "$work/sub" -j2 > "$work/build-sub.log" 2>&1 ||
    { tail -50 "$work/build-sub.log" >&2; fail "build as a subdirectory"; }
# Only the reporter's part of the tree is built, not the print program.
[[ ! -e $work/sub/rudevudid/src/driver ]] || fail "the print program was configured"
check_report "$work/sub/shelf_label" sub lines

echo "== as an installed package"
cmake --install "$build_dir" --prefix "$work/prefix" --component RudevuDid \
    > "$work/install.log" 2>&1 || { cat "$work/install.log" >&2; fail "install"; }
for tool in rdstore rddebugdata rdopts rdsym rdlog rddisasm; do
    [[ -x $work/prefix/bin/$tool ]] || fail "$tool was not installed"
done
build_installed installed app "${configure_options[@]}"
check_report "$work/installed/shelf_label" installed lines
options=$("$work/prefix/bin/rdopts" show "$work/installed/shelf_label")
grep -qx "TerminateOperation=1" <<< "$options" ||
    fail "the OPTIONS of rudevudid_link are not in the stored block"
echo "both ways carry the reporter"

echo "== built as programs are shipped"
call_line=$(grep -n 'PrintLabel(argc' "$work/app/main.cpp" | cut -d: -f1)
throw_line=$(grep -n 'throw std::invalid_argument("A label' "$work/app/main.cpp" | cut -d: -f1)
build_installed defaults app "${plain_options[@]}"
check_report "$work/defaults/shelf_label" defaults lines
grep -Eq "^ *FLAGS = .*-g1( |$)" "$work/defaults/build.ninja" ||
    fail "defaults: the program is not compiled with line tables"

# A debug level that the program's build chooses itself is kept, not lowered to -g1.
mkdir -p "$work/app-own-g"
cp "$work/app/main.cpp" "$work/app-own-g/"
sed 's/^rudevudid_link(shelf_label /target_compile_options(shelf_label PRIVATE -g)\n&/' \
    "$work/app/CMakeLists.txt" > "$work/app-own-g/CMakeLists.txt"
cmake -S "$work/app-own-g" -B "$work/own-g" "${plain_options[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$work/prefix" > "$work/configure-own-g.log" 2>&1 ||
    { cat "$work/configure-own-g.log" >&2; fail "own-g: configure"; }
grep -Eq "^ *FLAGS = .* -g( |$)" "$work/own-g/build.ninja" || fail "own-g: -g is not used"
! grep -Eq "^ *FLAGS = .*-g1" "$work/own-g/build.ninja" || fail "own-g: -g is lowered to -g1"

build_installed release app "${plain_options[@]}" -DCMAKE_BUILD_TYPE=Release
check_report "$work/release/shelf_label" release lines
# The optimiser folds PrintLabel into main: its row says so.
grep -Eq "\|PrintLabel \(inlined\) *\|" "$work/err-release" ||
    fail "release: the inlined PrintLabel is not marked as inlined"
# rdsym tells the same rows for the address of the report.
row=$(grep -E "\|PrintLabel \(inlined\) *\|" "$work/err-release" | cut -d'|' -f2)
base=$(sed -n '/^Modules Information/,/^$/p' "$work/err-release" |
    grep -E "^\|[0-9a-f]{16}\|shelf_label +\|" | head -1 | cut -d'|' -f2)  # in both reports
symbols=$("$work/prefix/bin/rdsym" --inlined "$work/release/shelf_label" \
    "$(printf "%x" $((0x$row - 0x$base)))" | cut -f3,5,6)
[[ $symbols == $'main.cpp\tPrintLabel (inlined)\t'"$throw_line"$'\nmain.cpp\tmain\t'"$call_line" ]] ||
    fail "release: rdsym --inlined tells other rows: $symbols"

# What strip removes (symbols, DWARF) the stored block has kept.
mkdir -p "$work/stripped"
cp "$work/release/shelf_label" "$work/stripped/"
strip "$work/stripped/shelf_label"
readelf -S "$work/stripped/shelf_label" | grep -Eq "\.symtab|\.debug_line" &&
    fail "strip left the symbols or the line tables"
check_report "$work/stripped/shelf_label" stripped lines

# Without line tables, only the reporter's own libraries bring DWARF.
mkdir -p "$work/app-no-lines"
cp "$work/app/main.cpp" "$work/app-no-lines/"
sed 's/rudevudid_link(shelf_label /rudevudid_link(shelf_label NO_LINE_TABLES /' \
    "$work/app/CMakeLists.txt" > "$work/app-no-lines/CMakeLists.txt"
grep -q NO_LINE_TABLES "$work/app-no-lines/CMakeLists.txt" || fail "NO_LINE_TABLES not added"
build_installed no-lines app-no-lines "${plain_options[@]}" -DCMAKE_BUILD_TYPE=Release
check_report "$work/no-lines/shelf_label" no-lines symbols

# No DWARF at all: -g0, and the linker drops what the reporter's libraries bring. The build
# step says once why the stacks will have no lines, and the program links.
build_installed no-dwarf app "${plain_options[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS=-g0 -DCMAKE_EXE_LINKER_FLAGS=-Wl,--strip-debug
[[ $(grep -c "has no DWARF debug information" "$work/build-no-dwarf.log") -eq 1 ]] ||
    { cat "$work/build-no-dwarf.log" >&2; fail "no-dwarf: not one warning of the build step"; }
check_report "$work/no-dwarf/shelf_label" no-dwarf symbols
echo "every build reports its failing function"

echo "== components"
# A program without a display asks for the reporter without its Screenshot component: its
# configuration looks for no X11 library and it links none. Its options ask for a screenshot of
# every report handed to the mail client (none is on its PATH): it says once why there is no
# picture, and still fails with its report logged. Asking for the component brings libX11; a
# component that does not exist is refused.
# with_components NAME COMPONENTS [OPTION...]: the example as $work/app-NAME.
with_components() {
    local name=$1 components=$2
    shift 2
    mkdir -p "$work/app-$name"
    cp "$work/app/main.cpp" "$work/app-$name/"
    local asked="find_package(RudevuDid REQUIRED COMPONENTS $components)"
    sed -e "s/find_package(RudevuDid REQUIRED)/$asked/" \
        -e "s/^rudevudid_link(shelf_label OPTIONS .*[^)]/& $*/" \
        "$work/app/CMakeLists.txt" > "$work/app-$name/CMakeLists.txt"
    grep -q "COMPONENTS $components)" "$work/app-$name/CMakeLists.txt" ||
        fail "$name: the components were not written into the example"
}
with_components core Core SendFlags=16 MailMethod=1 MailRecipients=support@example.invalid
grep -q " MailMethod=1 " "$work/app-core/CMakeLists.txt" || fail "core: the options were not added"
build_installed core app-core "${plain_options[@]}" -DCMAKE_BUILD_TYPE=Release
! grep -q "^XLIB" "$work/core/CMakeCache.txt" || fail "core: the configuration looked for X11"
readelf -d "$work/core/shelf_label" | grep -q "NEEDED.*libz\." ||
    fail "core: readelf shows no NEEDED libraries"
! readelf -d "$work/core/shelf_label" | grep -q "NEEDED.*libX" ||
    fail "core: links an X11 library: $(readelf -d "$work/core/shelf_label" | grep NEEDED)"
mkdir -p "$work/home-core"
status=0
timeout 120 env -i HOME="$work/home-core" XDG_DATA_HOME="$work/home-core/data" PATH=/nonexistent \
    "$work/core/shelf_label" > "$work/out-core" 2> "$work/err-core" || status=$?
[[ $status -eq 1 ]] || { cat "$work/err-core" >&2; fail "core: exit status $status, not 1"; }
missing="RudevuDid: no screenshot: this program was built without the Screenshot component."
[[ $(grep -cxF "$missing" "$work/err-core") -eq 1 ]] ||
    { cat "$work/err-core" >&2; fail "core: not once the line that the screenshot is missing"; }
grep -q "A label needs a product name." "$work/err-core" || fail "core: no report on standard error"
[[ -s $work/home-core/data/RudevuDid/shelf_label.rdl ]] || fail "core: the report was not logged"
[[ ! -s $work/out-core ]] || fail "core: the reporter wrote to standard output"

with_components screenshot "Core Screenshot"
build_installed screenshot app-screenshot "${plain_options[@]}" -DCMAKE_BUILD_TYPE=Release
readelf -d "$work/screenshot/shelf_label" | grep -q "NEEDED.*\[libX11\.so" ||
    fail "screenshot: libX11 is not NEEDED"

with_components unknown "Core Sound"
! cmake -S "$work/app-unknown" -B "$work/unknown" "${plain_options[@]}" \
    -DCMAKE_PREFIX_PATH="$work/prefix" > "$work/configure-unknown.log" 2>&1 ||
    fail "unknown: a component that does not exist was accepted"
grep -q "no component Sound" "$work/configure-unknown.log" ||
    { cat "$work/configure-unknown.log" >&2; fail "unknown: the refusal does not name it"; }
echo "a program without the Screenshot component needs no X11"
