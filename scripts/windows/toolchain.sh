#!/usr/bin/env bash
# Builds the client's libraries for 64-bit Windows (x86_64-w64-mingw32) from
# Debian 12's own sources (`apt-get source`): Qt base and Svg (6.4.2, the
# Linux Qt's version, whose moc/rcc/uic serve as host tools), QtKeychain,
# libsodium, zlib, libzip, OpenSSL (the client's HTTPS), and the cpp-httplib
# and nlohmann-json headers. Everything goes into a cache folder outside the
# repository, reused when present:
#
#   KORVENA_WIN_CACHE (default ~/.cache/korvena-win)
#     prefix/     the Windows libraries, headers, DLLs, Qt plugins and translations
#     src/        the unpacked sources
#     build/      the build folders
#     stamps/     one file per finished component (delete one to rebuild it)
#                 and its lock while it is built
#     build.log   the whole build's output
#     durations.txt  seconds per component
#
# Runs niced (nice -n 10) with two jobs (KORVENA_WIN_JOBS), so the machine stays
# usable. Installs what it needs first (scripts/windows/install-deps.sh).
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
CACHE=${KORVENA_WIN_CACHE:-$HOME/.cache/korvena-win}
PREFIX=$CACHE/prefix
SRC=$CACHE/src
BLD=$CACHE/build
STAMPS=$CACHE/stamps
LOG=$CACHE/build.log
JOBS=${KORVENA_WIN_JOBS:-2}
TRIPLET=x86_64-w64-mingw32
NICE=(nice -n 10)
# The Windows objects would only crowd the Linux builds out of the shared compiler cache.
export CCACHE_DISABLE=1

if [ "${KORVENA_WIN_SKIP_DEPS:-0}" != 1 ]; then
  bash "$ROOT/scripts/windows/install-deps.sh"
fi

mkdir -p "$PREFIX" "$SRC" "$BLD" "$STAMPS"
# The toolchain file is copied into the cache: the installed Qt records its
# path, so it must outlive any one checkout.
TOOLCHAIN=$CACHE/windows-toolchain.cmake
cmp -s "$ROOT/cmake/windows-toolchain.cmake" "$TOOLCHAIN" || cp "$ROOT/cmake/windows-toolchain.cmake" "$TOOLCHAIN"

CMAKE_COMMON=(
  -G Ninja
  -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN"
  -DKORVENA_WIN_PREFIX="$PREFIX"
  -DCMAKE_INSTALL_PREFIX="$PREFIX"
  -DCMAKE_PREFIX_PATH="$PREFIX"
  -DCMAKE_BUILD_TYPE=Release
  -DQT_HOST_PATH=/usr
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
)
export PKG_CONFIG_LIBDIR=$PREFIX/lib/pkgconfig PKG_CONFIG_PATH=

# source PACKAGE -> prints the unpacked folder of Debian's source package.
source_dir() {
  local pkg=$1 dir
  dir=$(find "$SRC" -mindepth 1 -maxdepth 1 -type d -name "$pkg-*" | head -n1)
  if [ -z "$dir" ]; then
    (cd "$SRC" && apt-get source -qq "$pkg" >>"$LOG" 2>&1)
    dir=$(find "$SRC" -mindepth 1 -maxdepth 1 -type d -name "$pkg-*" | head -n1)
  fi
  if [ -z "$dir" ]; then
    # A mirror may carry a package's .dsc without its tarballs: the upstream
    # release of the same version, unpacked as $SRC/PKG-VERSION, serves instead.
    echo "apt-get source $pkg gave no folder (see $LOG); unpack the upstream release of" \
      "Debian's version ($(apt-cache showsrc "$pkg" 2>/dev/null | sed -n 's/^Version: //p' | head -n1)) into $SRC/$pkg-VERSION" >&2
    exit 1
  fi
  echo "$dir"
}

