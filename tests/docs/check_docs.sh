#!/usr/bin/env bash
# The documents hold together: every relative link of README.md, ARCHITECTURE.md and
# docs/*.md leads to a file that exists (anchors are not checked), and every option
# that the program's --help prints is described in docs/operations.md.
#
# Usage: check_docs.sh SOURCE_DIR PROGRAM
set -uo pipefail
source_dir=${1:?source folder}
program=${2:?the KZ3_Trelvo executable}
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

cd "$source_dir" || exit 1
documents=(README.md ARCHITECTURE.md docs/*.md)
for document in "${documents[@]}"; do
    [ -f "$document" ] || {
        fail "$document is missing"
        continue
    }
    folder=$(dirname "$document")
    # Links outside fenced code blocks: [text](target) and ![text](target).
    while read -r target; do
        case $target in
        http://* | https://* | mailto:* | '#'*) continue ;;
        esac
        path=${target%%#*}
        [ -e "$folder/$path" ] || fail "$document links to $target, which does not exist"
    done < <(awk '/^ *```/ { fenced = !fenced; next } !fenced' "$document" |
        grep -oE '\]\([^) ]+\)' | sed -E 's/^\]\((.*)\)$/\1/')
done

help=$(QT_QPA_PLATFORM=offscreen "$program" --help 2>&1) || fail "$program --help failed"
options=$(grep -oE -- '(--[a-z][a-z-]*|/[A-Za-z]+=)' <<<"$help" | sort -u)
[ -n "$options" ] || fail "no option found in --help"
for option in $options; do
    grep -qF -- "$option" docs/operations.md || fail "--help option $option is not in docs/operations.md"
done

if [ "$failures" -gt 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "links and options: ok ($(wc -w <<<"$options") options)"
