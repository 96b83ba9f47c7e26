# What the end-to-end scripts of the real main window share, sourced with
# the script's own arguments (BUILD_DIR SOURCE_DIR [SCREENSHOT_DIR]) after
# the list of programs it needs: exit 77 (skipped) when one is missing; a
# work folder removed at exit; a program folder made from the bundled
# chromsim descriptions; `open_on_tab TAB [METHOD]` makes every instrument
# block of the settings file open on that tab (and the general block hold
# that method); `start_display SCREEN` (e2e_display.sh) gives the script a
# virtual display of its own, ended at exit.
#
# With SCREENSHOT_DIR the pictures show the package's data folder
# /var/lib/corvanix-vestra, as an installed program shows it: the script
# runs again in a mount namespace of its own whose /var/lib is the machine's
# under a throw-away overlay, and the program folder is made there. The
# machine's /var/lib is never written.
build="$1"
src="$2"
shots="${3:-}"
for tool in Xvfb xdotool import ${E2E_TOOLS:-}; do
  command -v "$tool" >/dev/null || { echo "пропущено: нет программы $tool"; exit 77; }
done
if [ -n "$shots" ] && [ -z "${VESTRA_E2E_OVERLAY:-}" ]; then
  shots="$(cd "$shots" && pwd)"
  overlay="$(mktemp -d)"
  mkdir "$overlay/upper" "$overlay/work"
  ns=(unshare -m --propagation private)
  [ "$(id -u)" -eq 0 ] || ns=(unshare -mr --propagation private)
  VESTRA_E2E_OVERLAY="$overlay" "${ns[@]}" bash -c '
    mount -t overlay overlay -o "lowerdir=/var/lib,upperdir=$VESTRA_E2E_OVERLAY/upper,workdir=$VESTRA_E2E_OVERLAY/work" /var/lib &&
      touch /var/lib/.vestra-e2e-overlay && exec bash "$@"' run "$0" "$1" "$2" "$shots"
  status=$?
  rm -rf "$overlay"
  exit "$status"
fi
. "$src/tests/window/e2e_display.sh"
work="$(mktemp -d)"
trap 'stop_display; rm -rf "$work"' EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
home="$work/Программа"
# Inside the overlay (and only there: the marker is the overlay's own file)
# the program folder is the package's data folder.
if [ -n "${VESTRA_E2E_OVERLAY:-}" ] && [ -e /var/lib/.vestra-e2e-overlay ]; then
  home=/var/lib/corvanix-vestra
fi
build="$(cd "$build" && pwd)"
"$src/scripts/make-window-demo.sh" "$build" "$home" >/dev/null || { echo "не сделана папка программы"; exit 1; }

# The tab byte of instrument block n is at 12 + 6016 n + 1575; the method is
# the first byte of the general block, at 48140.
open_on_tab() {
  python3 - "$home/statevestra.dat" "$1" "${2:-}" <<'PY'
import sys
p, tab, method = sys.argv[1], int(sys.argv[2]), sys.argv[3]
d = bytearray(open(p, 'rb').read())
if method:
    d[48140] = int(method)
for n in range(8):
    d[12 + 6016 * n + 1575] = tab
open(p, 'wb').write(bytes(d))
PY
}

# The waits, for this script and for its part on the virtual display.
export E2E_WAIT_SH="$src/tests/window/e2e_wait.sh"
. "$E2E_WAIT_SH"
