#!/usr/bin/env bash
# Times the built adapter exporting a generated kasa.exp (the goods of adapter-timing.sh) to a
# simulated scale and gives goods a minute beyond start-up: an Elzab scale with room for 100 000
# PLUs (the wgelzabeco driver), then an Epelsa scale on the network (the wgepels driver; the
# scale numbers PLUs 1-9999, so goods past 9999 replace the items sent before them).
#
#   bench/scale-timing.sh [build-dir] [goods ...]      (defaults: build 1000 10000 100000; REPEATS=3,
#                                                      SCALES="elzab epelsa")
set -euo pipefail
# The microsecond clock of the measure function and the figures use a decimal point.
export LC_ALL=C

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

# Best of $repeats runs (wall, peak KiB, processor seconds) of the measure function of
# adapter-timing.sh; each run exports to a fresh scale.
repeats=${REPEATS:-3}
eval "$(sed -n '/^measure() {/,/^}/p' "$root/bench/adapter-timing.sh")"

# Per scale kind: the driver, the settings, the scale's address (the file name), how it is made,
# and the kasa.exp of $1 goods in $2.
setup_elzab() {
  driver=wgelzabeco
  address=COM1
  printf 'DirProgramu=%s/\r\nDirKasy=%s/\r\nElzabEcoKodPocz=1\r\nElzabEcoKodKonc=99999999\r\n' "$op" "$op" > "$op/params.ini"
  add=(add --kind elzab --address COM1 --plu-capacity 100000)
}
goods_elzab() { generate "$1" "$2"; }
setup_epelsa() {
  driver=wgepels
  address=10.1.1.1_3001
  printf 'DirProgramu=%s/\r\nDirKasy=%s/\r\nEpelsa_KodPocz=1\r\nEpelsa_KodKonc=999999999\r\nEpelsa_IpAddress=10.1.1.1\r\nEpelsa_IpPort=3001\r\n' "$op" "$op" > "$op/params.ini"
  add=(add --kind epelsa --address 10.1.1.1:3001 --plu-capacity 9999)
}
goods_epelsa() {
  generate "$1" "$2.all"
  awk -F';' -v OFS=';' '$1 == "PLU" { $2 = ($2 - 1) % 9999 + 1 } { print }' "$2.all" > "$2"
  rm -f "$2.all"
}

fresh_scale() {
  rm -rf "$op/Log" "$op/ARCH2.EXP" "$op/wynik.exp" "$op/result.dat" "$op/epelsa.exp" "$op/kasa.log" "$tmp/scales"
  TAVREL_SCALES=$tmp/scales "$scalesim" "${add[@]}" > /dev/null
}
prepare=fresh_scale

# "wall cpu" seconds of an export of $1 goods.
run() {
  "goods_$kind" "$1" "$op/kasa.exp"
  local r
  r=$(measure env TAVREL_SCALES="$tmp/scales" QT_QPA_PLATFORM=offscreen TAVREL_AUTOCLOSE_MS=1 \
    "$adapter" -driver=$driver -mode=-2 -dir="$op/")
  [ ! -e "$tmp/scales/$address.changes" ] || { echo "the scale's changes were not folded" >&2; exit 1; }
  awk '{ print $1, $3 }' <<< "$r"
}

for kind in ${SCALES:-elzab epelsa}; do
  "setup_$kind"
  read -r start startcpu <<< "$(run 0)"
  printf '%s: start-up (no goods): %.3f s wall, %.2f s processor (best of %d)\n' "$kind" "$start" "$startcpu" "$repeats"
  for n in "${counts[@]}"; do
    read -r s c <<< "$(run "$n")"
    plus=$(TAVREL_SCALES=$tmp/scales "$scalesim" show "$address" | wc -l)
    awk -v k="$kind" -v n="$n" -v s="$s" -v z="$start" -v c="$c" -v zc="$startcpu" -v p="$plus" 'BEGIN {
      beyond = s - z; if (beyond <= 0) beyond = 0.001
      cbeyond = c - zc; if (cbeyond <= 0) cbeyond = 0.001
      printf "%s: %d goods (%d PLUs on the scale): %.3f s, beyond start-up %.3f s = %.0f goods a minute; processor beyond start-up %.2f s = %.1f us a goods\n",
        k, n, p, s, beyond, n * 60 / beyond, cbeyond, cbeyond * 1e6 / n
    }'
  done
done
