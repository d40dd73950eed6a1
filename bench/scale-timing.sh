#!/usr/bin/env bash
# Times the built adapter exporting a generated kasa.exp (the goods of adapter-timing.sh) to a
# simulated Elzab scale with room for 100 000 PLUs, and gives goods a minute beyond start-up.
#
#   bench/scale-timing.sh [build-dir] [goods ...]      (defaults: build 1000 10000 100000; REPEATS=3)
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

# Best of $repeats runs (wall, peak KiB, processor seconds) of the measure function of
# adapter-timing.sh; each run exports to a fresh scale.
repeats=${REPEATS:-3}
eval "$(sed -n '/^measure() {/,/^}/p' "$root/bench/adapter-timing.sh")"
fresh_scale() {
  rm -rf "$op/Log" "$op/ARCH2.EXP" "$op/wynik.exp" "$op/result.dat" "$tmp/scales"
  TAVREL_SCALES=$tmp/scales "$scalesim" add --kind elzab --address COM1 --plu-capacity 100000 > /dev/null
}
prepare=fresh_scale

# "wall cpu" seconds of an export of $1 goods.
run() {
  generate "$1" "$op/kasa.exp"
  local r
  r=$(measure env TAVREL_SCALES="$tmp/scales" QT_QPA_PLATFORM=offscreen TAVREL_AUTOCLOSE_MS=1 \
    "$adapter" -driver=wgelzabeco -mode=-2 -dir="$op/")
  [ ! -e "$tmp/scales/COM1.changes" ] || { echo "the scale's changes were not folded" >&2; exit 1; }
  awk '{ print $1, $3 }' <<< "$r"
}

read -r start startcpu <<< "$(run 0)"
printf 'start-up (no goods): %.2f s wall, %.2f s processor (best of %d)\n' "$start" "$startcpu" "$repeats"
for n in "${counts[@]}"; do
  read -r s c <<< "$(run "$n")"
  plus=$(TAVREL_SCALES=$tmp/scales "$scalesim" show COM1 | wc -l)
  awk -v n="$n" -v s="$s" -v z="$start" -v c="$c" -v zc="$startcpu" -v p="$plus" 'BEGIN {
    beyond = s - z; if (beyond <= 0) beyond = 0.001
    cbeyond = c - zc; if (cbeyond <= 0) cbeyond = 0.001
    printf "%d goods (%d PLUs on the scale): %.2f s, beyond start-up %.2f s = %.0f goods a minute; processor beyond start-up %.2f s = %.1f us a goods\n",
      n, p, s, beyond, n * 60 / beyond, cbeyond, cbeyond * 1e6 / n
  }'
done
