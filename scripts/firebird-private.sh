#!/usr/bin/env bash
# A private Firebird server for tests: its own root folder (configuration, security database, lock
# files), its own port on 127.0.0.1 and its own random SYSDBA password. The machine's Firebird is
# left as it is: nothing under /etc/firebird or /var/lib/firebird is written, and a system server
# (on 3050 or elsewhere) is neither contacted nor stopped.
#
#   firebird-private.sh start ROOT [PORT]   sets ROOT up on first use (no PORT: a free one), starts
#                                          the server and waits until it answers to its password
#   firebird-private.sh stop ROOT           stops the server started from ROOT; ROOT keeps its
#                                          configuration and databases, so "start ROOT" brings the
#                                          same server back on the same port
#   firebird-private.sh kill ROOT           the same, but the server dies at once (SIGKILL), as in a
#                                          crash: its clients see their connections break
#   firebird-private.sh running ROOT        true while the server started from ROOT runs
#
# ROOT/instance.env (readable by its owner only) then holds ORVIX_TEST_FB_PORT and
# ORVIX_TEST_SYSDBA_PASSWORD. The server runs as the calling user.
set -euo pipefail

usage() { echo "usage: $0 start ROOT [PORT] | stop ROOT | kill ROOT | running ROOT" >&2; exit 2; }
[ $# -ge 2 ] || usage
action=$1
root=$2
wanted_port=${3:-}

# shellcheck source=scripts/lib/firebird-root.sh
. "$(dirname "$0")/lib/firebird-root.sh"

# Ports something listens on, from the kernel's tables (nothing is contacted to find out).
listening_ports() {
    local file
    for file in /proc/net/tcp /proc/net/tcp6; do
        [ -r "$file" ] || continue
        # local address "IP:PORT" in hex, state 0A = LISTEN
        while read -r _ local _ state _; do
            if [ "$state" = 0A ]; then echo $((16#${local##*:})); fi
        done < <(tail -n +2 "$file")
    done
}

free_port() {
    local used port _
    used=" $(listening_ports | tr '\n' ' ') "
    # Below the kernel's range of outgoing ports, so no client socket takes it meanwhile.
    for _ in $(seq 1 200); do
        port=$((20000 + RANDOM % 12000))
        [[ $used == *" $port "* ]] || { echo "$port"; return; }
    done
    echo "no free port found" >&2
    return 1
}

write_conf() {  # port
    cat > "$root/firebird.conf" <<EOF
# Private test instance: everything the server keeps is in this folder.
RemoteServicePort = $1
RemoteBindAddress = 127.0.0.1
SecurityDatabase = $root/security3.fdb
IpcName = orvix_fb_$1
RemotePipeName = orvix_fb_$1
GuardianOption = 0
UdfAccess = None
EOF
    (umask 077 && printf 'ORVIX_TEST_FB_PORT=%s\nORVIX_TEST_SYSDBA_PASSWORD=%s\n' "$1" "$password" >"$root/instance.env")
}

setup_root() {
    make_engine_root "$root" "$root/security3.fdb"
    password=$(od -An -tx1 -N16 /dev/urandom | tr -d ' \n')
    write_conf 0
    # A fresh security database made the way the package makes the system one, never a copy of it.
    rm -f "$root/security3.fdb"
    echo "create database '$root/security3.fdb';" | embedded isql-fb -q >/dev/null
    embedded isql-fb -q -user SYSDBA -i "$(security_sql)" "$root/security3.fdb" >/dev/null
    printf "create or alter user SYSDBA password '%s' using plugin Srp;\ncommit;\n" "$password" |
        embedded isql-fb -q -user SYSDBA "$root/security3.fdb" >/dev/null
}

security_sql() {
    local sql
    for sql in /usr/share/firebird/3.0/security.sql "$fb_dir/misc/security.sql"; do
        [ -f "$sql" ] && { echo "$sql"; return; }
    done
    echo "security.sql of Firebird 3.0 not found" >&2
    return 1
}

# The engine of this root, for the tools run in-process here.
embedded() { with_engine_root "$root" "$@"; }

env_value() { sed -n "s/^$1=//p" "$root/instance.env"; }

# The pid in ROOT/firebird.pid when it is still this root's server (a pid can be reused).
our_pid() {
    local pid
    pid=$(cat "$root/firebird.pid" 2>/dev/null) || return 1
    [ -n "$pid" ] && [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = /usr/sbin/firebird ] || return 1
    # grep reads the entries itself: a pipe would fail under pipefail whenever grep found the
    # entry and left before the writer was done (SIGPIPE), which a large environment makes likely.
    grep -qzxF "FIREBIRD=$root" "/proc/$pid/environ" 2>/dev/null || return 1
    echo "$pid"
}

started_at() {  # pid: its start time in clock ticks since boot, empty when it is gone
    local stat rest fields
    IFS= read -r stat 2>/dev/null <"/proc/$1/stat" || return 0
    rest=${stat##*) }  # the name may hold blanks and parentheses
    read -r -a fields <<<"$rest"
    echo "${fields[19]}"
}

running() {  # pid, start time: some thread of that very process still alive
    # The start time tells the server from a process that got its pid later: pids wrap at 32768
    # here, and a busy test run goes round them within a minute.
    [ "$(started_at "$1")" = "$2" ] || return 1
    # Every thread counts: the server is multi-threaded, and a main thread that has ended reads as
    # a zombie while the others still shut down and hold the port. Each state is one read by the
    # shell itself, and a thread whose file cannot be read has ended: with a look and then a grep,
    # a zombie reaped between the two (a grep starts slowly on a loaded machine) read as running.
    local task line
    for task in "/proc/$1/task/"*; do
        line=
        while IFS= read -r line; do
            [[ $line == State:* ]] && break
        done 2>/dev/null <"$task/status" || [[ $line == State:* ]] || continue
        [[ $line =~ ^State:[[:space:]]*[^[:space:]ZX] ]] && return 0
    done
    return 1
}

thread_states() {  # pid: "tid state" of each thread, for the message of a stop that failed
    local task line out=
    for task in "/proc/$1/task/"*; do
        line=
        while IFS= read -r line; do
            [[ $line == State:* ]] && break
        done 2>/dev/null <"$task/status"
        [[ $line == State:* ]] && out+=" ${task##*/}:${line#State:}"
    done
    echo "${out# }"
}

answers() {  # port: the server there knows our password
    ISC_USER=SYSDBA ISC_PASSWORD="$password" fbsvcmgr "127.0.0.1/$1:service_mgr" info_server_version >/dev/null 2>&1
}

stop_server() {  # [signal]: TERM (default), or KILL for a crash
    local pid signal=${1:-TERM}
    pid=$(our_pid) || { rm -f "$root/firebird.pid"; return 0; }
    local since
    since=$(started_at "$pid")
    kill -"$signal" "$pid" 2>/dev/null || true
    # Bounds in seconds, not in rounds: on a loaded machine every round takes longer.
    local deadline=$((SECONDS + 20))
    while running "$pid" "$since" && ((SECONDS < deadline)); do sleep 0.1; done
    if running "$pid" "$since"; then kill -KILL "$pid" 2>/dev/null || true; fi
    # A killed server still writing to a busy disk ends only when the write does: its port stays
    # open until then, and a stop that returned earlier would be no stop.
    deadline=$((SECONDS + 120))
    while running "$pid" "$since" && ((SECONDS < deadline)); do sleep 0.1; done
    if running "$pid" "$since"; then
        echo "Private Firebird server $pid in $root did not end (threads: $(thread_states "$pid"))" >&2
        return 1
    fi
    rm -f "$root/firebird.pid"
}

start_server() {  # port; true once it answers
    local pid
    # A plain command, so that $! is the server itself. The server turns the UTF-8 file names its
    # clients send into names on disk through its locale: without a UTF-8 one, Polish letters fail.
    LC_ALL='' LC_CTYPE=C.UTF-8 FIREBIRD="$root" FIREBIRD_LOCK="$root/lock" /usr/sbin/firebird </dev/null >>"$root/server.out" 2>&1 &
    pid=$!
    echo "$pid" > "$root/firebird.pid"
    local since
    since=$(started_at "$pid")
    # Up to 120 s: a loaded machine starts it slowly.
    local deadline=$((SECONDS + 120))
    while ((SECONDS < deadline)); do
        running "$pid" "$since" || return 1
        answers "$1" && return 0
        sleep 0.1
    done
    return 1
}

case "$action" in
start)
    root=$(mkdir -p "$root" && cd "$root" && pwd)
    if our_pid >/dev/null; then exit 0; fi
    if [ -f "$root/instance.env" ] && [ -f "$root/security3.fdb" ]; then
        # A restart keeps the port, the password and the databases.
        password=$(env_value ORVIX_TEST_SYSDBA_PASSWORD)
        port=$(env_value ORVIX_TEST_FB_PORT)
        start_server "$port" && exit 0
        stop_server
        echo "Private Firebird server in $root did not come back on port $port" >&2
        tail -n 20 "$root/server.out" >&2 || true
        exit 1
    fi
    setup_root
    # A free port can be taken between the look and the server's bind: then try another one.
    for _ in 1 2 3 4 5; do
        port=${wanted_port:-$(free_port)}
        write_conf "$port"
        start_server "$port" && exit 0
        stop_server
        [ -z "$wanted_port" ] || break
    done
    echo "Private Firebird server in $root did not start" >&2
    tail -n 20 "$root/server.out" >&2 || true
    exit 1
    ;;
stop)
    [ -d "$root" ] || exit 0
    root=$(cd "$root" && pwd)
    stop_server
    ;;
kill)
    [ -d "$root" ] || exit 0
    root=$(cd "$root" && pwd)
    stop_server KILL
    ;;
running)
    [ -d "$root" ] || exit 1
    root=$(cd "$root" && pwd)
    our_pid >/dev/null
    ;;
*) usage ;;
esac
