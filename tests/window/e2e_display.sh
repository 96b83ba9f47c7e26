# The virtual display of an end-to-end script, sourced by e2e_setup.sh (and
# by any script that needs a display of its own).
# `start_display SCREEN` starts an Xvfb of the script's own (screen SCREEN,
# such as 1366x768x24) that takes the first free display number itself
# (-displayfd: scripts that start at once never pick the same number), waits
# until the server writes that number (it accepts connections from then on),
# exports DISPLAY and keeps the server's process id in XVFB_PID. A second
# call ends the first server. `stop_display` ends the server; the caller's
# exit trap calls it, so no server outlives its script.
XVFB_PID=""
stop_display() {
  [ -n "$XVFB_PID" ] || return 0
  kill "$XVFB_PID" 2>/dev/null
  wait "$XVFB_PID" 2>/dev/null
  XVFB_PID=""
}
start_display() {
  stop_display
  local dir number=""
  dir=$(mktemp -d) || return 1
  mkfifo "$dir/displayfd" || { rm -rf "$dir"; return 1; }
  # The server keeps its state when its last client leaves (-noreset): a
  # property set on the root window stays for the next program.
  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp -noreset 3>"$dir/displayfd" >"$dir/log" 2>&1 &
  XVFB_PID=$!
  # The read ends with the number, or with the server's end (the pipe closed).
  read -r -t "${E2E_WAIT:-120}" number <"$dir/displayfd"
  if [ -z "$number" ]; then
    echo "ОШИБКА: Xvfb не сообщил номер дисплея: $(tail -5 "$dir/log")" >&2
    rm -rf "$dir"
    stop_display
    return 1
  fi
  rm -rf "$dir"
  export DISPLAY=":$number"
  unset WAYLAND_DISPLAY
}
