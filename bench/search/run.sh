#!/usr/bin/env bash
# Builds the search benchmark and the server, starts a private PostgreSQL 15 on
# loopback in a temporary folder (scripts/postgres.sh), runs the benchmark
# against a 1,000,000-item demo catalogue (made once and reused from
# $KORVENA_BENCH_DIR; ITEMS=10000000 for the large one) and removes PostgreSQL
# again. The end-to-end rows run a real korvena-server process, started three
# times: first without the index's snapshot file (the index is built and
# written beside the catalogue, as catalogue-N.db.arama-dizini), then with it
# (ready from the file; the dealers' runs, back to back and at a person's pace,
# are made on this one), then after a stock change (ready from the stale file,
# the current index built beside it); every start-up time is reported. Extra
# arguments go to the benchmark (e.g. --no-reference --append for the large
# catalogue).
# Results: bench/results/search.txt
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${KORVENA_BUILD_DIR:-$root/build}"
items="${ITEMS:-1000000}"
cache="${KORVENA_BENCH_DIR:-/var/tmp/korvena-bench}"
mkdir -p "$cache"

bash "$root/scripts/install-deps.sh"
KORVENA_BUILD_TYPE="${KORVENA_BENCH_BUILD_TYPE:-Release}" bash "$root/scripts/build.sh" --target korvena-bench-search korvena-server

pgdir="$(mktemp -u /tmp/korvena-pg.XXXXXX)"
trap 'bash "$root/scripts/postgres.sh" stop "$pgdir"' EXIT
pg="$(bash "$root/scripts/postgres.sh" start "$pgdir" \
  -c shared_buffers=512MB -c work_mem=64MB -c max_parallel_workers_per_gather=2)"
export PGPASSFILE="$pgdir/pgpass"

"$build/bench/search/korvena-bench-search" \
  --items "$items" --db "$cache/catalogue-$items.db" \
  --pg "$pg" \
  --server "$build/orderserver/korvena-server" \
  --out "$root/bench/results/search.txt" "$@"
