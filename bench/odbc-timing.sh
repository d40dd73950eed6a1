#!/usr/bin/env bash
# Times TMQuery reading and TMUpdate inserting against the plain driver-manager loops of the same
# benchmark programs, each case in a process of its own, and prints the ratios.
#
#   bench/odbc-timing.sh [build-dir]
#
# FETCH_ROWS (1000000) and UPDATE_ROWS (100000) set the sizes, REPEATS (3) the runs of each case,
# PARTS ("fetch update") what is timed, PG_OPTIONS options added to the PostgreSQL connection
# string (e.g. "BatchSize=1000;", the rows psqlODBC sends in one round trip);
# the best wall time, the best processor time and the lowest peak memory count. A case and its
# reference run by turns, so that a change of load on the machine hits both alike; on a busy
# machine the processor seconds are the steadier figure. PostgreSQL is started by
# scripts/start-postgres.sh unless TAVREL_ODBC_PG_CONNECT is set already.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
fetch=$build/bin/bench_odbc_fetch
update=$build/bin/bench_odbc_update
[ -x "$fetch" ] && [ -x "$update" ] || { echo "no ODBC benchmarks in $build/bin" >&2; exit 1; }
fetch_rows=${FETCH_ROWS:-1000000}
update_rows=${UPDATE_ROWS:-100000}
repeats=${REPEATS:-3}
parts=${PARTS:-fetch update}
if [ -z "${TAVREL_ODBC_PG_CONNECT:-}" ]; then
  eval "$(bash "$root/scripts/start-postgres.sh")"
fi
if [ -n "${TAVREL_ODBC_PG_CONNECT:-}" ]; then
  export TAVREL_ODBC_PG_CONNECT="$TAVREL_ODBC_PG_CONNECT${PG_OPTIONS:-}"
fi

# "name wall_ms cpu_ms peak_MB" of one run of one benchmark.
run() {
  local program=$1 name=$2 rows=$3
  ODBC_BENCH_ROWS=$rows "$program" --benchmark_filter="^$name/iterations" 2>/dev/null |
    awk -v n="$name/iterations" -v name="$name" 'index($1, n) == 1 {
      peak = 0
      for (i = 6; i <= NF; i++) if ($i ~ /^peak_MB=/) {
        v = substr($i, 9); m = 1
        if (v ~ /k$/) { m = 1000; v = substr(v, 1, length(v) - 1) }
        peak = v * m
      }
      print name, $2, $4, peak
    }'
}

# "wall_ms cpu_ms peak_MB" of each named benchmark, one line each in the order given: the best
# of $repeats rounds, each round running every benchmark once.
measure() {
  local program=$1 rows=$2
  shift 2
  local names="$*"
  for _ in $(seq "$repeats"); do
    for name in "$@"; do
      run "$program" "$name" "$rows"
    done
  done | awk -v names="$names" '
    { k = $1; if (!(k in w) || $2 < w[k]) w[k] = $2; if (!(k in c) || $3 < c[k]) c[k] = $3
      if (!(k in p) || $4 < p[k]) p[k] = $4 }
    END { n = split(names, list, " ")
          for (i = 1; i <= n; i++) { k = list[i]
            if (k in w) printf "%d %d %.0f\n", w[k], c[k], p[k]; else print "- - -" } }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-" || b == 0) print "-"; else printf "%.2f", a / b }'; }

if [[ " $parts " == *" fetch "* ]]; then
echo "Reading $fetch_rows rows of 10 columns from SQLite (best of $repeats; ms, MB)"
printf '%-9s %-9s | %8s %8s %7s | %8s %8s %7s | %6s %6s %6s\n' mode driver plain cpu MB query cpu MB wall× cpu× mem×
for step in 0 1; do
  driver=$([ "$step" = 1 ] && echo StepAPI=1 || echo loaded)
  for pair in "forward BM_Plain_Forward BM_Query_Forward" "keep BM_Plain_Keep BM_Query_Keep" \
              "cached BM_Plain_Keep BM_Query_Cached"; do
    set -- $pair
    { read -r pw pc pm; read -r qw qc qm; } < <(measure "$fetch" "$fetch_rows" "$2/$step" "$3/$step")
    printf '%-9s %-9s | %8s %8s %7s | %8s %8s %7s | %6s %6s %6s\n' "$1" "$driver" "$pw" "$pc" "$pm" \
      "$qw" "$qc" "$qm" "$(ratio "$qw" "$pw")" "$(ratio "$qc" "$pc")" "$(ratio "$qm" "$pm")"
  done
done

fi

if [[ " $parts " == *" update "* ]]; then
echo
echo "Inserting $update_rows rows in one transaction (best of $repeats; ms; × against one execution per row,"
echo "arrays× TMUpdate against the plain loop with arrays of the same size)"
printf '%-10s %-22s | %8s %8s | %6s %6s | %7s %7s\n' driver case wall cpu wall× cpu× arrays× cpu×
for d in 0 1; do
  driver=$([ "$d" = 1 ] && echo PostgreSQL || echo SQLite)
  cases=("plain, row by row:BM_Plain_Insert/$d/1" "plain, arrays of 20:BM_Plain_Insert/$d/20"
         "plain, arrays of 1000:BM_Plain_Insert/$d/1000" "TMUpdate, 20:BM_Update_Insert/$d/20"
         "TMUpdate, 1000:BM_Update_Insert/$d/1000")
  # The plain case each TMUpdate case is set against: the arrays of its size.
  against=("" "" "" 1 2)
  mapfile -t figures < <(measure "$update" "$update_rows" "${cases[@]#*:}")
  read -r rw rc _ <<<"${figures[0]}"
  for i in "${!cases[@]}"; do
    read -r w cpu _ <<<"${figures[$i]}"
    aw=""; ac=""
    if [ -n "${against[$i]}" ]; then
      read -r pw pc _ <<<"${figures[${against[$i]}]}"
      aw=$(ratio "$w" "$pw"); ac=$(ratio "$cpu" "$pc")
    fi
    printf '%-10s %-22s | %8s %8s | %6s %6s | %7s %7s\n' "$driver" "${cases[$i]%%:*}" "$w" "$cpu" \
      "$(ratio "$w" "$rw")" "$(ratio "$cpu" "$rc")" "$aw" "$ac"
  done
done
fi
