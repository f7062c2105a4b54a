#!/usr/bin/env bash
# The packaged service under a real systemd. A Debian 12 root (made once per build
# tree and kept under it) boots in a container with a volatile overlay and a private
# network; this tree's .deb is installed in it, a simulated unit and a player run
# beside the service, and each case (a reload, a restart, an upgrade, a crash, a
# wedge, a stop) is judged by what the simulated units received: the player's
# numbered radio texts, lost, out of order or written twice, and the logins.
#
# Usage: tst_systemd.sh [--bench] [--sanitized] CPACK BUILD_DIR [SIMULATOR]
#   --bench      print the figures of each case and assert nothing (bench/service_restarts.sh)
#   --sanitized  the build is a sanitizer build: skip (its binaries do not belong in
#                the package's container, which has no sanitizer runtime set up)
#   SIMULATOR    the sound4-sim to run in the container (default: the packaged one)
# Environment:
#   TRELVO_SYSTEMD_DEB    a .deb to install instead of building one from BUILD_DIR
#   TRELVO_SYSTEMD_CASES  the cases, in order (default: all of them, see "cases" below)
#   TRELVO_SYSTEMD_RATE   the player's messages a second (default 200)
#   TRELVO_SYSTEMD_MESSAGES  what the player sends: rt, radio texts to listener 1 (the
#                         default), or raw, raw commands (system.name=) to listener 0.
#                         A unit's hold keeps only the newest radio text while the unit
#                         is down or logging in, so only raw commands tell the relay's
#                         own losses through a new login; a case named "<case>-raw"
#                         sends raw commands whatever this says (kill-raw).
#   TRELVO_SYSTEMD_ROOT   the cached Debian root (default BUILD_DIR/tests/systemd-root)
#   TRELVO_SYSTEMD_LOGS   a folder that gets the container's journal and the records at the end
# Exits 77 (skipped) without root or the tools (systemd-nspawn, mmdebstrap), except
# on CI, where they must be there (scripts/install-deps.sh).
set -uo pipefail

bench=0
sanitized=0
while [ $# -gt 0 ]; do
    case $1 in
    --bench) bench=1 ;;
    --sanitized) sanitized=1 ;;
    *) break ;;
    esac
    shift
done
if [ $# -lt 2 ]; then
    sed -n '9,26p' "$0"
    exit 2
fi
cpack=$1
build=$(realpath "$2")
simulator=${3:-}
here=$(dirname "$(realpath "$0")")
all_cases="relay reload reload-port restart upgrade kill kill-raw watchdog stop"
cases=${TRELVO_SYSTEMD_CASES:-$all_cases}
rate=${TRELVO_SYSTEMD_RATE:-200}
messages=${TRELVO_SYSTEMD_MESSAGES:-rt}
case $messages in
rt) key=rds.rt listener=5001 ;;
raw) key=system.name listener=5000 ;;
*)
    echo "TRELVO_SYSTEMD_MESSAGES: rt or raw, not $messages"
    exit 2
    ;;
esac
root=${TRELVO_SYSTEMD_ROOT:-$build/tests/systemd-root}

skip() {
    echo "SKIP: $*"
    exit 77
}
missing_tool() {
    if [ "${CI:-}" = true ]; then
        echo "FAIL: $* (scripts/install-deps.sh installs it)"
        exit 1
    fi
    skip "$*"
}
[ "$sanitized" = 1 ] && skip "a sanitizer build: its program is not the package's"
[ "$(id -u)" -eq 0 ] || skip "needs root (systemd-nspawn, mmdebstrap)"
for tool in systemd-nspawn mmdebstrap nsenter dpkg-deb python3 flock; do
    command -v "$tool" >/dev/null || missing_tool "$tool is not installed"
done

