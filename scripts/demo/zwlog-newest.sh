#!/usr/bin/env bash
# The newest rows of a database's task log (ZWLOG), newest first: time, task, kind and the start
# of the text. ./run.sh shows them after the service stops.
#   zwlog-newest.sh DATABASE [ROWS=12]
set -euo pipefail
usage() { echo "usage: $0 DATABASE [ROWS]" >&2; exit 2; }
[ $# -ge 1 ] || usage
database=$1
rows=${2:-12}
[[ $rows =~ ^[0-9]+$ ]] || usage
# The time is put together field by field: a cast of the whole value to text is as long as the
# hour has digits, and a fixed-length cast fails from 10:00 on.
isql-fb -q -b -ch UTF8 -user SYSDBA "$database" <<SQL | sed '/^$/d'
SET LIST OFF;
SELECT FIRST $rows
    EXTRACT(YEAR FROM DATA) || '-' || LPAD(EXTRACT(MONTH FROM DATA), 2, '0') || '-' ||
    LPAD(EXTRACT(DAY FROM DATA), 2, '0') || ' ' || LPAD(EXTRACT(HOUR FROM DATA), 2, '0') || ':' ||
    LPAD(EXTRACT(MINUTE FROM DATA), 2, '0') || ':' ||
    LPAD(CAST(FLOOR(EXTRACT(SECOND FROM DATA)) AS INTEGER), 2, '0') AS KIEDY,
    IDZADANIA, TYPLOG, CAST(SUBSTRING(INFO FROM 1 FOR 80) AS VARCHAR(80)) AS INFO
FROM ZWLOG ORDER BY ID DESC;
SQL
