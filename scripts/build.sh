#!/usr/bin/env bash
# Configures and builds everything into build/ (or $KORVENA_BUILD_DIR).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KORVENA_BUILD_DIR:-$root/build}"
launcher=()
if command -v ccache >/dev/null; then
  # Paths below the checkout are hashed relative to it, so clones and work trees share hits.
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}" CCACHE_NOHASHDIR=1
  # The client's precompiled headers (cmake/precompiled.cmake) are cacheable only so.
  export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros}"
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -G Ninja -S "$root" -B "$build" -DCMAKE_BUILD_TYPE="${KORVENA_BUILD_TYPE:-RelWithDebInfo}" "${launcher[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)" "$@"
