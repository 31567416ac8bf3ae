#!/usr/bin/env bash
# The Windows smoke test, under Wine on a virtual display (Xvfb, 1024x768):
#  1. KorvenaSetup.exe installs silently (/S) into a new Wine prefix: the
#     programs, the Qt plugins, the shortcuts and the uninstaller's registration;
#  2. a fresh demo database registers the installed korvena-machineid.exe's
#     identifier, and the Linux order server serves it on a random loopback port;
#  3. the installed korvena.exe starts and shows its sign-in window;
#  4. the smoke driver (tests/windows/korvena_smoke.cpp, beside the installed
#     program) signs in through the real sign-in window, shows the main window,
#     searches, adds to the basket and sends an order; the order is looked up in
#     the server's database with sqlite3. Screenshots of the sign-in and main
#     windows go to docs/ (KORVENA_WIN_SHOTS=0 leaves them out);
#  5. the update: the server offers a newer version; an installer whose bytes
#     were changed after signing is refused (never written, never run), the
#     signed one is downloaded, checked and run silently (it puts back the file
#     removed before).
# Exit 77 with a "SKIP:" line when there is no Windows toolchain cache or no Wine
# (or KORVENA_WIN_TEST=0).
set -euo pipefail
if [ "${KORVENA_WIN_TEST:-1}" = 0 ]; then
  echo "SKIP: the Windows smoke test is turned off (KORVENA_WIN_TEST=0)"
  exit 77
fi

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
CACHE=${KORVENA_WIN_CACHE:-$HOME/.cache/korvena-win}
BUILD=${KORVENA_WIN_BUILD_DIR:-$ROOT/build-win}
LINUX_BUILD=${KORVENA_BUILD_DIR:-$ROOT/build}

# Ready when every component of scripts/windows/toolchain.sh is.
toolchain_ready() {
  local c
  for c in qtbase qtsvg qtkeychain zlib libzip libsodium openssl headers translations; do
    [ -f "$CACHE/stamps/$c" ] || return 1
  done
}
if ! toolchain_ready; then
  echo "SKIP: no complete Windows toolchain cache at $CACHE (bash scripts/windows/toolchain.sh builds it)"
  exit 77
fi
for tool in wine Xvfb import sqlite3 openssl xwininfo; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (bash scripts/windows/install-deps.sh)"
    exit 77
  fi
done
# shellcheck source=../demo.env
source "$ROOT/scripts/demo.env"

bash "$ROOT/scripts/windows/build.sh"
bash "$ROOT/scripts/build.sh" --target korvena-server >/dev/null
server=$LINUX_BUILD/orderserver/korvena-server
setup=$BUILD/KorvenaSetup.exe

work=$(mktemp -d /tmp/korvena-wine.XXXXXX)
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  WINEPREFIX=$work/prefix wineserver -k 2>/dev/null || true
  [ "${KORVENA_WIN_KEEP:-0}" = 1 ] || rm -rf "$work"
}
trap cleanup EXIT
step() { echo "== $*"; }
fail() {
  echo "FAILED: $*" >&2
  [ -f "$work/server.log" ] && tail -20 "$work/server.log" >&2
  exit 1
}
# wait_for SECONDS COMMAND...: until the command succeeds, at most that long.
wait_for() {
  local limit=$1
  shift
  local i
  for ((i = 0; i < limit * 4; i++)); do
    if "$@" 2>/dev/null; then return 0; fi
    sleep 0.25
  done
  return 1
}

# A display of the smallest supported screen.
display=:$((100 + RANDOM % 800))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=$display
wait_for 30 xwininfo -root >/dev/null || fail "Xvfb did not start"

export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=C.UTF-8
step "new Wine prefix"
wine wineboot --init >"$work/wineboot.log" 2>&1 || fail "wineboot"
wineserver -w

