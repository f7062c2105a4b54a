#!/usr/bin/python3
"""The on-air player, as far as the service tests need one: numbered messages sent
to a listener at a steady rate until SIGTERM, either radio texts (KIND rt,
"<RDS:RT><Msg:PREFIX NNNNNN>", which the relay makes "rds.rt=PREFIX NNNNNN") or raw
commands (KIND raw, "<SD4:system.name=PREFIX NNNNNN><NoSound4:0>"), so that the
simulator's record tells which numbers arrived, in which order and how often.

Usage: player.py KIND PREFIX PORT RATE OUT
  OUT gets the count sent when the player ends; OUT.mark gets the count sent so far
  at each SIGUSR1 (the moment a case's action begins, for the cases that end the
  relay and so cannot count what the player sends after it).
"""
import signal
import socket
import sys
import time

kind, prefix, port, rate, out = sys.argv[1], sys.argv[2], int(sys.argv[3]), float(sys.argv[4]), sys.argv[5]
message = b"<RDS:RT><Msg:%s %06d>" if kind == "rt" else b"<SD4:system.name=%s %06d><NoSound4:0>"
sent = 0
running = True


def stop(_signum, _frame):
    global running
    running = False


def mark(_signum, _frame):
    with open(out + ".mark", "w") as f:
        f.write("%d\n" % sent)


signal.signal(signal.SIGTERM, stop)
signal.signal(signal.SIGUSR1, mark)
sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
start = time.monotonic()
while running:
    # Paced on the start time, so a late wake-up sends its due messages at once
    # rather than slowing the rate.
    due = start + sent / rate
    now = time.monotonic()
    if due > now:
        time.sleep(due - now)
        continue
    sent += 1
    sock.sendto(message % (prefix.encode(), sent), ("127.0.0.1", port))
with open(out, "w") as f:
    f.write("%d\n" % sent)
