#!/bin/bash
# What the service's player loses when systemd reloads, restarts, upgrades, kills or
# stops it: the cases of the tst_systemd test (tests/service/tst_systemd.sh), run on
# the package made from a build tree, in a container booted on a Debian 12 root, with
# the player sending numbered radio texts all the while. Prints one line per case:
# messages sent, lost, out of order, written twice, and the logins the unit saw.
# Asserts nothing. Needs root, systemd-nspawn and mmdebstrap (scripts/install-deps.sh).
#
#     bench/service_restarts.sh [build folder] [messages a second] [cases...]
#
# Defaults: build, 200 a second, every case (relay reload reload-port restart upgrade
# kill kill-raw watchdog stop). TRELVO_SYSTEMD_DEB=<file> benchmarks another package,
# TRELVO_SYSTEMD_MESSAGES=raw sends raw commands instead of radio texts, and
# TRELVO_SYSTEMD_LOGS=<folder> keeps the container's journal and the records.
set -u
here=$(dirname "$(realpath "$0")")
build=$(realpath "${1:-build}")
if [ $# -ge 2 ]; then
    export TRELVO_SYSTEMD_RATE=$2
fi
if [ $# -ge 3 ]; then
    shift 2
    export TRELVO_SYSTEMD_CASES="$*"
fi
cpack=$(command -v cpack) || { echo "service_restarts: cpack not found"; exit 1; }
bash "$here/../tests/service/tst_systemd.sh" --bench "$cpack" "$build" "$build/tools/sound4-sim"
status=$?
[ "$status" = 77 ] && exit 0 # told why already
exit "$status"
