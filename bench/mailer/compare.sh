#!/usr/bin/env bash
# Runs the bulk mailer over COUNT addressees (default 2000, pauses 0) on a fresh database made by
# orvix-mkdb, then Python's smtplib sending as many messages, and prints both rates. Needs the
# peers (scripts/test-peers.sh start) and their peers.env in the environment.
set -euo pipefail
tool=$(realpath "${1:?usage: compare.sh path/to/mailer_bench path/to/orvix-mkdb [COUNT]}")
mkdb=$(realpath "${2:?usage: compare.sh path/to/mailer_bench path/to/orvix-mkdb [COUNT]}")
count=${3:-2000}
: "${ORVIX_TEST_SMTP_PORT:?load peers.env of the running peers first}"
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$mkdb" "$work/crm.fdb" --no-forced-writes --quiet --schema-dir "$here/../../tests/schema"
key=$(openssl rand -hex 8)
hex=$(printf '%s' "$ORVIX_TEST_SMTP_PASSWORD" | od -An -tx1 | tr -d ' \n')
stored=$(/usr/bin/python3 "$here/../../tests/service/config/credentials/stored_password_vectors.py" "$key" "$hex")
mkdir -p "$work/dir"
ours=$("$tool" "$work/crm.fdb" "$ORVIX_TEST_SMTP_HOST:$ORVIX_TEST_SMTP_PORT" "$ORVIX_TEST_SMTP_USER" "$stored" "$key" \
    "$count" "$work/dir")
theirs=$(/usr/bin/python3 "$here/smtplib_reference.py" "$ORVIX_TEST_SMTP_HOST" "$ORVIX_TEST_SMTP_PORT" \
    "$ORVIX_TEST_SMTP_USER" "$ORVIX_TEST_SMTP_PASSWORD" "$count")
printf '%-10s %12s %12s %6s\n' addressees mailer_per_s smtplib_per_s ratio
printf '%-10d %12.1f %12.1f %6.2f\n' "$count" "$ours" "$theirs" "$(echo "$ours / $theirs" | bc -l)"
