#!/usr/bin/env bash
# The real CorvanixVestra on the operator's 1366x768 screen with a 40-pixel
# task bar along the bottom (the free area the desktop announces): the first
# start, and a start from a saved place larger than the screen, both open
# the window within the free area; the journal viewer opens within it with
# the task bar along the bottom or the top. With SCREENSHOT_DIR, the reference tab is
# also photographed for methods 0 and 9.
#   screen_e2e.sh BUILD_DIR SOURCE_DIR [SCREENSHOT_DIR]
# Exit 77 (skipped) without Xvfb, xdotool, xprop or imagemagick.
set -uo pipefail
E2E_TOOLS=xprop
. "$2/tests/window/e2e_setup.sh"
export VESTRA_HOME="$home" BUILD="$build" SHOTS="$shots" WORK="$work"
export LC_ALL=C.UTF-8
start_display 1366x768x24 || exit 1
bash "$src/tests/window/screen_e2e_run.sh"
