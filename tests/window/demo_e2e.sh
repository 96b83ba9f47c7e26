#!/usr/bin/env bash
# The demo as the README starts it (scripts/demo.sh): the real main window on
# a program folder made by scripts/make-window-demo.sh, named by VESTRA_HOME,
# with data only in it. Two analyses calculated (F9) and previewed (Ctrl+R):
# the request reaches the printing program beside the main program. The
# start loads neither the sound nor the network libraries.
#   demo_e2e.sh BUILD_DIR SOURCE_DIR [SCREENSHOT_DIR]
# Exit 77 (skipped) without Xvfb or xdotool.
set -uo pipefail
. "$2/tests/window/e2e_setup.sh"
[ -e "$home/CorvanixPrintVestra" ] && { echo "в папке данных есть программа печати"; exit 1; }
export VESTRA_HOME="$home" BUILD="$build" SHOTS="$shots" WORK="$work" LC_ALL=C.UTF-8
start_display 1280x1024x24 || exit 1
bash -c '
set -uo pipefail
. "$E2E_WAIT_SH"
fail() { echo "ОШИБКА: $*"; cat "$WORK/run.log"; kill "$pid" 2>/dev/null; exit 1; }
"$BUILD/bin/CorvanixVestra" >"$WORK/run.log" 2>&1 &
pid=$!
wid=$(find_window --name "Природный газ V1.2")
[ -n "$wid" ] || fail "главное окно не появилось"
await_drawn "$wid" || fail "главное окно не отрисовалось"
# No sound is played and no viewer asked: neither the sound nor the network
# libraries are loaded, and nothing probes the audio system.
grep -E "libQt6(Multimedia|Network)" "/proc/$pid/maps" >/dev/null && fail "при запуске загружены библиотеки звука или сети"
grep -q "pa_context_connect" "$WORK/run.log" && fail "при запуске опрошена звуковая система"
eval "$(xdotool getwindowgeometry --shell "$wid")"
# First analysis row, then the second with Shift+Down; F9 calculates.
# The preview (Ctrl+R) once the journal has the calculation.
click_in "$wid" $((X + 60)) $((Y + 127)) && keys_to "$wid" shift+Down F9 || fail "клавиши не дошли до главного окна"
calculated() {
  local j
  for j in "$VESTRA_HOME"/Journals_Vestra/Journal*/*.g_log; do
    [ -f "$j" ] && "$BUILD/bin/chromsim" journal "$j" | grep -q "Выполнен расчет" && return 0
  done
  return 1
}
wait_until calculated || fail "расчет не записан в журнал"
keys_to "$wid" ctrl+r || fail "клавиша Ctrl+R не дошла до главного окна"
printer="$(readlink -f "$BUILD/bin/CorvanixPrintVestra")"
taken=""
printer_window() {
  ppid_=$(pgrep -f "CorvanixPrintVestra $pid" | head -1)
  [ -n "$ppid_" ] && more_windows_than "$ppid_" 0
}
if wait_until printer_window; then
  [ "$(readlink -f "/proc/$ppid_/exe")" = "$printer" ] || fail "запущена не та программа печати: $(readlink -f "/proc/$ppid_/exe")"
  [ -n "$SHOTS" ] && { await_drawn "$(xdotool search --onlyvisible --pid "$ppid_" | head -1)"; import -window root "$SHOTS/demo-calculation-preview.png"; }
  taken=window; kill "$ppid_" 2>/dev/null
fi
[ -n "$taken" ] || fail "просмотр отчета не дошел до программы печати"
kill "$pid"
echo "OK: просмотр расчета в программе печати $printer"
'
