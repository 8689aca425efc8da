# shellcheck shell=bash
# Sourced by the Firebird scripts: an engine root folder of our own. With FIREBIRD (and
# FIREBIRD_LOCK) pointing at it, the server and the tools that open files in-process read this
# folder's configuration and keep their lock files here, not the machine's.

fb_dir=
for candidate in /usr/lib/*/firebird/3.0; do
    if [ -d "$candidate" ]; then fb_dir=$candidate; break; fi
done
if [ -z "$fb_dir" ] || [ ! -x /usr/sbin/firebird ]; then
    echo "Firebird 3.0 is not installed: run scripts/install-deps.sh" >&2
    exit 1
fi

# ROOT SECURITY_DB: everything but firebird.conf, which the caller writes.
make_engine_root() {
    local root=$1 security_db=$2 f
    mkdir -p "$root"
    chmod 700 "$root"
    for f in firebird.msg lib plugins UDF include; do ln -sfn "$fb_dir/$f" "$root/$f"; done
    # The character sets must be real files here: through a symlinked folder WIN1250 is unknown.
    mkdir -p "$root/intl" "$root/lock"
    cp "$fb_dir/intl/libfbintl.so" "$fb_dir/intl/fbintl.conf" "$root/intl/"
    cp "$fb_dir/plugins.conf" "$fb_dir/fbtrace.conf" "$root/"
    cat > "$root/databases.conf" <<CONF
security.db = $security_db
{
	RemoteAccess = false
	DefaultDbCachePages = 50
}
CONF
}

# ROOT COMMAND...: runs a tool with the engine of ROOT.
with_engine_root() {
    local root=$1
    shift
    FIREBIRD="$root" FIREBIRD_LOCK="$root/lock" "$@"
}
