#!/usr/bin/env bash
# The korvena-server package through its life as an administrator meets it:
# installed, run, upgraded, disabled, removed, purged and installed again with
# dpkg, in a throw-away copy of this machine (an overlay over / in a private
# mount namespace, made its root; the machine itself is not changed).
# Between install and upgrade the installed server runs under its unit's
# sandbox: the unit's user without capabilities, read-only root but for the
# state and log folders, private /tmp and /dev, no home folders, /proc showing
# its own processes only, a user namespace, and the unit's system call filters
# (tests/packaging/unit_seccomp.py). There it hashes passwords (init), answers
# HTTPS calls with its certificate from /etc/korvena (a dealer's sign-in, the
# request form), sends the request by mail to an SMTP sink on loopback over
# STARTTLS, backs up its database and reopens its rotated log.
#
#   tests/packaging/check_deb.sh build/korvena-server_1.0-1_amd64.deb
#
# systemd is not PID 1 here: the maintainer scripts run as under systemd
# (/run/systemd/system exists in the copy), and a policy-rc.d that refuses
# every action records which start, stop or restart they asked for.
# Needs root and overlayfs; exits 77 (skipped) without them.
set -euo pipefail

check_dir=/usr/local/lib/korvena-check   # inside the copy
policy_log=/var/tmp/korvena-check/policy.log
unit=korvena-server.service

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
step() { echo "== $(date +%T) $*"; }

