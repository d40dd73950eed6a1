#!/usr/bin/env bash
# The CI run as a fresh two-processor machine runs it: a clean clone of COMMIT in a temporary
# folder, no compiler cache, the whole of `bash .ci/run` on processors CPUS alone. Prints the time
# by stage and the machine's load before and after (other work on those processors makes the run
# longer). The clone is removed afterwards unless KEEP=1; the run's log stays.
#
#   tools/ci-cold-timing.sh [COMMIT [CPUS]]     COMMIT default HEAD, CPUS default 0,1
set -euo pipefail
commit=${1:-HEAD}
cpus=${2:-0,1}
repo=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
sha=$(git -C "$repo" rev-parse --verify "$commit^{commit}")
dir=$(mktemp -d "${TMPDIR:-/tmp}/tavrel-cold.XXXXXX")
if [ "${KEEP:-0}" != "1" ]; then
  trap 'rm -rf "$dir/src"' EXIT
fi

git clone -q --no-local "$repo" "$dir/src"
git -C "$dir/src" checkout -q --detach "$sha"
echo "cold CI run of $sha on processors $cpus in $dir/src; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
status=0
CCACHE_DISABLE=1 CI=true taskset -c "$cpus" bash "$dir/src/.ci/run" >"$dir/run.log" 2>&1 || status=$?
sed -n '/^== time by stage/,$p' "$dir/run.log"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg); exit status $status (log: $dir/run.log)"
exit "$status"
