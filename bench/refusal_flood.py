#!/usr/bin/env python3
"""What a flood of refused datagrams costs the trace log, and whether a message gets through.

The headless program runs on a fresh root with one simulated unit (unit 0) and
listener 0 on the loopback, open to any sender (Sources blank, the default). A sender
writes datagrams the listener must refuse, most with a control character in the
command, one in fifty longer than 1024 bytes, at a steady rate; one valid message
goes in the middle of them. The program is left running a while (so that the counts
of the refusals are told in the log), then stopped. Prints the growth of the trace
log's files (give or take one batch of lines logged at start) and whether the unit
received the valid message.

    bench/refusal_flood.py [build folder] [--datagrams N] [--rate R] [--after S]
        (default: build, 50 000 datagrams at 16 000 a second, 95 s after)

BENCH_PROGRAM=<path> runs another build of the program, to compare two versions.
"""

import argparse
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

VALID = b"<SD4:rds.ps=FLOODOK><NoSound4:0>"
CONTROL = b"<SD4:rds.ps=" + b"A" * 980 + b"\x01>"
TOO_LONG = b"<SD4:rds.ps=" + b"B" * 1500 + b">"


def told(root):
    """The trace lines that count the refusals (the program's own figure)."""
    lines = []
    for folder, _, names in os.walk(root):
        for name in sorted(names):
            if name.lower().endswith(".log"):
                with open(os.path.join(folder, name), "rb") as log:
                    for line in log.read().decode("cp1252", errors="replace").splitlines():
                        if re.search(r"more datagrams? refused", line):
                            lines.append(line)
    return lines


def log_bytes(root):
    """The bytes of every trace log file under the root."""
    total = 0
    for folder, _, names in os.walk(root):
        for name in names:
            if name.lower().endswith(".log"):
                total += os.path.getsize(os.path.join(folder, name))
    return total


class Lines:
    """A child's standard output, read on a thread, searched by pattern."""

    def __init__(self, process):
        self.text = ""
        self.changed = threading.Condition()
        threading.Thread(target=self._read, args=(process,), daemon=True).start()

    def _read(self, process):
        for line in process.stdout:
            with self.changed:
                self.text += line.decode(errors="replace")
                self.changed.notify_all()

    def wait_for(self, pattern, timeout):
        deadline = time.monotonic() + timeout
        with self.changed:
            while True:
                found = re.search(pattern, self.text)
                left = deadline - time.monotonic()
                if found or left <= 0:
                    return found
                self.changed.wait(left)


def stop(process):
    process.terminate()
    try:
        process.wait(30)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--datagrams", type=int, default=50000)
    parser.add_argument("--rate", type=float, default=16000.0, help="datagrams a second")
    parser.add_argument("--after", type=float, default=95.0, help="seconds before the stop")
    args = parser.parse_args()
    build = os.path.realpath(args.build)
    program_path = os.environ.get("BENCH_PROGRAM") or os.path.join(build, "src", "KZ3_Trelvo")
    if not os.access(program_path, os.X_OK):
        print(f"refusal_flood: {program_path} is not an executable file")
        return 2

    root = tempfile.mkdtemp(prefix="refusal-flood-")
    record = os.path.join(root, "received.txt")
    simulator = subprocess.Popen(
        [os.path.join(build, "tools", "sound4-sim"), "--port", "0", "--units", "1",
         "--password", "ravin", "--record", record],
        stdout=subprocess.PIPE,
        stderr=subprocess.DEVNULL,
    )
    program = None
    try:
        unit = Lines(simulator).wait_for(r"listening on [^:\s]+:(\d+)", 10)
        if not unit:
            print("refusal_flood: the simulator did not start")
            return 1
        settings = os.path.join(root, "c/Mirevox/Ondelia/Settings/KZ3_Trelvo")
        os.makedirs(settings)
        with open(os.path.join(settings, "KZ3_Trelvo.Ini"), "wb") as ini:
            ini.write(
                f"[Sound4]\r\nIP_0=127.0.0.1\r\nPort_0={unit.group(1)}\r\nConnected_0=1\r\n"
                "[Peripheriques_Reseau_Reception_UDP_0]\r\nIP=127.0.0.1\r\nPort=0\r\nActif=1\r\n"
                .encode()
            )
        program = subprocess.Popen(
            [program_path, "--headless", "--root", root],
            stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL,
        )
        output = Lines(program)
        listener = output.wait_for(r"UDP listener 0 on [^\n]*:(\d+)", 20)
        if not listener or not output.wait_for(r"\(headless\)", 20):
            print("refusal_flood: the program did not start with its listener")
            return 1
        time.sleep(3)  # the login, and the lines of the start written
        before = log_bytes(root)

        sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        target = ("127.0.0.1", int(listener.group(1)))
        start = time.monotonic()
        for n in range(args.datagrams):
            if n == args.datagrams // 2:
                sender.sendto(VALID, target)
            sender.sendto(TOO_LONG if n % 50 == 0 else CONTROL, target)
            if n % 200 == 199:
                # Paced, so that the flood tells what the program does with it rather
                # than what the system's receive buffer drops.
                ahead = start + (n + 1) / args.rate - time.monotonic()
                if ahead > 0:
                    time.sleep(ahead)
        sent_in = time.monotonic() - start
        sender.close()

        deadline = time.monotonic() + 10
        arrived = False
        while not arrived and time.monotonic() < deadline:
            time.sleep(0.2)
            with open(record, "rb") as received:
                arrived = b"rds.ps=FLOODOK" in received.read()
        time.sleep(max(0.0, args.after - 10))
        stop(program)
        program = None
        grown = log_bytes(root) - before
        print(
            f"refusal_flood: {args.datagrams} refused datagrams (and one valid) sent in "
            f"{sent_in:.1f} s"
        )
        print(f"refusal_flood: trace log grew by {grown / 1e6:.2f} MB ({grown} bytes)")
        print(f"refusal_flood: the valid message reached the unit: {'yes' if arrived else 'NO'}")
        for line in told(root):
            print(f"refusal_flood: logged: {line}")
        return 0
    finally:
        if program:
            stop(program)
        stop(simulator)
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
