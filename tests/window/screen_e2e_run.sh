#!/usr/bin/env bash
# The part of screen_e2e.sh that runs on the virtual display.
set -uo pipefail
. "$E2E_WAIT_SH"
fail() { echo "ОШИБКА: $*"; [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null; exit 1; }

# The desktop's free area: the whole width, the height less a task bar.
xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA "0, 0, 1366, 728" || fail "рабочая область не задана"
free_w=1366 free_h=728

# Slot 0 (the main window) of every instrument block: top, left, height, width.
place() {
  python3 - "$VESTRA_HOME/statevestra.dat" "$@" <<'PY'
import sys
p = sys.argv[1]
top, left, height, width = (int(v) for v in sys.argv[2:6])
d = bytearray(open(p, 'rb').read())
for n in range(8):
    o = 12 + 6016 * n
    for off, v in ((0, top), (20, left), (40, height), (60, width)):
        d[o + off:o + off + 4] = v.to_bytes(4, 'little', signed=True)
    d[o + 80] = 0
open(p, 'wb').write(bytes(d))
PY
}

# Every instrument block opens on tab $1; the general block holds method $2.
open_on_tab() {
  python3 - "$VESTRA_HOME/statevestra.dat" "$1" "$2" <<'PY'
import sys
p, tab, method = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
d = bytearray(open(p, 'rb').read())
d[48140] = method
for n in range(8):
    d[12 + 6016 * n + 1575] = tab
open(p, 'wb').write(bytes(d))
PY
}

start() {
  "$BUILD/bin/CorvanixVestra" >"$WORK/run.log" 2>&1 &
  pid=$!
  wid=$(find_window --name " V1\.2")
  [ -n "$wid" ] || fail "главное окно не появилось"
  await_drawn "$wid" || fail "главное окно не отрисовалось"
  eval "$(xdotool getwindowgeometry --shell "$wid")"
}

stop() {
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  pid=""
}

free_x=0 free_y=0
within() {  # what
  [ "$X" -ge "$free_x" ] && [ "$Y" -ge "$free_y" ] && [ $((X + WIDTH)) -le $((free_x + free_w)) ] &&
    [ $((Y + HEIGHT)) -le $((free_y + free_h)) ] ||
    fail "$1: окно ${WIDTH}x${HEIGHT}+${X}+${Y} выходит за свободную часть экрана ${free_w}x${free_h}+${free_x}+${free_y}"
  echo "$1: окно ${WIDTH}x${HEIGHT}+${X}+${Y} в пределах ${free_w}x${free_h}+${free_x}+${free_y}"
}

place 0 0 0 0
start
within "первый запуск"
stop

place 10 10 900 1600
start
within "сохраненное положение больше экрана"
stop

# The journal viewer with the task bar along the bottom and then along the
# top of the screen: it opens within the free area.
for area in "0 0 1366 728" "0 40 1366 728"; do
  read -r free_x free_y free_w free_h <<<"$area"
  xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA "$free_x, $free_y, $free_w, $free_h" ||
    fail "рабочая область не задана"
  "$BUILD/bin/CorvanixJournalGas" 0 /M >"$WORK/viewer.log" 2>&1 &
  pid=$!
  wid=$(find_window --name "Журнал CorvanixVestra")
  [ -n "$wid" ] || fail "окно журнала не появилось"
  await_drawn "$wid" || fail "окно журнала не отрисовалось"
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  within "журнал, свободная часть $area"
  [ -n "$SHOTS" ] && [ "$free_y" = 40 ] && import -window root "$SHOTS/journal-viewer-top-bar.png"
  stop
done
xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA "0, 0, 1366, 728"
free_x=0 free_y=0 free_w=1366 free_h=728

if [ -n "$SHOTS" ]; then
  for method in 0 9; do
    open_on_tab 5 "$method"
    place 0 0 0 0
    start
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" "$SHOTS/reference-tab-method$method.png" ||
      fail "снимок не сделан"
    stop
  done
fi
exit 0
