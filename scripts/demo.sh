#!/usr/bin/env bash
# The demo on bundled data. With a display it opens the main window on a demo
# program folder (scripts/make-window-demo.sh): four analyses and three
# calibration chromatograms of instrument 1, settings for М-МВИ-268-13, and a
# passing and a failing set for each control tab.
# Without a display it says so and plays the headless demo: chromsim plays
# the chromatography data system through a sequence of analyses
# (demo/sequence/sequence.txt); after each one the main program runs its
# automatic calculation, and the demo tells the story as a laboratory
# engineer reads it: the sequence, each run's outcome and verdict, the
# journal and the protocol of the last analysis.
# The raw fields of a chromatogram or of the block: chromsim dump FILE,
# chromsim block-dump (see tools/README.md).
#
# The data system's block has one name for the whole machine, so both demos
# run in a mount namespace with a /dev/shm of its own and never touch the
# block of a data system running on this machine.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
out="$build/demo"
if [ ! -x "$build/bin/chromsim" ] || [ ! -x "$build/bin/CorvanixVestra" ]; then
  echo "chromsim or CorvanixVestra is not built yet" >&2
  exit 1
fi
mkdir -p "$out"

# Runs the command with a /dev/shm of its own (a private mount namespace, or
# bubblewrap); without either it runs as is only when no data system's block
# is present on this machine.
private_shm='mount -t tmpfs -o mode=1777 tmpfs /dev/shm && exec "$@"'
run_private() {
  if unshare --mount --propagation private true 2>/dev/null; then
    exec unshare --mount --propagation private sh -c "$private_shm" sh "$@"
  elif unshare --map-root-user --mount --propagation private true 2>/dev/null; then
    exec unshare --map-root-user --mount --propagation private sh -c "$private_shm" sh "$@"
  elif command -v bwrap >/dev/null && bwrap --dev-bind / / --tmpfs /dev/shm true 2>/dev/null; then
    exec bwrap --dev-bind / / --tmpfs /dev/shm "$@"
  elif [ -e /dev/shm/5B2E8C41-7A3D-4E96-B0F5-1C8D27A9E063 ]; then
    echo "Демонстрация не запущена: на этой машине есть блок состояния хроматографической системы," >&2
    echo "а отдельное пространство /dev/shm недоступно (нужны unshare или bwrap)." >&2
    exit 1
  else
    exec "$@"
  fi
}

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  scripts/make-window-demo.sh "$build" "$out/window"
  echo "Главное окно на папке программы $out/window: выберите два анализа и нажмите F9."
  echo "На вкладках контроля есть годные и негодные наборы (см. README)."
  run_private env VESTRA_HOME="$out/window" "$build/bin/CorvanixVestra"
fi
echo "Дисплея нет (DISPLAY и WAYLAND_DISPLAY не заданы): главное окно не открыть,"
echo "показываю автоматический расчет после анализов."
# A fresh program folder and instrument folder for the sequence.
rm -rf "$out/home" "$out/Хроматограф 1"
sed "s|^program=build/|program=$build/|; s|^home=build/|home=$build/|; s|^folder=build/|folder=$build/|" \
  demo/sequence/sequence.txt > "$out/sequence.txt"

story=("$build/bin/chromsim" story "$out/sequence.txt")
run_private "${story[@]}"
# The archive rows that the runs handed to the printing program.
books="$(find "$out/home/Archives_Vestra" -name '*.xls' 2>/dev/null | sort)"
if [ -n "$books" ]; then
  echo
  echo "Архив Excel, записанный программой печати:"
  printf '%s\n' "$books" | sed 's/^/  /'
fi
