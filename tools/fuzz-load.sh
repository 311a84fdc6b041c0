#!/bin/sh
# Fuzzes the surface dump reader (G3Surface::Load) with libFuzzer for the
# given number of minutes, then copies every crashing or hanging input into
# tests/data/load-regressions/, which the normal test suite loads.
# Usage: tools/fuzz-load.sh MINUTES   (needs clang with libFuzzer)
# Not part of the CMake build: CI runs the regression files, not the fuzzer.
set -eu

minutes=${1:?usage: tools/fuzz-load.sh MINUTES}
root=$(cd "$(dirname "$0")/.." && pwd)
work=${TRELVIK_FUZZ_DIR:-$root/build-fuzz}
regressions=$root/tests/data/load-regressions
cxx=${CXX_FUZZ:-clang++}

mkdir -p "$work/include" "$work/obj" "$work/corpus" "$work/artifacts" "$regressions"
ln -sfn "$root" "$work/include/trelvik"

# The library sources the reader reaches: the foundation and the mesh model.
flags="-std=c++17 -g -O1 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined \
 -ffp-contract=off -DTRELVIK_BUILDING -I$work/include"
objects=""
for src in "$root"/foundation/*.cpp "$root"/foundation/detail/*.cpp "$root"/mesh/*.cpp "$root"/mesh/detail/*.cpp; do
    [ -f "$src" ] || continue
    obj="$work/obj/$(echo "${src#$root/}" | tr / _).o"
    if [ ! -f "$obj" ] || [ "$src" -nt "$obj" ]; then
        echo "compiling ${src#$root/}"
        $cxx $flags -c "$src" -o "$obj"
    fi
    objects="$objects $obj"
done
$cxx $flags -fsanitize=fuzzer "$root/tests/fuzz/LoadFuzzer.cpp" $objects -lGLU -lGL -ldl -lpthread \
    -o "$work/load_fuzzer"

# Seeds: the checked-in corpus and every earlier finding.
cp "$root"/tests/fuzz/corpus/* "$work/corpus/" 2>/dev/null || true
cp "$regressions"/* "$work/corpus/" 2>/dev/null || true

# Findings of earlier runs are in the regression folder already.
rm -f "$work"/artifacts/*

status=0
"$work/load_fuzzer" "$work/corpus" -max_total_time=$((minutes * 60)) -timeout=10 -rss_limit_mb=2048 \
    -max_len=8192 -dict="$root/tests/fuzz/load.dict" -artifact_prefix="$work/artifacts/" -print_final_stats=1 || status=$?

found=0
for f in "$work"/artifacts/crash-* "$work"/artifacts/timeout-* "$work"/artifacts/oom-* "$work"/artifacts/leak-*; do
    [ -f "$f" ] || continue
    cp "$f" "$regressions/$(basename "$f")"
    echo "kept $(basename "$f") in tests/data/load-regressions/"
    found=$((found + 1))
done
echo "fuzzing ended with status $status; $found new regression input(s)"
exit $status
