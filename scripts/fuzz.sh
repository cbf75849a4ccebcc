#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UndefinedBehaviorSanitizer on
# every library they use) into build-fuzz/ and runs one of them; further arguments go to it.
#   bash scripts/fuzz.sh stored_block_fuzz 600     # ten minutes
#   bash scripts/fuzz.sh dis_asm_fuzzer 600 -max_len=32
# The corpus grows in build-fuzz/corpus/TARGET, started from the target's committed seed inputs
# (the tests' fuzz/seeds/TARGET folder, when there is one); crashes are written to
# build-fuzz/crashes/.
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:-stored_block_fuzz}
seconds=${2:-60}
shift $(($# < 2 ? $# : 2))

if ! command -v clang++ >/dev/null || ! dpkg-query -W -f='${Status}' libclang-rt-14-dev 2>/dev/null |
        grep -q 'install ok installed'; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "clang and libclang-rt-14-dev are needed; run this script as root to install them" >&2
        exit 1
    fi
    apt-get update -q
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends clang \
        libclang-rt-14-dev
fi
bash scripts/install-deps.sh program tests

flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
[ -f build-fuzz/build.ninja ] || cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" -DRUDEVUDID_FUZZ=ON
cmake --build build-fuzz --target "$target"

program=$(find build-fuzz -type f -name "$target" -perm -u+x | head -1)
corpus=build-fuzz/corpus/$target
mkdir -p "$corpus" build-fuzz/crashes
# New inputs go to the first folder only: the seeds stay as committed.
seeds=$(find tests -type d -path "*/fuzz/seeds/$target" | head -1)
RD_FUZZ_SEEDS="$corpus" "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix=build-fuzz/crashes/ -print_final_stats=1 "$@" "$corpus" ${seeds:+"$seeds"}
