#!/usr/bin/env bash
# Elevation for real: in a clean Debian 12 root with a system D-Bus, polkitd and pkexec, a
# user without root rights starts the packaged installer from a desktop session; it starts
# itself again through pkexec and installs as root. A polkit rule stands in for the password
# dialog: first it lets the user act as administrator, then it refuses. With the product
# installed, "Open" in the elevated window starts it as the user. Needs root and build/dist/
# from scripts/package.
set -euo pipefail
cd "$(dirname "$0")/../.."
source tests/packaging/debian_roots.sh

failures=0
fail() {
  echo "FAIL [elevation]: $*"
  failures=$((failures + 1))
}
new_root bookworm-polkit-x bookworm polkitd,pkexec,dbus,fonts-dejavu-core,xvfb,xdotool,x11-apps
install_package "$dist/lumo-initial-installer"
chroot "$root" useradd --create-home --uid 1500 tester
install -d -m 0700 -o 1500 -g 1500 "$root/run/user/1500"

# The system bus, polkit and the user's X server, as a desktop system runs them.
chroot "$root" sh -c '
  mkdir -p /run/dbus
  dbus-daemon --system --fork --print-pid > /run/lumo-test-daemons
  /usr/lib/polkit-1/polkitd --no-debug > /tmp/polkitd.out 2>&1 &
  echo $! >> /run/lumo-test-daemons
  Xvfb :7 -screen 0 1280x800x24 -nolisten tcp > /tmp/xvfb.out 2>&1 &
  echo $! >> /run/lumo-test-daemons
  for _ in $(seq 50); do [ -e /tmp/.X11-unix/X7 ] && break; sleep 0.1; done'

rule() {
  printf 'polkit.addRule(function(action, subject) {\n  if (subject.user == "tester") return polkit.Result.%s;\n});\n' \
    "$1" > "$root/etc/polkit-1/rules.d/50-lumo-test.rules"
  sleep 1 # polkitd reads its rules again when they change
}

# screen NAME: saves the X server's screen as build/test-artifacts/NAME.png.
screen() {
  mkdir -p build/test-artifacts
  chroot "$root" /usr/bin/env -i PATH=/usr/bin:/bin DISPLAY=:7 xwd -root -silent > "$root/tmp/screen.xwd" &&
    xwdtopnm "$root/tmp/screen.xwd" 2> /dev/null | pnmtopng > "build/test-artifacts/$1.png"
}
# The user's run, from a desktop session; ARGUMENTS come before the repository's.
run_as_tester() {
  chroot "$root" setpriv --reuid=tester --regid=tester --init-groups \
    /usr/bin/env -i HOME=/home/tester PATH=/usr/bin:/bin DISPLAY=:7 LANGUAGE=de \
    XDG_RUNTIME_DIR=/run/user/1500 /opt/lumo/lumo-initial-installer "$@" --no-default-repo \
    --repo=file:///opt/lumo/sample-repository/ > "$root/tmp/run.out" 2>&1
}

home_before=$(cd "$root/home/tester" && find . -mindepth 1 | sort)
rule YES
status=0
run_as_tester --quiet || status=$?
[ "$status" -eq 0 ] || fail "the run through pkexec ended with $status: $(cat "$root/tmp/run.out")"
launches="$root/$work_folder/packages/launches.jsonl"
for _ in $(seq 50); do [ -s "$launches" ] && break; sleep 0.1; done
[ -s "$launches" ] || fail "the main installer did not start"
[ "$(stat -c %u "$launches" 2> /dev/null)" = 0 ] || fail "the main installer did not run as root"
# Root's run left its log; the user's own run wrote nothing but its unpacked copy.
compgen -G "$root/var/opt/Velmora/Logs/Lumo5 Initial Installer/*.log" > /dev/null ||
  fail "no log of the elevated run"
compgen -G "$root/var/cache/velmora/packages/lumo-initial-installer-*" > /dev/null ||
  fail "the elevated run did not unpack as root"
written=$(comm -13 <(echo "$home_before") \
  <(cd "$root/home/tester" && find . -mindepth 1 -not -path './.cache*' | sort) | head -5)
[ -z "$written" ] || fail "the user's run wrote outside its cache: $written"

