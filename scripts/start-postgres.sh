#!/usr/bin/env bash
# Starts a throw-away PostgreSQL server on loopback for the database tests and prints the
# environment line that points them at it (run-tests evals it). Prints nothing when PostgreSQL
# is not installed or does not start: the tests that need it then skip.
set -uo pipefail

bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -n "$bin" ] || exit 0
port=${TAVREL_PG_PORT:-54329}
dir=${TAVREL_PG_DIR:-/tmp/tavrel-pg-$port}

# The server refuses to run as root; the package's own account runs it then.
as=()
if [ "$(id -u)" = 0 ]; then
  id postgres >/dev/null 2>&1 || exit 0
  as=(runuser -u postgres --)
fi

if ! "${as[@]}" "$bin/pg_ctl" -D "$dir" status >/dev/null 2>&1; then
  rm -rf "$dir"
  mkdir -p "$dir" && [ "$(id -u)" = 0 ] && chown postgres: "$dir"
  # Only connections from this machine, as the cluster's own user, without a password.
  "${as[@]}" "$bin/initdb" -D "$dir" -U tavrel --auth=trust -E UTF8 >/dev/null 2>&1 || exit 0
  "${as[@]}" "$bin/pg_ctl" -D "$dir" -l "$dir/server.log" -w \
    -o "-c listen_addresses=127.0.0.1 -p $port -k $dir" start >/dev/null 2>&1 || exit 0
fi
echo "export TAVREL_ODBC_PG_CONNECT='DRIVER={PostgreSQL Unicode};Server=127.0.0.1;Port=$port;Database=postgres;Uid=tavrel;'"
