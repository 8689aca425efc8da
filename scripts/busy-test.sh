#!/usr/bin/env bash
# Runs ./test.sh (all of it, or what its arguments select) on a machine made busy on purpose, the way
# a loaded CI machine or a slow laptop runs it: busy loops on the processors, writers that fill the
# disk's queue with fsync'd data, and optionally the outside programs the tests call made slow.
#
#   scripts/busy-test.sh [--loops N] [--writers M] [--slow PROGRAM[:ARG]=SECONDS]... [--times K] [-- TEST.SH ARGS]
#
#   --loops N     busy loops beside the run (default: four per processor)
#   --writers M   disk writers, each writing 32 MB with fsync again and again (default: 4)
#   --slow P=S    every call of program P from PATH starts S seconds late (a wrapper earlier on PATH);
#   --slow P:A=S  and a call whose first argument is A another S seconds (podman:create=6, podman:run=6)
#   --times K     the run K times in a row, stopping at the first failure (default: 1)
# Each run prints its result, wall time and the load averages at its start and end. The container
# store is a fresh folder of each run (scripts/peers/podman.sh), so every run starts cold, and the
# machine's own podman storage is not touched. The loops, writers, wrappers and their files are
# removed when the script ends, however it ends.
set -euo pipefail
cd "$(dirname "$0")/.."

loops=$(($(nproc) * 4))
writers=4
times=1
slow=()
while [ $# -gt 0 ]; do
    case $1 in
        --loops) loops=$2; shift 2 ;;
        --writers) writers=$2; shift 2 ;;
        --times) times=$2; shift 2 ;;
        --slow) slow+=("$2"); shift 2 ;;
        --) shift; break ;;
        -h | --help) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) break ;;
    esac
done
for n in "$loops" "$writers" "$times"; do
    [[ $n =~ ^[0-9]+$ ]] || { echo "busy-test.sh: not a count: $n" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/orvix-busy.XXXXXX")
pids=()
finish() {
    local status=$?
    [ ${#pids[@]} -eq 0 ] || kill -- "${pids[@]/#/-}" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
    exit $status
}
trap finish EXIT
trap 'exit 130' INT TERM

# The wrappers: one per program, each sleeping its delays and then running the program it shadows.
if [ ${#slow[@]} -gt 0 ]; then
    mkdir "$work/bin"
    declare -A delay=() arg_delay=()
    for entry in "${slow[@]}"; do
        [[ $entry =~ ^([A-Za-z0-9._+-]+)(:([^=]+))?=([0-9]+(\.[0-9]+)?)$ ]] ||
            { echo "busy-test.sh: --slow takes PROGRAM=SECONDS or PROGRAM:ARG=SECONDS: $entry" >&2; exit 2; }
        program=${BASH_REMATCH[1]} arg=${BASH_REMATCH[3]} seconds=${BASH_REMATCH[4]}
        if [ -n "$arg" ]; then
            arg_delay[$program]+="    $(printf '%q' "$arg")) sleep $seconds ;;"$'\n'
            : "${delay[$program]:=0}"
        else
            delay[$program]=$seconds
        fi
    done
    for program in "${!delay[@]}"; do
        real=$(command -v "$program") || { echo "busy-test.sh: no $program on PATH" >&2; exit 2; }
        {
            echo '#!/bin/sh'
            echo "sleep ${delay[$program]}"
            if [ -n "${arg_delay[$program]:-}" ]; then
                echo 'case "${1:-}" in'
                printf '%s' "${arg_delay[$program]}"
                echo 'esac'
            fi
            echo "exec $(printf '%q' "$real") \"\$@\""
        } > "$work/bin/$program"
        chmod 755 "$work/bin/$program"
    done
    export PATH=$work/bin:$PATH
    echo "== slow programs: ${slow[*]}"
fi

# Each in a process group of its own, so that the end takes down the whole loop.
for ((i = 0; i < loops; i++)); do
    setsid sh -c 'while :; do :; done' </dev/null >/dev/null 2>&1 &
    pids+=($!)
done
for ((i = 0; i < writers; i++)); do
    setsid sh -c 'while :; do dd if=/dev/zero of="$1" bs=1M count=32 conv=fsync status=none; rm -f "$1"; done' \
        sh "$work/writer-$i" </dev/null >/dev/null 2>&1 &
    pids+=($!)
done
echo "== busy: $loops loops, $writers fsync writers beside ./test.sh $*"

for ((run = 1; run <= times; run++)); do
    read -r load_start _ < /proc/loadavg
    start=$SECONDS
    status=0
    ./test.sh "$@" || status=$?
    read -r load_end _ < /proc/loadavg
    echo "== busy run $run of $times: exit $status, $((SECONDS - start)) s, load $load_start at the start, $load_end at the end"
    [ $status -eq 0 ] || exit $status
done