step "silent installation: $(basename "$setup") /S"
start=$(date +%s)
wine "$setup" /S >"$work/setup.log" 2>&1 || fail "the installer failed ($(cat "$work/setup.log"))"
wineserver -w
echo "   installed in $(($(date +%s) - start)) s"
install_dir="$WINEPREFIX/drive_c/Program Files/Korvena B2B"
for f in korvena.exe korvena-machineid.exe uninstall.exe Qt6Core.dll Qt6Widgets.dll platforms/qwindows.dll \
         styles/qwindowsvistastyle.dll tls/qschannelbackend.dll iconengines/qsvgicon.dll libstdc++-6.dll \
         translations/qtbase_tr.qm qt.conf; do
  [ -f "$install_dir/$f" ] || fail "not installed: $f"
done
[ -f "$WINEPREFIX/drive_c/users/Public/Desktop/Korvena B2B.lnk" ] || fail "no desktop shortcut"
find "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu" -name 'Korvena B2B.lnk' | grep -q . ||
  fail "no Start-menu shortcut"
wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\KorvenaB2B' /v UninstallString \
  >"$work/reg.txt" 2>&1 || fail "not registered for uninstallation"
grep -q 'uninstall.exe' "$work/reg.txt" || fail "no UninstallString"

# The deployment settings: the order server on loopback; its port comes later.
key=$work/update-key.pem
openssl genpkey -algorithm ed25519 -out "$key" 2>/dev/null
public_key=$(openssl pkey -in "$key" -pubout -outform DER | tail -c 32 | base64)
conf=$work/korvena.conf
write_conf() {
  cat >"$conf" <<CONF
[sunucu]
genel_adres=127.0.0.1
ic_adres=127.0.0.1
port=$1
tls=false
[web]
ic_kok=http://127.0.0.1:$1/
genel_kok=http://127.0.0.1:$1/
ip_sayfasi=http://127.0.0.1:$1/ip.php
program_indirme=http://127.0.0.1:$1/exe/KorvenaSetup.exe
urun_sitesi=http://127.0.0.1:$1/
[guncelleme]
acik_anahtar=$public_key
[satici]
ad="$DEMO_SELLER_NAME"
adres="$DEMO_SELLER_ADDRESS"
CONF
}
write_conf 1
KORVENA_CONFIG=$(winepath -w "$conf")
export KORVENA_CONFIG

step "machine identifier of the Wine computer"
machine_id=$(wine "$install_dir/korvena-machineid.exe" 2>/dev/null | tr -d '\r' | tail -n1)
[ -n "$machine_id" ] || fail "korvena-machineid.exe gave no identifier"
echo "   $machine_id"

step "fresh demo database and the order server"
db=$work/korvena.db
KORVENA_DEMO_ITEMS=300 bash "$ROOT/scripts/demo-db.sh" "$server" "$db" "$machine_id" >/dev/null
mkdir -p "$work/files"
"$server" serve --db "$db" --port 0 --bind 127.0.0.1 --files "$work/files" >"$work/server.log" 2>&1 &
pids+=($!)
server_pid=$!
wait_for 60 grep -q 'arama dizini hazır' "$work/server.log" || fail "the order server did not get ready"
port=$(grep -oE '127\.0\.0\.1:[0-9]+ ' "$work/server.log" | head -n1 | sed 's/.*://; s/ //')
[ -n "$port" ] || fail "no port in the server's log"
write_conf "$port"
echo "   127.0.0.1:$port"

step "the installed korvena.exe starts"
wine "$install_dir/korvena.exe" >"$work/korvena.log" 2>&1 &
client_pid=$!
pids+=("$client_pid")
# A mapped window of korvena.exe of a real size (Wine names the class after the program).
shown() { xwininfo -root -tree | grep '"korvena.exe"' | grep -qE ' [0-9]{3,}x[0-9]{3,}\+'; }
wait_for 120 shown || fail "korvena.exe showed no window"
kill "$client_pid" 2>/dev/null || true
wine taskkill /f /im korvena.exe >/dev/null 2>&1 || true

