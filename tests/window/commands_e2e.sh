#!/usr/bin/env bash
# The real programs under Xvfb: the main window on its reference tab hands
# the preview of the reference data to the printing program, and the journal
# command starts the journal viewer, whose second press raises the running
# viewer (it takes the input focus) instead of starting another; the viewer
# says nothing on the error output meanwhile.
#   commands_e2e.sh BUILD_DIR SOURCE_DIR [SCREENSHOT_DIR]
# Exit 77 (skipped) without Xvfb or xdotool.
set -uo pipefail
. "$2/tests/window/e2e_setup.sh"
# The program folder holds data only: both programs are found beside the
# main program.
# Every instrument block opens on the reference tab.
open_on_tab 5 || { echo "не изменен файл настроек"; exit 1; }
export VESTRA_HOME="$home" BUILD="$build" SHOTS="$shots" WORK="$work" LC_ALL=C.UTF-8
xvfb-run -a -s '-screen 0 1280x1024x24' bash -c '
set -uo pipefail
fail() { echo "ОШИБКА: $*"; cat "$WORK/run.log"; kill "$pid" 2>/dev/null; exit 1; }
viewers() { pgrep -u "$(id -u)" -f "^$(readlink -f "$BUILD/bin")/CorvanixJournalGas" | wc -l; }
"$BUILD/bin/CorvanixVestra" >"$WORK/run.log" 2>&1 &
pid=$!
wid=$(xdotool search --sync --onlyvisible --name "Справочные данные" 2>/dev/null | head -1)
[ -n "$wid" ] || fail "главное окно не появилось на вкладке справочных данных"
sleep 1
[ -n "$SHOTS" ] && import -window root "$SHOTS/main-window-reference-data.png"
# Preview of the reference data: the printing program is started with this
# program'"'"'s id and takes the request.
eval "$(xdotool getwindowgeometry --shell "$wid")"
focus() { xdotool mousemove $((X + 300)) $((Y + 140)) click 1; sleep 0.3; }
focus; xdotool key ctrl+r
# Taken: a preview window of the printing program, or (while this build of
# it has no reference-data report) its note that the request was taken.
taken=""
for i in $(seq 1 50); do
  ppid_=$(pgrep -f "CorvanixPrintVestra $pid" | head -1)
  if [ -n "$ppid_" ] && [ -n "$(xdotool search --onlyvisible --pid "$ppid_" 2>/dev/null | head -1)" ]; then
    taken=window; kill "$ppid_" 2>/dev/null; break
  fi
  grep -q "CorvanixPrintVestra: .*запрос принят" "$WORK/run.log" && { taken=note; break; }
  sleep 0.2
done
[ -n "$taken" ] || fail "программа печати не приняла запрос"
echo "программа печати приняла запрос ($taken)"
sleep 0.5
# The journal: Ctrl+J starts the viewer of instrument 1.
focus; xdotool key ctrl+j
vwid=$(xdotool search --sync --onlyvisible --name "Журнал CorvanixVestra - прибор 1" 2>/dev/null | head -1)
[ -n "$vwid" ] || fail "окно журнала не появилось"
sleep 1
[ -n "$SHOTS" ] && import -window "$vwid" "$SHOTS/journal-viewer.png"
[ "$(viewers)" = 1 ] || fail "запущено просмотрщиков: $(viewers)"
# Out of the way of the main window'"'"'s point that takes the focus.
xdotool windowmove "$vwid" 600 620; sleep 0.5
# A second press: no second viewer, the running one gets the raise request.
focus; xdotool key ctrl+j
raised=""
for i in $(seq 1 50); do
  [ "$(xdotool getwindowfocus 2>/dev/null)" = "$vwid" ] && { raised=1; break; }
  sleep 0.2
done
[ -n "$raised" ] || fail "просмотрщик не вышел вперед по второму нажатию"
[ "$(viewers)" = 1 ] || fail "после второго нажатия просмотрщиков: $(viewers)"
grep -q "CorvanixJournalGas" "$WORK/run.log" && fail "просмотрщик писал в поток ошибок"
# Closing the main window ends the viewer it started.
xdotool mousemove $((X + 15)) $((Y + 8)) click 1; sleep 0.4; xdotool key Up Return
for i in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
kill -0 "$pid" 2>/dev/null && fail "главное окно не закрылось"
sleep 0.5
[ "$(viewers)" = 0 ] || fail "просмотрщик остался после закрытия"
echo "OK"
'
