#!/usr/bin/env bash
# The window of instrument 2 ("CorvanixVestra /N=1", the desktop entry's
# second instrument) in the real program under Xvfb, once with the default
# number of instruments (1, no vestra.ini) and once with InstrumentCount=2.
# Instrument 2's settings differ from instrument 1's by "Вариант с
# кислородом". Either way the window serves instrument 2 throughout: its
# caption says "прибор № 2", its settings dialog opens on
# instrument 2 and OK keeps it (the caption stays, instrument 2's settings
# stay, the change is journalled for instrument 2). At start the window
# makes the report and archive folders of the counted instruments only.
#   instruments_e2e.sh BUILD_DIR SOURCE_DIR [SCREENSHOT_DIR]
# Exit 77 (skipped) without Xvfb or xdotool.
set -uo pipefail
. "$2/tests/window/e2e_setup.sh"
# Instrument 2 (block 1) lists the demo's folders as instrument 1 does, and
# has the oxygen variant (InO2, offset 4676 of the block) on; instrument 1
# has it off. Every block opens on the reference tab, so that the dialog
# opens on its general page.
python3 - "$home/statevestra.dat" <<'PY' || { echo "не изменен файл настроек"; exit 1; }
import sys
p = sys.argv[1]
d = bytearray(open(p, 'rb').read())
first, second = 12, 12 + 6016
d[second:second + 6016] = d[first:first + 6016]
d[first + 4676] = 0
d[second + 4676] = 1
for n in range(8):
    d[12 + 6016 * n + 1575] = 5
open(p, 'wb').write(bytes(d))
PY
cp "$home/statevestra.dat" "$work/statevestra.dat"
export VESTRA_HOME="$home" BUILD="$build" SHOTS="$shots" WORK="$work" LC_ALL=C.UTF-8
status=0
for count in 1 2; do
  echo "== число приборов $count =="
  # A fresh folder state for each run: the saved settings, no journal, no
  # folders of the instruments.
  cp "$work/statevestra.dat" "$home/statevestra.dat"
  rm -rf "$home/Journals_Vestra" "$home/Reports_Vestra" "$home/Archives_Vestra" "$home/vestra.ini"
  [ "$count" = 1 ] || printf '[Program]\nInstrumentCount=%s\n' "$count" > "$home/vestra.ini"
  # A display of its own for each run: no window of the run before is left.
  start_display 1280x1024x24 || exit 1
  COUNT="$count" bash -c '
set -uo pipefail
. "$E2E_WAIT_SH"
fail() { echo "ОШИБКА: $*"; cat "$WORK/run.log"; kill "$pid" 2>/dev/null; exit 1; }
shot() { [ -z "$SHOTS" ] || { await_drawn "$1"; import -window "$1" "$SHOTS/instrument-2-count-$COUNT-$2.png"; }; }
"$BUILD/bin/CorvanixVestra" /N=1 >"$WORK/run.log" 2>&1 &
pid=$!
wid=$(find_window --name "прибор №")
[ -n "$wid" ] || fail "главное окно не появилось"
caption=$(xdotool getwindowname "$wid")
echo "заголовок: $caption"
case "$caption" in *", прибор № 2 - "*) ;; *) fail "окно /N=1 названо не прибором 2: $caption" ;; esac
shot "$wid" window
eval "$(xdotool getwindowgeometry --shell "$wid")"
click_in "$wid" $((X + 300)) $((Y + 140)) && keys_to "$wid" alt+Return || fail "главное окно не получило ввод с клавиатуры"
did=$(find_window --name "Настройки программы")
[ -n "$did" ] || fail "диалог настроек не открылся"
wait_until focused "$did" || fail "диалог настроек не получил ввод с клавиатуры"
shot "$did" settings
keys_to "$did" Return || fail "диалог настроек не получил ввод с клавиатуры"
settings_closed() { ! xdotool search --onlyvisible --name "Настройки программы" >/dev/null 2>&1; }
wait_until settings_closed || fail "диалог настроек не закрылся"
journal_has_change() { ls "$VESTRA_HOME"/Journals_Vestra/Journal*/*.g_log >/dev/null 2>&1 &&
  for j in "$VESTRA_HOME"/Journals_Vestra/Journal*/*.g_log; do
    "$BUILD/bin/chromsim" journal "$j" | grep -q "Изменены настройки программы" && return 0
  done; return 1; }
wait_until journal_has_change || fail "в журнале нет изменения настроек"
after=$(xdotool getwindowname "$wid")
echo "заголовок после OK: $after"
# After OK the caption ends with the calculation tab'"'"'s caption; the
# instrument stays.
case "$after" in *", прибор № 2 - Расчет по "*) ;; *) fail "после OK окно сменило прибор: $after" ;; esac
for j in "$VESTRA_HOME"/Journals_Vestra/Journal*/*.g_log; do
  "$BUILD/bin/chromsim" journal "$j" | grep -q "Изменены настройки программы" || continue
  case "$j" in */Journal2/*) ;; *) fail "изменение настроек записано в журнал не прибора 2: $j" ;; esac
done
python3 - "$VESTRA_HOME/statevestra.dat" <<"PY" || fail "настройки приборов перепутаны"
import sys
d = open(sys.argv[1], "rb").read()
first, second = d[12 + 4676], d[12 + 6016 + 4676]
print("вариант с кислородом: прибор 1 -", first, ", прибор 2 -", second)
sys.exit(0 if (first, second) == (0, 1) else 1)
PY
# At start the window makes the folders of the counted instruments only:
# instrument 2 beyond the count gets none (its journal folder comes with its
# first journal line).
for f in Reports_Vestra/Report1 Journals_Vestra/Journal1 Archives_Vestra/Archive1; do
  [ -d "$VESTRA_HOME/$f" ] || fail "нет папки прибора 1: $f"
done
for f in Reports_Vestra/Report2 Archives_Vestra/Archive2; do
  if [ "$COUNT" -ge 2 ]; then
    [ -d "$VESTRA_HOME/$f" ] || fail "нет папки прибора 2: $f"
  else
    [ ! -e "$VESTRA_HOME/$f" ] || fail "папка прибора 2 за пределами числа приборов создана: $f"
  fi
done
kill "$pid" 2>/dev/null
echo "OK"
' || status=1
done
exit "$status"
