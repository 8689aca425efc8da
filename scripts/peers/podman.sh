#!/usr/bin/env bash
# The test run's container runtime for the Python tool: podman (with runc) over a storage of its
# own in $ORVIX_PEERS_DIR/podman, holding one image built here from this machine's own Python (no
# registry is reachable, so nothing is pulled). The machine's podman storage and configuration are
# never used: the tests hand podman the two configuration files below through CONTAINERS_CONF and
# CONTAINERS_STORAGE_CONF. Adds the ORVIX_TEST_PODMAN_* settings to $ORVIX_PEERS_DIR/peers.env.
set -euo pipefail
: "${ORVIX_PEERS_DIR:?ORVIX_PEERS_DIR must name the peers folder of this run}"
dir=$ORVIX_PEERS_DIR/podman
# The name the configuration gives by default, so the tool finds it unconfigured.
image=prog-run-py:latest
python=/usr/bin/python3

private_podman() {
    CONTAINERS_CONF=$dir/containers.conf CONTAINERS_STORAGE_CONF=$dir/storage.conf podman "$@"
}

# The smallest root in which "python" runs scripts that use the standard library.
build_root() {
    local root=$1 real
    real=$(readlink -f "$python")
    mkdir -p "$root"/usr/bin "$root"/usr/lib "$root"/usr/lib64 "$root"/in "$root"/out "$root"/tmp "$root"/etc \
        "$root"/proc "$root"/sys "$root"/dev
    cp "$real" "$root/usr/bin/"
    ln -s "$(basename "$real")" "$root/usr/bin/python"
    ln -s "$(basename "$real")" "$root/usr/bin/python3"
    ln -s usr/bin "$root/bin"
    ln -s usr/lib "$root/lib"
    ln -s usr/lib64 "$root/lib64"
    # The interpreter's libraries and those of its compiled standard modules, at their own paths:
    # the closure of their NEEDED entries, read with readelf (running ldd on each is far slower).
    local cache lib path file
    local -A seen=()
    local queue=()
    cache=$(ldconfig -p)
    mapfile -t queue < <(find "$("$python" -c 'import sysconfig; print(sysconfig.get_path("platstdlib"))')" \
        -path '*/lib-dynload/*.so')
    queue=("$real" "${queue[@]}")
    path=$(readelf -l "$real" | sed -n 's/.*program interpreter: \(.*\)]$/\1/p')
    mkdir -p "$root$(dirname "$path")"
    cp -L "$path" "$root$path"
    while [ ${#queue[@]} -gt 0 ]; do
        file=${queue[0]}
        queue=("${queue[@]:1}")
        for lib in $(readelf -d "$file" | sed -n 's/.*Shared library: \[\(.*\)\]$/\1/p'); do
            [ -n "${seen[$lib]:-}" ] && continue
            path=$(awk -v name="$lib" '$1 == name && /x86-64/ { print $NF; exit }' <<< "$cache")
            seen[$lib]=${path:-missing}
            [ -n "$path" ] || continue
            mkdir -p "$root$(dirname "$path")"
            cp -L "$path" "$root$path"
            queue+=("$path")
        done
    done
    local stdlib
    stdlib=$("$python" -c 'import sysconfig; print(sysconfig.get_path("stdlib"))')
    mkdir -p "$root$(dirname "$stdlib")"
    tar -C "$(dirname "$stdlib")" --exclude=test --exclude=dist-packages --exclude=__pycache__ \
        --exclude=idlelib --exclude=tkinter --exclude=ensurepip -cf - "$(basename "$stdlib")" |
        tar -C "$root$(dirname "$stdlib")" -xf -
}

case "${1:-}" in
start)
    if ! command -v podman > /dev/null || ! command -v runc > /dev/null; then
        echo "The podman peer needs podman and runc (scripts/install-deps.sh installs them)" >&2
        exit 1
    fi
    rm -rf "$dir"
    mkdir -p "$dir"/storage "$dir"/run "$dir"/tmp "$dir"/networks "$dir"/var-lib-upper "$dir"/var-lib-work
    chmod 700 "$dir"
    # runc keeps its state in /run/runc; the stop removes it again when this run made it.
    [ -e /run/runc ] || touch "$dir/made-run-runc"
    cat > "$dir/storage.conf" <<CONF
[storage]
driver = "overlay"
runroot = "$dir/run"
graphroot = "$dir/storage"
CONF
    cat > "$dir/containers.conf" <<CONF
[containers]
default_ulimits = ["nofile=20000:20000", "nproc=32768:32768"]
[engine]
runtime = "runc"
cgroup_manager = "cgroupfs"
events_logger = "file"
events_logfile_path = "$dir/events.log"
tmp_dir = "$dir/tmp"
[network]
network_config_dir = "$dir/networks"
CONF
    build_root "$dir/rootfs" > "$dir/build.log" 2>&1 || { cat "$dir/build.log" >&2; exit 1; }
    # An import records its blobs in /var/lib/containers/cache whatever the storage is; in a mount
    # namespace of its own that folder lands in an overlay whose changes stay in $dir.
    if ! tar -C "$dir/rootfs" -cf - . | unshare -m --propagation private sh -c '
            mount -t overlay overlay -o "lowerdir=/var/lib,upperdir=$1/var-lib-upper,workdir=$1/var-lib-work" /var/lib &&
            CONTAINERS_CONF=$1/containers.conf CONTAINERS_STORAGE_CONF=$1/storage.conf podman import -q - "$2"' \
            sh "$dir" "$image" >> "$dir/build.log" 2>&1; then
        echo "The podman peer could not build its image; its log:" >&2
        cat "$dir/build.log" >&2
        exit 1
    fi
    rm -rf "$dir/rootfs"
    if ! echo 'print(6 * 7)' | private_podman run -i --rm --network=none --pull=never "$image" python - \
            > "$dir/check.log" 2>&1 || [ "$(cat "$dir/check.log")" != 42 ]; then
        echo "The podman peer's image does not run Python; its log:" >&2
        cat "$dir/check.log" >&2
        exit 1
    fi
    cat >> "$ORVIX_PEERS_DIR/peers.env" <<ENV
ORVIX_TEST_PODMAN_CONF=$dir/containers.conf
ORVIX_TEST_PODMAN_STORAGE_CONF=$dir/storage.conf
ORVIX_TEST_PODMAN_IMAGE=$image
ENV
    ;;
stop)
    if [ -f "$dir/storage.conf" ]; then
        private_podman rm -af -t 0 > /dev/null 2>&1 || true
        private_podman rmi -af > /dev/null 2>&1 || true
        rm -rf "$dir"/storage "$dir"/run
    fi
    if [ -f "$dir/made-run-runc" ]; then
        rmdir /run/runc 2> /dev/null || true
        rm -f "$dir/made-run-runc"
    fi
    ;;
*) echo "usage: $0 start|stop" >&2; exit 2 ;;
esac
