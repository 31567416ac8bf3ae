#!/usr/bin/env bash
# Creates the demo database on first use and registers a computer for both demo
# users of scripts/demo.env, so that either signs in on it at once.
# Usage: demo-db.sh SERVER_PROGRAM DATABASE MACHINE_ID
# KORVENA_DEMO_ITEMS overrides the number of stock items of a new database.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=demo.env
source "$root/scripts/demo.env"
server="$1"
db="$2"
machine_id="$3"

if [ ! -f "$db" ]; then
  echo "Demo veritabanı oluşturuluyor: $db"
  printf '%s\n%s\n' "$DEMO_DEALER_PASSWORD" "$DEMO_STAFF_PASSWORD" |
    "$server" init --db "$db" --items "${KORVENA_DEMO_ITEMS:-$DEMO_STOCK_ITEMS}" \
      --dealer-user "$DEMO_DEALER_USER" --staff-user "$DEMO_STAFF_USER"
fi
# Every run, also on a fresh database: init alone would register the computer
# for one user only.
for user in "$DEMO_DEALER_USER" "$DEMO_STAFF_USER"; do
  "$server" register-machine --db "$db" --user "$user" --machine-id "$machine_id"
done
