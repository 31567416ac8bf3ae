#!/usr/bin/env bash
# Builds and runs the HTTP engine comparison on 127.0.0.1 (about 2 minutes;
# --quick: about 1) and writes bench/results/transport.txt.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${KORVENA_BUILD_DIR:-$root/build}"
cmake -G Ninja -S "$root" -B "$build" >/dev/null
ninja -C "$build" -j2 korvena-bench-transport
"$build/bench/transport/korvena-bench-transport" "$root/bench/results/transport.txt" "$@"
