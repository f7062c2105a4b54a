#!/usr/bin/env bash
# check_docs catches each kind of drift: a copy of the documents (and of the code
# they are checked against) passes, and each copy drifted one way fails with a line
# that names the drift.
#
# Usage: tst_check_docs_drift.sh SOURCE_DIR PROGRAM
set -uo pipefail
source_dir=${1:?source folder}
program=$(realpath "${2:?the KZ3_Trelvo executable}")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

copy() {
    rm -rf "$work/copy"
    mkdir -p "$work/copy/tests/packaging" "$work/copy/packaging"
    cp -r "$source_dir/README.md" "$source_dir/ARCHITECTURE.md" "$source_dir/docs" \
        "$source_dir/CMakeLists.txt" "$source_dir/cmake" "$source_dir/src" "$work/copy/"
    cp -r "$source_dir/packaging/examples" "$work/copy/packaging/"
    cp "$source_dir/tests/CMakeLists.txt" "$work/copy/tests/"
    cp "$source_dir/tests/packaging/trelvo-alerts.test.yml" "$work/copy/tests/packaging/"
}

# drifted NAME EXPECTED FILE PERL: the copy with FILE edited by PERL fails, naming EXPECTED.
drifted() {
    local name=$1 expected=$2 file=$3 edit=$4
    copy
    perl -0pi -e "$edit" "$work/copy/$file"
    if cmp -s "$source_dir/$file" "$work/copy/$file"; then
        echo "FAIL: $name: the edit changed nothing in $file"
        failures=$((failures + 1))
        return
    fi
    local out
    out=$(bash "$here/check_docs.sh" "$work/copy" "$program" 2>&1)
    if [ $? -eq 0 ] || ! grep -qF -- "$expected" <<<"$out"; then
        echo "FAIL: $name: check_docs did not say \"$expected\""
        echo "$out" | head -5
        failures=$((failures + 1))
    else
        echo "ok: $name"
    fi
}

copy
if ! out=$(bash "$here/check_docs.sh" "$work/copy" "$program" 2>&1); then
    echo "FAIL: the undrifted copy does not pass:"
    echo "$out"
    exit 1
fi
echo "ok: the undrifted copy passes"

drifted "a link to a missing file" "which does not exist" \
    README.md 's/\(docs\/relay\.md\)/(docs\/relais.md)/'
drifted "an anchor without its heading" "no heading of" \
    docs/operations.md 's/^## Supervision$/## Monitoring/m'
drifted "an option missing from operations.md" "is not in docs/operations.md" \
    docs/operations.md 's/--check-config/--verify-config/g'
drifted "the man page's synopsis without an option" "is not in the synopsis" \
    docs/man/KZ3_Trelvo.1 's/^\.B KZ3_Trelvo \\-\\-status\n//m'
drifted "the man page's exit statuses" "gives the exit statuses" \
    docs/man/KZ3_Trelvo.1 's/^\.B 5\n/.B 6\n/m'
drifted "a metric that does not exist" "which /metrics does not expose" \
    docs/relay.md 's/trelvo_unit_onair_different/trelvo_unit_onair_differs/'
drifted "a metric left undescribed" "which docs/operations.md does not describe" \
    docs/operations.md 's/^  \| `trelvo_alert_active` .*\n//m'
drifted "a library missing from ARCHITECTURE.md" "ARCHITECTURE.md lists the libraries" \
    ARCHITECTURE.md 's/`trelvo_look`, //'
drifted "a warning quoted as an incident" "quotes as an incident" \
    docs/operations.md 's/^\| "Err: Supervision: cannot listen on \.\.\."/| "Warning: UDP: datagram refused, its sender ... is not one of the Sources ..."/m'
drifted "an incident the code no longer flags" "quotes as an incident" \
    src/supervision/Supervision.cpp 's/,\s*true\);/);/g'
drifted "an alert rule without its promtool cases" "has no promtool case" \
    packaging/examples/trelvo-alerts.yml 's/alert: TrelvoAbsent/alert: TrelvoNoneScraped/'
drifted "an alert rule on a metric that does not exist" "the alert rules or the dashboard use" \
    packaging/examples/trelvo-alerts.yml 's/trelvo_listener_open == 0/trelvo_listener_opened == 0/'
drifted "a dashboard query on a metric that does not exist" "the alert rules or the dashboard use" \
    packaging/examples/trelvo-dashboard.json 's/trelvo_unit_onair_checks_total/trelvo_unit_onair_check_total/'
drifted "the dashboard without its data source input" "no __inputs entry DS_PROMETHEUS" \
    packaging/examples/trelvo-dashboard.json 's/"__inputs"/"__imports"/'
drifted "a panel on a fixed data source" "does not use" \
    packaging/examples/trelvo-dashboard.json 's/"uid": "\$\{DS_PROMETHEUS\}"/"uid": "prometheus"/'

[ "$failures" -eq 0 ] || {
    echo "$failures failure(s)"
    exit 1
}
