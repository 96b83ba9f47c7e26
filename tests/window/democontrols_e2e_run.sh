#!/usr/bin/env bash
# The part of democontrols_e2e.sh that runs on the virtual display.
set -uo pipefail
. "$E2E_WAIT_SH"
fail() { echo "ОШИБКА: $*"; cat "$WORK/run.log"; [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null; exit 1; }
xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA "0, 0, 1366, 768" || fail "рабочая область не задана"

# Every instrument block of the settings file opens on tab $1 (the tab byte
# of block n is at 12 + 6016 n + 1575).
open_on_tab() {
  python3 - "$VESTRA_HOME/statevestra.dat" "$1" <<'PY'
import sys
p, tab = sys.argv[1], int(sys.argv[2])
d = bytearray(open(p, 'rb').read())
for n in range(8):
    d[12 + 6016 * n + 1575] = tab
open(p, 'wb').write(bytes(d))
PY
}

# Pixels of the status bar's left part: red ones (the negative verdict) and
# dark ones (a verdict in black), as "red dark".
status_pixels() {
  import -window root -crop "600x18+$((X + 2))+$((Y + HEIGHT - 20))" "$WORK/status.png" || fail "снимок не сделан"
  convert "$WORK/status.png" -depth 8 txt:- | awk -F'[(),]' 'NR > 1 {
      r = $3 + 0; g = $4 + 0; b = $5 + 0
      if (r > 150 && g < 90 && b < 90) red++
      else if (r < 90 && g < 90 && b < 90) dark++
    } END { print red + 0, dark + 0 }'
}

# run TAB FIRST_ROW COUNT VERDICT NAME: the window opened on TAB, rows FIRST_ROW
# .. FIRST_ROW + COUNT - 1 of its chromatogram list selected, F9.
run() {
  open_on_tab "$1"
  "$BUILD/bin/CorvanixVestra" >"$WORK/run.log" 2>&1 &
  pid=$!
  wid=$(find_window --name " V1\.2")
  [ -n "$wid" ] || fail "главное окно не появилось"
  await_drawn "$wid" || fail "главное окно не отрисовалось"
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  # The start lists the stability tab for МИ ФР.1.31.2013.15152 only: the
  # operator refreshes the folders ("Обновить" on the tool bar).
  if [ "$1" = 4 ]; then
    click_in "$wid" $((X + 329)) $((Y + 50)) || fail "главное окно не получило ввод с клавиатуры"
    await_drawn "$wid" || fail "главное окно не отрисовалось после обновления"
  fi
  click_in "$wid" $((X + 60)) $((Y + 127 + 14 * $2)) || fail "главное окно не получило ввод с клавиатуры"
  for _ in $(seq 2 "$3"); do keys_to "$wid" shift+Down || fail "клавиши не дошли до главного окна"; done
  local red dark changed=""
  await_drawn "$wid" || fail "главное окно не отрисовалось после выбора строк"
  status_pixels >/dev/null
  cp "$WORK/status.png" "$WORK/before.png"
  keys_to "$wid" F9 || fail "клавиша F9 не дошла до главного окна"
  status_changed() { status_pixels >/dev/null; ! cmp -s "$WORK/status.png" "$WORK/before.png"; }
  wait_until status_changed && changed=1
  [ -n "$changed" ] || fail "вкладка $1, строки с $2: строка состояния не изменилась после F9"
  # The verdict is drawn after the status first changes: wait for the one
  # expected (a wrong one fails after the shorter net below).
  local verdict="$4"
  verdict_shown() {
    read -r red dark < <(status_pixels)
    case "$verdict" in
      positive) [ "$dark" -gt 20 ] && [ "$red" -eq 0 ] ;;
      negative) [ "$red" -gt 20 ] ;;
    esac
  }
  E2E_WAIT=20 wait_until verdict_shown
  [ -n "$SHOTS" ] && [ -n "$5" ] && import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" "$SHOTS/$5"
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  pid=""
  case "$4" in
    positive) [ "$dark" -gt 20 ] && [ "$red" -eq 0 ] || fail "вкладка $1, строки с $2: ждали положительный вывод (красных точек $red, темных $dark)" ;;
    negative) [ "$red" -gt 20 ] || fail "вкладка $1, строки с $2: ждали отрицательный вывод (красных точек $red)" ;;
  esac
  echo "вкладка $1, строки $2..$(($2 + $3 - 1)): $4"
}

# Rows as the lists show them, by name: on the calibration tab
# "Градуировка_1..3" (failing) before "Градуировка_годная_1..3", elsewhere
# "Годная..." before "Негодная...".
run 1 3 3 positive demo-calibration-control-passing.png
run 1 0 3 negative demo-calibration-control-failing.png
run 2 0 2 positive ""
run 2 2 2 negative ""
run 3 0 10 positive ""
run 3 10 10 negative ""
run 4 0 1 positive ""
run 4 1 1 negative ""
exit 0
