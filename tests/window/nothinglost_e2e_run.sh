#!/usr/bin/env bash
# The part of nothinglost_e2e.sh that runs on the virtual display.
set -uo pipefail
. "$E2E_WAIT_SH"
fail() { echo "ОШИБКА: $*"; cat "$WORK/run.log" 2>/dev/null; [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null; exit 1; }

start() {
  "$BUILD/bin/CorvanixVestra" >"$WORK/run.log" 2>&1 &
  pid=$!
  wid=$(find_window --pid "$pid" --name "Природный газ V1.2")
  [ -n "$wid" ] || fail "главное окно не появилось"
  await_drawn "$wid" || fail "главное окно не отрисовалось"
  eval "$(xdotool getwindowgeometry --shell "$wid")"
}
# What a window manager sends when the title bar's close button is pressed:
# WM_PROTOCOLS with WM_DELETE_WINDOW (no window manager runs here).
wm_close() {
  /usr/bin/python3 - "$1" <<'PY'
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]
d = x.XOpenDisplay(None)
if not d:
    sys.exit(1)
wid = int(sys.argv[1])
ev = Event()
ev.xclient.type = 33  # ClientMessage
ev.xclient.window = wid
ev.xclient.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
ev.xclient.format = 32
ev.xclient.l[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(d, wid, 0, 0, ctypes.byref(ev))
x.XFlush(d)
x.XCloseDisplay(d)
PY
}
wait_end() {
  wait_until ended "$pid" || fail "окно не закрылось"
  wait "$pid"; pid=""
}
# Pixels of the status bar drawn in the verdict's red.
red_in_status() {
  import -window root -crop "600x18+$((X + 2))+$((Y + HEIGHT - 20))" "$WORK/status.png" 2>/dev/null
  convert "$WORK/status.png" -fuzz 30% -fill black +opaque 'rgb(192,0,0)' -fill white -opaque 'rgb(192,0,0)' \
    -format '%[fx:int(mean*w*h+0.5)]' info: 2>/dev/null
}
# The first $1 rows of the chromatogram list as the list draws them: "1" for
# a row in the selection's blue, "0" for another (a row's line at its middle,
# in the blank part of the name column).
list_rows() {
  import -window root -crop "60x$((14 * $1))+$((X + 250))+$((Y + 127))" +repage "$WORK/rows.png" 2>/dev/null || return 1
  convert "$WORK/rows.png" -depth 8 txt:- | awk -F'[(),: ]+' -v n="$1" '
    NR > 1 && $2 % 14 == 0 && ($3 - 48) ^ 2 < 900 && ($4 - 140) ^ 2 < 900 && ($5 - 198) ^ 2 < 900 {
      blue[$2 / 14]++
    }
    END { for (r = 0; r < n; r++) printf "%d", (blue[r] > 30); print "" }'
}
# `rows_shown PATTERN`: the list's first six rows are drawn as PATTERN.
rows_shown() { rows=$(list_rows 6); [ "$rows" = "$1" ]; }
# `first_rows K`: the pattern of the first K of six rows selected.
first_rows() { local p=111111000000; echo "${p:6-$1:6}"; }
# `caption_ends TEXT`: the main window's caption ends with TEXT (the shown
# tab's caption).
caption_ends() { case "$(xdotool getwindowname "$wid")" in *" - $1") ;; *) return 1 ;; esac; }
# `select_rows TAB_X CAPTION K`: the tab at TAB_X (whose caption is CAPTION)
# opened, its first row clicked and the selection stretched to K rows with
# Shift+Down; each step waits for what it changes: the window's caption,
# the rows drawn selected.
select_rows() {
  local caption="$2" k
  click_in "$wid" $((X + $1)) $((Y + 85)) || fail "вкладка \"$caption\": главное окно не получило ввод с клавиатуры"
  wait_until caption_ends "$caption" || fail "вкладка \"$caption\" не открылась: $(xdotool getwindowname "$wid")"
  click_in "$wid" $((X + 60)) $((Y + 127)) || fail "вкладка \"$caption\": главное окно не получило ввод с клавиатуры"
  wait_until rows_shown "$(first_rows 1)" || fail "вкладка \"$caption\": не выбрана первая строка ($rows)"
  for ((k = 2; k <= $3; k++)); do
    keys_to "$wid" shift+Down || fail "вкладка \"$caption\": клавиши не дошли до главного окна"
    wait_until rows_shown "$(first_rows "$k")" || fail "вкладка \"$caption\": выбраны строки $rows, а не $(first_rows "$k")"
  done
}
journal() {
  local j
  j=$(ls "$VESTRA_HOME"/Journals_Vestra/Journal*/*.g_log | head -1)
  "$BUILD/bin/chromsim" journal "$j"
}
settings_edit() {  # python statements on d, the settings file's bytes, and b, instrument 1's block offset
  /usr/bin/python3 - "$VESTRA_HOME/statevestra.dat" "$1" <<'PY'
import sys, struct
p = sys.argv[1]
d = bytearray(open(p, 'rb').read())
for n in range(8):
    b = 12 + 6016 * n
    exec(sys.argv[2])
open(p, 'wb').write(bytes(d))
PY
}

# 1. A synonym typed on the reference tab, the window closed by the title
# bar's button while the editor is still open.
start
[ "$((Y + HEIGHT))" -le 768 ] && [ "$((X + WIDTH))" -le 1366 ] || echo "окно больше экрана: ${WIDTH}x${HEIGHT}+$X+$Y"
# Row 1 of the grid, then row 2's synonym cell; typing opens its editor.
click_in "$wid" $((X + 80)) $((Y + 127)) && keys_to "$wid" Down Right Right || fail "клавиши не дошли до главного окна"
type_to "$wid" "Ethane-2" || fail "синоним не набран в главном окне"
await_drawn "$wid" || fail "главное окно не отрисовалось после набора"
[ -n "$SHOTS" ] && import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" "$SHOTS/main-window-synonym-typed.png"
wm_close "$wid" || fail "запрос закрытия не отправлен"
wait_end
line2=$(sed -n 2p "$VESTRA_HOME/synonymvestra.dat" | tr -d '\r' | iconv -f CP1251 -t UTF-8)
[ "$line2" = "Ethane-2" ] || fail "синоним не сохранен при закрытии кнопкой заголовка: '$line2'"
journal > "$WORK/journal.txt" || fail "журнал не читается"
grep -q "Выход из программы." "$WORK/journal.txt" || fail "в журнале нет выхода"
echo "синоним сохранен при закрытии кнопкой заголовка: $line2"

# 2. A calibration control that fails its norms: its verdict in red in the
# status bar, gone after a tab change. The calculation tab keeps two saved
# analyses for step 3.
settings_edit "d[b+1575] = 0; d[b+1125:b+1129] = struct.pack('<i', 2); d[b+1141:b+1149] = struct.pack('<ii', 0, 1)"
start
select_rows 264 "Контроль градуировки" 3
keys_to "$wid" F9 || fail "клавиша F9 не дошла до главного окна"
red=0
red_shown() { red=$(red_in_status); [ "${red:-0}" -gt 50 ]; }
wait_until red_shown
[ -n "$SHOTS" ] && import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" "$SHOTS/main-window-failed-control.png"
[ "${red:-0}" -gt 50 ] || fail "вывод контроля не показан красным в строке состояния ($red)"
journal > "$WORK/journal.txt"
grep -q "Выполнен контроль градуировки, файлы: Градуировка_1.chr, Градуировка_2.chr, Градуировка_3.chr" "$WORK/journal.txt" ||
  fail "в журнале нет контроля градуировки: $(cat "$WORK/journal.txt")"
click_in "$wid" $((X + 90)) $((Y + 85)) || fail "главное окно не получило ввод с клавиатуры"
after=0
red_gone() { after=$(red_in_status); [ "${after:-0}" -lt 10 ]; }
wait_until red_gone
[ "${after:-0}" -lt 10 ] || fail "вывод контроля остался после смены вкладки ($after)"
echo "вывод контроля красным в строке состояния: $red точек, после смены вкладки $after"

# 3. Settings confirmed with a new method (М-МВИ-268-13 -> МИ 01.11.30) on
# the calculation tab, whose two analyses are selected: nothing calculated.
keys_to "$wid" alt+Return || fail "клавиши не дошли до главного окна"
did=$(find_window --name "Настройки программы")
[ -n "$did" ] || fail "диалог настроек не открылся"
# The tree has the focus: its first node is the general page, whose fifth
# control is the method list; Home picks the first method.
keys_to "$did" Home Tab Tab Tab Tab Tab Home Return || fail "клавиши не дошли до диалога настроек"
# A box of a calculation that should not have run is answered, so that the
# journal tells.
settings_closed() {
  xdotool search --onlyvisible --name "Настройки программы" >/dev/null 2>&1 || return 0
  box=$(xdotool search --onlyvisible --name "^Ошибка$" 2>/dev/null | head -1)
  [ -n "$box" ] && xdotool key --window "$box" Return 2>/dev/null
  return 1
}
wait_until settings_closed
xdotool search --onlyvisible --name "Настройки программы" >/dev/null 2>&1 && fail "диалог настроек не закрылся"
method_shown() { case "$(xdotool getwindowname "$wid")" in *"Расчет по МИ 01.11.30"*) ;; *) return 1 ;; esac; }
wait_until method_shown
case "$(xdotool getwindowname "$wid")" in
  *"Расчет по МИ 01.11.30"*) ;;
  *) fail "методика не сменилась: $(xdotool getwindowname "$wid")" ;;
esac
journal > "$WORK/journal.txt"
grep -q "Изменены настройки программы" "$WORK/journal.txt" || fail "в журнале нет изменения настроек"
grep -q "Выполнен расчет" "$WORK/journal.txt" && fail "после смены методики выполнен расчет: $(grep "Выполнен расчет" "$WORK/journal.txt")"
[ -n "$SHOTS" ] && import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" "$SHOTS/main-window-method-changed.png"
echo "смена методики: ничего не рассчитано"

# 4. The calibration control of step 2 (М-МВИ-268-13) is not kept under
# МИ 01.11.30: its tab is empty (the picture, for a person to look at).
click_in "$wid" $((X + 264)) $((Y + 85)) || fail "главное окно не получило ввод с клавиатуры"
wait_until caption_ends "Контроль градуировки" || fail "вкладка контроля градуировки не открылась"
# The picture once the window is drawn.
[ -n "$SHOTS" ] && await_drawn "$wid"
[ -n "$SHOTS" ] && import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" "$SHOTS/main-window-method-changed-calibration-tab.png"

# 5. A calculation that fails (natural-gas analyses under МИ 01.11.30): the
# window killed while the failure's box is open has journalled the failure,
# and nothing reads "Выполнен".
select_rows 90 "Расчет по МИ 01.11.30" 2
keys_to "$wid" F9 || fail "клавиша F9 не дошла до главного окна"
box=$(find_window --name "^Ошибка$")
[ -n "$box" ] || fail "нет сообщения о неудачном расчете"
[ -n "$SHOTS" ] && import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" "$SHOTS/main-window-failed-calculation-box.png"
kill -9 "$pid"
wait "$pid" 2>/dev/null; pid=""
journal > "$WORK/journal.txt"
grep -q "^.*Расчет по МИ 01.11.30 не выполнен, файлы: " "$WORK/journal.txt" ||
  fail "окно закрыто при открытом сообщении, в журнале нет неудачного расчета: $(cat "$WORK/journal.txt")"
grep -q "Выполнен расчет" "$WORK/journal.txt" && fail "неудачный расчет записан как выполненный: $(grep "Выполнен расчет" "$WORK/journal.txt")"
echo "неудачный расчет в журнале до сообщения: $(grep "не выполнен" "$WORK/journal.txt")"
exit 0
