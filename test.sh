#!/usr/bin/env bash
# Installs what is missing, builds, starts the local peers the tests need (private instances,
# see README "Testing"), runs the tests, stops what it started and checks that the machine's own
# Firebird configuration and security database are as they were. In CI (CI=true) warnings are
# errors, the tests run a second time under AddressSanitizer + UBSan and the suites where threads
# meet (label "threads") a third time under ThreadSanitizer.
usage() {
    cat <<'TEXT'
./test.sh                  build and run every test
./test.sh -R REGEX ...     build and run the CTest tests those ctest options select (-R, -L, -E ...)
./test.sh one Suite.Test   build and run the GoogleTest tests of that filter (Suite.*, A.x:B.y), alone
./test.sh asan             build under AddressSanitizer + UBSan and run every test there
./test.sh tsan             build under ThreadSanitizer and run the suites labelled "threads"
./test.sh fuzz             build the fuzz targets (clang 16) and give each a short run
./test.sh plain            build the programs file by file (no unity), as the README's plain recipe does
CI=true ./test.sh          what CI runs: warnings are errors, then every test, asan, tsan, fuzz and plain
TEXT
}
set -euo pipefail
cd "$(dirname "$0")"

mode=all
chosen=()
case "${1:-}" in
    "") ;;
    asan | tsan | fuzz | plain)
        mode=$1
        [ $# -eq 1 ] || { usage >&2; exit 2; } ;;
    one)
        mode=one
        [ $# -ge 2 ] || { usage >&2; exit 2; }
        shift
        chosen=("$@") ;;
    -h | --help | help)
        usage
        exit 0 ;;
    -*)
        mode=select
        chosen=("$@") ;;
    *)
        usage >&2
        exit 2 ;;
esac
jobs=$(nproc)
# Many tests wait on servers and child processes, so more of them run at once than there are
# cores (the suite is checked to pass at four per core on two cores).
test_jobs=$((jobs * 4 < 16 ? jobs * 4 : 16))

scripts/install-deps.sh

# The build configuration ./run.sh shares (orvix_configure): ./test.sh after ./run.sh compiles only
# what run.sh did not.
# shellcheck source=scripts/lib/configure.sh
. scripts/lib/configure.sh

# Each stage's wall and processor time, so that a slow CI run shows where the time went.
stage_name=
stage() {
    [ -z "$stage_name" ] || stage_end
    stage_name=$1; stage_start=$SECONDS; read -r stage_cpu0 < <(cpu_seconds)
}
stage_end() {
    local cpu; read -r cpu < <(cpu_seconds)
    echo "== stage ${stage_name}: $((SECONDS - stage_start)) s wall, $((cpu - stage_cpu0)) s processor, ${jobs} cores"
    stage_name=
}
cpu_seconds() {  # user + system time of this script's finished children, in seconds
    awk -v tick="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); print int(($14 + $15) / tick) }' "/proc/$$/stat"
}
configure() { orvix_configure "$@"; }

# The page tests' JavaScript packages (pinned in tests/dashboards/web/package-lock.json) into the
# build tree with npm ci; quiet and quick when they are there already.
web_packages() {  # build dir
    [ "$1" = build ] || return 0
    tests/dashboards/web/install.sh "$1"
}

build_and_test() {  # build dir, ctest selection args (an array name), extra cmake args...
    local dir=$1; local -n selection=$2; shift 2
    stage "$dir build"
    configure "$dir" "$@"
    cmake --build "$dir" -j "$jobs"
    web_packages "$dir"
    stage "$dir tests"
    ctest --test-dir "$dir" -j "$test_jobs" --output-on-failure --timeout 600 "${selection[@]}"
}

# In CI the next build compiles behind the tests of the one before, at a lower priority: the tests
# leave the processors idle while they wait for servers, processes and time-outs.
background_pid=
background_log=
build_behind() {  # build dir, cmake --build args...
    local dir=$1; shift
    background_log=$ORVIX_PEERS_DIR/$dir.log
    setsid -w nice -n 10 cmake --build "$dir" -j "$jobs" "$@" >"$background_log" 2>&1 &
    background_pid=$!
}
wait_behind() {
    local status=0
    wait "$background_pid" || status=$?
    background_pid=
    if [ $status -ne 0 ]; then
        tail -n 200 "$background_log"
        return $status
    fi
    tail -n 1 "$background_log"
}
ctest_in() {  # build dir, ctest args...
    local dir=$1; shift
    ctest --test-dir "$dir" -j "$test_jobs" --output-on-failure --timeout 600 "$@"
}
everything=()
# The layout probes only run the compiler over headers and the scripts' tests run shell scripts and
# Firebird's own tools: a sanitizer build has nothing to add to either.
# The dashboard page tests ("web") run node and Chromium, no code of ours that a sanitizer watches.
sanitized_tests=(-LE 'layout|scripts|web')
asan_build=(-DCMAKE_BUILD_TYPE=Debug -DORVIX_SANITIZE=ON -DORVIX_BENCH=OFF)
asan_options=detect_leaks=1
lsan_options=suppressions=$PWD/scripts/lsan.supp:print_suppressions=0

