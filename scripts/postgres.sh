#!/usr/bin/env bash
# A private PostgreSQL 15 in one folder, for tests and benchmarks: 127.0.0.1 on
# a free port, no Unix socket, superuser `korvena`, UTF8, locale C.UTF-8, fsync on.
#
#   scripts/postgres.sh start DIR [-c NAME=VALUE ...]   prints postgresql://korvena@127.0.0.1:PORT/postgres
#                                                      and writes it to DIR/address
#   scripts/postgres.sh stop DIR                       stops it and removes DIR
#
# The superuser signs in with a random password made for the folder and kept in
# DIR/pgpass (mode 0600, readable by the caller only), so that other users of the
# machine cannot use the server through its loopback port; the address carries no
# password: clients find it with `export PGPASSFILE=DIR/pgpass` (libpq).
#
# Both are idempotent: `start` on a running folder prints its address again,
# `stop` on a missing folder does nothing. Extra `-c` settings go to the server
# (e.g. -c shared_buffers=512MB). As root the server runs as the `postgres` user.
set -euo pipefail

pgbin="${KORVENA_PGBIN:-/usr/lib/postgresql/15/bin}"
marker=".korvena-postgres"

fail() {
  echo "postgres.sh: $*" >&2
  exit 1
}

usage() {
  echo "usage: $0 start DIR [-c NAME=VALUE ...] | stop DIR" >&2
  exit 2
}

[ $# -ge 2 ] || usage
command="$1"
dir="$2"
shift 2
[ -n "$dir" ] || usage
case "$dir" in /*) ;; *) dir="$PWD/$dir" ;; esac

runas=()
if [ "$(id -u)" -eq 0 ]; then
  id postgres >/dev/null 2>&1 || fail "no 'postgres' user to run the server as (install the postgresql package)"
  runas=(runuser -u postgres --)
fi

running() {
  [ -f "$dir/data/PG_VERSION" ] && "${runas[@]}" "$pgbin/pg_ctl" -D "$dir/data" status >/dev/null 2>&1
}

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

start() {
  local settings=()
  while [ $# -gt 0 ]; do
    [ "$1" = "-c" ] && [ $# -ge 2 ] || fail "unknown argument '$1' (expected -c NAME=VALUE)"
    case "$2" in *[!A-Za-z0-9_.=-]*) fail "unsupported setting '$2'" ;; esac
    settings+=(-c "$2")
    shift 2
  done
  [ -x "$pgbin/initdb" ] || fail "PostgreSQL 15 not found in $pgbin (apt-get install postgresql)"

  if running && [ -s "$dir/address" ]; then
    cat "$dir/address"
    return
  fi
  if [ -e "$dir" ] && [ ! -f "$dir/$marker" ] && [ -n "$(ls -A "$dir" 2>/dev/null)" ]; then
    fail "$dir exists and is not empty; give a new or empty folder"
  fi
  mkdir -p "$dir"
  touch "$dir/$marker"
  if [ ${#runas[@]} -gt 0 ]; then
    chown postgres:postgres "$dir"
    "${runas[@]}" test -w "$dir" ||
      fail "the postgres user cannot write to $dir (a parent folder is closed to it); use a folder under /tmp"
  fi

  if [ ! -f "$dir/data/PG_VERSION" ]; then
    rm -rf "$dir/data"
    local password
    password="$(python3 -c 'import secrets; print(secrets.token_hex(24))')"
    (
      umask 077
      printf '%s\n' "$password" >"$dir/initdb.pw"
      printf '127.0.0.1:*:*:korvena:%s\n' "$password" >"$dir/pgpass"
    )
    [ ${#runas[@]} -eq 0 ] || chown postgres:postgres "$dir/initdb.pw"
    if ! "${runas[@]}" "$pgbin/initdb" -D "$dir/data" -U korvena --auth=scram-sha-256 --pwfile="$dir/initdb.pw" \
      -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1; then
      rm -f "$dir/initdb.pw"
      cat "$dir/initdb.log" >&2
      fail "initdb failed in $dir/data"
    fi
    rm -f "$dir/initdb.pw"
  fi
  [ -s "$dir/pgpass" ] || fail "$dir/pgpass is missing; stop and start the folder anew"

  # A free port can be taken between choosing and binding it: try a few.
  local port attempt
  for attempt in 1 2 3 4 5; do
    port="$(free_port)"
    if "${runas[@]}" "$pgbin/pg_ctl" -D "$dir/data" -l "$dir/postgres.log" -w -t 60 \
      -o "-p $port -c listen_addresses=127.0.0.1 -c unix_socket_directories='' -c fsync=on ${settings[*]}" \
      start >/dev/null 2>&1; then
      local address="postgresql://korvena@127.0.0.1:$port/postgres"
      echo "$address" >"$dir/address"
      echo "$address"
      return
    fi
    grep -q "could not bind\|Address already in use" "$dir/postgres.log" 2>/dev/null || break
  done
  tail -n 20 "$dir/postgres.log" >&2 2>/dev/null || true
  fail "the server in $dir did not start (log: $dir/postgres.log)"
}

stop() {
  [ $# -eq 0 ] || usage
  [ -e "$dir" ] || return 0
  [ -f "$dir/$marker" ] || fail "$dir was not made by this script; not removing it"
  if running; then
    "${runas[@]}" "$pgbin/pg_ctl" -D "$dir/data" -m fast -w -t 60 stop >/dev/null 2>&1 ||
      fail "could not stop the server in $dir (log: $dir/postgres.log)"
  fi
  rm -rf "$dir"
}

case "$command" in
  start) start "$@" ;;
  stop) stop "$@" ;;
  *) usage ;;
esac
