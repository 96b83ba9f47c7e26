#!/usr/bin/env bash
# Builds a program folder for the main window from the bundled chromsim
# descriptions: four analyses of natural gas (demo/sequence/analysis-*.txt)
# and three calibration chromatograms (demo/calibration.txt) of instrument 1
# in one chromatogram folder, their gas mixture (demo/mixtures/calibration-mixture.txt), and the
# settings for М-МВИ-268-13 (method 3) with that folder on every tab.
#   scripts/make-window-demo.sh BUILD_DIR PROGRAM_FOLDER
set -euo pipefail
cd "$(dirname "$0")/.."
build="$1"
home="$2"
chromsim="$build/bin/chromsim"
rm -rf "$home"
chroms="$home/Хроматограммы"
mkdir -p "$chroms"
i=0
for t in 0900 0940 1020 1100; do
  i=$((i + 1))
  sed "s/^dtAnalysis=.*/dtAnalysis=13.12.2026 ${t:0:2}:${t:2:2}:00/" "demo/sequence/analysis-$i.txt" > "$home/a$i.txt"
  "$chromsim" make "$home/a$i.txt" "$chroms/Анализ_$t.chr"
  rm "$home/a$i.txt"
done
mix="$home/Смеси/ГСО-ПГС 10531.grd"
mkdir -p "$home/Смеси"
"$chromsim" make-grd demo/mixtures/calibration-mixture.txt "$mix"
for n in 1 2 3; do
  sed -e "s/^dtAnalysis=.*/dtAnalysis=12.12.2026 16:0$n:30/" -e "s|^szMixFile=.*|szMixFile=$mix|" \
    demo/calibration.txt > "$home/g$n.txt"
  "$chromsim" make "$home/g$n.txt" "$chroms/Градуировка_$n.chr"
  rm "$home/g$n.txt"
done
"$chromsim" settings "$home" 3 "$chroms"
