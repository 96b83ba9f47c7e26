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
for f in bin/CorvanixVestra bin/CorvanixPrintVestra bin/CorvanixJournalGas; do
  [ -x "$prefix/$f" ] || { echo "install check: $f is missing from $prefix" >&2; exit 1; }
done
# The version of the build's packages: the project's and the commit's place
# in the history (packaging/packageversion.cmake).
version="$(cmake -DSOURCE=. -DBASE="$(sed -n 's/^project(CorvanixVestra VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)" \
  -P packaging/packageversion.cmake)"
"$prefix/bin/CorvanixVestra" --version | grep -qxF "CorvanixVestra $version" ||
  { echo "install check: CorvanixVestra --version does not name the version $version" >&2; exit 1; }

# The automatic run as a normal user (an unused user id, no groups), in a
# /dev/shm of its own: with its own data folder it calculates the sequence;
# without VESTRA_HOME the installed program folder (root's) is its data
# folder, which it cannot write: it says so and computes nothing (status 4).
if [ "$(id -u)" -ne 0 ] || ! command -v setpriv >/dev/null || ! unshare --mount --propagation private true 2>/dev/null; then
  echo "install check passed: the installed programs calculated the sequence and wrote the archive (not run as a normal user: needs root, setpriv and unshare)"
  exit 0
fi
uid=61000
while getent passwd "$uid" >/dev/null || getent group "$uid" >/dev/null; do uid=$((uid + 1)); done
as_user() {  # as_user LOG COMMAND... : runs COMMAND as $uid in a private /dev/shm
  local log="$1"; shift
  unshare --mount --propagation private sh -c \
    'mount -t tmpfs -o mode=1777 tmpfs /dev/shm && exec setpriv --reuid="$0" --regid="$0" --clear-groups "$@"' \
    "$uid" env -u VESTRA_HOME HOME=/nonexistent "$@" > "$log" 2>&1
}
chmod 755 "$work"
user="$work/user"
mkdir -p "$user"
chown "$uid:$uid" "$user"
sed "s|^program=.*|program=$folder/CorvanixVestra|; s|^home=.*|home=$user/home|; s|^folder=.*|folder=$user/Хроматограф 1|" \
  demo/sequence/sequence.txt > "$user/sequence.txt"
as_user "$user/play.log" "$build/bin/chromsim" play "$user/sequence.txt" ||
  { cat "$user/play.log"; echo "install check: the sequence as a normal user failed" >&2; exit 1; }
[ -n "$(find "$user/home/Archives_Vestra" -name 'Work*.xls' 2>/dev/null)" ] ||
  { cat "$user/play.log"; echo "install check: no archive work file from a normal user's runs" >&2; exit 1; }

"$build/bin/chromsim" make demo/sequence/analysis-1.txt "$user/a.chr" >/dev/null
chown "$uid:$uid" "$user/a.chr"
before="$(sha256sum < "$user/a.chr")"
status=0
as_user "$user/run.log" "$folder/CorvanixVestra" /N=0 /R "/F=$user/a.chr" || status=$?
if [ "$status" -ne 4 ] || ! grep -qF "CorvanixVestra: Нет записи в папку данных программы $folder/: расчет не выполнен" "$user/run.log" ||
   [ "$(sha256sum < "$user/a.chr")" != "$before" ]; then
  cat "$user/run.log"
  echo "install check: a normal user's run in a program folder it cannot write ended with $status (expected 4, said on stderr, chromatogram untouched)" >&2
  exit 1
fi
echo "install check passed: the installed programs calculated the sequence and wrote the archive, as root and as a normal user; a data folder the user cannot write stops the run"
