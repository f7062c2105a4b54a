#!/bin/bash
# How long the headless program takes to notice a unit that vanishes while idle: the
# simulator runs behind a veth pair in a network namespace (TEST-NET addresses), the
# program logs in to it, then the unit's cable is pulled and its power lost (the
# simulator killed while its link is down, so no reset reaches the program). Prints
# the seconds until the drop is logged. Needs root and ip(8).
#
#     bench/dead_peer.sh [build folder]      (default: build)
set -u
build=$(realpath "${1:-build}")
if [ "$(id -u)" != 0 ] || ! command -v ip > /dev/null; then
    echo "dead_peer: needs root and ip(8)"
    exit 0
fi
ns=trelvo-b$$
host=tvbh$$
peer=tvbp$$
root=$(mktemp -d)
cleanup() {
    [ -n "${program:-}" ] && kill "$program" 2> /dev/null && wait "$program" 2> /dev/null
    [ -n "${simulator:-}" ] && kill -9 "$simulator" 2> /dev/null
    ip link del "$host" 2> /dev/null
    ip netns del "$ns" 2> /dev/null
    rm -rf "$root"
}
trap cleanup EXIT
ip netns add "$ns"
ip link add "$host" type veth peer name "$peer"
ip link set "$peer" netns "$ns"
ip addr add 198.51.100.1/30 dev "$host"
ip link set "$host" up
ip netns exec "$ns" ip addr add 198.51.100.2/30 dev "$peer"
ip netns exec "$ns" ip link set "$peer" up
ip netns exec "$ns" ip link set lo up
ip netns exec "$ns" "$build/tools/sound4-sim" --listen 198.51.100.2 --port 3003 --password ravin > /dev/null 2>&1 &
simulator=$!
settings="$root/c/Mirevox/Ondelia/Settings/KZ3_Trelvo"
mkdir -p "$settings"
printf '[Sound4]\r\nIP_0=198.51.100.2\r\nPort_0=3003\r\nConnected_0=1\r\n' > "$settings/KZ3_Trelvo.Ini"
sleep 0.5
"$build/src/KZ3_Trelvo" --headless --root "$root" --log-stderr 2> "$root/stderr.txt" > /dev/null &
program=$!
for _ in $(seq 1 100); do
    grep -q "Connected |Sub" "$root/stderr.txt" && break
    sleep 0.1
done
sleep 2 # the login, then nothing flows
ip netns exec "$ns" ip link set "$peer" down
kill -9 "$simulator"
start=$(date +%s%N)
for _ in $(seq 1 1200); do
    grep -q "Err: 10053" "$root/stderr.txt" && break
    sleep 0.1
done
end=$(date +%s%N)
grep -m1 "Err: 10053" "$root/stderr.txt" || echo "dead_peer: not noticed in 120 s"
echo "dead_peer: the idle unit's loss noticed $(( (end - start) / 1000000 )) ms after its cable was pulled"
