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
# `focus_holder`: the window that holds the input focus, as "id «name»".
focus_holder() {
  local f
  f=$(xdotool getwindowfocus 2>/dev/null)
  echo "${f:-нет} «$(xdotool getwindowname "$f" 2>/dev/null)»"
}
# `focus_missed WID`: says on the error output that the window WID did not
# get the input focus and which window held it instead; fails.
focus_missed() {
  echo "ОШИБКА: окно $1 «$(xdotool getwindowname "$1" 2>/dev/null)» не получило ввод с клавиатуры: ввод у окна $(focus_holder)" >&2
  return 1
}
# `await_focus WID`: waits until the window WID holds the input focus that
# the program itself takes (a dialog it opens, a window it raises); a key
# sent before would go to the window that held the focus. After the safety
# net it says which window held the focus (focus_missed), and fails.
await_focus() {
  wait_until focused "$1" || focus_missed "$1"
}
# `give_focus WID`: hands the input focus to the window WID as a window
# manager does, and waits until the window holds it. Without a window manager
# a click does not move the focus: the program under the pointer asks for it
# itself, not at all while it still counts its window active (just after
# another program's window took the focus and went away, leaving it at the
# root window), and else with the time of the last event it saw, which the X
# server ignores when older than its last focus change. `xdotool
# windowfocus` sets the focus with the server's current time, never older;
# it is asked again until the window holds the focus (a window just mapped
# may not be viewable yet). Fails as await_focus does.
give_focus() {
  focus_taken() { focused "$1" || { xdotool windowfocus "$1" 2>/dev/null; focused "$1"; }; }
  wait_until focus_taken "$1" || focus_missed "$1"
}
# `click_in WID X Y`: a click at the screen point X Y into the window WID,
# once it holds the focus (give_focus): the focus a window manager gives at
# a click, which the keys after the click need.
click_in() {
  give_focus "$1" || return 1
  xdotool mousemove "$2" "$3" click 1
}
# `keys_to WID KEY...`: each key sent once the window WID holds the focus
# (the main window or the dialog the keys are meant for; give_focus hands it
# over where the program does not take it itself); fails, sending nothing
# more, when it does not get the focus.
keys_to() {
  local wid="$1" key
  shift
  for key in "$@"; do
    await_focus "$wid" || return 1
    xdotool key "$key" || return 1
  done
}
# `type_to WID TEXT`: TEXT typed into the window WID, each character once
# the window holds the focus.
type_to() {
  local wid="$1" text="$2" i
  for ((i = 0; i < ${#text}; i++)); do
    await_focus "$wid" || return 1
    xdotool type "${text:i:1}" || return 1
  done
}
# `window_drawn WID`: the window is drawn and still: two looks at it in a
# row show the same place and the same picture, and the picture is the
# program's own (many colours, not an undrawn area of one or two).
window_drawn() {
  local look="${TMPDIR:-/tmp}/e2e-look-$$-$1"
  xdotool getwindowgeometry "$1" >"$look.place" 2>/dev/null || return 1
  import -window "$1" "$look.png" 2>/dev/null || return 1
  if cmp -s "$look.png" "$look.last.png" && cmp -s "$look.place" "$look.last.place" &&
    [ "$(convert "$look.png" -format '%k' info: 2>/dev/null)" -gt 16 ]; then
    rm -f "$look".*
    return 0
  fi
  mv "$look.png" "$look.last.png"
  mv "$look.place" "$look.last.place"
  return 1
}
# `await_drawn WID`: waits until the window is drawn and still.
await_drawn() {
  local look="${TMPDIR:-/tmp}/e2e-look-$$-$1"
  wait_until window_drawn "$1" && return 0
  rm -f "$look".*
  echo "ОШИБКА: окно $1 «$(xdotool getwindowname "$1" 2>/dev/null)» не отрисовалось" >&2
  return 1
}
