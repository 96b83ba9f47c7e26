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
