#!/usr/bin/env bash
# Drives windows with real X input under Xvfb: xdotool's key presses and clicks go through the X
# server to the program, as a user's do (tests/lib/print/RealInput_test.cpp says what each case
# checks). No window manager is needed: Qt gives a window the input focus itself.
# Usage: scripts/xvfb-real-input.sh [build dir (default build-asan)]
# Needs Xvfb and xdotool (Debian: xvfb, xdotool).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-asan}
test_bin=$build/bin/tests_lib_print_RealInput_test
[ -x "$test_bin" ] || { echo "build $test_bin first" >&2; exit 1; }

. scripts/xvfb-start.sh
DISPLAY=$display TAVREL_XVFB_INPUT=1 TAVREL_SOURCE_DIR="$PWD" \
  TAVREL_CONFIG_DIR="$build/test-config" TAVREL_SCALES="$build/test-scales" \
  "$test_bin" --gtest_brief=1