# The peers are private instances with their folders here (the Firebird server in
# $ORVIX_PEERS_DIR/firebird) and ports of their own; the machine's servers are not used.
ORVIX_PEERS_DIR=$(mktemp -d /tmp/orvix-peers.XXXXXX)
export ORVIX_PEERS_DIR
# The machine's Firebird configuration and security database, to show the run left them alone.
scripts/check-system-firebird.sh record "$ORVIX_PEERS_DIR/system-firebird"
cleanup() {
    local status=$?
    [ -z "$stage_name" ] || stage_end
    if [ -n "$background_pid" ]; then kill -- "-$background_pid" 2>/dev/null || true; wait "$background_pid" || true; fi
    scripts/test-peers.sh stop || status=1
    scripts/check-system-firebird.sh compare "$ORVIX_PEERS_DIR/system-firebird" || status=1
    rm -rf "$ORVIX_PEERS_DIR"
    exit $status
}
trap cleanup EXIT
scripts/test-peers.sh start
# What the tests need to reach the peers (scripts/test-peers.sh).
set -a
# shellcheck disable=SC1091  # written by the peers at run time
. "$ORVIX_PEERS_DIR/peers.env"
set +a

# The stages named on the command line; with none, the whole run below.
tsan_build=(-DORVIX_TSAN=ON -DORVIX_BENCH=OFF)
fuzz_build=(-DORVIX_FUZZ=ON -DORVIX_BENCH=OFF)
threads_tests=(-L threads)
# The programs compiled file by file, as the README's plain recipe builds them: one unit per target
# hides a source that does not include what it uses. Warnings are left to the other builds: compiled
# alone at -O2, GCC 12 gives false -Wrestrict warnings in the standard library's string code.
plain_programs=(--target orvix-worker orvix-mkdb orvix-script orvix-print)
configure_plain() {
    cmake -S . -B build-plain -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVIX_UNITY=OFF -DORVIX_BENCH=OFF \
        -DORVIX_WERROR=OFF -DORVIX_CCACHE="$(orvix_ccache_choice build-plain)" >/dev/null
}
case $mode in
    select)
        build_and_test build chosen ;;
    one)
        stage "build build"
        configure build
        cmake --build build -j "$jobs"
        stage "build one test"
        scripts/run-one-test.py build "${chosen[@]}" ;;
    asan)
        ASAN_OPTIONS=$asan_options UBSAN_OPTIONS=print_stacktrace=1 LSAN_OPTIONS=$lsan_options \
            build_and_test build-asan sanitized_tests "${asan_build[@]}" ;;
    tsan)
        # Only the targets of the "threads" suites; the tests carry their TSAN_OPTIONS.
        stage "build-tsan build"
        configure build-tsan "${tsan_build[@]}"
        cmake --build build-tsan -j "$jobs" --target thread_tests
        stage "build-tsan tests"
        ctest_in build-tsan "${threads_tests[@]}" ;;
    fuzz)
        stage "build-fuzz build"
        CC=clang-16 CXX=clang++-16 configure build-fuzz "${fuzz_build[@]}"
        cmake --build build-fuzz -j "$jobs" --target fuzz_all
        stage "build-fuzz runs"
        ctest --test-dir build-fuzz -L fuzz -j "$jobs" --output-on-failure ;;
    plain)
        stage "build-plain build"
        configure_plain
        cmake --build build-plain -j "$jobs" "${plain_programs[@]}" ;;
esac

if [ "$mode" = all ] && [ "${CI:-}" != "true" ]; then
    build_and_test build everything
    if [ "${ORVIX_ASAN:-}" = "1" ]; then
        ASAN_OPTIONS=$asan_options UBSAN_OPTIONS=print_stacktrace=1 LSAN_OPTIONS=$lsan_options \
            build_and_test build-asan sanitized_tests "${asan_build[@]}"
    fi
elif [ "$mode" = all ]; then
    # The benchmarks are run by hand; CI builds what the tests need.
    stage "build build"
    configure build -DORVIX_BENCH=OFF
    cmake --build build -j "$jobs"
    web_packages build
    configure build-asan "${asan_build[@]}"
    stage "build tests, build-asan build behind them"
    build_behind build-asan
    ctest_in build
    wait_behind
    # Only the targets of the "threads" suites are built for ThreadSanitizer; the tests carry their
    # TSAN_OPTIONS.
    configure build-tsan "${tsan_build[@]}"
    stage "build-asan tests, build-tsan build behind them"
    build_behind build-tsan --target thread_tests
    ASAN_OPTIONS=$asan_options UBSAN_OPTIONS=print_stacktrace=1 LSAN_OPTIONS=$lsan_options \
        ctest_in build-asan "${sanitized_tests[@]}"
    wait_behind
    # Short libFuzzer runs of the parsers (clang 16 builds the fuzz targets and what they use; clang 14,
    # Debian's default, crashes on some of the helpers' sources).
    CC=clang-16 CXX=clang++-16 configure build-fuzz "${fuzz_build[@]}"
    stage "build-tsan tests, build-fuzz build behind them"
    build_behind build-fuzz --target fuzz_all
    ctest_in build-tsan "${threads_tests[@]}"
    wait_behind
    configure_plain
    stage "build-fuzz runs, build-plain build behind them"
    build_behind build-plain "${plain_programs[@]}"
    ctest --test-dir build-fuzz -L fuzz -j "$jobs" --output-on-failure
    wait_behind
fi
stage_end
