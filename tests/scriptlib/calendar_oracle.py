"""Independent Polish working-day calendar: for every day from FIRST to LAST (ISO dates) one line
"serial type next_working_serial", serials counted in days from 1899-12-30."""
import datetime
import sys

from dateutil.easter import easter

FIXED = {(1, 1), (1, 6), (5, 1), (5, 3), (8, 15), (11, 1), (11, 11), (12, 25), (12, 26)}
EPOCH = datetime.date(1899, 12, 30)


def is_holiday(day):
    if (day.month, day.day) in FIXED:
        return True
    if day.month == 12 and day.day == 24 and day.year >= 2025:
        return True
    offset = (day - easter(day.year)).days
    return offset in (0, 1, 49, 60)


def day_type(day):
    if is_holiday(day) or day.isoweekday() == 7:
        return 3
    return 1 if day.isoweekday() == 6 else 0


first = datetime.date.fromisoformat(sys.argv[1])
last = datetime.date.fromisoformat(sys.argv[2])
day = first
out = []
while day <= last:
    following = day + datetime.timedelta(days=1)
    while day_type(following) != 0:
        following += datetime.timedelta(days=1)
    out.append(f"{(day - EPOCH).days} {day_type(day)} {(following - EPOCH).days}")
    day += datetime.timedelta(days=1)
print("\n".join(out))
