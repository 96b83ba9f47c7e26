#!/usr/bin/env bash
# The real programs under Xvfb: the main window on its reference tab hands
# the preview of the reference data to the printing program, and the journal
# command starts the journal viewer, whose second press raises the running
# viewer (it takes the input focus) instead of starting another; the viewer
# says nothing on the error output meanwhile. The keys reach the main window
# also after another program's window took the focus and went away at once.
#   commands_e2e.sh BUILD_DIR SOURCE_DIR [SCREENSHOT_DIR]
# Exit 77 (skipped) without Xvfb, xdotool or xev. Every wait follows what the
# programs do (wait_until in e2e_wait.sh), so a loaded machine only makes
# the test slower.
set -uo pipefail
E2E_TOOLS=xev
. "$2/tests/window/e2e_setup.sh"
# The program folder holds data only: both programs are found beside the
# main program.
# Every instrument block opens on the reference tab.
open_on_tab 5 || { echo "не изменен файл настроек"; exit 1; }
export VESTRA_HOME="$home" BUILD="$build" SHOTS="$shots" WORK="$work" LC_ALL=C.UTF-8
start_display 1280x1024x24 || exit 1
bash -c '
set -uo pipefail
. "$E2E_WAIT_SH"
fail() { echo "ОШИБКА: $*"; cat "$WORK/run.log"; kill "$pid" 2>/dev/null; exit 1; }
viewers() { pgrep -u "$(id -u)" -f "^$(readlink -f "$BUILD/bin")/CorvanixJournalGas" | wc -l; }
viewers_are() { [ "$(viewers)" = "$1" ]; }
logged() { grep -q "$1" "$WORK/run.log"; }
# `shot WID FILE [root]`: the window WID, once drawn, photographed (or the
# whole screen).
shot() { [ -z "$SHOTS" ] || { await_drawn "$1"; import -window "${3:-$1}" "$SHOTS/$2"; }; }
"$BUILD/bin/CorvanixVestra" >"$WORK/run.log" 2>&1 &
pid=$!
wid=$(find_window --name "Справочные данные")
[ -n "$wid" ] || fail "главное окно не появилось на вкладке справочных данных"
shot "$wid" main-window-reference-data.png root
# Preview of the reference data: the printing program is started with this
# program'"'"'s id and takes the request.
eval "$(xdotool getwindowgeometry --shell "$wid")"
# A click into the main window once it holds the input focus, then the keys
# (click_in and keys_to in e2e_wait.sh).
click_main() { click_in "$wid" $((X + 300)) $((Y + 140)); }
# Another program'"'"'s window takes the focus from the main window and is
# gone at once, as a preview ended right after it opened: the focus falls
# back to the root window while the main window still counts itself active,
# so that a click alone would leave the focus there.
click_main || fail "главное окно не получило ввод с клавиатуры"
xev -name other-program -geometry 200x100+900+800 >/dev/null 2>&1 &
other=$(find_window --name "^other-program\$")
[ -n "$other" ] || fail "окно другой программы не появилось"
xdotool windowfocus --sync "$other" windowkill "$other"
click_main && keys_to "$wid" ctrl+r || fail "клавиши не дошли до главного окна"
# Taken: a preview window of the printing program, or (while this build of
# it has no reference-data report) its note that the request was taken.
taken=""
printer_took() {
  logged "CorvanixPrintVestra: .*запрос принят" && { taken=note; return 0; }
  local p
  p=$(pgrep -f "CorvanixPrintVestra $pid" | head -1)
  [ -n "$p" ] && more_windows_than "$p" 0 || return 1
  taken=window
  kill "$p" 2>/dev/null
  # The preview lies over the point the next command clicks: the click and
  # the key would go to it while it is still mapped.
  wait_until no_windows "$p" || fail "окно просмотра не закрылось"
}
wait_until printer_took
[ -n "$taken" ] || fail "программа печати не приняла запрос"
echo "программа печати приняла запрос ($taken)"
# The journal: Ctrl+J starts the viewer of instrument 1.
click_main && keys_to "$wid" ctrl+j || fail "клавиши не дошли до главного окна"
vwid=$(find_window --name "Журнал CorvanixVestra - прибор 1")
[ -n "$vwid" ] || fail "окно журнала не появилось"
shot "$vwid" journal-viewer.png
viewers_are 1 || fail "запущено просмотрщиков: $(viewers)"
# Out of the way of the main window'"'"'s point that takes the focus.
timeout "${E2E_WAIT:-120}" xdotool windowmove --sync "$vwid" 600 620 || fail "окно журнала не перемещено"
# A second press: no second viewer, the running one takes the focus.
click_main && keys_to "$wid" ctrl+j || fail "клавиши не дошли до главного окна"
wait_until focused "$vwid" || fail "просмотрщик не вышел вперед по второму нажатию"
viewers_are 1 || fail "после второго нажатия просмотрщиков: $(viewers)"
grep -q "CorvanixJournalGas" "$WORK/run.log" && fail "просмотрщик писал в поток ошибок"
# Closing the main window ends the viewer it started: the window menu at the
# title'"'"'s icon, its last item.
# The viewer has the focus now: the main window is given it back before the
# click that opens the menu, whose keys then go to the main window.
windows=$(visible_windows "$pid")
click_in "$wid" $((X + 15)) $((Y + 8)) || fail "главное окно не получило ввод с клавиатуры"
wait_until more_windows_than "$pid" "$windows" || fail "меню окна не открылось"
keys_to "$wid" Up Return || fail "главное окно с меню не получило ввод с клавиатуры"
wait_until ended "$pid" || fail "главное окно не закрылось"
wait_until viewers_are 0 || fail "просмотрщик остался после закрытия"
echo "OK"
'
