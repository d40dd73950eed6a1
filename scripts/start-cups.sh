#!/usr/bin/env bash
# Starts a throw-away CUPS scheduler for the printing tests and prints the environment lines that
# point them at it (run-tests evals them). Its configuration, spool, logs and socket live under
# one folder (TAVREL_CUPS_DIR, else a folder of this user in /tmp); it listens on that socket only.
# Queues on a small backend of this folder that keeps each job's bytes as they arrive, in
# out/<job id>-<job title>.<kind>:
#   tavrel-raw     takes raw jobs (the ESC/P stream of a dot printer)
#   tavrel-pdf     the default printer; page jobs reach it as PDF
#   tavrel-refuse  rejects every job, as a queue that an administrator stopped taking jobs
# Prints nothing when CUPS is not installed or does not start: the tests that need it then skip
# (and fail under CI).
set -uo pipefail

cupsd=$(command -v cupsd || echo /usr/sbin/cupsd)
[ -x "$cupsd" ] && command -v lpadmin >/dev/null || exit 0
dir=${TAVREL_CUPS_DIR:-/tmp/tavrel-cups-$(id -u)}
sock=$dir/cups.sock

answers() { [ -S "$sock" ] && CUPS_SERVER=$sock lpstat -r 2>/dev/null | grep -q "is running"; }

if ! answers; then
  # Only a folder of this user is cleared; a link or someone else's folder in its place is
  # left alone, and then there is no scheduler.
  if [ -e "$dir" ] || [ -L "$dir" ]; then
    [ -d "$dir" ] && [ ! -L "$dir" ] && [ -O "$dir" ] || exit 0
    [ -f "$dir/cupsd.pid" ] && kill "$(cat "$dir/cupsd.pid")" 2>/dev/null
    rm -rf "$dir"
  fi
  # A plain mkdir fails when the folder appeared again in between.
  mkdir -m 755 "$dir" || exit 0
  mkdir -p "$dir"/{spool/tmp,cache,state,log,out,ppd,bin/backend} || exit 0
  # The scheduler's programs are the system's, plus the job-keeping backend.
  for d in /usr/lib/cups/*; do
    [ "$(basename "$d")" = backend ] || ln -s "$d" "$dir/bin/"
  done
  ln -s /usr/lib/cups/backend/* "$dir/bin/backend/"
  cat >"$dir/bin/backend/tavrel" <<'BACKEND'
#!/bin/bash
# Device tavrel:<folder>/<kind>. Arguments: job id, user, title, copies, options [, file].
[ $# -eq 0 ] && { echo 'direct tavrel "Unknown" "Job keeper"'; exit 0; }
target=${DEVICE_URI#tavrel:}
title=$(printf '%s' "$3" | tr -c 'A-Za-z0-9_.-' '_')
out="${target%/*}/$1-$title.${target##*/}"
if [ -n "${6:-}" ]; then cat -- "$6"; else cat; fi >"$out.part" && mv "$out.part" "$out"
BACKEND
  chmod 755 "$dir"/bin/backend/tavrel "$dir"
  # The scheduler refuses to run as root: its jobs run as the lp account, which needs its way
  # into the spool and the output folder.
  if [ "$(id -u)" = 0 ]; then
    id lp >/dev/null 2>&1 || exit 0
    chown -R root:lp "$dir"/spool "$dir"/cache "$dir"/state "$dir"/out
    chmod 1770 "$dir"/spool/tmp
    chmod 770 "$dir"/spool "$dir"/out
    account="User lp
Group lp"
  else
    account="User $(id -un)
Group $(id -gn)"
  fi
  cat >"$dir/cups-files.conf" <<EOF
$account
ServerRoot $dir
ServerBin $dir/bin
RequestRoot $dir/spool
TempDir $dir/spool/tmp
CacheDir $dir/cache
StateDir $dir/state
ErrorLog $dir/log/error_log
AccessLog $dir/log/access_log
PageLog $dir/log/page_log
SystemGroup root
EOF
  # Only this machine's users reach the socket; no passwords for the throw-away queues.
  cat >"$dir/cupsd.conf" <<EOF
Listen $sock
Browsing Off
DefaultShared No
LogLevel warn
WebInterface No
PreserveJobFiles No
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF
  setsid "$cupsd" -f -c "$dir/cupsd.conf" -s "$dir/cups-files.conf" >"$dir/log/cupsd.out" 2>&1 </dev/null &
  echo $! >"$dir/cupsd.pid"
  for _ in $(seq 50); do answers && break; sleep 0.1; done
  answers || exit 0
  export CUPS_SERVER=$sock
  lpadmin -p tavrel-raw -E -v "tavrel:$dir/out/prn" >/dev/null 2>&1 || exit 0
  lpadmin -p tavrel-pdf -E -v "tavrel:$dir/out/pdf" >/dev/null 2>&1 || exit 0
  lpadmin -d tavrel-pdf >/dev/null 2>&1 || exit 0
fi
# Also on a scheduler started by an earlier version of this script.
if ! CUPS_SERVER=$sock lpstat -p tavrel-refuse >/dev/null 2>&1; then
  CUPS_SERVER=$sock lpadmin -p tavrel-refuse -E -v "tavrel:$dir/out/pdf" >/dev/null 2>&1 || exit 0
fi
CUPS_SERVER=$sock cupsreject tavrel-refuse >/dev/null 2>&1 || exit 0
echo "export CUPS_SERVER='$sock'"
echo "export TAVREL_CUPS_RAW_QUEUE=tavrel-raw TAVREL_CUPS_PDF_QUEUE=tavrel-pdf TAVREL_CUPS_OUT='$dir/out'"
echo "export TAVREL_CUPS_REFUSING_QUEUE=tavrel-refuse"