step "sign-in, search, basket and order through the smoke driver"
cp "$BUILD/tests/windows/korvena-smoke.exe" "$install_dir/"
shots=$work/shots
mkdir -p "$shots"
if [ "${KORVENA_WIN_SHOTS:-1}" = 1 ]; then
  export KORVENA_SMOKE_SHOTS
  KORVENA_SMOKE_SHOTS=$(winepath -w "$shots")
  (
    for name in signin main; do
      wait_for 300 test -f "$shots/$name.ready" || exit 0
      case $name in
        signin) import -window root "$ROOT/docs/windows-giris-1024.png" ;;
        main) import -window root "$ROOT/docs/windows-ana-1024.png" ;;
      esac
      touch "$shots/$name.done"
    done
  ) &
  pids+=($!)
fi
note="WINE-SMOKE-$RANDOM$RANDOM"
wine "$install_dir/korvena-smoke.exe" order "$DEMO_DEALER_USER" "$DEMO_DEALER_PASSWORD" "FİLTRE" "$note" \
  2>"$work/smoke.err" | tr -d '\r' | tee "$work/smoke.log" | sed 's/^/   /'
grep -q "^order sent: $note" "$work/smoke.log" || fail "the smoke driver sent no order ($(tail -5 "$work/smoke.err"))"
orders=$(sqlite3 "$db" "SELECT COUNT(*) FROM siparis WHERE ACIKLAMA = '$note'")
[ "$orders" = 1 ] || fail "the order is not in the server's database ($orders)"
echo "   the order is in the database: $note"
unset KORVENA_SMOKE_SHOTS

step "update: a changed installer is refused"
"$server" program-version --db "$db" --set 2 >/dev/null
cp "$setup" "$work/files/KorvenaSetup.exe"
openssl pkeyutl -sign -inkey "$key" -rawin -in "$work/files/KorvenaSetup.exe" -out "$work/files/KorvenaSetup.exe.sig"
printf 'x' >>"$work/files/KorvenaSetup.exe"
local_data=$(winepath -u "$(wine cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')")
downloaded="$local_data/korvena/KorvenaSetup.exe"
set +e
wine "$install_dir/korvena-smoke.exe" update "$DEMO_DEALER_USER" "$DEMO_DEALER_PASSWORD" 2>>"$work/smoke.err" |
  tr -d '\r' >"$work/update-bad.log"
rc=${PIPESTATUS[0]}
set -e
sed 's/^/   /' "$work/update-bad.log"
[ "$rc" = 3 ] || fail "the changed installer was not refused (exit $rc)"
grep -q 'imzası doğrulanamadı' "$work/update-bad.log" || fail "no signature message"
[ ! -e "$downloaded" ] || fail "the refused file was kept: $downloaded"

step "update: the signed installer is downloaded, checked and run silently"
cp "$setup" "$work/files/KorvenaSetup.exe"
openssl pkeyutl -sign -inkey "$key" -rawin -in "$work/files/KorvenaSetup.exe" -out "$work/files/KorvenaSetup.exe.sig"
rm "$install_dir/korvena-machineid.exe"  # only the installer puts it back
wine "$install_dir/korvena-smoke.exe" update "$DEMO_DEALER_USER" "$DEMO_DEALER_PASSWORD" 2>>"$work/smoke.err" |
  tr -d '\r' | tee "$work/update-good.log" | sed 's/^/   /'
grep -q 'the program ended for the update' "$work/update-good.log" || fail "the update did not start"
cmp -s "$downloaded" "$setup" || fail "the verified installer was not written to $downloaded"
wait_for 180 test -f "$install_dir/korvena-machineid.exe" || fail "the installer did not run"
wineserver -w
echo "   the installer ran silently"
kill "$server_pid" 2>/dev/null || true
echo "PASS: Windows smoke test (installer, sign-in, order, update)"
