# Sourced by the tests on clean Debian roots, from the project's root folder: skips the test
# when not run as root, and cleans up every root it made when the test ends.

if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: making and entering system roots needs root"
  exit 0
fi

dist=$PWD/build/dist
bin=${LUMO_BIN_DIR:-$PWD/build/bin}
tarballs=$PWD/build/debian-roots
work_folder="var/opt/Velmora/Lumo5 Initial Installer"
roots=()

cleanup_roots() {
  local made
  for made in "${roots[@]}"; do
    # Daemons a test started inside, listed by their process ids.
    [ -s "$made/run/lumo-test-daemons" ] && kill $(cat "$made/run/lumo-test-daemons") 2> /dev/null
    umount -l "$made/proc" 2> /dev/null || true
    rm -rf "$made"
  done
}
trap cleanup_roots EXIT

# new_root NAME SUITE [PACKAGES]: sets `root` to a fresh copy of a minimal SUITE system with
# the comma-separated PACKAGES added and /proc mounted. The system is made once by mmdebstrap
# and kept as build/debian-roots/NAME.tar; a half-made one is made again.
new_root() {
  local name=$1 suite=$2 packages=${3:-}
  local tarball=$tarballs/$name.tar
  if [ ! -f "$tarball" ] || [ ! -s "$tarball" ]; then
    mkdir -p "$tarballs"
    rm -rf "$tarball" "$tarball.partial"
    # Told to write a tarball: the name ends in .partial while it is made.
    mmdebstrap --quiet --format=tar --variant=minbase ${packages:+--include="$packages"} \
      "$suite" "$tarball.partial"
    mv "$tarball.partial" "$tarball"
  fi
  root=$(mktemp -d)
  roots+=("$root")
  tar -xf "$tarball" -C "$root"
  mount -t proc proc "$root/proc"
}

# install_package INSTALLER: puts INSTALLER in the root as /opt/lumo/lumo-initial-installer,
# the signed sample repository beside it, and its key among the trusted ones.
install_package() {
  install -d "$root/opt/lumo"
  install -m 0755 "$1" "$root/opt/lumo/lumo-initial-installer"
  cp -r "$dist/sample-repository" "$root/opt/lumo/"
  install -d -m 0755 "$root/etc/velmora/trusted-keys"
  install -m 0644 "$dist/sample-repository.pub" "$root/etc/velmora/trusted-keys/sample.pub"
}