# cmake_component NAME SOURCE_DIR ARGS... : configure, build and install with
# CMake (KORVENA_TARGETS: only these targets, installed by install_built).
cmake_component() {
  local name=$1 dir=$2
  shift 2
  # A build that was configured and then stopped goes on where it was.
  if [ ! -f "$BLD/$name/.korvena-configured" ]; then
    rm -rf "${BLD:?}/$name"
    "${NICE[@]}" cmake -S "$dir" -B "$BLD/$name" "${CMAKE_COMMON[@]}" "$@" >>"$LOG" 2>&1
    touch "$BLD/$name/.korvena-configured"
  fi
  if [ -n "${KORVENA_TARGETS:-}" ]; then
    # shellcheck disable=SC2086
    "${NICE[@]}" cmake --build "$BLD/$name" -j "$JOBS" --target $KORVENA_TARGETS >>"$LOG" 2>&1
    install_built "$BLD/$name"
  else
    "${NICE[@]}" cmake --build "$BLD/$name" -j "$JOBS" >>"$LOG" 2>&1
    cmake --install "$BLD/$name" >>"$LOG" 2>&1
  fi
}

# Installs the folders of a build whose targets were all built, each on its
# own (CMAKE_INSTALL_LOCAL_ONLY), leaving out KORVENA_SKIP_DIRS (patterns of
# folders, relative to the build).
install_built() {
  local build=$1 script rel skip pattern
  while IFS= read -r script; do
    rel=${script#"$build"/}
    rel=${rel%cmake_install.cmake}
    rel=${rel%/}
    skip=0
    for pattern in $KORVENA_SKIP_DIRS; do
      # shellcheck disable=SC2254
      case $rel in $pattern) skip=1 ;; esac
    done
    [ "$skip" = 1 ] && continue
    (cd "$build/$rel" 2>/dev/null || cd "$build"
      cmake -DCMAKE_INSTALL_LOCAL_ONLY=1 -DCMAKE_INSTALL_PREFIX="$PREFIX" -P "$script" >>"$LOG" 2>&1)
  done < <(find "$build" -name cmake_install.cmake | sort)
}

