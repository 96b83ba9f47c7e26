#!/usr/bin/env bash
# Checks an installed program folder: installs the build into a temporary
# prefix, then lets chromsim play the demo's data system with the installed
# main program. Its automatic runs calculate the analyses and hand the
# archive entries to the installed printing program, so a program or
# library missing from the install makes a run fail here.
#
#   scripts/install-check.sh [BUILD]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
folder="$prefix/lib/corvanix-vestra"
for f in CorvanixVestra CorvanixPrintVestra libVestraPrintQt.so CorvanixJournalGas libVestraWindow.so; do
  [ -e "$folder/$f" ] || { echo "install check: $f is missing from $folder" >&2; exit 1; }
done
[ "$(ls "$folder"/libVestraCalc*.so | wc -l)" -eq 10 ] || { echo "install check: not ten calculation libraries" >&2; exit 1; }

home="$work/home"
sed "s|^program=.*|program=$folder/CorvanixVestra|; s|^home=.*|home=$home|; s|^folder=.*|folder=$work/Хроматограф 1|" \
  demo/sequence/sequence.txt > "$work/sequence.txt"
play=("$build/bin/chromsim" play "$work/sequence.txt")
private_shm='mount -t tmpfs -o mode=1777 tmpfs /dev/shm && exec "$@"'
if unshare --mount --propagation private true 2>/dev/null; then
  unshare --mount --propagation private sh -c "$private_shm" sh "${play[@]}" > "$work/play.log" 2>&1
elif command -v bwrap >/dev/null && bwrap --dev-bind / / --tmpfs /dev/shm true 2>/dev/null; then
  bwrap --dev-bind / / --tmpfs /dev/shm "${play[@]}" > "$work/play.log" 2>&1
else
  echo "install check skipped: no private /dev/shm (unshare or bwrap)"
  exit 0
fi || { cat "$work/play.log"; echo "install check: the data system's sequence failed" >&2; exit 1; }

# The archive rows were written by the installed printing program.
rows="$(find "$home/Archives_Vestra" -name 'Work*.xls' 2>/dev/null | wc -l)"
if [ "$rows" -eq 0 ]; then
  cat "$work/play.log"
  "$build/bin/chromsim" journal "$home"/Journals_Vestra/Journal1/*.g_log 2>/dev/null || true
  echo "install check: no archive work file: the installed printing program did not serve the runs" >&2
  exit 1
fi
echo "install check passed: the installed programs calculated the sequence and wrote the archive"
