#!/usr/bin/env bash
# The shipped Prometheus alert rules fire, and stay quiet, on the series in
# trelvo-alerts.test.yml (promtool's rule tests). Without promtool the test is
# skipped, except on CI, where it must be there (apt install prometheus).
#
# Usage: tst_alert_rules.sh SOURCE_DIR
set -euo pipefail
source_dir=${1:?source folder}
if ! command -v promtool >/dev/null 2>&1; then
    if [ "${CI:-}" = "true" ]; then
        echo "FAIL: promtool is missing (apt install prometheus)"
        exit 1
    fi
    echo "SKIP: promtool is not installed"
    exit 77
fi
promtool test rules "$source_dir/tests/packaging/trelvo-alerts.test.yml"
