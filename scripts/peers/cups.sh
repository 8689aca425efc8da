#!/usr/bin/env bash
# The test run's print server: a private cupsd (Debian's cups-daemon) in $ORVIX_PEERS_DIR/cups, on
# a free port of 127.0.0.1 only, with its own configuration, spool and logs (never the machine's
# CUPS), and two raw queues whose backends are scripts of this server's own: "orvix-test" writes each
# job whole to a file of the output folder, job-<id>, for the tests to read back; "orvix-slow" is a
# virtual printer that writes its one output file, virtual.pdf in its own folder, in place a piece at
# a time with pauses and no lock, and stops halfway until a file "go" stands beside it. Adds
# ORVIX_TEST_CUPS_SERVER (the value for CUPS_SERVER), ORVIX_TEST_CUPS_PRINTER, ORVIX_TEST_CUPS_OUTPUT
# (the folder), ORVIX_TEST_CUPS_SLOW_PRINTER and ORVIX_TEST_CUPS_SLOW_OUTPUT (its folder) to
# $ORVIX_PEERS_DIR/peers.env. A server that does not come up fails the run with its log.
set -euo pipefail
: "${ORVIX_PEERS_DIR:?ORVIX_PEERS_DIR must name the peers folder of this run}"
here=$(cd "$(dirname "$0")" && pwd)
dir=$ORVIX_PEERS_DIR/cups

# shellcheck source=scripts/lib/test-ca.sh
. "$here/../lib/test-ca.sh"

case "${1:-}" in
start)
    rm -rf "$dir"
    mkdir -p "$dir/etc/ppd" "$dir/spool/tmp" "$dir/cache" "$dir/state" "$dir/log" "$dir/out" "$dir/slow" \
        "$dir/bin/backend"
    # A backend readable by its owner only runs as that owner: the peers folder is private to
    # the user who started the run, so the server's unprivileged user could not reach it.
    # Debian's cups-daemon has no filters, and the server writes nothing itself for a raw queue
    # with a file device: a backend of our own copies the job. The server's other programs are
    # the system's.
    for part in daemon notifier; do ln -s "/usr/lib/cups/$part" "$dir/bin/$part"; done
    cat > "$dir/bin/backend/orvixfile" <<'SH'
#!/bin/sh
# orvixfile:/folder -> /folder/job-<job id>, written whole (renamed into place when complete).
if [ $# -eq 0 ]; then echo 'file orvixfile "Unknown" "Orvix test file"'; exit 0; fi
out="${DEVICE_URI#orvixfile:}/job-$1"
if [ -n "$6" ]; then cat -- "$6"; else cat; fi > "$out.part" && mv -- "$out.part" "$out"
SH
    cat > "$dir/bin/backend/orvixslow" <<'SH'
#!/bin/sh
# orvixslow:/folder -> /folder/virtual.pdf, made anew and written in place in pieces of 1 KiB with a
# pause after each, no lock taken; after half of them it waits for /folder/go (at most a minute).
if [ $# -eq 0 ]; then echo 'file orvixslow "Unknown" "Orvix slow virtual printer"'; exit 0; fi
folder=${DEVICE_URI#orvixslow:}
job=$folder/job.in
if [ -n "$6" ]; then cat -- "$6"; else cat; fi > "$job"
size=$(wc -c < "$job")
pieces=$(((size + 1023) / 1024))
: > "$folder/virtual.pdf"
i=0
while [ "$i" -lt "$pieces" ]; do
    dd if="$job" of="$folder/virtual.pdf" bs=1024 skip="$i" seek="$i" count=1 conv=notrunc status=none
    i=$((i + 1))
    if [ "$i" -eq $((pieces / 2)) ]; then
        n=0
        while [ ! -e "$folder/go" ] && [ "$n" -lt 600 ]; do sleep 0.1; n=$((n + 1)); done
    fi
    sleep 0.2
done
rm -f -- "$job"
SH
    chmod 700 "$dir/bin/backend/orvixfile" "$dir/bin/backend/orvixslow"
    port=$(free_port)
    cat > "$dir/etc/cupsd.conf" <<CONF
Listen 127.0.0.1:$port
LogLevel info
WebInterface No
Browsing No
BrowseLocalProtocols none
DefaultAuthType None
DefaultEncryption Never
MaxJobs 100
<Location />
  Order allow,deny
  Allow 127.0.0.1
</Location>
<Location /admin>
  Order allow,deny
  Allow 127.0.0.1
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
    cat > "$dir/etc/cups-files.conf" <<CONF
ServerRoot $dir/etc
RequestRoot $dir/spool
TempDir $dir/spool/tmp
CacheDir $dir/cache
StateDir $dir/state
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
ServerBin $dir/bin
DataDir /usr/share/cups
Printcap $dir/printcap
SystemGroup root
CONF
    /usr/sbin/cupsd -f -c "$dir/etc/cupsd.conf" -s "$dir/etc/cups-files.conf" > "$dir/log/cupsd.out" 2>&1 &
    echo $! > "$dir/cupsd.pid"
    up=
    for _ in $(seq 1 200); do
        if (echo > "/dev/tcp/127.0.0.1/$port") 2>/dev/null; then up=1; break; fi
        if ! kill -0 "$(cat "$dir/cupsd.pid")" 2>/dev/null; then break; fi
        sleep 0.05
    done
    # The queue is this server's default, for printouts that name no printer.
    if [ -z "$up" ] || ! CUPS_SERVER=127.0.0.1:$port lpadmin -p orvix-test -E -v "orvixfile:$dir/out" \
            > "$dir/log/lpadmin.out" 2>&1 ||
            ! CUPS_SERVER=127.0.0.1:$port lpadmin -d orvix-test >> "$dir/log/lpadmin.out" 2>&1 ||
            ! CUPS_SERVER=127.0.0.1:$port lpadmin -p orvix-slow -E -v "orvixslow:$dir/slow" \
                >> "$dir/log/lpadmin.out" 2>&1; then
        echo "The CUPS peer did not start; its logs:" >&2
        cat "$dir/log/cupsd.out" "$dir/log/lpadmin.out" "$dir/log/error_log" >&2 2>/dev/null || true
        exit 1
    fi
    cat >> "$ORVIX_PEERS_DIR/peers.env" <<ENV
ORVIX_TEST_CUPS_SERVER=127.0.0.1:$port
ORVIX_TEST_CUPS_PRINTER=orvix-test
ORVIX_TEST_CUPS_OUTPUT=$dir/out
ORVIX_TEST_CUPS_SLOW_PRINTER=orvix-slow
ORVIX_TEST_CUPS_SLOW_OUTPUT=$dir/slow
ENV
    ;;
stop)
    if [ -f "$dir/cupsd.pid" ]; then
        pid=$(cat "$dir/cupsd.pid")
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
        kill -9 "$pid" 2>/dev/null || true
        rm -f "$dir/cupsd.pid"
    fi
    ;;
*) echo "usage: $0 start|stop" >&2; exit 2 ;;
esac
