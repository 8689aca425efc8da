#!/usr/bin/env bash
# Runs each benchmark script in orvix-script and in lua5.4 (best of 3) and prints the ratio.
set -euo pipefail
tool=$(realpath "${1:?usage: compare.sh path/to/orvix-script}")
cd "$(dirname "$0")"
best() {
    local b=999
    for _ in 1 2 3; do
        local s e
        s=$(date +%s%N); "$@" >/dev/null; e=$(date +%s%N)
        local t=$(( (e - s) / 1000000 ))
        (( t < b )) && b=$t
    done
    echo "$b"
}
# longexpr: loading one flat expression of 100 000 operands (x := y + y + ... + y), made here.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
terms=$(seq 100000 | sed 's/.*/y/' | paste -sd+)
printf 'var x, y: Integer;\nbegin\n  y := 1;\n  x := %s;\n  WriteLn(x);\nend.\n' "$terms" >"$work/longexpr.pas"
printf 'local y = 1\nlocal x = %s\nprint(x)\n' "$terms" >"$work/longexpr.lua"
printf '%-8s %8s %8s %6s\n' bench ours_ms lua_ms ratio
for b in fib loops strings sort longexpr; do
    dir=.
    [ "$b" = longexpr ] && dir=$work
    ours=$("$tool" $dir/$b.pas); theirs=$(lua5.4 $dir/$b.lua)
    [ "$ours" = "$theirs" ] || { echo "$b: outputs differ"; exit 1; }
    o=$(best "$tool" $dir/$b.pas); l=$(best lua5.4 $dir/$b.lua)
    printf '%-8s %8d %8d %6.2f\n' $b "$o" "$l" "$(echo "$o / ($l + 0.0001)" | bc -l)"
done
