#!/bin/bash
# A program outside this tree carries the reporter with rudevudid_link alone, built from the
# README's own example: once with this tree added as a subdirectory, once with the reporter
# installed from the build tree and found as a package. Both are configured with the print
# program's packages made unfindable, and the program's failure must be reported.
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

configure_options=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
    -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON -DCMAKE_DISABLE_FIND_PACKAGE_Cups=ON
    -DCMAKE_DISABLE_FIND_PACKAGE_JPEG=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON)
if command -v ccache > /dev/null; then
    configure_options+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    # The copy's objects are the same as the build tree's wherever it lies.
    export CCACHE_NOHASHDIR=1
fi

# Runs the example without an argument and checks what its user would see.
check_report() {
    local program=$1 home=$work/home-$2
    mkdir -p "$home"
    local status=0
    env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" XDG_DATA_HOME="$home/data" \
        timeout 120 "$program" > "$work/out-$2" 2> "$work/err-$2" || status=$?
    [[ $status -eq 1 ]] || { cat "$work/err-$2" >&2; fail "$2: exit status $status, not 1"; }
    grep -q "std::invalid_argument" "$work/err-$2" || fail "$2: no report on standard error"
    grep -q "A label needs a product name." "$work/err-$2" || fail "$2: the message is missing"
    # The failing call's own line of main.cpp, resolved from the program's stored line tables.
    local line
    line=$(grep -n 'PrintLabel(argc' "$work/app/main.cpp" | cut -d: -f1)
    grep -Eq "\|main\.cpp +\|[^|]*\|main +\|$line\[" "$work/err-$2" ||
        { cat "$work/err-$2" >&2; fail "$2: main.cpp, main, line $line not in the call stack"; }
    [[ -s $home/data/RudevuDid/shelf_label.rdl ]] || fail "$2: the report was not logged"
    [[ ! -s $work/out-$2 ]] || fail "$2: the reporter wrote to standard output"
}

echo "== as a subdirectory"
cmake -S "$work/app" -B "$work/sub" "${configure_options[@]}" -DRUDEVUDID_SOURCE="$source_dir" \
    > "$work/configure-sub.log" 2>&1 || { cat "$work/configure-sub.log" >&2; fail "configure"; }
nice cmake --build "$work/sub" -j2 > "$work/build-sub.log" 2>&1 ||
    { tail -50 "$work/build-sub.log" >&2; fail "build as a subdirectory"; }
# Only the reporter's part of the tree is built, not the print program.
[[ ! -e $work/sub/rudevudid/src/driver ]] || fail "the print program was configured"
check_report "$work/sub/shelf_label" sub

echo "== as an installed package"
cmake --install "$build_dir" --prefix "$work/prefix" --component RudevuDid \
    > "$work/install.log" 2>&1 || { cat "$work/install.log" >&2; fail "install"; }
for tool in rdstore rddebugdata rdopts rdsym rdlog rddisasm; do
    [[ -x $work/prefix/bin/$tool ]] || fail "$tool was not installed"
done
cmake -S "$work/app" -B "$work/installed" "${configure_options[@]}" \
    -DCMAKE_PREFIX_PATH="$work/prefix" > "$work/configure-installed.log" 2>&1 ||
    { cat "$work/configure-installed.log" >&2; fail "configure with the installed package"; }
nice cmake --build "$work/installed" -j2 > "$work/build-installed.log" 2>&1 ||
    { tail -50 "$work/build-installed.log" >&2; fail "build with the installed package"; }
check_report "$work/installed/shelf_label" installed
options=$("$work/prefix/bin/rdopts" show "$work/installed/shelf_label")
grep -qx "TerminateOperation=1" <<< "$options" ||
    fail "the OPTIONS of rudevudid_link are not in the stored block"
echo "both ways carry the reporter"
