#!/usr/bin/python3
"""The central view of several stations: a real Prometheus, configured as the shipped
example says (prometheus-stations.yml: one job, a "station" label), scrapes two
running relays, each with a simulated unit; every query of the shipped dashboard
(trelvo-dashboard.json) then returns series for both stations.

Usage: tst_central_view.py SOURCE_DIR PROGRAM SIMULATOR
Skipped (77) without prometheus, except on CI, where it must be there.
"""
import json
import os
import re
import shutil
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
stations = [("Radio Nord", 9101), ("Radio Sud", 9102)]
children = []
work = tempfile.mkdtemp()


def start(args, **kwargs):
    child = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, **kwargs)
    children.append(child)
    return child


def get(url):
    with urllib.request.urlopen(url, timeout=5) as reply:
        return json.load(reply)


def query(expr):
    reply = get("http://%s:9190/api/v1/query?%s" % (address, urllib.parse.urlencode({"query": expr})))
    return reply["data"]["result"]


def run():
    environment = {k: v for k, v in os.environ.items()
                   if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "NOTIFY_SOCKET")}
    targets = []
    for name, port in stations:
        unit = start([simulator, "--listen", "127.0.0.1", "--port", "0", "--password", "ravin"])
        line = unit.stdout.readline().decode()
        unit_port = re.search(r"listening on [^:]+:(\d+)", line).group(1)
        root = os.path.join(work, str(port))
        settings = os.path.join(root, "c/Mirevox/Ondelia/Settings/KZ3_Trelvo")
        os.makedirs(settings)
        with open(os.path.join(settings, "KZ3_Trelvo.Ini"), "w", newline="") as ini:
            ini.write("[Sound4]\r\nIP_0=127.0.0.1\r\nPort_0=%s\r\nConnected_0=1\r\nVerifier_Etat=10\r\n"
                      "[Supervision]\r\nPort=%d\r\nAdresse=%s\r\nJeton=%s\r\n"
                      % (unit_port, port, address, token))
        start([program, "--headless", "--root", root], env=environment)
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

    # Both relays scraped, and enough samples for the rates of the last minutes.
    deadline = time.time() + 60
    while time.time() < deadline:
        try:
            up = query('up{job="trelvo"} == 1 and on(instance) trelvo_unit_up == 1')
            if len({s["metric"].get("station") for s in up}) == 2:
                break
        except (OSError, KeyError, ValueError):
            pass
        time.sleep(0.5)
    else:
        print("FAIL: Prometheus did not scrape both relays with their unit up")
        return 1
    time.sleep(5)

    with open(os.path.join(examples, "trelvo-dashboard.json")) as f:
        dashboard = json.load(f)
    failures = 0
    wanted = {name for name, _ in stations}
    for panel in dashboard["panels"]:
        for target in panel["targets"]:
            found = {s["metric"].get("station") for s in query(target["expr"])}
            if not wanted <= found:
                print("FAIL: panel %r: %s gives the stations %s" % (panel["title"], target["expr"], sorted(filter(None, found))))
                failures += 1
            else:
                print("ok: panel %r" % panel["title"])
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
