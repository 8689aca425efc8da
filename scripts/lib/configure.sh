# shellcheck shell=bash
# Sourced by ./run.sh and ./test.sh: the one build configuration both use, so that the second of the
# two commands finds the first one's work in build/ and compiles nothing again.
#   orvix_configure BUILD_DIR [CMAKE_ARGS...]
# Ninja (less overhead per step than make, which matters for three builds of the whole tree), each
# target compiled as one unit (ORVIX_UNITY, a third to a quarter of the compile time of the tests),
# warnings as errors in CI. A build folder made by another generator is made again from nothing.
# What one unit per target would hide, a source that does not include what it uses, is caught by
# the file-by-file build of the programs that test.sh makes in CI (build-plain/).

orvix_werror=OFF
[ "${CI:-}" = "true" ] && orvix_werror=ON

# Whether a build folder compiles through ccache: chosen once, when the folder is first configured,
# and read back from its cache afterwards. A choice made afresh would change the compiler's command
# line, and with it every step, whenever something filled the cache in between.
# ccache pays only when it holds something: on a miss it runs the preprocessor too (and loads the
# tests' precompiled header twice), which makes a compile cost one and a half to two times as much.
# On a machine whose cache is empty (a fresh CI machine) the compiler runs directly.
orvix_ccache_choice() {  # build dir
    local kept
    kept=$(sed -n 's/^ORVIX_CCACHE:BOOL=//p' "$1/CMakeCache.txt" 2>/dev/null | head -n 1)
    if [ -n "$kept" ]; then
        echo "$kept"
        return
    fi
    local files
    files=$(ccache --print-stats 2>/dev/null | awk '$1 == "files_in_cache" { print $2 }')
    if [ "${files:-0}" -gt 0 ]; then echo ON; else echo OFF; fi
}

orvix_configure() {  # build dir, cmake args...
    local dir=$1; shift
    if [ -f "$dir/CMakeCache.txt" ] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$dir/CMakeCache.txt"; then
        echo "== $dir/ was made by another generator: it is made again with Ninja"
        rm -rf "$dir"
    fi
    cmake -S . -B "$dir" -G Ninja -DORVIX_WERROR=$orvix_werror -DORVIX_CCACHE="$(orvix_ccache_choice "$dir")" \
        -DORVIX_UNITY=ON "$@" >/dev/null
}
