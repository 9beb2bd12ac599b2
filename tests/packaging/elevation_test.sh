#!/usr/bin/env bash
# Elevation for real: in a clean Debian 12 root with a system D-Bus, polkitd and pkexec, a
# user without root rights starts the packaged installer from a desktop session; it starts
# itself again through pkexec and installs as root. A polkit rule stands in for the password
# dialog: first it lets the user act as administrator, then it refuses. Needs root and
# build/dist/ from scripts/package.
set -euo pipefail
cd "$(dirname "$0")/../.."
source tests/packaging/debian_roots.sh

failures=0
fail() {
  echo "FAIL [elevation]: $*"
  failures=$((failures + 1))
}
new_root bookworm-polkit bookworm polkitd,pkexec,dbus
install_package "$dist/lumo-initial-installer"
chroot "$root" useradd --create-home --uid 1500 tester

# The system bus and polkit, as a desktop system runs them.
chroot "$root" sh -c '
  mkdir -p /run/dbus
  dbus-daemon --system --fork --print-pid > /run/lumo-test-daemons
  /usr/lib/polkit-1/polkitd --no-debug > /tmp/polkitd.out 2>&1 &
  echo $! >> /run/lumo-test-daemons'

rule() {
  printf 'polkit.addRule(function(action, subject) {\n  if (subject.user == "tester") return polkit.Result.%s;\n});\n' \
    "$1" > "$root/etc/polkit-1/rules.d/50-lumo-test.rules"
  sleep 1 # polkitd reads its rules again when they change
}

# The user's run, from a desktop session (no X server is needed: the run is quiet).
run_as_tester() {
  chroot "$root" setpriv --reuid=tester --regid=tester --init-groups \
    /usr/bin/env -i HOME=/home/tester PATH=/usr/bin:/bin DISPLAY=:7 LANGUAGE=de \
    XDG_RUNTIME_DIR=/tmp /opt/lumo/lumo-initial-installer --quiet --no-default-repo \
    --repo=file:///opt/lumo/sample-repository/ > "$root/tmp/run.out" 2>&1
}

home_before=$(cd "$root/home/tester" && find . -mindepth 1 | sort)
rule YES
status=0
run_as_tester || status=$?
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

rule NO
rm -f "$launches"
status=0
run_as_tester || status=$?
[ "$status" -eq 255 ] || fail "a refused pkexec ended with $status"
grep -q "needs administrator rights" "$root/tmp/run.out" || fail "no message: $(cat "$root/tmp/run.out")"
[ ! -e "$launches" ] || fail "a refused run installed"

[ "$failures" -eq 0 ] && echo "ok [elevation]: pkexec through a real polkit, allowed and refused"
[ "$failures" -eq 0 ]
