#!/usr/bin/env bash
# Drives windows with real X input under Xvfb: xdotool's key presses and clicks go through the X
# server to the program, as a user's do (tests/lib/print/RealInput_test.cpp says what each case
# checks; the adapter's window has its own in tests/app/FMain_test.cpp). The cases run twice: with
# no window manager (Qt gives a window the input focus itself) and under openbox, which frames,
# places and stacks the windows as a user's desktop does; under openbox the preview's keys' cases
# run once more on one processor shared with a busy loop, where the program paints slower than the
# keyboard repeats; the cases of keys pressed anew and typed run once more where the X server
# refuses the program detectable auto-repeat (TAVREL_NO_DETECTABLE_REPEAT=1), with no window
# manager and under openbox; last the modal windows' cases run under xfwm4. The cases wait on the
# X server most of their time: those with no window manager run on an X server of their own beside
# the others, their output shown once they end.
# Usage: scripts/xvfb-real-input.sh [build dir (default build-asan)]
# Needs Xvfb, xdotool, xprop, xset, setxkbmap, openbox, xfwm4 and dbus-daemon (Debian: xvfb, xdotool, x11-utils,
# x11-xserver-utils, x11-xkb-utils, openbox, xfwm4, dbus) and taskset (util-linux).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-asan}
test_bin=$build/bin/tests_lib_print_RealInput_test
# The adapter's window: its real-display cases are the "Real" ones of its test program.
main_bin=$build/bin/tests_app_FMain_test
# What the windows show after real input: the screen's pixels read back.
screen_bin=$build/bin/tests_lib_print_RealScreen_test
for bin in "$test_bin" "$main_bin" "$screen_bin"; do
  [ -x "$bin" ] || { echo "build $bin first" >&2; exit 1; }
done

run_cases() {
  DISPLAY=$display TAVREL_XVFB_INPUT=1 TAVREL_SOURCE_DIR="$PWD" \
    TAVREL_CONFIG_DIR="$build/test-config" TAVREL_SCALES="$build/test-scales" \
    "$test_bin" --gtest_brief=1
  DISPLAY=$display TAVREL_XVFB_INPUT=1 TAVREL_CONFIG_DIR="$build/test-config" \
    "$main_bin" --gtest_brief=1 --gtest_filter='*.Real*'
  DISPLAY=$display TAVREL_XVFB_INPUT=1 TAVREL_CONFIG_DIR="$build/test-config" "$screen_bin" --gtest_brief=1
  echo "real input: keys pressed anew and typed without detectable auto-repeat"
  DISPLAY=$display TAVREL_XVFB_INPUT=1 TAVREL_NO_DETECTABLE_REPEAT=1 TAVREL_SOURCE_DIR="$PWD" \
    TAVREL_CONFIG_DIR="$build/test-config" TAVREL_SCALES="$build/test-scales" \
    "$test_bin" --gtest_brief=1 --gtest_filter='*AutoRepeat*:*PressedAnew*:*Typ*'
}

# The cases with no window manager, in a process group of their own (ended with the script).
nowm_log=$build/xvfb-real-input-nowm.log
set -m
( . scripts/xvfb-start.sh; echo "real input: no window manager ($display)"; run_cases ) >"$nowm_log" 2>&1 &
nowm=$!
set +m
wm="" busy="" bus_pid=""
cleanup() {
  kill -- -"$nowm" 2>/dev/null || true
  for p in $busy $wm $bus_pid; do kill "$p" 2>/dev/null || true; done
  kill "$xvfb" 2>/dev/null || true
}
. scripts/xvfb-start.sh
trap cleanup EXIT

echo "real input: under openbox ($display)"
DISPLAY=$display openbox --sm-disable >"$build/xvfb-openbox.log" 2>&1 &
wm=$!
# The window manager is up once it names itself on the root window.
for _ in $(seq 50); do
  DISPLAY=$display xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
DISPLAY=$display xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' ||
  { echo "openbox did not start (see $build/xvfb-openbox.log)" >&2; exit 1; }
run_cases

echo "real input: the preview's keys on a processor shared with a busy loop"
# The first processor this script may run on; the busy loop and the cases share it.
cpus=$(taskset -pc $$ | sed 's/.*: //')
cpu=${cpus%%[-,]*}
taskset -c "$cpu" sh -c 'while :; do :; done' &
busy=$!
DISPLAY=$display TAVREL_XVFB_INPUT=1 TAVREL_SOURCE_DIR="$PWD" \
  TAVREL_CONFIG_DIR="$build/test-config" TAVREL_SCALES="$build/test-scales" \
  taskset -c "$cpu" "$test_bin" --gtest_brief=1 --gtest_filter='*InThePreview*'
kill "$busy"
busy=""

echo "real input: modal windows under xfwm4"
# Another window manager, which hands the keyboard back its own way once a window goes. xfwm4
# reads its settings through D-Bus: a bus of its own, ended with it.
kill "$wm"
wait "$wm" 2>/dev/null || true
bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1)
bus_pid=${bus##*$'\n'}
DISPLAY=$display DBUS_SESSION_BUS_ADDRESS=${bus%%$'\n'*} NO_AT_BRIDGE=1 \
  xfwm4 --compositor=off --sm-client-disable >"$build/xvfb-xfwm4.log" 2>&1 &
wm=$!
xfwm4_runs() {
  local id
  id=$(DISPLAY=$display xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | sed -n 's/.*window id # //p')
  [ -n "$id" ] && DISPLAY=$display xprop -id "$id" _NET_WM_NAME 2>/dev/null | grep -q Xfwm4
}
for _ in $(seq 50); do
  xfwm4_runs && break
  sleep 0.1
done
xfwm4_runs || { echo "xfwm4 did not start (see $build/xvfb-xfwm4.log)" >&2; exit 1; }
DISPLAY=$display TAVREL_XVFB_INPUT=1 TAVREL_SOURCE_DIR="$PWD" \
  TAVREL_CONFIG_DIR="$build/test-config" TAVREL_SCALES="$build/test-scales" \
  "$test_bin" --gtest_brief=1 --gtest_filter='*Modal*'

status=0
wait "$nowm" || status=$?
nowm=""
cat "$nowm_log"
[ "$status" -eq 0 ] || { echo "real input: the cases with no window manager failed" >&2; exit "$status"; }
