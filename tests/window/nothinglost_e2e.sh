#!/usr/bin/env bash
# The real CorvanixVestra under Xvfb on a 1366x768 screen, driven with
# xdotool as an operator: a synonym typed in the reference grid survives a
# close through the title bar's button (the window manager's close request);
# a calibration control that fails its norms shows its verdict in red in the
# status bar until the tab changes; a new method confirmed in the settings
# calculates nothing the operator did not select.
#   nothinglost_e2e.sh BUILD_DIR SOURCE_DIR [SCREENSHOT_DIR]
# Exit 77 (skipped) without Xvfb, xdotool or imagemagick.
set -uo pipefail
E2E_TOOLS=convert
. "$2/tests/window/e2e_setup.sh"
# The third calibration chromatogram with a quarter more ethane area than
# the other two: the spread of the areas exceeds its norm.
mix="$home/Смеси/ГСО-ПГС 10531.grd"
sed -e "s/^dtAnalysis=.*/dtAnalysis=12.12.2026 16:03:30/" -e "s|^szMixFile=.*|szMixFile=$mix|" \
  -e "s/^Этан; 4,98; 174031,6;/Этан; 4,98; 217539,5;/" "$src/demo/calibration.txt" > "$work/g3.txt"
"$build/bin/chromsim" make "$work/g3.txt" "$home/Хроматограммы/Градуировка_3.chr" >/dev/null ||
  { echo "не сделана хроматограмма"; exit 1; }
# The window opens on the reference tab (5) with М-МВИ-268-13 (3).
open_on_tab 5 3 || { echo "не изменен файл настроек"; exit 1; }
export VESTRA_HOME="$home" BUILD="$build" SHOTS="$shots" WORK="$work" SRC="$src" LC_ALL=C.UTF-8
start_display 1366x768x24 || exit 1
bash "$src/tests/window/nothinglost_e2e_run.sh"
