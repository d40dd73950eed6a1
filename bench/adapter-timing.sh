#!/usr/bin/env bash
# Times the built adapter on an Epelsa export without a scale (Epelsa_Medium=4) of a generated
# kasa.exp, against an awk scan of the same file, with peak memory from /usr/bin/time -v.
#
#   bench/adapter-timing.sh [build-dir] [goods ...]      (defaults: build 100000 1000000)
#
# "beyond start-up" is the run's wall time less that of a run on a kasa.exp with no goods.
set -euo pipefail
# The microsecond clock and the figures use a decimal point.
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
shift || true
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(100000 1000000)
adapter=$build/bin/tavrel-adapter
[ -x "$adapter" ] || { echo "no adapter at $adapter" >&2; exit 1; }
repeats=${REPEATS:-3}

tmp=$(mktemp -d /tmp/tavrel-timing-XXXXXX)
trap 'rm -rf "$tmp"' EXIT

# kasa.exp of $1 goods: full-length lines, codes out of order (within the key-code range), cp1250 names.
generate() {
  awk -v n="$1" 'BEGIN {
    printf "VAT;23\r\nVAT;8\r\nVAT;5\r\nJM;1;0;szt.\r\nJM;2;3;kg\r\nEUR;43210\r\nASS;1;Spo\277ywcze\r\n"
    split("DOD AKT CEN USU", st, " ")
    for (i = 1; i <= n; i++) {
      code = (i * 2654435761) % 100000000
      printf "PLU;%d;%d;%d;Towar \277\363\263ty %d;%d;99;98;97;23;1;%s;0;F;F;T;0;;1;%s;Opis pierwszy;Opis drugi;10.71.11;;0;0;1000;;;0;2300;Towar \277\363\263ty pe\263na nazwa %d;1;\r\n",
        i, i, code + 1, i, 100 + i % 5000, (i % 7 == 0 ? "T" : "F"), st[i % 4 + 1], i
    }
  }' > "$2"
}

# Best wall seconds, its peak resident KiB and its processor seconds (user + system) over
# $repeats runs of the command. On a busy machine the processor seconds are the steadier figure.
# The wall time is read from the shell's microsecond clock around the run (time's own elapsed
# figure has only centiseconds). A function named in $prepare runs before each of them, untimed.
prepare=true
measure() {
  local best="" mem="" cpu=""
  for _ in $(seq "$repeats"); do
    "$prepare"
    local t0=$EPOCHREALTIME
    /usr/bin/time -v -o "$tmp/time.txt" "$@" > /dev/null 2>&1 || { cat "$tmp/time.txt" >&2; return 1; }
    local t1=$EPOCHREALTIME
    local wall kib c
    wall=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }')
    kib=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$tmp/time.txt")
    c=$(awk -F': ' '/(User|System) time \(seconds\)/ { s += $2 } END { print s }' "$tmp/time.txt")
    if [ -z "$best" ] || awk -v a="$wall" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$wall; mem=$kib; cpu=$c; fi
  done
  echo "$best $mem $cpu"
}

op=$tmp/op
mkdir -p "$op" "$tmp/scales"
cp "$root/tests/e2e/fixtures/operation/barcodes.ini" "$op/"
printf 'DirProgramu=%s/\r\nDirKasy=%s/\r\nEpelsa_KodPocz=1\r\nEpelsa_KodKonc=999999999\r\nEpelsa_Medium=4\r\n' "$op" "$op" > "$op/params.ini"

clean_op() {
  rm -f "$op/ARCH2.EXP" "$op/wynik.exp" "$op/epelsa.exp" "$op/result.dat"
  rm -rf "$op/Log"
}
run_adapter=(env TAVREL_SCALES="$tmp/scales" QT_QPA_PLATFORM=offscreen TAVREL_AUTOCLOSE_MS=1
             "$adapter" -driver=wgepels -mode=-2 -dir="$op/")

generate 0 "$op/kasa.exp"
prepare=clean_op
read -r start_s start_kib start_cpu < <(measure "${run_adapter[@]}")
printf 'start-up (no goods): %.3f s (processor %.2f s), peak %d MiB\n' "$start_s" "$start_cpu" $((start_kib / 1024))

for n in "${counts[@]}"; do
  generate "$n" "$op/kasa.exp"
  cp "$op/kasa.exp" "$tmp/kasa.ref"
  bytes=$(stat -c %s "$tmp/kasa.ref")
  prepare=true
  read -r awk_s _ awk_cpu < <(measure awk -F';' '{ n += NF } END { print n }' "$tmp/kasa.ref")
  prepare=clean_op
  read -r run_s run_kib run_cpu < <(measure "${run_adapter[@]}")
  lines=$(wc -l < "$op/epelsa.exp")
  [ "$lines" -eq "$n" ] || { echo "epelsa.exp has $lines lines, not $n" >&2; exit 1; }
  awk -v n="$n" -v b="$bytes" -v a="$awk_s" -v r="$run_s" -v s="$start_s" -v k="$run_kib" \
      -v ac="$awk_cpu" -v rc="$run_cpu" -v sc="$start_cpu" 'BEGIN {
    beyond = r - s; if (beyond < 0) beyond = 0
    cbeyond = rc - sc; if (cbeyond < 0) cbeyond = 0
    printf "%d goods: kasa.exp %.1f MB; awk -F\";\" %.3f s (processor %.2f s); adapter %.3f s, beyond start-up %.3f s = %.2fx awk",
      n, b / 1e6, a, ac, r, beyond, (a > 0 ? beyond / a : 0)
    printf " (processor beyond start-up %.2f s = %.1fx awk); peak %d MiB = %.1fx the file\n",
      cbeyond, (ac > 0 ? cbeyond / ac : 0), k / 1024, k * 1024 / b
  }'
done
