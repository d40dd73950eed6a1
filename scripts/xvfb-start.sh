# Sourced by the Xvfb scripts: starts Xvfb on a free-looking display, stops it when the script
# ends, waits until its socket is there, and leaves the display in $display.
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  [ -e "/tmp/.X11-unix/X${display#:}" ] && break
  sleep 0.1
done
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
