#!/usr/bin/env bash
# The shipped Prometheus alert rules fire, and stay quiet, on the series in
# trelvo-alerts.test.yml (promtool's rule tests). And the cases bite: a copy of
# the rules where one rule never fires, or fires without waiting its "for:", must
# fail them, rule by rule. Without promtool the test is skipped, except on CI,
# where it must be there (apt install prometheus).
#
# Usage: tst_alert_rules.sh SOURCE_DIR
set -uo pipefail
source_dir=${1:?source folder}
if ! command -v promtool >/dev/null 2>&1; then
    if [ "${CI:-}" = "true" ]; then
        echo "FAIL: promtool is missing (apt install prometheus)"
        exit 1
    fi
    echo "SKIP: promtool is not installed"
    exit 77
fi
rules=$source_dir/packaging/examples/trelvo-alerts.yml
cases=$source_dir/tests/packaging/trelvo-alerts.test.yml
promtool test rules "$cases" || exit 1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/packaging/examples" "$work/tests/packaging"
cp "$cases" "$work/tests/packaging/"
broken=$work/packaging/examples/trelvo-alerts.yml
failures=0
# mutated NAME RULE PERL: the copy of the rules with RULE edited by PERL ($r is
# the rule's text from "- alert:" to its "expr:") fails the cases.
mutated() {
    local name=$1 rule=$2 edit=$3
    RULE=$rule perl -0pe '
        my $r = qr/- alert: \Q$ENV{RULE}\E\n(?:(?!\s*- alert:).*\n)*?/;
        '"$edit" "$rules" >"$broken"
    if cmp -s "$rules" "$broken"; then
        return 1 # nothing to edit in this rule
    fi
    if promtool test rules "$work/tests/packaging/trelvo-alerts.test.yml" >/dev/null 2>&1; then
        echo "FAIL: $rule $name, and its cases still pass"
        failures=$((failures + 1))
    else
        echo "ok: $rule $name: its cases fail"
    fi
}
for rule in $(sed -nE 's/^ *- alert: *([A-Za-z0-9_]+) *$/\1/p' "$rules"); do
    mutated "never fires" "$rule" 's/($r\s*expr:)[^\n]*/$1 vector(1) < 0/' ||
        { echo "FAIL: $rule has no expr"; failures=$((failures + 1)); }
    mutated "fires at once" "$rule" 's/($r)\s*for:[^\n]*\n/$1\n/' || true
done
[ "$failures" -eq 0 ] || {
    echo "$failures failure(s)"
    exit 1
}