# --- Outside: the copy of the machine ------------------------------------------------
if [ "${1:-}" != --namespace ] && [ "${1:-}" != --in-copy ]; then
  [ $# -eq 1 ] && [ -f "$1" ] || { echo "usage: $0 korvena-server_VERSION_ARCH.deb" >&2; exit 2; }
  [ "$(id -u)" -eq 0 ] || { echo "skipped: needs root"; exit 77; }
  grep -qw overlay /proc/filesystems || { echo "skipped: no overlayfs"; exit 77; }
  scratch="$(mktemp -d /tmp/korvena-deb-check.XXXXXX)"
  trap 'rm -rf "$scratch"' EXIT
  unshare --mount --propagation private --kill-child -- "$0" --namespace "$scratch" "$(realpath "$1")"
  exit $?
fi

if [ "$1" = --namespace ]; then
  scratch="$2" deb="$3"
  mount -t tmpfs -o mode=0755 tmpfs "$scratch"
  mkdir "$scratch/upper" "$scratch/work" "$scratch/root"
  mount -t overlay overlay -o "lowerdir=/,upperdir=$scratch/upper,workdir=$scratch/work" "$scratch/root" ||
    { echo "skipped: overlayfs cannot be mounted here"; exit 77; }
  root="$scratch/root"
  mount --rbind /dev "$root/dev"
  mount --rbind /sys "$root/sys"
  mount -t proc proc "$root/proc"
  mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
  mkdir -p "$root$check_dir" "$root/run/systemd/system" "$(dirname "$root$policy_log")"
  here="$(cd "$(dirname "$0")" && pwd)"
  cp "$0" "$here/unit_seccomp.py" "$root$check_dir/"
  cp "$deb" "$root$check_dir/korvena-server.deb"
  # The copy becomes the namespace's root (pivot_root, not chroot: the kernel
  # makes no user namespace for a chrooted process, and the sandbox needs one).
  mkdir "$root/.old-root"
  cd "$root"
  pivot_root . .old-root
  exec /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    LANG=C.UTF-8 LC_ALL=C.UTF-8 /bin/bash -c 'umount -l /.old-root && rmdir /.old-root &&
      exec /bin/bash '"$check_dir"'/check_deb.sh --in-copy'
fi

# --- Inside the copy ---------------------------------------------------------------------
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR
deb="$check_dir/korvena-server.deb"
db=/var/lib/korvena/siparis.db
wants=/etc/systemd/system/multi-user.target.wants/$unit

cat >/usr/sbin/policy-rc.d <<EOF
#!/bin/sh
echo "\$1 \$2" >>$policy_log
exit 101
EOF
chmod 0755 /usr/sbin/policy-rc.d
: >"$policy_log"
asked() { # what the maintainer scripts asked of the service since the last call
  local what
  what="$(tr '\n' ' ' <"$policy_log" | sed 's/ $//')"
  : >"$policy_log"
  [ "$what" = "$1" ] || fail "maintainer scripts asked for '$what', expected '$1'"
}
owner_mode() { stat -c '%U:%G %a' "$1"; }
expect_eq() { [ "$1" = "$2" ] || fail "$3: '$1', expected '$2'"; }
leftovers() { # what of the package is still on the system
  find /etc /lib/systemd /usr/lib/systemd /var/lib/systemd /var/log /usr/share/doc /usr/bin \
    \( -name '*korvena*' -o -lname '*korvena*' \) -print 2>/dev/null | sort
}
installed() { dpkg --force-unsafe-io -i "$deb" >/tmp/dpkg.out 2>&1 || { cat /tmp/dpkg.out >&2; fail "dpkg -i"; }; }
# The manual page index is not rebuilt after every dpkg run (the slowest part).
rm -f /var/lib/man-db/auto-update

# The server as its unit runs it: as korvena, in its sandbox.
sandboxed() {
  unshare --mount --pid --fork --kill-child --propagation private -- /bin/bash -c '
    set -e
    # StateDirectory=, LogsDirectory=, ReadWritePaths=: the only writable places ...
    mount -n --bind /var/lib/korvena /var/lib/korvena
    mount -n --bind /var/log/korvena /var/log/korvena
    # ... under ProtectSystem=strict.
    mount -n -o remount,bind,ro /
    mount -n -o remount,bind,ro /sys
    # PrivateTmp=
    mount -n -t tmpfs -o mode=1777,nosuid,nodev tmpfs /tmp
    mount -n -t tmpfs -o mode=1777,nosuid,nodev tmpfs /var/tmp
    # ProtectHome=
    for d in /home /root /run/user; do
      if [ -d "$d" ]; then mount -n -t tmpfs -o ro,mode=000 tmpfs "$d"; fi
    done
    # PrivateDevices=: the pseudo devices only.
    mkdir /tmp/.dev
    mount -n -t tmpfs -o mode=0755,nosuid,noexec tmpfs /tmp/.dev
    for n in null zero full random urandom tty; do
      touch "/tmp/.dev/$n"
      mount -n --bind "/dev/$n" "/tmp/.dev/$n"
    done
    mkdir /tmp/.dev/shm && mount -n -t tmpfs -o mode=1777,nosuid,nodev tmpfs /tmp/.dev/shm
    mount -n --move /tmp/.dev /dev
    # ProtectProc=invisible, ProcSubset=pid
    mount -n -t proc -o hidepid=invisible,subset=pid proc /proc
    # LimitNOFILE= (as far as this machine allows), UMask=
    hard="$(ulimit -Hn)"
    if [ "$hard" = unlimited ] || [ "$hard" -ge 65536 ]; then ulimit -n 65536; else ulimit -n "$hard"; fi
    umask 0027
    # User=, Group=, CapabilityBoundingSet= (empty), NoNewPrivileges=, PrivateUsers=
    exec setpriv --reuid=korvena --regid=korvena --clear-groups --inh-caps=-all --bounding-set=-all \
      --no-new-privs -- unshare --user --map-current-user -- \
      env -i HOME=/var/lib/korvena USER=korvena LOGNAME=korvena SHELL=/usr/sbin/nologin LANG=C.UTF-8 \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin KORVENA_DB='"$db"' \
      /usr/bin/python3 '"$check_dir"'/unit_seccomp.py /lib/systemd/system/'"$unit"' "$@"
  ' sandboxed "$@"
}

# The korvena-server process among a process's descendants.
find_server() {
  local p
  for p in "$@"; do
    if [ "$(cat "/proc/$p/comm" 2>/dev/null)" = korvena-server ]; then
      echo "$p"
      return 0
    fi
    # shellcheck disable=SC2046
    if find_server $(cat /proc/"$p"/task/*/children 2>/dev/null); then return 0; fi
  done
  return 1
}

free_port() { /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# 1. A first installation: user, folders, configuration, the unit enabled, not
#    started (there is no database yet), the log rotation in place.
step "install"
installed
getent passwd korvena | grep -q ':/var/lib/korvena:' || fail "no system user korvena with home /var/lib/korvena"
expect_eq "$(owner_mode /etc/korvena/korvena-server.conf)" "root:korvena 640" "/etc/korvena/korvena-server.conf"
expect_eq "$(owner_mode /var/lib/korvena)" "korvena:korvena 750" "/var/lib/korvena"
expect_eq "$(owner_mode /var/log/korvena)" "korvena:korvena 750" "/var/log/korvena"
[ -L "$wants" ] && [ -f "$(readlink -f "$wants")" ] || fail "the unit is not enabled ($wants)"
asked ""
systemd-analyze verify "/lib/systemd/system/$unit" >/tmp/verify.out 2>&1 || { cat /tmp/verify.out; fail "systemd-analyze verify"; }
dpkg-query -W -f='${Conffiles}\n' korvena-server | grep -q '^ /etc/logrotate.d/korvena-server ' ||
  fail "/etc/logrotate.d/korvena-server is not a conffile"
logrotate --debug /etc/logrotate.d/korvena-server >/tmp/logrotate.out 2>&1 || { cat /tmp/logrotate.out; fail "logrotate refuses the file"; }
if grep -qi 'error' /tmp/logrotate.out; then cat /tmp/logrotate.out; fail "logrotate complains"; fi

# 2. The installed server in its sandbox.
step "run in the unit's sandbox"
port="$(free_port)"
smtp_port="$(free_port)"
while [ "$smtp_port" = "$port" ]; do smtp_port="$(free_port)"; done
mkdir -p /var/tmp/korvena-check  # the sink makes its Maildir
# One certificate for 127.0.0.1: the server's HTTPS and the relay's STARTTLS, which
# the server checks against it (smtp-ca); the key readable by root and korvena only.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 \
  -keyout /var/tmp/korvena-check/key.pem -out /var/tmp/korvena-check/cert.pem >/dev/null 2>&1
install -m 0644 /var/tmp/korvena-check/cert.pem /etc/korvena/sunucu.pem
install -m 0640 -o root -g korvena /var/tmp/korvena-check/key.pem /etc/korvena/sunucu.key
/usr/bin/python3 -m aiosmtpd -n -l "127.0.0.1:$smtp_port" --tlscert /var/tmp/korvena-check/cert.pem \
  --tlskey /var/tmp/korvena-check/key.pem -c aiosmtpd.handlers.Mailbox /var/tmp/korvena-check/maildir \
  >/var/tmp/korvena-check/smtp.log 2>&1 &
smtp_pid=$!
# init hashes the two passwords with Argon2id, as sign-in does.
printf 'SEPET2026\nPERSONEL2026\n' |
  sandboxed /usr/bin/korvena-server init --db "$db" --items 300 --dealer-user BAYI --staff-user PERSONEL \
    --machine-id KORVENA-CHECK-1 >/tmp/init.out 2>&1 || { cat /tmp/init.out; fail "init in the sandbox"; }
sed -i "s/^port = .*/port = $port/" /etc/korvena/korvena-server.conf
cat >>/etc/korvena/korvena-server.conf <<EOF
cert = /etc/korvena/sunucu.pem
key = /etc/korvena/sunucu.key
log = /var/log/korvena/sunucu.log
smtp-url = smtp://127.0.0.1:$smtp_port
smtp-from = b2b@korvena.example
smtp-to = siparis@korvena.example
smtp-ca = /etc/korvena/sunucu.pem
smtp-starttls = 1
EOF
sandboxed /usr/bin/korvena-server serve --config /etc/korvena/korvena-server.conf >/tmp/serve.out 2>&1 &
sandbox_pid=$!
stop_all() {
  kill "$sandbox_pid" "$smtp_pid" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap stop_all EXIT
base="https://127.0.0.1:$port"
export CURL_CA_BUNDLE=/etc/korvena/sunucu.pem
ready=""
for _ in $(seq 1 600); do
  if [ "$(curl -s -o /dev/null -w '%{http_code}' "$base/datasnap/health")" = 200 ]; then ready=1; break; fi
  kill -0 "$sandbox_pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$ready" ] || { cat /tmp/serve.out /var/log/korvena/sunucu.log 2>/dev/null; fail "the server did not get ready"; }
server_pid="$(find_server "$sandbox_pid")" || fail "no korvena-server process below $sandbox_pid"
grep -q '^Seccomp:[[:space:]]*2' "/proc/$server_pid/status" || fail "the server runs without its system call filter"
grep -q '^NoNewPrivs:[[:space:]]*1' "/proc/$server_pid/status" || fail "the server may gain privileges"
expect_eq "$(awk '/^CapPrm/ {print $2}' "/proc/$server_pid/status")" 0000000000000000 "the server's permitted capabilities"
expect_eq "$(stat -c %U "/proc/$server_pid")" korvena "the server's user"

# A dealer signs in (Argon2id verification) on the registered computer.
session="$(curl -s -D - -o /dev/null -u BAYI:SEPET2026 -H 'Content-Type: application/json' \
  --data '{"params":["KORVENA-CHECK-1"]}' "$base/datasnap/TServerMethods1.BuyukGetir" |
  tr -d '\r' | sed -n 's/^X-Korvena-Session: //Ip')"
[ -n "$session" ] || { tail -n 5 /var/log/korvena/sunucu.log; fail "the dealer's sign-in got no session"; }
# A request from the web form is written to the database and mailed to the relay.
answer="$(curl -s -w '%{http_code}' -o /dev/null --data 'carino=0&kullanici=&id=KORVENA-CHECK-2&firmaadi=Demir+Oto&yetkili=Ayse&telefon=0212+555+00+00&mesaj=Merhaba' \
  "$base/formmailgonder.aspx")"
expect_eq "$answer" 200 "the request form's answer"
mailed=""
for _ in $(seq 1 300); do
  if [ -n "$(ls -A /var/tmp/korvena-check/maildir/new 2>/dev/null)" ]; then mailed=1; break; fi
  sleep 0.2
done
[ -n "$mailed" ] || { tail -n 5 /var/log/korvena/sunucu.log /var/tmp/korvena-check/smtp.log; fail "no mail reached the SMTP sink"; }
grep -rqi '^To: <siparis@korvena.example>' /var/tmp/korvena-check/maildir/new || fail "the mail is not addressed to smtp-to"
# An online backup while the server runs, as the cron line in docs/deployment.md does it.
install -d -m 0750 -o korvena -g korvena /var/lib/korvena/yedek
sandboxed /usr/bin/korvena-server backup --db "$db" --to /var/lib/korvena/yedek/siparis-check.db >/tmp/backup.out 2>&1 ||
  { cat /tmp/backup.out; fail "backup in the sandbox"; }
expect_eq "$(sqlite3 -readonly /var/lib/korvena/yedek/siparis-check.db 'PRAGMA integrity_check')" ok "the backup's integrity"
# The log rotated by the shipped file and reopened on the signal `systemctl reload` sends.
logrotate --force /etc/logrotate.d/korvena-server >/tmp/logrotate.out 2>&1 || { cat /tmp/logrotate.out; fail "logrotate"; }
[ -s /var/log/korvena/sunucu.log.1 ] || fail "the log was not rotated"
kill -HUP "$server_pid"
reopened=""
for _ in $(seq 1 100); do
  if grep -q 'günlük dosyası yeniden açıldı' /var/log/korvena/sunucu.log 2>/dev/null; then reopened=1; break; fi
  sleep 0.1
done
[ -n "$reopened" ] || fail "the server did not reopen its log after SIGHUP"
expect_eq "$(owner_mode /var/log/korvena/sunucu.log | cut -d' ' -f1)" korvena:korvena "the new log's owner"
kill -TERM "$server_pid"
wait "$sandbox_pid" || fail "the server did not stop cleanly on SIGTERM"
grep -q 'Sipariş sunucusu durdu' /var/log/korvena/sunucu.log || fail "no stop line in the log"
kill "$smtp_pid"; wait "$smtp_pid" 2>/dev/null || true
trap - EXIT

# 3. Upgrades: the running server is restarted (a stopped one stays stopped), the
#    administrator's configuration and choice to disable the unit are kept.
step "upgrade"
echo "# yerel ayar" >>/etc/korvena/korvena-server.conf
installed
asked "$unit try-restart"
grep -q '^# yerel ayar$' /etc/korvena/korvena-server.conf || fail "the upgrade replaced the configuration"
[ -L "$wants" ] || fail "the upgrade lost the unit's enablement"
systemctl --root=/ disable "$unit" >/dev/null 2>&1
[ ! -e "$wants" ] || fail "systemctl disable left $wants"
installed
asked "$unit try-restart"
[ ! -e "$wants" ] && [ ! -L "$wants" ] || fail "the upgrade enabled a unit the administrator disabled"
systemctl --root=/ enable "$unit" >/dev/null 2>&1

# 4. Removal stops the server and keeps configuration and data.
step "remove"
dpkg --force-unsafe-io -r korvena-server >/tmp/dpkg.out 2>&1 || { cat /tmp/dpkg.out; fail "dpkg -r"; }
asked "$unit stop"
[ ! -e /usr/bin/korvena-server ] || fail "the program stayed"
[ -f /etc/korvena/korvena-server.conf ] && [ -f "$db" ] || fail "removal lost the configuration or the database"

# 5. Purge: nothing of the package is left but the database folder (and the
#    system user), as docs/deployment.md says.
step "purge"
dpkg --force-unsafe-io -P korvena-server >/tmp/dpkg.out 2>&1 || { cat /tmp/dpkg.out; fail "dpkg -P"; }
# The administrator's own files in /etc/korvena stay, and with them the folder.
expect_eq "$(ls /etc/korvena | tr '\n' ' ')" "sunucu.key sunucu.pem " "/etc/korvena after the purge"
rm -r /etc/korvena
left="$(leftovers)"
[ -z "$left" ] || fail "purge left: $left"
[ -f "$db" ] && [ -f /var/lib/korvena/yedek/siparis-check.db ] || fail "purge removed the database folder"

# 6. A new installation over a kept database starts the server at once.
step "install over a kept database"
installed
asked "$unit start"
[ -L "$wants" ] || fail "the unit is not enabled"
dpkg --force-unsafe-io -P korvena-server >/tmp/dpkg.out 2>&1 || { cat /tmp/dpkg.out; fail "dpkg -P"; }
left="$(leftovers)"
[ -z "$left" ] || fail "purge left: $left"
echo "korvena-server package: install, sandboxed run, upgrade, remove and purge as expected"
