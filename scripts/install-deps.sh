#!/usr/bin/env bash
# Installs the Debian packages listed in scripts/deps/*.txt that are not installed yet, and Debian's
# nodejs and npm when the commands node and npm are missing (a Node.js already on the machine is left
# as it is). Quiet and quick when everything is there; run as root or through sudo.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mapfile -t wanted < <(cat "$here"/deps/*.txt | sed 's/#.*//' | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)
# The build fetches Leaflet with npm and the page tests run in node: any Node.js will do, so only
# the commands are asked for, not Debian's packages by name.
command -v node >/dev/null || wanted+=(nodejs)
command -v npm >/dev/null || wanted+=(npm)
missing=()
for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "== Installing ${#missing[@]} Debian packages (the first time this takes several minutes): ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
# The Firebird server package is here for /usr/sbin/firebird: tests run private instances of it
# (scripts/firebird-private.sh). Installed without a preset, the machine's own server gets a
# random SYSDBA password from the package, never a well-known one.
export DEBIAN_FRONTEND=noninteractive
log=$(mktemp /tmp/orvix-install-deps.XXXXXX.log)
run() {  # apt's output goes to the log, and to the terminal when it fails
    if ! "${sudo_cmd[@]}" "$@" >>"$log" 2>&1; then
        tail -n 40 "$log" >&2
        echo "install-deps.sh: '$*' failed; the whole output is in $log" >&2
        exit 1
    fi
}
run apt-get update -qq
run apt-get install -y -q --no-install-recommends "${missing[@]}"
rm -f "$log"
echo "== Installed."
