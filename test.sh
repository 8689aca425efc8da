#!/usr/bin/env bash
# Installs what is missing, builds, starts the local peers the tests need (private instances,
# see README "Testing"), runs the tests, stops what it started and checks that the machine's own
# Firebird configuration and security database are as they were. In CI (CI=true) warnings are
# errors, the tests run a second time under AddressSanitizer + UBSan and the suites where threads
# meet (label "threads") a third time under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc)
# Many tests wait on servers and child processes, so more of them run at once than there are
# cores (the suite is checked to pass at four per core on two cores).
test_jobs=$((jobs * 4 < 16 ? jobs * 4 : 16))

scripts/install-deps.sh

werror=OFF
[ "${CI:-}" = "true" ] && werror=ON

build_and_test() {  # build dir, ctest selection args (an array name), extra cmake args...
    local dir=$1; local -n selection=$2; shift 2
    cmake -S . -B "$dir" -DORVIX_WERROR=$werror "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
    ctest --test-dir "$dir" -j "$test_jobs" --output-on-failure --timeout 600 "${selection[@]}"
}
everything=()
# The layout probes only run the compiler over headers: a sanitizer build has nothing to add.
all_but_layout=(-LE layout)

# The peers are private instances with their folders here (the Firebird server in
# $ORVIX_PEERS_DIR/firebird) and ports of their own; the machine's servers are not used.
ORVIX_PEERS_DIR=$(mktemp -d /tmp/orvix-peers.XXXXXX)
export ORVIX_PEERS_DIR
# The machine's Firebird configuration and security database, to show the run left them alone.
scripts/check-system-firebird.sh record "$ORVIX_PEERS_DIR/system-firebird"
cleanup() {
    local status=$?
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

build_and_test build everything
if [ "${CI:-}" = "true" ] || [ "${ORVIX_ASAN:-}" = "1" ]; then
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp \
        build_and_test build-asan all_but_layout -DCMAKE_BUILD_TYPE=Debug -DORVIX_SANITIZE=ON -DORVIX_BENCH=OFF
    # Only the targets of the "threads" suites are built; the tests carry their TSAN_OPTIONS.
    cmake -S . -B build-tsan -DORVIX_WERROR=$werror -DORVIX_TSAN=ON -DORVIX_BENCH=OFF >/dev/null
    cmake --build build-tsan -j "$jobs" --target thread_tests
    ctest --test-dir build-tsan -L threads -j "$test_jobs" --output-on-failure --timeout 600
    # Short libFuzzer runs of the parsers (clang 16 builds the fuzz targets and what they use; clang 14,
    # Debian's default, crashes on some of the helpers' sources).
    CC=clang-16 CXX=clang++-16 cmake -S . -B build-fuzz -DORVIX_FUZZ=ON -DORVIX_BENCH=OFF >/dev/null
    cmake --build build-fuzz -j "$jobs" --target fuzz_all
    ctest --test-dir build-fuzz -L fuzz -j "$jobs" --output-on-failure
fi
