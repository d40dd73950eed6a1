#!/usr/bin/env bash
# Each shipped program needs the shared libraries its list names (tests/e2e/needed/PROGRAM, one a
# line, as readelf shows them), no more and no fewer: a program that comes to need another one
# says so in its list.
#
#   tests/e2e/needed-check.sh BIN-DIR LIST-DIR
set -euo pipefail
bin=$1 lists=$2 status=0
for list in "$lists"/*; do
  program=$bin/$(basename "$list")
  [ -f "$program" ] || { echo "needed-check: no $program"; status=1; continue; }
  needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' | sort)
  if ! difference=$(diff <(sort "$list") <(echo -n "${needed:+$needed$'\n'}")); then
    echo "needed-check: $program needs other libraries than $list lists (<: listed, >: needed):"
    echo "$difference"
    status=1
  fi
done
exit $status
