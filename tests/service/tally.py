#!/usr/bin/python3
"""What the simulated units received during one case of the service tests: the
numbered messages of the case's player ("KEY=PREFIX NNNNNN") and the logins.

Usage: tally.py KEY PREFIX SENT RECORD:FIRST_LINE...
  KEY: the key the player's messages set (rds.rt for radio texts).
  SENT: the numbers 1..SENT the player sent (the ones that had to arrive).
  RECORD: a simulator's --record --timestamps file, read from FIRST_LINE (1-based)
  on; several records (the unit moved to another simulator) are merged by their
  time stamps, the clock every process of the machine shares.
Prints one line: "sent N lost N out_of_order N twice N logins N last N".
  lost: numbers up to SENT never received; out_of_order: first receptions of a
  number below one received before; twice: receptions beyond the first of a
  number; logins: login lines; last: the highest number received.
"""
import sys

prefix = sys.argv[1] + "=" + sys.argv[2] + " "
sent = int(sys.argv[3])
received = []  # (time stamp, number)
logins = 0
for spec in sys.argv[4:]:
    path, first = spec.rsplit(":", 1)
    with open(path, encoding="utf-8", errors="replace") as f:
        for index, line in enumerate(f, 1):
            if index < int(first):
                continue
            stamp, _, text = line.rstrip("\n").partition(" ")
            if text.startswith(prefix):
                received.append((int(stamp), int(text[len(prefix):])))
            elif text.startswith("login"):
                logins += 1
received.sort(key=lambda entry: entry[0])

seen = set()
highest = 0
out_of_order = 0
twice = 0
for _, number in received:
    if number in seen:
        twice += 1
        continue
    seen.add(number)
    if number < highest:
        out_of_order += 1
    highest = max(highest, number)
lost = sum(1 for number in range(1, sent + 1) if number not in seen)
print("sent %d lost %d out_of_order %d twice %d logins %d last %d"
      % (sent, lost, out_of_order, twice, logins, highest))
