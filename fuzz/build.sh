#!/usr/bin/env bash
# Configures and builds the fuzz targets with clang and libFuzzer into DIR
# (default: build/fuzz, or $KORVENA_BUILD_DIR/fuzz); the main build's ctest then
# runs their tests (label fuzz). Without clang it says so and builds nothing.
# KORVENA_FUZZ_SECONDS sets each target's time in the test run (default 20).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${1:-${KORVENA_BUILD_DIR:-$root/build}/fuzz}"
[ $# -gt 0 ] && shift
if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ not found, the fuzz targets are not built" >&2
  rm -f "$out/CTestTestfile.cmake"
  exit 0
fi
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}" CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -G Ninja -S "$root/fuzz" -B "$out" -DCMAKE_CXX_COMPILER=clang++ \
  -DKORVENA_FUZZ_SECONDS="${KORVENA_FUZZ_SECONDS:-20}" "${launcher[@]}" >/dev/null
cmake --build "$out" -j"$(nproc)" "$@"
