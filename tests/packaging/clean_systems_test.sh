#!/usr/bin/env bash
# The packaged installer on clean Debian 11, 12 and 13 systems (minimal roots made by
# mmdebstrap, kept as tarballs under build/debian-roots/): a stamped copy installs quietly from
# the signed sample repository, in a chroot, as a user's script would run it. Needs root and
# build/dist/ from scripts/package.
set -euo pipefail
cd "$(dirname "$0")/../.."
source tests/packaging/debian_roots.sh

failures=0

fail() {
  echo "FAIL [$suite]: $*"
  failures=$((failures + 1))
}

# A stamped download, as the vendor's server hands it out.
"$bin/lumo-repo" stamp "$dist/lumo-initial-installer" "$PWD/build/stamped-installer" \
  --mpid CLEAN-ROOT-MPID --timestamp "$(date -u +%Y-%m-%dT%H:%M:%SZ)"

for suite in bullseye bookworm trixie; do
  new_root "$suite" "$suite"
  install_package "$PWD/build/stamped-installer"
  status=0
  chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    /opt/lumo/lumo-initial-installer --quiet --no-default-repo \
    --repo=file:///opt/lumo/sample-repository/ > "$root/installer.out" 2>&1 || status=$?
  [ "$status" -eq 0 ] || fail "the quiet run ended with $status"

  launches="$root/$work_folder/packages/launches.jsonl"
  for _ in $(seq 50); do [ -s "$launches" ] && break; sleep 0.1; done
  if [ ! -s "$launches" ] || ! grep -q '"--quiet"' "$launches"; then
    fail "the main installer did not start"
  fi
  mpid=$(LUMO_SYSTEM_ROOT=$root "$bin/lumo-reg" query 'HKLM\SOFTWARE\Velmora\Lumo5\Privacy' \
    /v Mpid 2> /dev/null || true)
  grep -q CLEAN-ROOT-MPID <<< "$mpid" || fail "the Mpid was not recorded: $mpid"
  # What a missing library or plugin says, from the loader, the toolkit or the program.
  problems='cannot open shared object|error while loading|Could not load|Could not find the Qt|plugin|Fontconfig error|not found'
  if grep -E -i -h "$problems" "$root/installer.out" "$root/var/opt/Velmora/Logs/Lumo5 Initial Installer"/*.log 2> /dev/null \
    | grep -v -i 'Failed to get mpid'; then
    fail "the output or the log names a missing library or plugin"
  fi
  # A secure repository needs the TLS backend and the OpenSSL it loads by name: a closed port
  # fails the connection, not the backend.
  chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    /opt/lumo/lumo-initial-installer --quiet --no-default-repo --repo=https://127.0.0.1:9/ \
    > "$root/secure.out" 2>&1 || true
  if grep -E -i "TLS backend|libssl|$problems" "$root/secure.out"; then
    fail "the TLS backend does not load"
  fi
  for program in lumo-initial-installer lumpkg lumo-installer; do
    compgen -G "$root/var/cache/velmora/packages/$program-*" > /dev/null ||
      fail "no unpacked copy of $program"
  done
  if [ "$failures" -gt 0 ]; then
    echo "--- output"; cat "$root/installer.out"
    echo "--- log"; cat "$root/var/opt/Velmora/Logs/Lumo5 Initial Installer"/*.log 2> /dev/null || true
  else
    echo "ok [$suite]: quiet install from the sample repository"
  fi
done
# The window on a plain Debian 12 desktop: an X server and DejaVu as the only font (and xwd to
# look); nothing the installer needs.
suite=bookworm-window
new_root bookworm-x bookworm xvfb,fonts-dejavu-core,x11-apps
install_package "$PWD/build/stamped-installer"
chroot "$root" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/root sh -c '
  Xvfb :7 -screen 0 1280x800x24 -nolisten tcp > /tmp/xvfb.out 2>&1 &
  server=$!
  for _ in $(seq 50); do [ -e /tmp/.X11-unix/X7 ] && break; sleep 0.1; done
  DISPLAY=:7 LANGUAGE=ja XDG_RUNTIME_DIR=/tmp /opt/lumo/lumo-initial-installer \
    --no-default-repo --repo=file:///opt/lumo/sample-repository/ > /tmp/installer.out 2>&1 &
  installer=$!
  sleep 8
  DISPLAY=:7 xwd -root -silent > /tmp/screen.xwd
  kill "$installer" "$server" 2> /dev/null
  wait' || true
mkdir -p build/test-artifacts
artifact=build/test-artifacts/clean-bookworm-language.png
if xwdtopnm "$root/tmp/screen.xwd" 2> /dev/null | pnmtopng > "$artifact"; then
  # The 880 x 520 window in the middle of the screen: most of it drawn, not the black root.
  drawn=$(xwdtopnm "$root/tmp/screen.xwd" 2> /dev/null | pnmcut 200 140 880 520 | pnmtoplainpnm |
    awk 'NR > 3 { for (i = 1; i <= NF; i += 3) { n++; if ($i + $(i+1) + $(i+2) > 0) d++ } }
         END { printf "%d", 100 * d / n }')
  [ "$drawn" -ge 90 ] || fail "the window is not on the screen ($drawn% of its area drawn)"
else
  fail "no screenshot"
fi
if grep -E -i "$problems|TLS backend" "$root/tmp/installer.out"; then
  fail "the window's run names a missing library, plugin or font"
fi
[ "$failures" -eq 0 ] && echo "ok [$suite]: the language page on a DejaVu-only desktop ($artifact)"

[ "$failures" -eq 0 ]
