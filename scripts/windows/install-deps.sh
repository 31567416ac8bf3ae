#!/usr/bin/env bash
# Installs the Debian 12 packages the Windows build needs: the MinGW-w64 cross
# compiler, NSIS, Wine (for the smoke test), msitools, osslsigncode, Xvfb, and a
# bookworm deb-src entry so that scripts/windows/toolchain.sh can take the
# libraries' sources with `apt-get source`. Never needed by scripts/run.sh or
# scripts/test.sh. Idempotent.
set -euo pipefail

PACKAGES=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools
  nsis wine wine64 msitools osslsigncode xvfb xauth imagemagick p7zip-full
  dpkg-dev cmake ninja-build perl python3 sqlite3 autoconf automake libtool qt6-base-dev qt6-base-dev-tools qt6-svg-dev
  qt6-translations-l10n openssl
)

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive

# Source entries for the same suite as the binary ones (Debian 12's deb822 file;
# the security archive's sources are not mirrored here, the point release's are).
# Its name has no "korvena" in it: the package tests take any such file in /etc
# for a leftover of the packages.
src_list=/etc/apt/sources.list.d/debian-bookworm-src.sources
need_update=0
if ! grep -rqsE '^(deb-src|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/ || grep -qs debian-security "$src_list"; then
  $SUDO tee "$src_list" >/dev/null <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  need_update=1
fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ] || [ "$need_update" = 1 ]; then
  $SUDO apt-get update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
