#!/usr/bin/env bash
# Builds the quick order benchmark and runs it against a 1,000,000-item demo
# catalogue (made once and reused from $KORVENA_BENCH_DIR, the same file the
# search benchmark uses). Results: bench/results/quickorder.txt
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${KORVENA_BUILD_DIR:-$root/build}"
items="${ITEMS:-1000000}"
cache="${KORVENA_BENCH_DIR:-/var/tmp/korvena-bench}"
mkdir -p "$cache"

bash "$root/scripts/install-deps.sh"
KORVENA_BUILD_TYPE=Release bash "$root/scripts/build.sh" --target korvena-bench-quickorder

"$build/bench/quickorder/korvena-bench-quickorder" \
  --items "$items" --db "$cache/catalogue-$items.db" \
  --out "$root/bench/results/quickorder.txt" "$@"
