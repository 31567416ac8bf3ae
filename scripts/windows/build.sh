#!/usr/bin/env bash
# Builds the Windows client (korvena.exe, korvena-machineid.exe, the smoke
# test's korvena-smoke.exe) and its installer KorvenaSetup.exe into build-win/
# (KORVENA_WIN_BUILD_DIR), on the libraries scripts/windows/toolchain.sh built
# into its cache (KORVENA_WIN_CACHE, default ~/.cache/korvena-win).
#
# With KORVENA_UPDATE_KEY=PEM (the Ed25519 update key, docs/platforms.md
# "Publishing an update") the installer's signature KorvenaSetup.exe.sig is
# written beside it for the clients' update check. An Authenticode signature
# is a separate step (docs/windows.md).
#
# Extra arguments go to cmake --build (e.g. --target korvena).
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
CACHE=${KORVENA_WIN_CACHE:-$HOME/.cache/korvena-win}
PREFIX=$CACHE/prefix
BUILD=${KORVENA_WIN_BUILD_DIR:-$ROOT/build-win}

# Ready when every component of scripts/windows/toolchain.sh is.
toolchain_ready() {
  local c
  for c in qtbase qtsvg qtkeychain zlib libzip libsodium openssl headers translations; do
    [ -f "$CACHE/stamps/$c" ] || return 1
  done
}
if ! toolchain_ready; then
  echo "No complete Windows toolchain at $CACHE: run bash scripts/windows/toolchain.sh first." >&2
  exit 1
fi
mkdir -p "$BUILD/host"

# The program's icon: the application's SVG rendered by the Linux Qt, packed
# into an .ico by ImageMagick.
icon=$BUILD/host/korvena.ico
if [ ! -f "$icon" ] || [ "$ROOT/client/resources/icons/uygulama.svg" -nt "$icon" ]; then
  # shellcheck disable=SC2046
  g++ -std=c++17 -fPIC -O1 -o "$BUILD/host/render-icon" "$ROOT/packaging/render_icon.cpp" \
    $(pkg-config --cflags --libs Qt6Gui Qt6Svg)
  pngs=()
  for size in 16 32 48 256; do
    "$BUILD/host/render-icon" "$ROOT/client/resources/icons/uygulama.svg" "$size" "$BUILD/host/icon-$size.png"
    pngs+=("$BUILD/host/icon-$size.png")
  done
  convert "${pngs[@]}" "$icon"
fi

launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$ROOT}" CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -G Ninja -S "$ROOT" -B "$BUILD" \
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/windows-toolchain.cmake" \
  -DKORVENA_WIN_PREFIX="$PREFIX" -DCMAKE_PREFIX_PATH="$PREFIX" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_BUILD_TYPE=Release -DKORVENA_BUILD_TESTS=OFF -DKORVENA_BUILD_BENCH=OFF \
  -DKORVENA_WIN_ICON="$icon" "${launcher[@]}" >"$BUILD/configure.log"
if [ $# -eq 0 ]; then
  set -- --target korvena korvena-machineid korvena-smoke installer
fi
nice -n 10 cmake --build "$BUILD" -j "${KORVENA_WIN_JOBS:-2}" "$@"

setup=$BUILD/KorvenaSetup.exe
if [ -f "$setup" ] && [ -n "${KORVENA_UPDATE_KEY:-}" ]; then
  openssl pkeyutl -sign -inkey "$KORVENA_UPDATE_KEY" -rawin -in "$setup" -out "$setup.sig"
  echo "Signed for the update: $setup.sig"
fi
[ -f "$setup" ] && echo "Installer: $setup ($(du -h "$setup" | cut -f1))"
exit 0
