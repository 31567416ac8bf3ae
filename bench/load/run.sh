#!/usr/bin/env bash
# Builds the server and the load suite, then runs every scenario on 127.0.0.1
# (about 3 minutes; --quick: about 1) and writes bench/results/load.txt.
#
# --scaleout: starts a private PostgreSQL (scripts/postgres.sh) and runs the
# set-ups side by side, one instance on SQLite, one on PostgreSQL, two behind
# HAProxy on PostgreSQL, plus the fault run in the last (about 5 minutes; with
# --quick about 3); writes bench/results/load-scaleout.txt.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${KORVENA_BUILD_DIR:-$root/build}"
cmake -G Ninja -S "$root" -B "$build" >/dev/null
ninja -C "$build" -j2 korvena-server korvena-bench-load
if [ "${1:-}" != "--scaleout" ]; then
  exec "$build/bench/load/korvena-bench-load" "$build/orderserver/korvena-server" "$root/bench/results/load.txt" "$@"
fi
shift
[ -x /usr/sbin/haproxy ] || command -v haproxy >/dev/null ||
  { echo "run.sh: haproxy is missing (bash scripts/install-deps.sh)" >&2; exit 1; }
pgdir="$(mktemp -u /tmp/korvena-load-pg.XXXXXX)"
trap 'bash "$root/scripts/postgres.sh" stop "$pgdir"' EXIT
pg="$(bash "$root/scripts/postgres.sh" start "$pgdir" -c max_connections=200)"
export PGPASSFILE="$pgdir/pgpass"
"$build/bench/load/korvena-bench-load" "$build/orderserver/korvena-server" "$root/bench/results/load-scaleout.txt" \
  --scaleout --db "$pg" "$@"
