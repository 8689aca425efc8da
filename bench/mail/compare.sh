#!/usr/bin/env bash
# Sends COUNT messages (default 1000) to the local SMTP peer with our sender and with Python's
# smtplib, the same message text and one session per message in both, and prints the rates.
# Needs the peers (scripts/test-peers.sh start) and their peers.env in the environment.
set -euo pipefail
tool=$(realpath "${1:?usage: compare.sh path/to/mail_bench [COUNT]}")
count=${2:-1000}
: "${ORVIX_TEST_SMTP_PORT:?load peers.env of the running peers first}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
host=$ORVIX_TEST_SMTP_HOST port=$ORVIX_TEST_SMTP_PORT
ours=$("$tool" "$host:$port" "$ORVIX_TEST_SMTP_USER" "$ORVIX_TEST_SMTP_PASSWORD" "$count" "$work/message.eml")
theirs=$(/usr/bin/python3 "$(dirname "$0")/smtplib_reference.py" "$host" "$port" "$ORVIX_TEST_SMTP_USER" \
    "$ORVIX_TEST_SMTP_PASSWORD" "$count" "$work/message.eml")
printf '%-8s %12s %12s %6s\n' messages ours_per_s smtplib_per_s ratio
printf '%-8d %12.1f %12.1f %6.2f\n' "$count" "$ours" "$theirs" "$(echo "$ours / $theirs" | bc -l)"
