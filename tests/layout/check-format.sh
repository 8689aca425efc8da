#!/bin/sh
# check-format.sh <source probe> <source dir> [clang-format]: every C++ file of the tree formatted as
# the root .clang-format says. The .inc files are fragments of initializers (one generated) and are
# left as they are written. Exit 77 (skipped) when clang-format is missing.
set -eu
probe=$1
root=$2
clang_format=${3:-}
[ -n "$clang_format" ] || clang_format=$(command -v clang-format || true)
if [ -z "$clang_format" ] || [ ! -x "$clang_format" ]; then
    echo "clang-format not found: skipped"
    exit 77
fi
cd "$root"
"$probe" . files | grep -v '\.inc$' | tr '\n' '\0' | xargs -0 "$clang_format" --dry-run --Werror
echo "$("$clang_format" --version): clean"