build_qtbase() {
  local dir
  dir=$(source_dir qt6-base)
  # Schannel for TLS (no OpenSSL in Qt), no SQL drivers or D-Bus (the client
  # uses neither); the dfsg source lacks the wintab header: no tablet events.
  # Only the modules and plugins the client deploys are built and installed
  # (Core, Gui, Widgets, Network, OpenGL for the platform plugin; the Windows
  # platform, the native style, Schannel, GIF/ICO/JPEG): a fifth less than all.
  KORVENA_TARGETS="Core Gui Widgets Network OpenGL EntryPointImplementation QWindowsIntegrationPlugin
    QWindowsVistaStylePlugin QSchannelBackendPlugin QTlsBackendCertOnlyPlugin QGifPlugin QICOPlugin QJpegPlugin" \
  KORVENA_SKIP_DIRS="config.tests* doc* src/android* src/concurrent* src/openglwidgets* src/platformsupport/*
    src/plugins/generic* src/plugins/networkinformation* src/plugins/platforms/direct2d*
    src/plugins/platforms/minimal* src/plugins/platforms/offscreen* src/plugins/printsupport* src/printsupport*
    src/testlib* src/tools* src/xml*" \
  cmake_component qtbase "$dir" \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_tabletevent=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF \
    -DFEATURE_openssl=OFF -DINPUT_openssl=no -DFEATURE_schannel=ON
}

build_qtsvg() {
  # Qt base carries its own zlib, but Svg's sources meet the prefix's zlib.h
  # first: they link with that zlib (libzlib.dll, shipped for libzip anyway).
  cmake_component qtsvg "$(source_dir qt6-svg)" -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
    -DCMAKE_CXX_STANDARD_LIBRARIES="$PREFIX/lib/libzlib.dll.a"
}

build_qtkeychain() {
  cmake_component qtkeychain "$(source_dir qtkeychain)" \
    -DBUILD_WITH_QT6=ON -DBUILD_TRANSLATIONS=OFF -DBUILD_TEST_APPLICATION=OFF -DBUILD_SHARED_LIBS=ON
}

build_zlib() {
  local dir
  dir=$(source_dir zlib)
  # The dfsg source lacks the DLL's version resource its CMakeLists compiles for MinGW.
  if ! grep -qs VERSIONINFO "$dir/win32/zlib1.rc"; then
    mkdir -p "$dir/win32"
    cat >"$dir/win32/zlib1.rc" <<'RC'
#include <winver.h>
VS_VERSION_INFO VERSIONINFO
FILEVERSION 1,2,13,0
PRODUCTVERSION 1,2,13,0
FILEFLAGSMASK 0x3fL
FILEFLAGS 0
FILEOS VOS_NT_WINDOWS32
FILETYPE VFT_DLL
FILESUBTYPE 0
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040904E4"
    BEGIN
      VALUE "FileDescription", "zlib data compression library"
      VALUE "FileVersion", "1.2.13"
      VALUE "ProductName", "zlib"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x0409, 1252
  END
END
RC
  fi
  cmake_component zlib "$dir"
}

build_libzip() {
  cmake_component libzip "$(source_dir libzip)" \
    -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF \
    -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DENABLE_OPENSSL=OFF \
    -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_COMMONCRYPTO=OFF
}

build_libsodium() {
  local dir
  dir=$(source_dir libsodium)
  # Debian's source carries configure.ac only.
  [ -x "$dir/configure" ] || (cd "$dir" && "${NICE[@]}" autoreconf -fi >>"$LOG" 2>&1)
  rm -rf "${BLD:?}/libsodium" && mkdir -p "$BLD/libsodium"
  (cd "$BLD/libsodium" &&
    "${NICE[@]}" "$dir/configure" --host=$TRIPLET --prefix="$PREFIX" --disable-static \
      CC=$TRIPLET-gcc-posix >>"$LOG" 2>&1 &&
    "${NICE[@]}" make -j "$JOBS" >>"$LOG" 2>&1 && make install >>"$LOG" 2>&1)
}

# The TLS the client's cpp-httplib needs (TLS 1.2/1.3 with today's ciphers,
# certificate checks); old and national algorithms and DTLS left out.
build_openssl() {
  local dir
  dir=$(source_dir openssl)
  rm -rf "${BLD:?}/openssl" && mkdir -p "$BLD/openssl"
  (cd "$BLD/openssl" &&
    "${NICE[@]}" perl "$dir/Configure" mingw64 --cross-compile-prefix=$TRIPLET- \
      --prefix="$PREFIX" --libdir=lib shared no-tests \
      no-legacy no-engine no-comp no-ssl3 no-dtls no-srp no-srtp no-idea no-camellia no-seed no-rc2 no-rc4 \
      no-md4 no-mdc2 no-whirlpool no-sm2 no-sm3 no-sm4 no-gost no-aria no-cmp no-ts no-ec2m >>"$LOG" 2>&1 &&
    "${NICE[@]}" make -j "$JOBS" build_libs >>"$LOG" 2>&1 && make install_dev install_runtime_libs >>"$LOG" 2>&1)
}

build_headers() {
  # cpp-httplib is used header-only on Windows (with OpenSSL and zlib);
  # nlohmann-json is header-only everywhere.
  local dir
  dir=$(source_dir cpp-httplib)
  install -D -m 644 "$dir/httplib.h" "$PREFIX/include/httplib.h"
  cmake_component nlohmann-json "$(source_dir nlohmann-json3)" -DJSON_BuildTests=OFF -DJSON_Install=ON
}

build_translations() {
  mkdir -p "$PREFIX/translations"
  cp /usr/share/qt6/translations/qtbase_tr.qm /usr/share/qt6/translations/qt_tr.qm "$PREFIX/translations/"
}

component() {
  local name=$1 start end
  case " ${KORVENA_WIN_COMPONENTS:-$ALL_COMPONENTS} " in *" $name "*) ;; *) return ;; esac
  # One build of a component at a time, also across runs of this script.
  exec {lock}>"$STAMPS/$name.lock"
  flock "$lock"
  if [ -f "$STAMPS/$name" ]; then
    echo "$name: ready ($(cat "$STAMPS/$name"))"
    exec {lock}>&-
    return
  fi
  echo "$name: building (log: $LOG)"
  echo "=== $name $(date -u +%FT%TZ)" >>"$LOG"
  start=$(date +%s)
  "build_$name"
  end=$(date +%s)
  echo "$name: $((end - start)) s"
  echo "$name $((end - start))" >>"$CACHE/durations.txt"
  echo "built $(date -u +%FT%TZ) in $((end - start)) s" >"$STAMPS/$name"
  exec {lock}>&-
}

# KORVENA_WIN_COMPONENTS limits a run to some of them (e.g. the libraries
# that do not need Qt, built beside it).
ALL_COMPONENTS="qtbase qtsvg qtkeychain zlib libzip libsodium openssl headers translations"
total_start=$(date +%s)
for c in $ALL_COMPONENTS; do
  component "$c"
done
echo "Windows toolchain ready in $PREFIX ($(( $(date +%s) - total_start )) s this run)"
