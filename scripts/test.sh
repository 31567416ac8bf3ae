#!/usr/bin/env bash
# Installs what is missing, builds, starts a private PostgreSQL on loopback in a
# temporary folder (the server tests run against it as well as against SQLite),
# runs every test through ctest and removes PostgreSQL again.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KORVENA_BUILD_DIR:-$root/build}"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
# The fuzz targets (clang, libFuzzer) in a build of their own; ctest replays their kept inputs and
# fuzzes each for a short while (label fuzz; KORVENA_FUZZ_SECONDS per target, 20 by default).
bash "$root/fuzz/build.sh" "$build/fuzz"
pgdir="$(mktemp -u /tmp/korvena-test-pg.XXXXXX)"
trap 'bash "$root/scripts/postgres.sh" stop "$pgdir"' EXIT
KORVENA_TEST_POSTGRES="$(bash "$root/scripts/postgres.sh" start "$pgdir")"
export KORVENA_TEST_POSTGRES PGPASSFILE="$pgdir/pgpass"
export LC_ALL=C.UTF-8
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 600
# The Windows client's smoke test under Wine, only where the Windows toolchain
# has been built (bash scripts/windows/toolchain.sh); elsewhere it prints its
# "SKIP:" line at once (exit 77).
windows_status=0
bash "$root/scripts/windows/test.sh" || windows_status=$?
[ "$windows_status" = 0 ] || [ "$windows_status" = 77 ] || exit "$windows_status"
