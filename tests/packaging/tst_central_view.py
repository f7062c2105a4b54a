#!/usr/bin/python3
"""The central view of several stations: a real Prometheus, configured as the shipped
example says (prometheus-stations.yml: one job, a "station" label), scrapes two
running relays, each with a simulated unit; every query of the shipped dashboard
(trelvo-dashboard.json) then gives each station the value that what happened there
calls for, and a misspelled metric in any of its queries would be caught.

Radio Nord has a second unit that cannot be reached (its messages are held), a
command its unit refuses and a value changed on its unit behind the relay's back,
found by the read-back; Radio Sud relays one value, read back as set.

Usage: tst_central_view.py SOURCE_DIR PROGRAM SIMULATOR
Skipped (77) without prometheus, except on CI, where it must be there.
"""
import json
import os
import re
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

source, program, simulator = sys.argv[1:4]
examples = os.path.join(source, "packaging", "examples")
if not shutil.which("prometheus"):
    if os.environ.get("CI") == "true":
        print("FAIL: prometheus is missing (apt install prometheus)")
        sys.exit(1)
    print("SKIP: prometheus is not installed")
    sys.exit(77)

# A loopback address of this run alone: fixed ports on it meet no other test's.
pid = os.getpid()
address = "127.%d.%d.7" % (1 + pid % 250, (pid // 250) % 250)
token = "the Jeton value of the stations"  # as the example's scrape job sends it
NORD, SUD = "Radio Nord", "Radio Sud"
stations = [(NORD, 9101), (SUD, 9102)]
children = []
work = tempfile.mkdtemp()


def start(args, **kwargs):
    child = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, **kwargs)
    children.append(child)
    return child


def read_until(child, pattern, seconds=30):
    """The first match of pattern in what the child prints, within the time."""
    out = b""
    deadline = time.time() + seconds
    while time.time() < deadline:
        ready, _, _ = select.select([child.stdout], [], [], 0.5)
        if ready:
            chunk = os.read(child.stdout.fileno(), 4096)
            if not chunk:
                break
            out += chunk
            found = re.search(pattern, out)
            if found:
                return found
    raise RuntimeError("%r not printed: %r" % (pattern, out))


def get(url):
    with urllib.request.urlopen(url, timeout=5) as reply:
        return json.load(reply)


def query(expr):
    reply = get("http://%s:9190/api/v1/query?%s" % (address, urllib.parse.urlencode({"query": expr})))
    return reply["data"]["result"]


def per_series(expr, labels):
    """{(label values...): value} of an instant query."""
    return {tuple(s["metric"].get(l) for l in labels): float(s["value"][1]) for s in query(expr)}


def send(port, datagram):
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.sendto(datagram.encode(), ("127.0.0.1", port))


def eq(expected):
    return lambda v: abs(v - expected) < 1e-9


def counted(expected):
    # An increase() over a few samples is extrapolated to the range's ends: within a
    # sample interval of the true count, never a whole one off.
    return lambda v: round(v) == expected


def positive(v):
    return v > 0


def recent(v):
    return 0 <= v < 60


# What each panel must give, by the labels of its legend: one check per series, and
# no series besides. A panel without an entry here fails.
units = [(NORD, "1"), (NORD, "2"), (NORD, "3"), (NORD, "4"), (SUD, "1"), (SUD, "2"), (SUD, "3"), (SUD, "4")]
expected = {
    "Units up, per station": {(NORD,): eq(0.5), (SUD,): eq(1)},
    "Units not up": {(NORD,): eq(1), (SUD,): eq(0)},
    "Held messages": {u: eq(2 if u == (NORD, "2") else 0) for u in units},
    "Refused commands (5 min)": {(NORD,): counted(1), (SUD,): counted(0)},
    "Incidents (1 h)": {(NORD,): positive, (SUD,): counted(0)},
    "Last answer age": {(NORD, "1"): recent, (SUD, "1"): recent},
    "Values on air otherwise than set": {(NORD,): eq(1), (SUD,): eq(0)},
    "Read-back checks (5 min)": {(NORD,): positive, (SUD,): positive},
}


def legend_labels(target):
    return re.findall(r"\{\{(\w+)\}\}", target.get("legendFormat", "")) or ["station"]


def judged(panel, expr, labels):
    """Why the query's values are not the panel's expected ones; None when they are."""
    want = expected[panel]
    got = per_series(expr, labels)
    if set(got) != set(want):
        return "series %s, expected %s" % (sorted(got), sorted(want))
    wrong = {k: v for k, v in got.items() if not want[k](v)}
    return "values %s" % wrong if wrong else None


def misspelled(expr):
    """The query with one occurrence of one metric misspelled, for each occurrence."""
    for m in re.finditer(r"\btrelvo_\w+", expr):
        yield expr[:m.end()] + "_misspelled" + expr[m.end():]


def run():
    environment = {k: v for k, v in os.environ.items()
                   if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "NOTIFY_SOCKET")}
    # Radio Nord's second unit: a port bound and never listening refuses every session.
    unreachable = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    unreachable.bind(("127.0.0.1", 0))
    targets, players, sims = [], {}, {}
    for name, port in stations:
        unit = start([simulator, "--listen", "127.0.0.1", "--port", "0", "--password", "ravin",
                      "--control"], stdin=subprocess.PIPE)
        unit_port = read_until(unit, rb"listening on [^:]+:(\d+)").group(1).decode()
        sims[name] = unit
        second = ""
        if name == NORD:
            second = "IP_1=127.0.0.1\r\nPort_1=%d\r\nPW_1=ravin\r\nConnected_1=1\r\n" % unreachable.getsockname()[1]
        root = os.path.join(work, str(port))
        settings = os.path.join(root, "c/Mirevox/Ondelia/Settings/KZ3_Trelvo")
        os.makedirs(settings)
        with open(os.path.join(settings, "KZ3_Trelvo.Ini"), "w", newline="") as ini:
            ini.write("[Sound4]\r\nIP_0=127.0.0.1\r\nPort_0=%s\r\nPW_0=ravin\r\nConnected_0=1\r\n%s"
                      "Verifier_Etat=10\r\nCorriger_Etat=0\r\n"
                      "[Peripheriques_Reseau_Reception_UDP_0]\r\nIP=127.0.0.1\r\nPort=0\r\nActif=1\r\n"
                      "[Supervision]\r\nPort=%d\r\nAdresse=%s\r\nJeton=%s\r\n"
                      % (unit_port, second, port, address, token))
        relay = start([program, "--headless", "--root", root], env=environment)
        players[name] = int(read_until(relay, rb"UDP listener 0 on [^\n]*:(\d+)\n").group(1))
        targets.append((name, "%s:%d" % (address, port)))

    # The example, as shipped, with this run's targets and a scrape every second.
    with open(os.path.join(examples, "prometheus-stations.yml")) as f:
        config = f.read()
    config = config.replace('["studio-nord.example:9100"]', '["%s"]' % targets[0][1])
    config = config.replace('["studio-sud.example:9100"]', '["%s"]' % targets[1][1])
    config = config.replace("15s", "1s")
    config = config.replace("- trelvo-alerts.yml", "- " + os.path.join(examples, "trelvo-alerts.yml"))
    assert targets[0][1] in config and targets[1][1] in config
    with open(os.path.join(work, "prometheus.yml"), "w") as f:
        f.write(config)
    subprocess.run(["promtool", "check", "config", os.path.join(examples, "prometheus-stations.yml")],
                   check=True, stdout=subprocess.DEVNULL, cwd=examples)
    start(["prometheus", "--config.file=" + os.path.join(work, "prometheus.yml"),
           "--storage.tsdb.path=" + os.path.join(work, "data"),
           "--web.listen-address=%s:9190" % address])

    def wait_for(what, expr, labels, check, seconds=60):
        deadline = time.time() + seconds
        while time.time() < deadline:
            try:
                if check(per_series(expr, labels)):
                    return True
            except (OSError, KeyError, ValueError):
                pass
            time.sleep(0.5)
        print("FAIL: %s" % what)
        return False

    # Both relays scraped with their first unit up, before anything happens.
    if not wait_for("Prometheus did not scrape both relays with their first unit up",
                    'up{job="trelvo"} == 1 and on(instance) trelvo_unit_up{unit="1"} == 1',
                    ["station"], lambda got: len(got) == 2):
        return 1
    time.sleep(2)

    # The player: a value for each first unit, a command Radio Nord's unit refuses, two
    # commands for its unit that cannot be reached.
    send(players[NORD], "<SD4:rds.ps=MATIN><NoSound4:0>")
    send(players[NORD], "<SD4:nosuch.key=1><NoSound4:0>")
    send(players[NORD], "<SD4:preset.current=1><NoSound4:1>")
    send(players[NORD], "<SD4:preset.name=Matin><NoSound4:1>")
    send(players[SUD], "<SD4:rds.ps=SOIR><NoSound4:0>")
    time.sleep(1)
    # Radio Nord's value changed from its unit's front panel: the read-back finds it.
    sims[NORD].stdin.write(b"set rds.ps AUTRE\n")
    sims[NORD].stdin.flush()
    read_until(sims[NORD], rb"ok: set rds.ps AUTRE")
    if not wait_for("the read-back did not run on both stations",
                    'trelvo_unit_onair_different{station="%s"} == 1 or '
                    'trelvo_unit_onair_confirmed_timestamp_seconds{station="%s"} > 0' % (NORD, SUD),
                    ["station"], lambda got: len(got) == 2, seconds=60):
        return 1
    time.sleep(3)

    with open(os.path.join(examples, "trelvo-dashboard.json")) as f:
        dashboard = json.load(f)
    failures = 0
    for panel in dashboard["panels"]:
        title = panel["title"]
        if title not in expected:
            print("FAIL: panel %r: no expected values in this test" % title)
            failures += 1
            continue
        for target in panel["targets"]:
            expr, labels = target["expr"], legend_labels(target)
            why = judged(title, expr, labels)
            if why:
                print("FAIL: panel %r: %s gives %s" % (title, expr, why))
                failures += 1
                continue
            # The same query with a metric misspelled must not pass.
            passing = [bad for bad in misspelled(expr) if judged(title, bad, labels) is None]
            for bad in passing:
                print("FAIL: panel %r: a misspelled metric passes too: %s" % (title, bad))
            failures += len(passing)
            if not passing:
                print("ok: panel %r" % title)
    return 1 if failures else 0


try:
    code = run()
finally:
    for child in reversed(children):
        child.terminate()
    for child in children:
        try:
            child.wait(10)
        except subprocess.TimeoutExpired:
            child.kill()
    shutil.rmtree(work, ignore_errors=True)
sys.exit(code)
