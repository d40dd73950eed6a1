#!/usr/bin/env bash
# Starts a throw-away PostgreSQL server on loopback for the database tests and prints the
# environment line that points them at it (run-tests evals it). When PostgreSQL is not installed
# or does not start it prints no such line but says why on stderr, and the tests that need the
# server skip (or fail, when CI is set).
set -uo pipefail

fail() {
  echo "start-postgres.sh: $*" >&2
  exit 0
}

bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -n "$bin" ] || fail "PostgreSQL is not installed (no /usr/lib/postgresql/*/bin; scripts/setup.sh installs it)"
port=${TAVREL_PG_PORT:-54329}
dir=${TAVREL_PG_DIR:-/tmp/tavrel-pg-$port}

# The server refuses to run as root; the package's own account runs it then.
as=()
if [ "$(id -u)" = 0 ]; then
  id postgres >/dev/null 2>&1 || fail "running as root, and there is no postgres account to run the server"
  as=(runuser -u postgres --)
fi

if ! "${as[@]}" "$bin/pg_ctl" -D "$dir" status >/dev/null 2>&1; then
  rm -rf "$dir"
  mkdir -p "$dir" && [ "$(id -u)" = 0 ] && chown postgres: "$dir"
  # Only connections from this machine, as the cluster's own user, without a password.
  if ! out=$("${as[@]}" "$bin/initdb" -D "$dir" -U tavrel --auth=trust -E UTF8 2>&1); then
    fail "initdb in $dir failed: $(printf '%s' "$out" | tail -n 3)"
  fi
  if ! out=$("${as[@]}" "$bin/pg_ctl" -D "$dir" -l "$dir/server.log" -w \
    -o "-c listen_addresses=127.0.0.1 -p $port -k $dir" start 2>&1); then
    fail "the server did not start on port $port: $(printf '%s' "$out" | tail -n 2); $(tail -n 3 "$dir/server.log" 2>/dev/null)"
  fi
fi
echo "export TAVREL_ODBC_PG_CONNECT='DRIVER={PostgreSQL Unicode};Server=127.0.0.1;Port=$port;Database=postgres;Uid=tavrel;ConnSettings=SET client_encoding TO WIN1250;'"
