#!/usr/bin/env python3
"""What a station's monitoring gets from the supervision endpoint while outsiders hold
its connections: the headless program runs with [Supervision] on a loopback address of
its own and a token; 300 connections that never finish their request are held on the
port for 20 s (each one cut by the program is opened again at once, from the same
address as the monitor); meanwhile /health is asked with the token 20 times, one a
second, each given 5 s. Then, with the port quiet, how long an HTTP/1.0 check and an
HTTP/1.1 one that sends "Connection: close" wait for the close after their answer.
Prints the figures; asserts nothing.

    bench/supervision_outsiders.py [build folder] [--held N] [--seconds S] [--silent]
                                   [--no-reopen]

BENCH_PROGRAM=<path> runs another build of the program, to compare two versions.
"""

import argparse
import os
import selectors
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

TOKEN = "bench-token"
SETTINGS = "c/Mirevox/Ondelia/Settings/KZ3_Trelvo"


def own_loopback_address():
    """An address of the loopback network for this run alone, so a fixed port meets no
    other run's."""
    pid = os.getpid()
    return "127.%d.%d.%d" % (1 + pid % 250, (pid // 250) % 250, 2 + (pid // 62500) % 250)


def answer_of(sock, deadline):
    """Reads one answer (head and Content-Length body); returns (status, data), or None
    with why not."""
    data = b""
    while True:
        head_end = data.find(b"\r\n\r\n")
        if head_end >= 0:
            length = 0
            for line in data[:head_end].split(b"\r\n")[1:]:
                name, _, value = line.partition(b":")
                if name.strip().lower() == b"content-length":
                    length = int(value.strip())
            if len(data) >= head_end + 4 + length:
                return (int(data.split(b" ", 2)[1]), data), None
        left = deadline - time.monotonic()
        if left <= 0:
            return None, "no answer in time"
        sock.settimeout(left)
        try:
            chunk = sock.recv(65536)
        except socket.timeout:
            return None, "no answer in time"
        except OSError:
            return None, "closed unanswered"
        if not chunk:
            return None, "closed unanswered"
        data += chunk


def ask(address, port, request, timeout):
    """One request on a fresh connection: its status, or None with why it has none."""
    deadline = time.monotonic() + timeout
    try:
        sock = socket.create_connection((address, port), timeout=timeout)
    except OSError:
        return None, "not connected"
    try:
        sock.sendall(request)
        reply, why = answer_of(sock, deadline)
        return (reply[0], None) if reply else (None, why)
    except OSError:
        return None, "closed unanswered"
    finally:
        sock.close()


def close_after_answer(address, port, request):
    """Milliseconds from the whole answer read to the program's close (None: no close in 15 s)."""
    sock = socket.create_connection((address, port), timeout=5)
    try:
        sock.sendall(request)
        if answer_of(sock, time.monotonic() + 5)[0] is None:
            return None
        answered = time.monotonic()
        sock.settimeout(15)
        try:
            while sock.recv(4096):
                pass
        except OSError:
            return None
        return (time.monotonic() - answered) * 1000.0
    finally:
        sock.close()


def cpu_seconds(pid):
    """User and system CPU time of a process, in seconds."""
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class Outsiders(threading.Thread):
    """Holds `count` connections that send the start of a request (or nothing) and never
    finish it; each one closed by the program is opened again at once (unless told not
    to)."""

    def __init__(self, address, port, count, start, reopen):
        super().__init__(daemon=True)
        self.address, self.port, self.count = address, port, count
        self.start_bytes, self.reopen = start, reopen
        self.selector = selectors.DefaultSelector()
        self.stopping = threading.Event()
        self.opened = 0
        self.cut = 0

    def open_one(self):
        sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        sock.setblocking(False)
        sock.connect_ex((self.address, self.port))
        self.selector.register(sock, selectors.EVENT_WRITE, "connecting")
        self.opened += 1

    def run(self):
        for _ in range(self.count):
            self.open_one()
        while not self.stopping.is_set():
            for key, _ in self.selector.select(timeout=0.1):
                sock = key.fileobj
                if key.data == "connecting":
                    if sock.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR) != 0:
                        self.selector.unregister(sock)
                        sock.close()
                        self.cut += 1
                        self.reopen and self.open_one()
                        continue
                    try:
                        if self.start_bytes:
                            sock.send(self.start_bytes)
                    except OSError:
                        pass
                    self.selector.modify(sock, selectors.EVENT_READ, "held")
                    continue
                try:
                    closed = not sock.recv(4096)
                except OSError:
                    closed = True
                if closed:
                    self.selector.unregister(sock)
                    sock.close()
                    self.cut += 1
                    self.reopen and self.open_one()
        for key in list(self.selector.get_map().values()):
            key.fileobj.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--held", type=int, default=300)
    parser.add_argument("--seconds", type=int, default=20)
    parser.add_argument("--silent", action="store_true",
                        help="the outsiders send nothing (else the start of a request)")
    parser.add_argument("--no-reopen", action="store_true",
                        help="a connection the program cuts is not opened again")
    args = parser.parse_args()
    program = os.environ.get("BENCH_PROGRAM") or os.path.join(args.build, "src", "KZ3_Trelvo")
    address, port = own_loopback_address(), 9191
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, SETTINGS))
        with open(os.path.join(root, SETTINGS, "KZ3_Trelvo.Ini"), "wb") as ini:
            ini.write(("[Supervision]\r\nPort=%d\r\nAdresse=%s\r\nJeton=%s\r\n"
                       % (port, address, TOKEN)).encode())
        child = subprocess.Popen([program, "--headless", "--root", root],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            health = ("GET /health HTTP/1.1\r\nHost: station\r\nAuthorization: Bearer %s\r\n\r\n"
                      % TOKEN).encode()
            for _ in range(300):
                if ask(address, port, health, 1)[0] is not None:
                    break
                time.sleep(0.1)
            else:
                print("supervision_outsiders: the endpoint never answered")
                return 1

            start_bytes = b"" if args.silent else b"GET /health HTTP/1.1\r\nHost: station\r\n"
            outsiders = Outsiders(address, port, args.held, start_bytes, not args.no_reopen)
            outsiders.start()
            time.sleep(1)  # the outsiders settle in
            cpu_before = cpu_seconds(child.pid)
            answered = 0
            missed = {}
            waits = []
            start = time.monotonic()
            for i in range(args.seconds):
                asked = time.monotonic()
                status, why = ask(address, port, health, 5)
                if status is not None:
                    answered += 1
                    waits.append((time.monotonic() - asked) * 1000.0)
                else:
                    missed[why] = missed.get(why, 0) + 1
                wait = start + i + 1 - time.monotonic()
                if wait > 0:
                    time.sleep(wait)
            cpu = cpu_seconds(child.pid) - cpu_before
            elapsed = time.monotonic() - start
            outsiders.stopping.set()
            outsiders.join()
            print("supervision_outsiders: %d unfinished connections (%s, %s) held for %d s "
                  "(%d opened, %d cut by the program, which took %.0f %% of a CPU): "
                  "/health answered %d of %d%s%s"
                  % (args.held, "silent" if args.silent else "the start of a request",
                     "not opened again" if args.no_reopen else "opened again when cut",
                     args.seconds, outsiders.opened, outsiders.cut, 100.0 * cpu / elapsed,
                     answered, args.seconds,
                     "".join(" (%s: %d)" % item for item in sorted(missed.items())),
                     ", in %.1f ms at the median, %.1f ms at most"
                     % (statistics.median(waits), max(waits)) if waits else ""))

            time.sleep(1)
            for name, request in (
                    ("HTTP/1.0", "GET /health HTTP/1.0\r\nAuthorization: Bearer %s\r\n\r\n"),
                    ("Connection: close", "GET /health HTTP/1.1\r\nHost: station\r\n"
                                          "Connection: close\r\nAuthorization: Bearer %s\r\n\r\n")):
                ms = close_after_answer(address, port, (request % TOKEN).encode())
                print("supervision_outsiders: %s check closed %s after its answer"
                      % (name, "never (15 s)" if ms is None else "%.2f ms" % ms))
        finally:
            child.terminate()
            child.wait(30)
    return 0


if __name__ == "__main__":
    sys.exit(main())
