#!/usr/bin/env bash
# Starts or stops the Firebird server on 127.0.0.1:3050 for tests, without systemd.
# "start" leaves a marker only when it started the server itself, so "stop" never stops
# a server somebody else runs.
set -euo pipefail
# The marker lives where the caller says (test.sh gives each run its own folder), so one run
# never stops a server that another run or a person started.
marker=${ORVIX_PEERS_DIR:-/tmp}/orvix-firebird-started-by-tests
port_open() { (echo >/dev/tcp/127.0.0.1/3050) 2>/dev/null; }
case "${1:-}" in
start)
    if port_open; then exit 0; fi
    runuser -u firebird -- /usr/sbin/firebird </dev/null >/tmp/orvix-firebird.log 2>&1 &
    echo $! > "$marker"
    for _ in $(seq 1 100); do port_open && break; sleep 0.1; done
    port_open || { echo "Firebird server did not start"; cat /tmp/orvix-firebird.log; exit 1; }
    pw="${ORVIX_TEST_SYSDBA_PASSWORD:-masterkey}"
    if ! fbsvcmgr 127.0.0.1:service_mgr -user SYSDBA -password "$pw" info_server_version >/dev/null 2>&1; then
        # The password differs from the throwaway one: reset it with the server stopped.
        kill "$(cat "$marker")" 2>/dev/null || true; pkill -u firebird -x firebird 2>/dev/null || true
        for _ in $(seq 1 50); do port_open || break; sleep 0.1; done
        printf "create or alter user SYSDBA password '%s' using plugin Srp;\ncommit;\n" "$pw" | \
            isql-fb -q -user SYSDBA /var/lib/firebird/3.0/system/security3.fdb >/dev/null
        chown firebird:firebird /var/lib/firebird/3.0/system/security3.fdb
        runuser -u firebird -- /usr/sbin/firebird </dev/null >/tmp/orvix-firebird.log 2>&1 &
        echo $! > "$marker"
        for _ in $(seq 1 100); do port_open && break; sleep 0.1; done
    fi
    ;;
stop)
    if [ -f "$marker" ]; then
        pid=$(cat "$marker"); rm -f "$marker"
        kill "$pid" 2>/dev/null || true
        pkill -u firebird -x firebird 2>/dev/null || true
        for _ in $(seq 1 50); do port_open || break; sleep 0.1; done
    fi
    ;;
*) echo "usage: $0 start|stop"; exit 2 ;;
esac
