# The waits of the end-to-end scripts, sourced by e2e_setup.sh and by the
# parts that run on the virtual display (`. "$E2E_WAIT_SH"`).
# `wait_until COMMAND...` waits for what the programs do (a window mapped, a
# line written, a process ended): it runs COMMAND every 0.1 s until it
# succeeds. E2E_WAIT seconds (default 120) is only a safety net against a
# program that never does it, far above what a loaded machine needs.
wait_until() {
  local deadline=$((SECONDS + ${E2E_WAIT:-120}))
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}
# `visible_windows PID`: how many windows of the process are mapped.
visible_windows() { xdotool search --onlyvisible --pid "$1" 2>/dev/null | wc -l; }
# `more_windows_than PID N`: the process has mapped a window beyond its N.
more_windows_than() { (($(visible_windows "$1") > $2)); }
# `ended PID`: the process has ended.
ended() { ! kill -0 "$1" 2>/dev/null; }
# `no_windows PID`: the process has no window mapped (a killed program's
# windows are gone once the X server has closed its connection).
no_windows() { ! more_windows_than "$1" 0; }
# `find_window SEARCH...`: waits until `xdotool search --onlyvisible
# SEARCH...` finds a window and prints the first one's id; prints nothing
# and fails after the safety net (xdotool's own --sync would wait forever).
find_window() {
  local id
  window_found() { id=$(xdotool search --onlyvisible "$@" 2>/dev/null | head -1); [ -n "$id" ]; }
  wait_until window_found "$@" || return 1
  echo "$id"
}
# `focused WID`: the window has the input focus (keys go to it).
focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
