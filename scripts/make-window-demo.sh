#!/usr/bin/env bash
# Builds a program folder for the main window from the bundled chromsim
# descriptions: four analyses of natural gas (demo/sequence/analysis-*.txt)
# and three calibration chromatograms (demo/calibration.txt) of instrument 1
# in the folder of the calculation tab, their gas mixture
# (demo/mixtures/calibration-mixture.txt), and the settings for М-МВИ-268-13
# (method 3). The calibration control tab shares the calculation tab's
# folder: its three calibration chromatograms fail the control, and
# "Градуировка_годная_*" of ГСО-ПГС 10540 pass it. The other control tabs
# have a folder of their own with a passing set ("Годная...") and a failing
# set ("Негодная...") made from demo/controls/, and the settings name the gas
# mixtures of every control.
#   scripts/make-window-demo.sh BUILD_DIR PROGRAM_FOLDER
#     BUILD_DIR       build folder that holds bin/chromsim
#     PROGRAM_FOLDER  program folder to make (removed first if it exists)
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

# The control sets. low: ГСО-ПГС 10540, whose every component lies in the
# ranges of the method; high: ГСО-ПГС 10541, the second gas of the first
# calibration.
low="$home/Смеси/ГСО-ПГС 10540.grd"
high="$home/Смеси/ГСО-ПГС 10541.grd"
"$chromsim" make-grd demo/controls/mixture-low.txt "$low"
"$chromsim" make-grd demo/controls/mixture-high.txt "$high"
# chrom DESCRIPTION MIXTURE DAY HOUR MINUTE FILE [KIND]: KIND "analysis"
# clears bGrad (the trueness and stability tabs list analyses only), "first"
# sets bGrad and bFirstGrad (the first calibration tab lists only those);
# without it the file stays a calibration chromatogram.
chrom() {
  local kind=()
  case "${7:-}" in
    analysis) kind=(-e "s/^bGrad=.*/bGrad=0/" -e "s/^bFirstGrad=.*/bFirstGrad=0/") ;;
    first) kind=(-e "s/^bGrad=.*/bGrad=1/" -e "s/^bFirstGrad=.*/bFirstGrad=1/") ;;
  esac
  sed -e "s/^dtAnalysis=.*/dtAnalysis=$3.12.2026 $4:$5:00/" -e "s|^szMixFile=.*|szMixFile=$2|" "${kind[@]}" "$1" \
    > "$home/c.txt"
  "$chromsim" make "$home/c.txt" "$6"
  rm "$home/c.txt"
}
accuracy="$home/Контроль правильности"
first="$home/Первичная градуировка"
stab="$home/Стабильность градуировки"
mkdir -p "$accuracy" "$first" "$stab"
for n in 1 2 3; do
  chrom demo/controls/low.txt "$low" 12 15 "1$n" "$chroms/Градуировка_годная_$n.chr"
done
for n in 1 2; do
  chrom demo/controls/low.txt "$low" 13 08 "1$n" "$accuracy/Годная_$n.chr" analysis
  chrom demo/controls/low-no-nitrogen-calibration.txt "$low" 13 08 "3$n" "$accuracy/Негодная_$n.chr" analysis
done
for n in 1 2 3 4 5; do
  chrom demo/controls/low.txt "$low" 11 10 "1$n" "$first/Годная_ГСО1_$n.chr" first
  chrom demo/controls/high.txt "$high" 11 10 "3$n" "$first/Годная_ГСО2_$n.chr" first
  chrom demo/controls/low.txt "$low" 11 14 "1$n" "$first/Негодная_ГСО1_$n.chr" first
  chrom demo/controls/high-nonlinear.txt "$high" 11 14 "3$n" "$first/Негодная_ГСО2_$n.chr" first
done
chrom demo/controls/low.txt "$low" 13 08 50 "$stab/Годная.chr" analysis
chrom demo/controls/low-propane-drift.txt "$low" 13 08 55 "$stab/Негодная.chr" analysis
# StabMixFile: the settings dialog sets it on its stability page, which it
# shows for МИ ФР.1.31.2013.15152 only; with М-МВИ-268-13 no page sets it, so
# the demo writes it here.
for f in "FolderAccuracy=$accuracy" "FolderControl=$first" "FolderStabGrad=$stab" \
         "ControlFile=$low" "Mix1File=$low" "Mix2File=$high" "StabMixFile=$low"; do
  "$chromsim" settings-path "$home" "${f%%=*}" "${f#*=}"
done
