#!/usr/bin/env bash
# Shows that a test run leaves the machine's own Firebird as it found it: records the machine's
# Firebird configuration and security database before the run and compares them after it.
#   check-system-firebird.sh record STATE_DIR [FILE...]
#   check-system-firebird.sh compare STATE_DIR
# Without FILEs: /etc/firebird/3.0/* and /var/lib/firebird/3.0/system/security3.fdb. "compare"
# fails loudly when a file changed, appeared or went away.
#
# A running system server rewrites the transaction counters of its security database at every
# login (anybody's, not only ours), so when a security database's bytes differ, its logins and
# their password verifiers are compared instead, read from copies of the file with an engine
# root of our own under STATE_DIR. A changed password, or a login added or dropped, still fails.
set -euo pipefail

usage() { echo "usage: $0 record STATE_DIR [FILE...] | compare STATE_DIR" >&2; exit 2; }
[ $# -ge 2 ] || usage
action=$1
state=$2
shift 2

# shellcheck source=scripts/lib/firebird-root.sh
. "$(dirname "$0")/lib/firebird-root.sh"

is_security_db() { [[ $1 == *.fdb ]]; }

# One line per login: its name and a digest of its verifier, salt and state (the verifiers
# themselves are not kept).
logins_of() {  # FILE
    local engine=$state/engine copy
    if [ ! -d "$engine" ]; then
        make_engine_root "$engine" "$engine/no-security.fdb"
        echo "SecurityDatabase = $engine/no-security.fdb" > "$engine/firebird.conf"
    fi
    copy=$engine/copy.fdb
    cp "$1" "$copy"
    with_engine_root "$engine" isql-fb -q -user SYSDBA "$copy" 2>&1 <<'SQL' |
SET LIST ON;
SELECT 'srp', PLG$USER_NAME, PLG$VERIFIER, PLG$SALT, PLG$ACTIVE FROM PLG$SRP ORDER BY PLG$USER_NAME;
SELECT 'legacy', PLG$USER_NAME, PLG$PASSWD FROM PLG$USERS ORDER BY PLG$USER_NAME;
SQL
        awk 'BEGIN { RS = "" } { line = $2 " " $4; for (i = 6; i <= NF; i += 2) line = line " " $i; print line }' |
        while read -r kind name rest; do
            echo "$kind $name $(printf '%s' "$rest" | sha256sum | cut -c1-16)"
        done
    rm -f "$copy"
}

digest() {  # FILE: its checksum, or why there is none
    if [ -r "$1" ]; then sha256sum < "$1" | cut -d' ' -f1; else echo "unreadable"; fi
}

machine_files() {
    local f
    for f in /etc/firebird/3.0/* /var/lib/firebird/3.0/system/security3.fdb; do
        if [ -e "$f" ]; then echo "$f"; fi
    done
}

record() {
    rm -rf "$state"
    mkdir -p "$state"
    chmod 700 "$state"
    local files=("$@") f
    if [ ${#files[@]} -eq 0 ]; then
        mapfile -t files < <(machine_files)
        touch "$state/machine"
    fi
    printf '%s\n' "${files[@]}" > "$state/files"
    local n=0
    for f in "${files[@]}"; do
        n=$((n + 1))
        digest "$f" > "$state/sum.$n"
        if is_security_db "$f" && [ -r "$f" ]; then logins_of "$f" > "$state/logins.$n"; fi
    done
    echo "Recorded the machine's Firebird files: ${#files[@]}"
}

compare() {
    [ -f "$state/files" ] || { echo "Nothing recorded in $state" >&2; exit 2; }
    local failed=0 n=0 f now
    mapfile -t files < "$state/files"
    for f in "${files[@]}"; do
        n=$((n + 1))
        if [ ! -e "$f" ]; then
            echo "CHANGED: $f is gone" >&2
            failed=1
            continue
        fi
        now=$(digest "$f")
        [ "$now" = "$(cat "$state/sum.$n")" ] && continue
        if is_security_db "$f" && [ -f "$state/logins.$n" ]; then
            # A copy taken during a write may read differently: a second look decides.
            local same=0
            for _ in 1 2; do
                if logins_of "$f" | cmp -s - "$state/logins.$n"; then same=1; break; fi
            done
            if [ $same = 1 ]; then
                echo "$f: bytes differ, logins and passwords the same (a running server's own counters)"
                continue
            fi
            echo "CHANGED: logins or passwords in $f:" >&2
            logins_of "$f" | diff "$state/logins.$n" - | sed -n 's/^[<>] [a-z]* \([^ ]*\) .*/  \1/p' | sort -u >&2 || true
        else
            echo "CHANGED: $f" >&2
        fi
        failed=1
    done
    if [ -f "$state/machine" ]; then
        while read -r f; do
            grep -qxF "$f" "$state/files" || { echo "CHANGED: $f appeared" >&2; failed=1; }
        done < <(machine_files)
    fi
    if [ $failed = 1 ]; then
        echo "The machine's Firebird files are not as they were before the run." >&2
        exit 1
    fi
    echo "The machine's Firebird files are as they were: ${#files[@]} compared"
}

case "$action" in
record) record "$@" ;;
compare) compare ;;
*) usage ;;
esac
