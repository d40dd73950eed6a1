#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz (build-fuzz/, clang and libFuzzer) and runs each for the
# given number of seconds, several at a time, at low priority. Each run first replays the seeds of
# tests/fuzz/corpus/<target> and what earlier runs kept in build-fuzz/corpus/<target>.
#
#   scripts/fuzz.sh [SECONDS [TARGET...]]     SECONDS per target, default 3600; all targets by default
#
# FUZZ_JOBS: targets run at once, FUZZ_BUILD_JOBS: build jobs (both default to JOBS, else the
# number of processors). FUZZ_STEPS=build only builds them, FUZZ_STEPS=run only runs them (built
# before; run-tests builds them beside its tests). FUZZ_TIMEOUT: seconds after which one input is
# a hang (default 10); with FUZZ_METAFILE_WIDTH=4800 the metafile targets look for pictures slow at
# print size. A crash, hang or sanitizer report leaves its input in
# build-fuzz/findings/<target>/ and its log in build-fuzz/logs/; the script then fails.
# Keep each finding's input in the target's seeds once the fault is fixed.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-3600}
shift $(( $# > 0 ? 1 : 0 ))
jobs=${FUZZ_JOBS:-${JOBS:-$(nproc)}}
out=build-fuzz

steps=${FUZZ_STEPS:-all}
if [ "$steps" != run ]; then
  # The libraries compile in unity batches: no edit loop uses this tree.
  CC=clang CXX=clang++ cmake -S . -B "$out" -G Ninja -DTAVREL_FUZZ=ON -DTAVREL_UNITY=ON >/dev/null
  cmake --build "$out" -j "${FUZZ_BUILD_JOBS:-${JOBS:-$(nproc)}}" --target fuzz_all
fi
[ "$steps" != build ] || exit 0

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in tests/fuzz/corpus/*/; do targets+=("$(basename "$f")"); done
fi

run_one() {
  local t=$1 seconds=$2 out=$3
  mkdir -p "$out/corpus/$t" "$out/findings/$t" "$out/logs"
  # A hang is an input that takes longer than FUZZ_TIMEOUT; the memory limit catches runaway allocations.
  if nice -n 10 "$out/bin/fuzz_$t" -max_total_time="$seconds" -timeout="${FUZZ_TIMEOUT:-10}" -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$out/findings/$t/" \
      "$out/corpus/$t" "tests/fuzz/corpus/$t" >"$out/logs/$t.log" 2>&1; then
    echo "fuzz: $t: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$out/logs/$t.log" | grep -o '[0-9]*$') runs, nothing found"
  else
    echo "fuzz: $t: FOUND A FAULT, see $out/logs/$t.log and $out/findings/$t/"
    grep -m3 -E 'ERROR|runtime error|deadly signal|timeout' "$out/logs/$t.log" | sed 's/^/    /'
    return 1
  fi
}
export -f run_one

printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$seconds" "$out"
