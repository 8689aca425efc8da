#!/usr/bin/env bash
# Installs the page tests' JavaScript dependencies (pinned in package-lock.json) into BUILD_DIR/dash-web
# with `npm ci`; does nothing when that folder already holds this very lock file's packages.
set -euo pipefail
build=${1:?usage: install.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
dest=$build/dash-web
stamp=$dest/node_modules/.orvix-lock.json
if [ -f "$stamp" ] && cmp -s "$stamp" "$here/package-lock.json"; then
    exit 0
fi
mkdir -p "$dest"
cp "$here/package.json" "$here/package-lock.json" "$dest/"
# Several test runs may start at once: one installs, the others wait for it.
exec 9>"$dest/.install.lock"
flock 9
if [ -f "$stamp" ] && cmp -s "$stamp" "$here/package-lock.json"; then
    exit 0
fi
(cd "$dest" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
cp "$here/package-lock.json" "$stamp"
