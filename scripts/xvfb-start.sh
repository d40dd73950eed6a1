# Sourced by the Xvfb scripts: starts Xvfb on a display it finds free itself (-displayfd, so
# several runs side by side never share one), stops it when the script ends, waits until it
# accepts connections, and leaves the display in $display.
xvfb_fd_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$xvfb_fd_file" >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  [ -s "$xvfb_fd_file" ] && break
  sleep 0.1
done
display=:$(tr -dc 0-9 <"$xvfb_fd_file")
rm -f "$xvfb_fd_file"
[ "$display" != ":" ] || { echo "Xvfb did not start" >&2; exit 1; }
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
