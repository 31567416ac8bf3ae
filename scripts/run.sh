#!/usr/bin/env bash
# Installs what is missing, builds, starts the order server on its SQLite demo
# database (created on first run) and the desktop client against it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KORVENA_BUILD_DIR:-$root/build}"
# shellcheck source=demo.env
source "$root/scripts/demo.env"

bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" --target korvena korvena-server korvena-machineid

data="${KORVENA_DEMO_DIR:-$HOME/.local/share/korvena-demo}"
mkdir -p "$data"
db="$data/korvena.db"
server="$build/orderserver/korvena-server"
# Deployment settings of the client: the local order server.
cat > "$data/korvena.conf" <<CONF
[sunucu]
genel_adres=127.0.0.1
ic_adres=127.0.0.1
port=$DEMO_PORT
tls=false
[web]
ic_kok=http://127.0.0.1:$DEMO_PORT/
genel_kok=http://127.0.0.1:$DEMO_PORT/
ip_sayfasi=http://127.0.0.1:$DEMO_PORT/ip.php
program_indirme=http://127.0.0.1:$DEMO_PORT/exe/KorvenaSetup.exe
urun_sitesi=http://127.0.0.1:$DEMO_PORT/
[satici]
ad="$DEMO_SELLER_NAME"
adres="$DEMO_SELLER_ADDRESS"
CONF
export KORVENA_CONFIG="$data/korvena.conf"

# The identifier as the client computes it under these settings.
machine_id="$("$build/client/korvena-machineid")"
bash "$root/scripts/demo-db.sh" "$server" "$db" "$machine_id"

"$server" serve --db "$db" --port "$DEMO_PORT" --bind 127.0.0.1 >"$data/server.log" 2>&1 &
server_pid=$!
cleanup() { kill "$server_pid" 2>/dev/null || true; [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT

# Ready when the health check answers 200 (503 "starting" while the search index is built).
healthy() {
  exec 3<>"/dev/tcp/127.0.0.1/$DEMO_PORT" || return 1
  printf 'GET /datasnap/health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n' >&3
  local status
  read -r _ status _ <&3
  [ "$status" = 200 ]
}
for _ in $(seq 1 600); do
  if (healthy) 2>/dev/null; then break; fi
  kill -0 "$server_pid" 2>/dev/null || { cat "$data/server.log"; exit 1; }
  sleep 0.1
done
echo "Sipariş sunucusu çalışıyor: 127.0.0.1:$DEMO_PORT (günlük: $data/server.log)"
echo "Bayi: $DEMO_DEALER_USER / $DEMO_DEALER_PASSWORD   Personel: $DEMO_STAFF_USER / $DEMO_STAFF_PASSWORD"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Ekran bulunamadı; program sanal ekranda (Xvfb :99) açılıyor. Görmek için: DISPLAY=:99 import -window root ekran.png"
  Xvfb :99 -screen 0 1366x768x24 >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=:99
  sleep 1
fi
"$build/client/korvena"
