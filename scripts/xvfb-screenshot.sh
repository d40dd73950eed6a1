#!/usr/bin/env bash
# Opens a real window under Xvfb and takes a screenshot of the screen while it stands.
# Usage: scripts/xvfb-screenshot.sh [build dir (default build-asan)] [output png]
# Needs Xvfb and ImageMagick's import (Debian: xvfb, imagemagick).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-asan}
out=${2:-$build/xvfb-screenshot.png}
test_bin=$build/bin/tests_platform_ui_UiXvfb_test
[ -x "$test_bin" ] || { echo "build $test_bin first" >&2; exit 1; }

. scripts/xvfb-start.sh
DISPLAY=$display TAVREL_XVFB_TEST=1 TAVREL_XVFB_HOLD_MS=3000 \
  TAVREL_XVFB_GRAB="${out%.png}-window.png" "$test_bin" &
app=$!
sleep 1.5
DISPLAY=$display import -window root "$out"
wait "$app"
echo "screenshot: $out (window alone: ${out%.png}-window.png)"
