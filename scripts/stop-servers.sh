#!/usr/bin/env bash
# Stops the throw-away PostgreSQL server and CUPS scheduler that scripts/start-postgres.sh and
# scripts/start-cups.sh started (run-tests leaves them running, for its next run and for the
# database and printing tests of the everyday loop). The same TAVREL_PG_PORT, TAVREL_PG_DIR and
# TAVREL_CUPS_DIR name them. A server that is not running is left alone.
set -uo pipefail

port=${TAVREL_PG_PORT:-54329}
pg=${TAVREL_PG_DIR:-/tmp/tavrel-pg-$port}
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
as=()
[ "$(id -u)" = 0 ] && as=(runuser -u postgres --)
if [ -n "$bin" ] && [ -d "$pg" ] && "${as[@]}" "$bin/pg_ctl" -D "$pg" status >/dev/null 2>&1; then
  "${as[@]}" "$bin/pg_ctl" -D "$pg" -m fast -w stop >/dev/null && echo "stopped PostgreSQL ($pg, port $port)"
fi

cups=${TAVREL_CUPS_DIR:-/tmp/tavrel-cups-$(id -u)}
if [ -d "$cups" ] && [ -O "$cups" ] && [ -f "$cups/cupsd.pid" ]; then
  pid=$(cat "$cups/cupsd.pid")
  # Only the scheduler the script started, never a process that took its number since.
  if [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = cupsd ] && kill "$pid"; then
    for _ in $(seq 50); do [ -e "/proc/$pid" ] || break; sleep 0.1; done
    rm -f "$cups/cupsd.pid"
    echo "stopped the CUPS scheduler ($cups)"
  fi
fi
exit 0
