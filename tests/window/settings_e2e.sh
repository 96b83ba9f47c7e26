#!/usr/bin/env bash
# The real program under Xvfb: Alt+Enter opens the settings dialog, the
# operator picks the last measurement method (9) on the general page and
# confirms. The main window's caption follows the new method (ending with the
# calculation tab's caption), the settings file holds it and the journal the
# change.
#   settings_e2e.sh BUILD_DIR SOURCE_DIR [SCREENSHOT_DIR]
# Exit 77 (skipped) without Xvfb or xdotool.
set -uo pipefail
. "$2/tests/window/e2e_setup.sh"
# Method 0; every instrument block opens on the quality control tab (2),
# whose caption depends on the method.
open_on_tab 2 0 || { echo "не изменен файл настроек"; exit 1; }
export VESTRA_HOME="$home" BUILD="$build" SHOTS="$shots" WORK="$work" LC_ALL=C.UTF-8
start_display 1280x1024x24 || exit 1
bash -c '
set -uo pipefail
. "$E2E_WAIT_SH"
fail() { echo "ОШИБКА: $*"; cat "$WORK/run.log"; kill "$pid" 2>/dev/null; exit 1; }
"$BUILD/bin/CorvanixVestra" >"$WORK/run.log" 2>&1 &
pid=$!
wid=$(find_window --name "Контроль качества измерений")
[ -n "$wid" ] || fail "главное окно не появилось на вкладке контроля качества"
await_drawn "$wid" || fail "главное окно не отрисовалось"
before=$(xdotool getwindowname "$wid")
eval "$(xdotool getwindowgeometry --shell "$wid")"
click_in "$wid" $((X + 300)) $((Y + 140)) && keys_to "$wid" alt+Return || fail "клавиши не дошли до главного окна"
did=$(find_window --name "Настройки программы")
[ -n "$did" ] || fail "диалог настроек не открылся"
# The page tree has the focus: its first node is the general page, whose
# fifth control is the method list; End picks its last method.
keys_to "$did" Home Tab Tab Tab Tab Tab End || fail "клавиши не дошли до диалога настроек"
[ -n "$SHOTS" ] && { await_drawn "$did"; import -window "$did" "$SHOTS/settings-dialog-method-9.png"; }
keys_to "$did" Return || fail "клавиша Enter не дошла до диалога настроек"
settings_closed() { ! xdotool search --onlyvisible --name "Настройки программы" >/dev/null 2>&1; }
wait_until settings_closed
xdotool search --onlyvisible --name "Настройки программы" >/dev/null 2>&1 && fail "диалог настроек не закрылся"
caption_changed() { [ "$(xdotool getwindowname "$wid")" != "$before" ]; }
wait_until caption_changed
after=$(xdotool getwindowname "$wid")
echo "заголовок до: $before"
echo "заголовок после: $after"
# After OK the caption ends with the calculation tab'"'"'s caption, whichever tab is shown.
case "$after" in
  *"Рудничный воздух V1.2, прибор № 1 - Расчет по МИ ФР.1.31.2013.15152") ;;
  *) fail "заголовок окна не сменился: $after" ;;
esac
[ "$before" != "$after" ] || fail "заголовок окна не изменился"
[ -n "$SHOTS" ] && { await_drawn "$wid"; import -window "$wid" "$SHOTS/main-window-method-9.png"; }
method=$(python3 -c "import sys; print(open(sys.argv[1], \"rb\").read()[48140])" "$VESTRA_HOME/statevestra.dat")
[ "$method" = 9 ] || fail "в файле настроек методика $method, а не 9"
journal=$(ls "$VESTRA_HOME"/Journals_Vestra/Journal*/*.g_log | head -1)
"$BUILD/bin/chromsim" journal "$journal" > "$WORK/journal.txt" || fail "журнал не читается"
grep -q "Изменены настройки программы" "$WORK/journal.txt" || fail "в журнале нет изменения настроек: $(cat "$WORK/journal.txt")"
kill "$pid" 2>/dev/null
echo "OK"
'
