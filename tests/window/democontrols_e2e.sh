#!/usr/bin/env bash
# The window demo's control sets (scripts/make-window-demo.sh) in the real
# main window under Xvfb at 1366x768: on each control tab the passing set,
# selected and run with F9, leaves its verdict in the status bar in black
# (positive), the failing set in red (negative). With SCREENSHOT_DIR the
# calibration control tab is photographed after each of its two sets.
#   democontrols_e2e.sh BUILD_DIR SOURCE_DIR [SCREENSHOT_DIR]
# Exit 77 (skipped) without Xvfb, xdotool, xprop or imagemagick.
set -uo pipefail
E2E_TOOLS="xprop convert"
. "$2/tests/window/e2e_setup.sh"
export VESTRA_HOME="$home" BUILD="$build" SHOTS="$shots" WORK="$work" LC_ALL=C.UTF-8
start_display 1366x768x24 || exit 1
bash "$src/tests/window/democontrols_e2e_run.sh"
