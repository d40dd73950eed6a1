#!/usr/bin/env bash
# Times the built adapter exporting a generated kasa.exp (the goods of adapter-timing.sh) to a
# simulated Elzab scale with room for 100 000 PLUs, and gives goods a minute beyond start-up.
#
#   bench/scale-timing.sh [build-dir] [goods ...]      (defaults: build 1000 10000 100000)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
shift || true
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1000 10000 100000)
adapter=$build/bin/tavrel-adapter
scalesim=$build/bin/tavrel-scalesim
[ -x "$adapter" ] && [ -x "$scalesim" ] || { echo "no adapter or tavrel-scalesim in $build/bin" >&2; exit 1; }

tmp=$(mktemp -d /tmp/tavrel-scale-timing-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
# The kasa.exp generator of adapter-timing.sh.
eval "$(sed -n '/^generate() {/,/^}/p' "$root/bench/adapter-timing.sh")"

op=$tmp/op
mkdir -p "$op"
cp "$root/tests/e2e/fixtures/operation/barcodes.ini" "$op/"
printf 'DirProgramu=%s/\r\nDirKasy=%s/\r\nElzabEcoKodPocz=1\r\nElzabEcoKodKonc=99999999\r\n' "$op" "$op" > "$op/params.ini"

# Wall seconds of one export of $1 goods to a fresh scale.
run() {
  generate "$1" "$op/kasa.exp"
  rm -rf "$op/Log" "$op/ARCH2.EXP" "$op/wynik.exp" "$op/result.dat" "$tmp/scales"
  TAVREL_SCALES=$tmp/scales "$scalesim" add --kind elzab --address COM1 --plu-capacity 100000 > /dev/null
  local t0 t1
  t0=$(date +%s.%N)
  env TAVREL_SCALES="$tmp/scales" QT_QPA_PLATFORM=offscreen TAVREL_AUTOCLOSE_MS=1 \
    "$adapter" -driver=wgelzabeco -mode=-2 -dir="$op/" > /dev/null 2>&1
  t1=$(date +%s.%N)
  [ ! -e "$tmp/scales/COM1.changes" ] || { echo "the scale's changes were not folded" >&2; exit 1; }
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }'
}

start=$(run 0)
printf 'start-up (no goods): %.2f s\n' "$start"
for n in "${counts[@]}"; do
  s=$(run "$n")
  plus=$(TAVREL_SCALES=$tmp/scales "$scalesim" show COM1 | wc -l)
  awk -v n="$n" -v s="$s" -v z="$start" -v p="$plus" 'BEGIN {
    beyond = s - z; if (beyond <= 0) beyond = 0.001
    printf "%d goods (%d PLUs on the scale): %.2f s, beyond start-up %.2f s = %.0f goods a minute\n",
      n, p, s, beyond, n * 60 / beyond
  }'
done
