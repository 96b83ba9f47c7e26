#!/usr/bin/env bash
# The real CorvanixVestra under Xvfb, driven with xdotool as an operator:
# start on a program folder made from the bundled chromsim descriptions,
# select two analyses, calculate (F9), see the composition and property lists
# filled, close through the menu, check the saved settings and the journal,
# start again and find the selection and the window's place restored.
#   window_e2e.sh BUILD_DIR SOURCE_DIR [SCREENSHOT_DIR]
# Exit 77 (skipped) without Xvfb or xdotool.
set -uo pipefail
E2E_TOOLS=convert  # imagemagick reads the screenshots
. "$2/tests/window/e2e_setup.sh"
export VESTRA_HOME="$home" BUILD="$build" SHOTS="$shots" WORK="$work"
export LC_ALL=C.UTF-8
start_display 1280x1024x24 || exit 1
bash "$src/tests/window/window_e2e_run.sh"
