#!/usr/bin/env bash
# Checks the Debian package on a clean Debian 12: makes the package from a
# build, makes a minimal Debian 12 system in a folder (debootstrap), installs
# the package there with apt (which fetches the run-time packages it depends
# on), then lets chromsim play the demo's data system against the installed
# main program inside that system. Its automatic runs calculate the analyses
# and hand the archive entries to the installed printing program.
#
#   scripts/package-check.sh [BUILD]
#
# Run as root on a Debian machine with debootstrap and access to a Debian
# mirror (VESTRA_DEBIAN_MIRROR, default http://deb.debian.org/debian). Not
# part of the test command: it downloads a whole system.
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(realpath "${1:-build}")"
mirror="${VESTRA_DEBIAN_MIRROR:-http://deb.debian.org/debian}"
command -v debootstrap >/dev/null || { echo "package check: debootstrap is not installed" >&2; exit 1; }

(cd "$build" && cpack -G DEB >/dev/null)
deb="$(ls -t "$build"/corvanix-vestra_*.deb | head -1)"
root="$(mktemp -d /var/tmp/vestra-clean-XXXXXX)"
cleanup() {
  umount "$root/dev/shm" "$root/proc" 2>/dev/null || true
  rm -rf --one-file-system "$root"
}
trap cleanup EXIT

echo "package check: a clean Debian 12 in $root"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.log" 2>&1 ||
  { tail -20 "$root.log"; echo "package check: debootstrap failed" >&2; exit 1; }
rm -f "$root.log"
mount -t proc proc "$root/proc"
mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"

cp "$deb" "$root/tmp/"
chroot "$root" apt-get update -qq
echo "package check: apt install $(basename "$deb")"
chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "/tmp/$(basename "$deb")" >/dev/null
folder=/usr/lib/corvanix-vestra
for f in CorvanixVestra CorvanixPrintVestra CorvanixJournalGas libVestraWindow.so; do
  [ -e "$root$folder/$f" ] || { echo "package check: $folder/$f is not installed" >&2; exit 1; }
done

# The demo's data system inside the clean system, against the installed program.
mkdir -p "$root/tmp/demo/demo"
cp "$build/bin/chromsim" "$root/tmp/demo/"
cp -r demo/sequence "$root/tmp/demo/demo/"
sed "s|^program=.*|program=$folder/CorvanixVestra|; s|^home=.*|home=/tmp/home|; s|^folder=.*|folder=/tmp/Хроматограф 1|" \
  demo/sequence/sequence.txt > "$root/tmp/demo/sequence.txt"
chroot "$root" env LANG=C.UTF-8 sh -c 'cd /tmp/demo && ./chromsim play sequence.txt' ||
  { echo "package check: the data system's sequence failed" >&2; exit 1; }
if [ -z "$(find "$root/tmp/home/Archives_Vestra" -name 'Work*.xls' 2>/dev/null)" ]; then
  echo "package check: no archive work file: the installed printing program did not serve the runs" >&2
  exit 1
fi
echo "package check passed: installed with apt on a clean Debian 12; its automatic runs calculated the sequence and wrote the archive"
