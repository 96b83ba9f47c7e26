#!/usr/bin/env bash
# The demo on bundled data. With a display it opens the main window on a demo
# program folder (scripts/make-window-demo.sh): four analyses and three
# calibration chromatograms of instrument 1, settings for М-МВИ-268-13.
# Without a display it says so and plays the headless demo: it makes the demo
# chromatograms (demo/*.txt) with chromsim and shows them; then chromsim plays
# the chromatography data system through a sequence of analyses
# (demo/sequence/sequence.txt), each calculated automatically by the main
# program, and shows the block, the journal and the protocol of the last
# analysis.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
out="$build/demo"
mkdir -p "$out"
if [ ! -x "$build/bin/chromsim" ] || [ ! -x "$build/bin/CorvanixVestra" ]; then
  echo "chromsim or CorvanixVestra is not built yet" >&2
  exit 1
fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  scripts/make-window-demo.sh "$build" "$out/window"
  echo "Главное окно на папке программы $out/window: выберите два анализа и нажмите F9."
  exec env VESTRA_HOME="$out/window" "$build/bin/CorvanixVestra"
fi
echo "Дисплея нет (DISPLAY и WAYLAND_DISPLAY не заданы): главное окно не открыть,"
echo "показываю автоматический расчет после анализов."
for desc in demo/*.txt; do
  name="$(basename "$desc" .txt)"
  "$build/bin/chromsim" make "$desc" "$out/$name.chr"
  echo "=== $out/$name.chr (from $desc)"
  "$build/bin/chromsim" dump "$out/$name.chr"
  echo
done
# A fresh program folder and instrument folder for the sequence.
rm -rf "$out/home" "$out/Хроматограф 1"
sed "s|^program=build/|program=$build/|; s|^home=build/|home=$build/|; s|^folder=build/|folder=$build/|" \
  demo/sequence/sequence.txt > "$out/sequence.txt"
"$build/bin/chromsim" play "$out/sequence.txt"
