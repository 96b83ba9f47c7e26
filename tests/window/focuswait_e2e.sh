#!/usr/bin/env bash
# The waits that every window script leans on, on virtual displays:
# displays started at once each take a number of their own and answer; a key
# meant for a window that does not hold the input focus is not sent while
# another window holds it (xdotool would type it into that one): the key
# waits and reaches its window once that takes the focus, or, when it never
# does, nothing is sent and the failure names the window that held the focus.
# Two xev windows stand for the program's windows: each writes the keys it
# receives.
#   focuswait_e2e.sh SOURCE_DIR
# Exit 77 (skipped) without Xvfb, xdotool, xev, xwininfo or xprop.
set -uo pipefail
src="$1"
for tool in Xvfb xdotool xev xwininfo xprop; do
  command -v "$tool" >/dev/null || { echo "пропущено: нет программы $tool"; exit 77; }
done
. "$src/tests/window/e2e_display.sh"
. "$src/tests/window/e2e_wait.sh"
work="$(mktemp -d)"
xevs=()
cleanup() {
  local p
  for p in "${xevs[@]}"; do kill "$p" 2>/dev/null; done
  stop_display
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
fail() { echo "ОШИБКА: $*"; exit 1; }

# 1. Four displays started at once: four numbers, each display answering
# with its own screen.
for n in 1 2 3 4; do
  (
    trap stop_display EXIT
    start_display "$((600 + n))x400x24" || exit 1
    echo "$DISPLAY" >"$work/display$n"
    xdotool getdisplaygeometry >"$work/geometry$n"
  ) &
done
wait
for n in 1 2 3 4; do
  [ "$(cat "$work/geometry$n" 2>/dev/null)" = "$((600 + n)) 400" ] ||
    fail "дисплей $n ($(cat "$work/display$n" 2>/dev/null)) не ответил своим экраном: $(cat "$work/geometry$n" 2>/dev/null)"
done
[ "$(sort -u "$work"/display? | wc -l)" = 4 ] || fail "дисплеи, запущенные разом, взяли одинаковые номера: $(cat "$work"/display?)"
echo "дисплеи, запущенные разом: $(cat "$work"/display? | tr '\n' ' ')"

# 2. Two windows on a display of this script's own: the target of the keys
# and the window that holds the focus.
start_display 800x400x24 || fail "нет дисплея"
window() {  # name x -> the window's id; its keys go to $work/name.keys
  stdbuf -oL xev -name "$1" -geometry "300x200+$2+0" -event keyboard >"$work/$1.keys" 2>/dev/null &
  xevs+=($!)
  find_window --name "^$1\$"
}
target=$(window focus-target 0) && [ -n "$target" ] || fail "окно focus-target не появилось"
holder=$(window focus-holder 400) && [ -n "$holder" ] || fail "окно focus-holder не появилось"
keys_of() { grep -c "KeyPress" "$work/$1.keys"; }
# `got NAME KEYSYM`: the window NAME has received the key.
got() { grep -A3 "^KeyPress" "$work/$1.keys" | grep -q "keysym 0x[0-9a-f]*, $2)"; }
hold_focus() { xdotool windowfocus --sync "$1" && wait_until focused "$1"; }

# Without the wait a key goes to whichever window holds the focus.
hold_focus "$holder" || fail "окно focus-holder не получило ввод"
xdotool key a
wait_until got focus-holder a || fail "клавиша без ожидания не дошла до окна с вводом"

# The focus never comes: each sender fails within its bound, names the
# window that held the focus, and sends nothing.
for send in keys_to type_to; do
  before_target=$(keys_of focus-target) before_holder=$(keys_of focus-holder)
  if E2E_WAIT=1 "$send" "$target" x 2>"$work/error"; then
    fail "$send: отправлено, хотя ввод у другого окна"
  fi
  grep -q "ввод у окна $holder «focus-holder»" "$work/error" ||
    fail "$send: в сообщении не названо окно с вводом: $(cat "$work/error")"
  # What xdotool sent would be in the holder's list by the time the
  # display answers a further request: a key sent now comes after it.
  xdotool key b
  wait_until got focus-holder b || fail "контрольная клавиша не дошла"
  [ "$(keys_of focus-target)" = "$before_target" ] && [ "$(keys_of focus-holder)" = $((before_holder + 1)) ] ||
    fail "$send: клавиша отправлена без ввода у окна: $(cat "$work/focus-holder.keys")"
  echo "$send: $(cat "$work/error")"
done

# The focus comes while the sender waits: the key reaches its window, not
# the one that held the focus when it was asked to send.
before_holder=$(keys_of focus-holder)
keys_to "$target" y 2>"$work/error" &
sender=$!
waiting() { pgrep -P "$sender" -x sleep >/dev/null; }
wait_until waiting || fail "отправка не ждала ввода"
[ "$(keys_of focus-target)" = 0 ] && [ "$(keys_of focus-holder)" = "$before_holder" ] ||
  fail "клавиша отправлена, пока ввод был у другого окна"
hold_focus "$target" || fail "окно focus-target не получило ввод"
wait "$sender" || fail "отправка после получения ввода не удалась: $(cat "$work/error")"
wait_until got focus-target y || fail "клавиша не дошла до окна, получившего ввод"
[ "$(keys_of focus-holder)" = "$before_holder" ] || fail "клавиша ушла в окно, у которого был ввод"
echo "клавиши ждут ввода у своего окна"

# 3. Without a window manager a click does not move the focus; give_focus
# does, also once the focus has fallen back to the root window because the
# window that held it is gone (a closed preview): the keys then reach the
# window given the focus.
hold_focus "$holder" || fail "окно focus-holder не получило ввод"
xdotool mousemove 150 100 click 1
# (A window manager, when one runs, gives the focus at a click and picks the
# next window when one goes away: the script's own display has none.)
no_wm() { ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }
if no_wm; then
  [ "$(xdotool getwindowfocus)" = "$holder" ] || fail "щелчок без диспетчера окон передал ввод: $(focus_holder)"
fi
gone=$(window focus-gone 250) && [ -n "$gone" ] || fail "окно focus-gone не появилось"
hold_focus "$gone" || fail "окно focus-gone не получило ввод"
xdotool windowkill "$gone" || fail "окно focus-gone не закрыто"
root=$(($(xwininfo -root | awk '/Window id:/ {print $4}')))
at_root() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$root" ]; }
gone_away() { ! xdotool getwindowname "$gone" >/dev/null 2>&1; }
wait_until gone_away || fail "окно focus-gone не закрылось"
if no_wm; then
  wait_until at_root || fail "ввод не вернулся к корневому окну после закрытия окна: $(focus_holder)"
fi
give_focus "$target" 2>"$work/error" || fail "give_focus после закрытого окна: $(cat "$work/error")"
keys_to "$target" z || fail "клавиша не отправлена после give_focus"
wait_until got focus-target z || fail "клавиша не дошла до окна после give_focus"
echo "give_focus: ввод у окна $(focus_holder) после возврата к корневому окну"
# A window that cannot take the focus (unmapped): give_focus fails within
# its bound and names the window that held the focus.
hold_focus "$holder" || fail "окно focus-holder не получило ввод"
xdotool windowunmap --sync "$target" || fail "окно focus-target не скрыто"
if E2E_WAIT=1 give_focus "$target" 2>"$work/error"; then fail "give_focus: ввод у скрытого окна"; fi
grep -q "ввод у окна $holder «focus-holder»" "$work/error" ||
  fail "give_focus: в сообщении не названо окно с вводом: $(cat "$work/error")"
echo "give_focus: $(cat "$work/error")"
echo "OK: клавиши ждут ввода у своего окна; give_focus передает его без диспетчера окон"
