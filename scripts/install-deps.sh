#!/usr/bin/env bash
# Installs every Debian 12 package the build, the programs and the tests need.
# Idempotent: packages already present are left alone; safe to run as often as wanted.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-translations-l10n qt6-webengine-dev qt6-multimedia-dev libqt6opengl6-dev
  qt6-wayland
  libcpp-httplib-dev nlohmann-json3-dev libsqlite3-dev libsodium-dev libssl-dev libboost-dev zlib1g-dev
  qtkeychain-qt6-dev libcairo2-dev libpango1.0-dev libzip-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-dejavu-core fonts-dejavu-extra fonts-liberation
  xvfb xauth imagemagick poppler-utils python3 python3-xlrd
  postgresql postgresql-15 libpq-dev haproxy openssl ca-certificates
  libmicrohttpd-dev
  libcurl4-openssl-dev python3-aiosmtpd
  lintian logrotate python3-seccomp sqlite3 curl appstream systemd
  ccache clang libclang-rt-14-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The OpenAPI check runs on Node.js: Debian's nodejs and npm, unless the machine
# already has a Node.js that brings its own npm (Debian's npm conflicts with it).
if ! command -v npm >/dev/null; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends nodejs npm
fi
