#!/usr/bin/env bash
# Sets up a Debian machine for Trelvik, builds it and runs it.
#   tools/setup.sh example   install what is missing, build, run the main example
#   tools/setup.sh test      the same, then the whole suite: an optimised build,
#                            a build under AddressSanitizer and
#                            UndefinedBehaviorSanitizer, and a consumer built
#                            against the installed package
#   tools/setup.sh bench     the same set-up with the peers the benchmarks
#                            compare with (CGAL, Clipper), then every benchmark
#                            program of the optimised build, one after another
set -euo pipefail

mode=${1:-example}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc)

packages=(cmake g++ make pkg-config libglu1-mesa-dev libgtest-dev libgmock-dev libbenchmark-dev)
# The peers are needed by the benchmarks only.
if [ "$mode" = bench ]; then packages+=(libcgal-dev libpolyclipping-dev); fi

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  echo "== installing ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
}

configure_and_build() { # dir, cmake options...
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -DTRELVIK_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

run_suite() { # dir
  ctest --test-dir "$1" -j "$jobs" --output-on-failure --no-tests=error --timeout 600
}

install_missing

release="$root/build/release"
configure_and_build "$release" -DCMAKE_BUILD_TYPE=Release

case "$mode" in
  example)
    (cd "$release" && examples/trelvik_quickstart)
    ;;
  test)
    (cd "$release" && examples/trelvik_quickstart >/dev/null)
    echo "== optimised suite"
    run_suite "$release"

    echo "== suite under AddressSanitizer and UndefinedBehaviorSanitizer"
    sanitize="$root/build/sanitize"
    configure_and_build "$sanitize" -DCMAKE_BUILD_TYPE=Debug -DTRELVIK_SANITIZE=ON \
      -DTRELVIK_BUILD_BENCH=OFF -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g"
    ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      run_suite "$sanitize"

    echo "== consumer of the installed package"
    prefix=$(mktemp -d)
    trap 'rm -rf "$prefix"' EXIT
    cmake --install "$release" --prefix "$prefix" >/dev/null
    consumer="$root/build/consumer"
    rm -rf "$consumer"
    cmake -S "$root/tests/install" -B "$consumer" -DCMAKE_PREFIX_PATH="$prefix" \
      -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror" >/dev/null
    cmake --build "$consumer" -j "$jobs"
    LD_LIBRARY_PATH="$prefix/lib:$prefix/${LIBDIR:-lib}" "$consumer/consumer"
    PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --exists trelvik
    echo "== install consumer built and ran"
    ;;
  bench)
    echo "== benchmarks (optimised build)"
    status=0
    for program in "$release"/bench/bench_*; do
      [ -x "$program" ] || continue
      echo "== $(basename "$program")"
      (cd "$release" && "$program") || status=1
    done
    exit $status
    ;;
  *)
    echo "usage: $0 example|test|bench" >&2
    exit 2
    ;;
esac