failures=0
checks=0
fail() { # the bench only tells
    if [ "$bench" = 1 ]; then echo "note: $*"; else echo "FAIL: $*"; fi
    failures=$((failures + 1))
}
check() { # check DESCRIPTION COMMAND...: passes when COMMAND succeeds
    local what=$1
    shift
    if "$@"; then checks=$((checks + 1)); else fail "$what"; fi
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tst_systemd.XXXXXX")
nspawn=""
init=""
cleanup() {
    # The container goes down with its overlay: SIGTERM, passed on by timeout, makes
    # systemd-nspawn power it off; one that does not stop in time is killed through its init.
    if [ -n "$nspawn" ] && kill -0 "$nspawn" 2>/dev/null; then
        kill -TERM "$nspawn" 2>/dev/null
        for _ in $(seq 1 100); do
            kill -0 "$nspawn" 2>/dev/null || break
            sleep 0.2
        done
        if kill -0 "$nspawn" 2>/dev/null; then
            [ -n "$init" ] && kill -KILL "$init" 2>/dev/null
            kill -KILL "$nspawn" 2>/dev/null
        fi
        wait "$nspawn" 2>/dev/null
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# --- The package: the one given, or made from the build tree as `make package` does.
share=$scratch/share
mkdir -p "$share"
if [ -n "${TRELVO_SYSTEMD_DEB:-}" ]; then
    cp "$TRELVO_SYSTEMD_DEB" "$share/trelvo.deb" || { echo "FAIL: no package $TRELVO_SYSTEMD_DEB"; exit 1; }
else
    if ! "$cpack" --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
        cat "$scratch/cpack.log"
        echo "FAIL: cpack did not build the package"
        exit 1
    fi
    cp "$scratch"/out/trelvo_*.deb "$share/trelvo.deb" || { echo "FAIL: cpack made no trelvo_*.deb"; exit 1; }
fi
echo "package: $(dpkg-deb -f "$share/trelvo.deb" Package) $(dpkg-deb -f "$share/trelvo.deb" Version)"
sim=/usr/bin/sound4-sim
if [ -n "$simulator" ]; then
    cp "$simulator" "$share/sound4-sim" || { echo "FAIL: no simulator $simulator"; exit 1; }
    sim=/mnt/trelvo/sound4-sim
fi
cp "$here/player.py" "$share/"

# --- The Debian root, made again when the packages it needs change: systemd, the
# package's dependencies (its Depends, versions dropped; the sysusers and tmpfiles
# providers are systemd itself), python3 for the player, procps for the postinst's
# sysctl. Shared by concurrent runs (a shared lock), made under an exclusive one.
depends=$(dpkg-deb -f "$share/trelvo.deb" Depends | tr ',' '\n' |
    sed -E 's/\|.*//; s/\(.*\)//; s/^ +//; s/ +$//' | grep -v -e '^$' -e '^systemd-' | sort -u)
includes=$(printf '%s\n' systemd systemd-sysv dbus python3 procps $depends | sort -u | paste -sd,)
mkdir -p "$(dirname "$root")"
exec 9>"$root.lock"
flock -x 9
if [ ! -x "$root/usr/lib/systemd/systemd" ] || [ "$(cat "$root.packages" 2>/dev/null)" != "$includes" ]; then
    echo "making the Debian root $root ($includes)"
    rm -rf "$root" "$root.new" "$root.packages"
    started=$SECONDS
    if ! mmdebstrap --variant=minbase --include="$includes" bookworm "$root.new" >"$scratch/mmdebstrap.log" 2>&1; then
        tail -30 "$scratch/mmdebstrap.log"
        rm -rf "$root.new"
        echo "FAIL: mmdebstrap could not make the Debian root"
        exit 1
    fi
    mv "$root.new" "$root"
    echo "$includes" >"$root.packages"
    echo "made in $((SECONDS - started)) s"
fi
flock -s 9

# --- The container: booted on the cached root, every change in a tmpfs overlay.
machine=trelvo-test-$$-$RANDOM
# Under timeout(1), so that a run killed outright (SIGKILL from ctest's time-out)
# still gets its container powered off within the quarter of an hour.
timeout -k 30 900 systemd-nspawn --boot --volatile=overlay --private-network --register=no --keep-unit \
    -D "$root" --machine="$machine" --bind-ro="$share:/mnt/trelvo" \
    </dev/null >"$scratch/console.log" 2>&1 &
nspawn=$!
children() { cat /proc/"$1"/task/*/children 2>/dev/null; }
for _ in $(seq 1 150); do
    for child in $(children "$nspawn"); do # timeout, systemd-nspawn, the container's init
        for grandchild in $(children "$child"); do
            [ "$(cat /proc/"$grandchild"/comm 2>/dev/null)" = systemd ] && init=$grandchild
        done
    done
    [ -n "$init" ] && break
    kill -0 "$nspawn" 2>/dev/null || break
    sleep 0.1
done
if [ -z "$init" ]; then
    cat "$scratch/console.log"
    echo "FAIL: the container did not boot"
    exit 1
fi
inside() { # a command inside the container, as root, with a clean environment
    nsenter -t "$init" -a -r -w env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"
}
# Until its manager answers (it is not there at once), then until the boot is over.
state=""
for _ in $(seq 1 300); do
    state=$(inside timeout 60 systemctl is-system-running --wait 2>/dev/null)
    [ -n "$state" ] && [ "$state" != offline ] && break
    sleep 0.1
done
case $state in
running | degraded) echo "container $machine: $state" ;;
*)
    tail -30 "$scratch/console.log"
    echo "FAIL: the container's systemd is $state"
    exit 1
    ;;
esac
files=/proc/$init/root # the container's files, read from here

# --- The package, the simulated units, the settings and the service.
if ! inside dpkg -i /mnt/trelvo/trelvo.deb >"$scratch/dpkg.log" 2>&1; then
    cat "$scratch/dpkg.log"
    echo "FAIL: dpkg -i of the package"
    exit 1
fi
inside mkdir -p /run/trelvo-test
for unit in a:3003 b:3004; do
    inside systemd-run --quiet --unit="sim-${unit%:*}" "$sim" --listen 127.0.0.1 --port "${unit#*:}" \
        --password ravin --record "/run/trelvo-test/${unit%:*}.rec" --timestamps
done
settings=/var/lib/trelvo/c/Mirevox/Ondelia/Settings/KZ3_Trelvo
inside install -d -o trelvo -g trelvo -m 0750 /var/lib/trelvo/c /var/lib/trelvo/c/Mirevox \
    /var/lib/trelvo/c/Mirevox/Ondelia /var/lib/trelvo/c/Mirevox/Ondelia/Settings "$settings"
printf '[Sound4]\r\nIP_0=127.0.0.1\r\nPort_0=3003\r\nConnected_0=1\r\n[Peripheriques_Reseau_Reception_UDP_0]\r\nIP=127.0.0.1\r\nPort=5000\r\nActif=1\r\n[Peripheriques_Reseau_Reception_UDP_1]\r\nIP=127.0.0.1\r\nPort=5001\r\nActif=1\r\n' |
    inside install -o trelvo -g trelvo -m 0600 /dev/stdin "$settings/KZ3_Trelvo.Ini"
logins() { cat "$files"/run/trelvo-test/{a,b}.rec 2>/dev/null | grep -c ' login '; }
wait_for() { # wait_for SECONDS COMMAND...: until COMMAND succeeds
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ $SECONDS -ge $deadline ] && return 1
        sleep 0.1
    done
}
logged_in() { [ "$(logins)" -ge "$1" ]; }
flowing() { [ $(($(lines "$files/run/trelvo-test/a.rec") + $(lines "$files/run/trelvo-test/b.rec"))) -ge "$1" ]; }
inside systemctl enable --quiet --now trelvo
check "the service logs in to its unit" wait_for 30 logged_in 1
exposure=$(inside systemd-analyze security trelvo --no-pager 2>/dev/null | sed -n 's/.*Overall exposure level for trelvo.service: \([0-9.]*\).*/\1/p')
echo "systemd-analyze security trelvo: exposure $exposure"
check "the service's exposure $exposure is at most 2.0" \
    python3 -c 'import sys; sys.exit(0 if float(sys.argv[1]) <= 2.0 else 1)' "${exposure:-99}"

# --- The cases. Each one: the player sends for a second, the action, the service
# back and settled, two seconds more, then what arrived is counted.
restarts() { inside systemctl show -P NRestarts trelvo; }
main_pid() { inside systemctl show -P MainPID trelvo; }
active() { [ "$(inside systemctl is-active trelvo)" = active ]; }
new_program() { [ "$(main_pid)" != "$pid_before" ] && active; }
restarted_since() { [ "$(restarts)" -gt "$1" ] && active; }
lines() { [ -f "$1" ] && wc -l <"$1" || echo 0; }
journal_has() { inside journalctl -u trelvo -o cat --no-pager | grep -F -- "$1" >/dev/null; }
case_relay() { :; }
case_reload() {
    check "reload: systemctl reload" inside systemctl reload trelvo
    check "reload: the journal says nothing changed" wait_for 5 journal_has "nothing changed"
}
case_reload-port() {
    inside sed -i 's/^Port_0=3003/Port_0=3004/' "$settings/KZ3_Trelvo.Ini"
    check "reload-port: systemctl reload" inside systemctl reload trelvo
    check "reload-port: the journal says unit 0 has a new session" wait_for 5 journal_has "new session on 127.0.0.1:3004"
}
case_restart() {
    check "restart: systemctl restart" inside systemctl restart trelvo
}
case_upgrade() {
    check "upgrade: dpkg -i of the same package" inside dpkg -i /mnt/trelvo/trelvo.deb >"$scratch/upgrade.log" 2>&1
    check "upgrade: the postinst restarted the service" wait_for 10 new_program
}
case_kill() {
    inside systemctl kill -s KILL trelvo
    check "kill: systemd restarts the killed service" wait_for 30 restarted_since "$restarts_before"
}
case_watchdog() {
    inside kill -STOP "$(main_pid)"
    check "watchdog: systemd restarts the stopped program" wait_for 90 restarted_since "$restarts_before"
    check "watchdog: the journal tells the watchdog's time-out" journal_has "Watchdog timeout"
}
case_stop() {
    check "stop: systemctl stop" inside systemctl stop trelvo
    check "stop: the program ended cleanly ($(inside systemctl show -P Result trelvo), status $(inside systemctl show -P ExecMainStatus trelvo))" \
        test "$(inside systemctl show -P Result trelvo)/$(inside systemctl show -P ExecMainStatus trelvo)" = success/0
    check "stop: the settings keep Connected_0=1" grep -q '^Connected_0=1' "$files$settings/KZ3_Trelvo.Ini"
}

summary=()
for name in $cases; do
    # "<case>-raw": the case with raw commands, whatever the player sends otherwise.
    base=${name%-raw}
    kind=$messages
    [ "$base" != "$name" ] && kind=raw
    case $kind in
    rt) key=rds.rt listener=5001 ;;
    raw) key=system.name listener=5000 ;;
    esac
    if ! declare -F "case_$base" >/dev/null; then
        fail "no case $name (the cases: $all_cases)"
        continue
    fi
    first_a=$(($(lines "$files/run/trelvo-test/a.rec") + 1))
    first_b=$(($(lines "$files/run/trelvo-test/b.rec") + 1))
    restarts_before=$(restarts)
    pid_before=$(main_pid)
    out=/run/trelvo-test/$name.sent
    inside systemd-run --quiet --unit="player-$name" /usr/bin/python3 /mnt/trelvo/player.py "$kind" "$name" "$listener" "$rate" "$out"
    sleep 1
    inside systemctl kill -s USR1 "player-$name"
    "case_$base"
    # Messages reaching the units again (a session opened anew logs in first).
    received=$(($(lines "$files/run/trelvo-test/a.rec") + $(lines "$files/run/trelvo-test/b.rec")))
    active && wait_for 20 flowing $((received + rate / 2))
    sleep 2
    inside systemctl stop "player-$name"
    sent=$(cat "$files$out" 2>/dev/null || echo 0)
    # The stop ends the relay: only what was sent before it had to arrive.
    [ "$base" = stop ] && sent=$(cat "$files$out.mark" 2>/dev/null || echo 0)
    # Until the last number arrives, or nothing more for three seconds.
    previous=-1
    still=0
    for _ in $(seq 1 100); do
        tally=$(python3 "$here/tally.py" "$key" "$name" "$sent" "$files/run/trelvo-test/a.rec:$first_a" "$files/run/trelvo-test/b.rec:$first_b")
        read -r _ s _ lost _ order _ twice _ logins _ last <<<"$tally"
        [ "$lost" -eq 0 ] && break
        [ "$last" = "$previous" ] && [ $((++still)) -ge 30 ] && break
        [ "$last" != "$previous" ] && still=0
        previous=$last
        sleep 0.1
    done
    line=$(printf '%-12s sent %6d  lost %6d  out of order %5d  written twice %5d  logins %d' \
        "$name:" "$s" "$lost" "$order" "$twice" "$logins")
    echo "$line"
    summary+=("$line")
    [ "$bench" = 1 ] && continue

    # What each case must keep. A crash may log in again; nothing else may.
    case $base in
    relay)
        check "relay: the first message is in the journal" journal_has "$key=relay 000001"
        ;;
    esac
    case $base in
    relay | reload | reload-port | restart | upgrade | kill)
        # A new session (a moved unit, a crash's new login) holds messages until its
        # login, and a held radio text gives way to a newer one by design: there,
        # only raw commands must all arrive.
        if { [ "$base" != reload-port ] && [ "$base" != kill ]; } || [ "$kind" = raw ]; then
            check "$name: no message lost ($lost of $s)" test "$lost" -eq 0
        fi
        check "$name: no message out of order ($order)" test "$order" -eq 0
        ;;
    esac
    case $base in
    relay | reload | restart | upgrade)
        check "$name: no new login ($logins)" test "$logins" -eq 0
        ;;
    reload-port)
        check "$name: one login, on the new port ($logins)" test "$logins" -eq 1
        ;;
    esac
done

echo "run: $SECONDS s"
if [ -n "${TRELVO_SYSTEMD_LOGS:-}" ]; then
    mkdir -p "$TRELVO_SYSTEMD_LOGS"
    inside journalctl --no-pager -o short-monotonic >"$TRELVO_SYSTEMD_LOGS/journal.txt"
    cp "$files"/run/trelvo-test/* "$scratch"/*.log "$TRELVO_SYSTEMD_LOGS/" 2>/dev/null
    echo "journal, records and logs in $TRELVO_SYSTEMD_LOGS"
fi
if [ "$bench" = 1 ]; then
    exit 0
fi
echo "$checks passed, $failures failed"
[ "$failures" -eq 0 ]
