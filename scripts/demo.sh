#!/usr/bin/env bash
# The adapter's main job on a copy of the sample operation folder (examples/sklep), then what
# the run wrote. Run by ./run-demo after the build.
#
#   TAVREL_ADAPTER  the program (default build/bin/tavrel-adapter)
#   DEMO_DRIVER  the driver name: wgelzabeco (default) or wgepels
#   DEMO_MODE    the operation (default -2, the export of goods)
#   TAVREL_AUTOCLOSE_MS  a window that stays open after its run closes itself after this many
#                ms (default 3000 here, so the demo ends on its own; -1: it waits to be closed)
#   DEMO_KEEP    1: the copy the adapter worked in (with the simulated scale) is kept, and its
#                path printed; by default it is deleted when the demo ends
#   JOBS         build jobs of ./run-demo (default: one a processor)
# The adapter's error output is shown when it ends with another status than 0.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
adapter="${TAVREL_ADAPTER:-$root/build/bin/tavrel-adapter}"
[ -x "$adapter" ] || { echo "demo: $adapter is not built" >&2; exit 1; }

work="$(mktemp -d)"
if [ "${DEMO_KEEP:-}" = 1 ]; then
  trap 'echo "== the copy is kept in $work/sklep (the scale in $work/scales)"' EXIT
else
  trap 'rm -rf "$work"' EXIT
fi
cp -r "$root/examples/sklep" "$work/sklep"
op="$work/sklep/"
# The sample's params.ini names its own folder, /tmp/tavrel-sklep/, as the export folder (DirKasy);
# the copy here names the copy.
sed -i "s|^DirKasy=.*|DirKasy=$op\r|; s|^DirProgramu=.*|DirProgramu=$op\r|" "$op/params.ini"

driver="${DEMO_DRIVER:-wgelzabeco}"
mode="${DEMO_MODE:--2}"
export TAVREL_AUTOCLOSE_MS="${TAVREL_AUTOCLOSE_MS:-3000}"

# A simulated scale at the address the sample params.ini gives the driver.
export TAVREL_SCALES="$work/scales"
scalesim="$root/build/bin/tavrel-scalesim"
case $driver in
  wgelzabeco) kind=elzab; address=192.168.1.50 ;;
  wgepels) kind=epelsa; address=192.168.1.51:3001 ;;
  *) kind="" ;;
esac
if [ -n "$kind" ] && [ -x "$scalesim" ]; then
  echo "== tavrel-scalesim add --kind $kind --address $address"
  "$scalesim" add --kind "$kind" --address "$address"
fi

echo "== tavrel-adapter -driver=$driver -mode=$mode -dir=$op"
if [ -z "${QT_QPA_PLATFORM:-}${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "   (no display: the window is drawn offscreen and not shown)"
fi
"$adapter" "-driver=$driver" "-mode=$mode" "-dir=$op" 2>"$work/adapter.err"
status=$?
case $status in
  0) meaning="done" ;;
  233) meaning="1001: no driver (the system keeps the low 8 bits of an exit code)" ;;
  234) meaning="1002: the operation failed (the system keeps the low 8 bits of an exit code)" ;;
  *) meaning="unexpected" ;;
esac
echo "== exit status $status ($meaning)"
if [ "$status" -ne 0 ] && [ -s "$work/adapter.err" ]; then
  echo "== the adapter's error output"
  cat "$work/adapter.err"
fi

# The files are cp1250 text with CR LF line ends.
show() {
  local title=$1 file=$2 tail_lines=${3:-}
  if [ -f "$file" ]; then
    echo "== $title"
    [ -n "$(tr -d '\r\n' <"$file")" ] || echo "(empty)"
    if [ -n "$tail_lines" ]; then tail -n "$tail_lines" "$file"; else cat "$file"; fi |
      iconv -f CP1250 -t UTF-8 | tr -d '\r'
  fi
}
show "result.dat (the error text; empty when the operation succeeded)" "$op/result.dat"
for log in "$op"Log/log_*.log; do
  [ -f "$log" ] && show "run log ${log#"$op"}" "$log"
done
show "wynik.exp" "$op/wynik.exp"
show "kasa.log" "$op/kasa.log"
show "ARCH2.EXP (last 15 lines)" "$op/ARCH2.EXP" 15
if [ -n "$kind" ] && [ -x "$scalesim" ]; then
  echo "== what the scale now holds (tavrel-scalesim show $address)"
  "$scalesim" show "$address" | iconv -f CP1250 -t UTF-8
fi
exit 0