# The current product, installed: the elevated window offers to open it. The product records
# who started it. The window is driven with the mouse: "Next" on the language page, then
# "Open" (the middles of the buttons, in window coordinates).
product=/opt/product
install -d "$root$product"
printf '#!/bin/sh\n{ id -u; echo "$HOME"; } > /tmp/product-started-by\n' > "$root$product/Lumo"
chmod 0755 "$root$product/Lumo"
cp "$root/$work_folder/packages/lumpkg.registry" "$root$product/" 2> /dev/null ||
  fail "no package record after the install"
product_code={AAAAAAAA-2222-3333-4444-555555555555}
uninstall_key='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\'$product_code
upgrade_key='HKLM\SOFTWARE\Classes\Installer\UpgradeCodes\{5A1C7E20-3B94-4D6F-8E21-9C0B4F7A2D13}'
reg() { LUMO_SYSTEM_ROOT=$root "$bin/lumo-reg" "$@" > /dev/null || fail "lumo-reg $*"; }
reg add "$upgrade_key" /v "$product_code"
reg add "$uninstall_key" /v DisplayVersion /d 5.1.0 /reg:32
reg add "$uninstall_key" /v InstallLocation /d "$product" /reg:32
run_as_tester &
installer=$!
# xdotool COMMAND…, in the root's X server.
xdotool() { chroot "$root" /usr/bin/env -i PATH=/usr/bin:/bin DISPLAY=:7 xdotool "$@"; }
# The installer's window once it shows, or nothing after 20 s.
shown_window() { timeout 20 chroot "$root" /usr/bin/env -i PATH=/usr/bin:/bin DISPLAY=:7 \
  xdotool search --sync --onlyvisible --name . | head -1; }
# click X Y: a click at X, Y in the installer's window.
click() { local window; window=$(shown_window) && [ -n "$window" ] &&
  xdotool mousemove --window "$window" "$1" "$2" click 1; }

click 802 476 || fail "no window to answer"
sleep 2
screen elevated-already-installed
window=$(shown_window)
owner=$(xdotool getwindowpid "$window" 2> /dev/null || true)
[ -n "$owner" ] && [ "$(stat -c %u "/proc/$owner" 2> /dev/null)" = 0 ] ||
  fail "the window is not the elevated installer's (process ${owner:-unknown})"
click 592 188 || fail "no window after the language page"
timeout 20 sh -c "while [ ! -s '$root/tmp/product-started-by' ]; do sleep 0.1; done" ||
  fail "the product did not start: $(cat "$root/tmp/run.out")"
started_by=$(tr '\n' ' ' < "$root/tmp/product-started-by" 2> /dev/null || true)
[ "$started_by" = "1500 /home/tester " ] || fail "the product started as: $started_by"
timeout 20 sh -c "while kill -0 $installer 2> /dev/null; do sleep 0.1; done" ||
  fail "the installer did not end after opening the product"
kill "$installer" 2> /dev/null || true
wait "$installer" 2> /dev/null || true

rule NO
rm -f "$launches"
status=0
run_as_tester --quiet || status=$?
[ "$status" -eq 255 ] || fail "a refused pkexec ended with $status"
grep -q "needs administrator rights" "$root/tmp/run.out" || fail "no message: $(cat "$root/tmp/run.out")"
[ ! -e "$launches" ] || fail "a refused run installed"
# From a desktop the refusal is said in a window, in the user's language; Return closes it.
run_as_tester &
installer=$!
window=$(shown_window)
[ -n "$window" ] || fail "a refused run showed no window"
screen elevation-refused
title=$(xdotool getwindowname "$window" 2> /dev/null || true)
[ "$title" = "Installationsprogramm für VELMORA Lumo" ] || fail "the refusal window is called: $title"
xdotool windowfocus --sync "$window" key Return 2> /dev/null || fail "the refusal window took no key"
status=0
timeout 20 sh -c "while kill -0 $installer 2> /dev/null; do sleep 0.1; done" || kill "$installer"
wait "$installer" || status=$?
[ "$status" -eq 255 ] || fail "the refusal window's run ended with $status"

[ "$failures" -eq 0 ] &&
  echo "ok [elevation]: pkexec through a real polkit, allowed and refused; the product opened as the user"
[ "$failures" -eq 0 ]
