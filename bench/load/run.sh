#!/usr/bin/env bash
# Builds the server and the load suite, then runs every scenario on 127.0.0.1
# (about 3 minutes; --quick: about 1) and writes bench/results/load.txt.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${KORVENA_BUILD_DIR:-$root/build}"
cmake -G Ninja -S "$root" -B "$build" >/dev/null
ninja -C "$build" -j2 korvena-server korvena-bench-load
"$build/bench/load/korvena-bench-load" "$build/orderserver/korvena-server" "$root/bench/results/load.txt" "$@"
