#!/usr/bin/env python3
"""What a unit that floods its session with long lines leaves in the program's memory.

A hostile unit (a socket server in this script, speaking enough of the units' login to
be taken) writes lines of 64 KiB starting with "+" as fast as the program reads them,
then closes and stops listening. The headless program runs on a fresh root with that
unit as unit 0. Prints the program's resident memory (RSS) at start, the peak during
the flood, and 60 s after the unit is gone (the program returns freed memory to the
system every 30 s).

    bench/telnet_flood.py [build folder] [--seconds S] [--after S]
        (default: build, a flood of 90 s, 60 s after)

BENCH_PROGRAM=<path> runs another build of the program, to compare two versions.
"""

import argparse
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

LINE = b"+" * (64 * 1024 - 2) + b"\r\n"


def rss_mib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


class FloodingUnit:
    """Takes any login ("OK : LOGIN"), then floods every session until told to stop."""

    def __init__(self):
        self.server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.server.bind(("127.0.0.1", 0))  # kept bound: the program is told this port
        self.server.listen(4)
        self.port = self.server.getsockname()[1]
        self.flooding = threading.Event()
        self.done = threading.Event()
        self.logins = 0
        self.sent = 0
        self.sessions = []
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while not self.done.is_set():
            try:
                conn, _ = self.server.accept()
            except OSError:
                return
            self.sessions.append(conn)
            threading.Thread(target=self._serve, args=(conn,), daemon=True).start()

    def _serve(self, conn):
        pending = b""
        try:
            while b"login" not in pending.lower():
                data = conn.recv(4096)
                if not data:
                    return
                pending += data
            conn.sendall(b"OK : LOGIN\r\n")
            self.logins += 1
            # Whatever the program writes next is read and left unanswered.
            threading.Thread(target=self._drain, args=(conn,), daemon=True).start()
            self.flooding.wait()
            while not self.done.is_set():
                conn.sendall(LINE)
                self.sent += 1
        except OSError:
            pass

    @staticmethod
    def _drain(conn):
        try:
            while conn.recv(65536):
                pass
        except OSError:
            pass

    def gone(self):
        """The unit vanishes: its sessions closed, its port no longer listening."""
        self.done.set()
        for conn in self.sessions:
            try:
                conn.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            conn.close()
        self.server.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--seconds", type=float, default=90.0)
    parser.add_argument("--after", type=float, default=60.0)
    args = parser.parse_args()
    program_path = os.environ.get("BENCH_PROGRAM") or os.path.join(
        os.path.realpath(args.build), "src", "KZ3_Trelvo"
    )

    unit = FloodingUnit()
    root = tempfile.mkdtemp(prefix="telnet-flood-")
    settings = os.path.join(root, "c/Mirevox/Ondelia/Settings/KZ3_Trelvo")
    os.makedirs(settings)
    with open(os.path.join(settings, "KZ3_Trelvo.Ini"), "wb") as ini:
        ini.write(
            f"[Sound4]\r\nIP_0=127.0.0.1\r\nPort_0={unit.port}\r\nConnected_0=1\r\n".encode()
        )
    program = subprocess.Popen(
        [program_path, "--headless", "--root", root],
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
    )
    try:
        deadline = time.monotonic() + 20
        while unit.logins == 0 and time.monotonic() < deadline:
            time.sleep(0.1)
        if unit.logins == 0:
            print("telnet_flood: the program never logged in")
            return 1
        time.sleep(3)  # the rest of its start-up
        start = rss_mib(program.pid)
        print(f"telnet_flood: RSS at start: {start:.1f} MiB")

        unit.flooding.set()
        peak = start
        flood_end = time.monotonic() + args.seconds
        next_told = time.monotonic() + 15
        while time.monotonic() < flood_end:
            time.sleep(0.5)
            now = rss_mib(program.pid)
            peak = max(peak, now)
            if time.monotonic() >= next_told:
                print(f"telnet_flood:   during: {now:.1f} MiB ({unit.sent} lines written)")
                next_told += 15
        during = rss_mib(program.pid)
        print(
            f"telnet_flood: RSS during the flood: peak {peak:.1f} MiB, "
            f"{during:.1f} MiB at its end ({unit.sent} lines of 64 KiB written)"
        )

        unit.gone()
        time.sleep(args.after)
        after = rss_mib(program.pid)
        print(
            f"telnet_flood: RSS {args.after:.0f} s after the unit is gone: {after:.1f} MiB "
            f"({after - start:+.1f} MiB from the start)"
        )
        return 0
    finally:
        program.terminate()
        try:
            program.wait(30)
        except subprocess.TimeoutExpired:
            program.kill()
            program.wait()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
