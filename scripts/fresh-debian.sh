#!/usr/bin/env bash
# Runs the README's two commands as a newcomer would: in a pristine Debian 12 root made from the
# Debian archive, on a clean clone of this repository's HEAD (committed work only), with nothing of
# this machine's builds, caches or packages inside. Prints each command's exit code and wall time.
#   scripts/fresh-debian.sh                 ./run.sh --for 70, then ./test.sh
#   scripts/fresh-debian.sh --run-only      ./run.sh --for 70 alone
#   scripts/fresh-debian.sh --keep          keeps the root (its path is printed) for a look inside
#   ORVIX_FRESH_ROOT=DIR                    where the root is made (default: a new folder in /var/tmp)
# Needs root (mmdebstrap, chroot, mount and PID namespaces) and the Debian and npm archives.
# The processes inside share this machine's network (apt, npm) but see their own /proc, /tmp and
# /run; package scripts inside are kept from starting or stopping services.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

run_only=0
keep=0
for arg in "$@"; do
    case $arg in
        --run-only) run_only=1 ;;
        --keep) keep=1 ;;
        -h | --help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "unknown option: $arg (see --help)" >&2; exit 2 ;;
    esac
done
[ "$(id -u)" -eq 0 ] || { echo "fresh-debian.sh needs root" >&2; exit 1; }
command -v mmdebstrap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq mmdebstrap >/dev/null

root=${ORVIX_FRESH_ROOT:-$(mktemp -d /var/tmp/orvix-fresh.XXXXXX)}
results=$root.results
cleanup() {
    if [ $keep -eq 1 ]; then
        echo "the root stays in $root"
    else
        rm -rf --one-file-system "$root"
    fi
}
trap cleanup EXIT

say() { echo "== fresh-debian: $*"; }

say "making a minimal bookworm root in $root"
rmdir "$root" 2>/dev/null || true
start=$SECONDS
mmdebstrap --quiet --variant=minbase --include=ca-certificates,git,sudo,procps bookworm "$root" >/dev/null
say "root made in $((SECONDS - start)) s"

# Package scripts inside would otherwise start and stop services, and a stop inside a root that
# shares this machine's processes would stop the machine's own servers.
printf '#!/bin/sh\nexit 101\n' > "$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"
# Only how this machine reaches the archives: its apt sources, name servers, the certificates its
# network path needs and the npm registry settings. Nothing of its builds or packages.
rm -f "$root/etc/apt/sources.list"
cp /etc/apt/sources.list.d/*.sources "$root/etc/apt/sources.list.d/"
cp /etc/resolv.conf "$root/etc/resolv.conf"
if compgen -G "/usr/local/share/ca-certificates/*.crt" >/dev/null; then
    mkdir -p "$root/usr/local/share/ca-certificates"
    cp /usr/local/share/ca-certificates/*.crt "$root/usr/local/share/ca-certificates/"
    chroot "$root" update-ca-certificates >/dev/null 2>&1
fi
for f in /etc/npmrc /usr/etc/npmrc /root/.npmrc; do
    if [ -f "$f" ]; then mkdir -p "$root$(dirname "$f")"; cp "$f" "$root$f"; fi
done

# A clean clone of what is committed, as a user's `git clone` gives it.
mkdir -p "$root/work"
git clone --quiet --no-hardlinks "$repo" "$root/work/orvix"
say "cloned $(git -C "$root/work/orvix" rev-parse --short HEAD) into /work/orvix"

# Each command in the root, in mount and PID namespaces of its own that vanish with it.
inside() {  # command line, as a newcomer types it in the clone
    unshare -m -p -f --propagation private /bin/bash -c '
        set -e
        root=$1; shift
        mount --bind "$root" "$root"
        mount -t proc proc "$root/proc"
        mount --rbind /dev "$root/dev"
        mount --rbind /sys "$root/sys"
        mount -t tmpfs tmpfs "$root/tmp"
        mount -t tmpfs tmpfs "$root/run"
        exec chroot "$root" /usr/bin/env -i HOME=/root TERM="${TERM:-dumb}" LANG=C.UTF-8 \
            PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
            /bin/bash -c "cd /work/orvix && $*"' inside "$root" "$@"
}

: > "$results"
timed() {  # label, command line
    local label=$1 status=0 t0=$SECONDS
    shift
    say "$label: $*"
    inside "$@" || status=$?
    echo "$label: exit $status, $((SECONDS - t0)) s wall" | tee -a "$results"
    return $status
}

overall=0
timed run "./run.sh --for 70" || overall=1
if [ $run_only -eq 0 ]; then
    timed test "./test.sh" || overall=1
fi
say "summary"
cat "$results"
rm -f "$results"
exit $overall
