#!/usr/bin/env bash
# The part of window_e2e.sh that runs on the virtual display.
set -uo pipefail
. "$E2E_WAIT_SH"
fail() { echo "ОШИБКА: $*"; [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null; exit 1; }

# Count of pixels in a region of the screen that are not the list's white.
ink() {  # x y w h
  import -window root -crop "${3}x${4}+${1}+${2}" "$WORK/crop.png" 2>/dev/null
  convert "$WORK/crop.png" -fuzz 10% -fill black -opaque white -fill white +opaque black \
    -format '%[fx:int(mean*w*h+0.5)]' info: 2>/dev/null
}

start() {
  "$BUILD/bin/CorvanixVestra" >"$WORK/run.log" 2>&1 &
  pid=$!
  wid=$(find_window --name "Природный газ V1.2")
  [ -n "$wid" ] || fail "главное окно не появилось"
  await_drawn "$wid" || fail "главное окно не отрисовалось"
  eval "$(xdotool getwindowgeometry --shell "$wid")"
}

# `journal_has TEXT`: a line of the journal holds TEXT.
journal_has() {
  local j
  for j in "$VESTRA_HOME"/Journals_Vestra/Journal*/*.g_log; do
    [ -f "$j" ] && "$BUILD/bin/chromsim" journal "$j" | grep -qF "$1" && return 0
  done
  return 1
}

settings_field() {  # offset size -> little-endian integer
  python3 -c "import sys;d=open(sys.argv[1],'rb').read();print(int.from_bytes(d[int(sys.argv[2]):int(sys.argv[2])+int(sys.argv[3])],'little',signed=True))" \
    "$VESTRA_HOME/statevestra.dat" "$1" "$2"
}
# The instrument block that the run saved into: instrument 1's, unless a data
# system's block on this machine names another instrument.
saved_block() {
  python3 -c "import sys;d=open(sys.argv[1],'rb').read()
for n in range(8):
    o=12+6016*n
    if int.from_bytes(d[o+1125:o+1129],'little',signed=True)==2: print(o); break
else: print(12)" "$VESTRA_HOME/statevestra.dat"
}

start
x0=$X y0=$Y w0=$WIDTH h0=$HEIGHT
# The composition list's body: the lower part of the window, above the status bar.
body() { ink $((X + 12)) $((Y + HEIGHT - 325)) 600 110; }
# The ink of the result list once it exceeds $1 (the list drawn).
body_over() {
  local v=0
  ink_over() { v=$(body); [ "${v:-0}" -gt "$1" ]; }
  wait_until ink_over "$1"
  echo "${v:-0}"
}
before=$(body)
# First analysis row, then the second with Shift+Down; F9 calculates.
click_in "$wid" $((X + 60)) $((Y + 127)) && keys_to "$wid" shift+Down F9 || fail "клавиши не дошли до главного окна"
after=$(body_over $((before + 500)))
[ "${after:-0}" -gt $((before + 500)) ] || fail "список состава пуст после расчета ($before -> $after)"
[ -n "$SHOTS" ] && import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" "$SHOTS/main-window-calculation.png"
# The property page of the result.
click_in "$wid" $((X + 194)) $((Y + HEIGHT - 378)) || fail "главное окно не получило ввод с клавиатуры"
props=$(body_over $((after * 12 / 10)))
# Twelve property rows with long labels: clearly more ink than the seven
# composition lines.
[ "${props:-0}" -gt $((after * 12 / 10)) ] || fail "список параметров газа не показан ($after -> $props)"
echo "тёмные точки списка результатов: до расчета $before, состав $after, параметры газа $props"
click_in "$wid" $((X + 60)) $((Y + HEIGHT - 378)) || fail "главное окно не получило ввод с клавиатуры"

if [ -n "$SHOTS" ]; then
  # A control tab: calibration control of the three calibration chromatograms,
  # photographed once the journal has it and the window is drawn.
  click_in "$wid" $((X + 330)) $((Y + 85)) && click_in "$wid" $((X + 60)) $((Y + 127)) &&
    keys_to "$wid" shift+Down shift+Down F9 || fail "клавиши не дошли до главного окна"
  wait_until journal_has "контроль градуировки, файлы: " || fail "контроль градуировки не записан в журнал"
  await_drawn "$wid" || fail "главное окно не отрисовалось"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" "$SHOTS/main-window-calibration-control.png"
  click_in "$wid" $((X + 130)) $((Y + 85)) || fail "главное окно не получило ввод с клавиатуры"
fi

# Close through the menu: Файл, the last item "Выход".
windows=$(visible_windows "$pid")
click_in "$wid" $((X + 15)) $((Y + 8)) || fail "главное окно не получило ввод с клавиатуры"
wait_until more_windows_than "$pid" "$windows" || fail "меню Файл не открылось"
keys_to "$wid" Up Return || fail "клавиши не дошли до меню главного окна"
wait_until ended "$pid" || fail "окно не закрылось"
wait "$pid"; pid=""

# Saved: two selected analyses, the calculation tab, the window's place.
block=$(saved_block)
[ "$(settings_field $((block + 1125)) 4)" = 2 ] || fail "не сохранен выбор хроматограмм"
[ "$(settings_field $((block + 1575)) 1)" = 0 ] || fail "не сохранена вкладка"
top=$(settings_field $((block + 0)) 4)
left=$(settings_field $((block + 20)) 4)
[ "$top" -gt 0 ] && [ "$left" -gt 0 ] || fail "не сохранено положение окна ($top, $left)"

journal=$(ls "$VESTRA_HOME"/Journals_Vestra/Journal*/*.g_log | head -1)
"$BUILD/bin/chromsim" journal "$journal" > "$WORK/journal.txt" || fail "журнал не читается"
grep -q "Выполнен расчет по М-МВИ-268-13, файлы: Анализ_0900.chr, Анализ_0940.chr" "$WORK/journal.txt" ||
  fail "в журнале нет строки операции: $(cat "$WORK/journal.txt")"
grep -q "Выход из программы." "$WORK/journal.txt" || fail "в журнале нет выхода"

# The next start: the same place, the same two analyses selected (F9 runs again).
start
[ "$X" = "$x0" ] && [ "$Y" = "$y0" ] || fail "положение окна не восстановлено ($x0,$y0 -> $X,$Y)"
give_focus "$wid" && keys_to "$wid" F9 || fail "клавиша F9 не дошла до главного окна"
[ "$(body_over 500)" -gt 500 ] || fail "выбор не восстановлен: расчет не выполнен"
"$BUILD/bin/chromsim" journal "$journal" > "$WORK/journal.txt"
[ "$(grep -c "Выполнен расчет по М-МВИ-268-13, файлы: Анализ_0900.chr, Анализ_0940.chr" "$WORK/journal.txt")" = 2 ] ||
  fail "второй расчет не записан в журнал"
kill "$pid"
echo "окно программы: расчет, закрытие и повторный запуск проверены"
exit 0
