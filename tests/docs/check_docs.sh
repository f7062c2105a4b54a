#!/usr/bin/env bash
# The documents hold together with the code, so that they cannot drift:
# - every relative link of README.md, ARCHITECTURE.md and docs/*.md leads to a file
#   that exists, and every anchor (#...) to a heading of its document;
# - every option that the program's --help prints is described in
#   docs/operations.md and named in the man page's synopsis;
# - the man page's exit statuses are the program's (src/app/main.cpp, the status
#   command's);
# - every trelvo_ name in README.md and docs/*.md is one that a running program's
#   /metrics exposes, and every name it exposes is in docs/operations.md;
# - ARCHITECTURE.md's list of libraries is src/CMakeLists.txt's layers.
#
# Usage: check_docs.sh SOURCE_DIR PROGRAM
set -uo pipefail
source_dir=${1:?source folder}
program=$(realpath "${2:?the KZ3_Trelvo executable}")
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

# --- Anchors: a link to "#anchor" (in its document or in another) names a heading,
# as the forge makes anchors of headings (lower case, punctuation dropped, blanks to
# hyphens).
headings() {
    awk '/^ *```/ { fenced = !fenced; next } !fenced && /^#+ /' "$1" | sed -E 's/^#+ +//' |
        perl -CSD -ne 'chomp; $_ = lc; s/[^\p{L}\p{N} _-]//g; s/ /-/g; print "$_\n"'
}
for document in "${documents[@]}"; do
    [ -f "$document" ] || continue
    folder=$(dirname "$document")
    while read -r target; do
        case $target in
        http://* | https://* | mailto:*) continue ;;
        *'#'*) ;;
        *) continue ;;
        esac
        file=${target%%#*}
        anchor=${target#*#}
        [ -n "$file" ] && file=$folder/$file || file=$document
        [ -f "$file" ] || continue # a missing file is told above
        headings "$file" | grep -qxF -- "$anchor" ||
            fail "$document links to $target: no heading of $file makes the anchor #$anchor"
    done < <(awk '/^ *```/ { fenced = !fenced; next } !fenced' "$document" |
        grep -oE '\]\([^) ]+\)' | sed -E 's/^\]\((.*)\)$/\1/')
done

# --- The man page: its synopsis names every option, its exit statuses are the code's.
man=docs/man/KZ3_Trelvo.1
unescape() { sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g'; }
synopsis=$(sed -n '/^\.SH SYNOPSIS/,/^\.SH /p' "$man" | unescape)
for option in $options; do
    case $option in -h | /I=) continue ;; esac # short forms of --help and /Instance=
    grep -qF -- "$option" <<<"$synopsis" || fail "--help option $option is not in the synopsis of $man"
done
documented_statuses=$(sed -n '/^\.SH EXIT STATUS/,/^\.SH /p' "$man" | sed -nE 's/^\.B ([0-9]+)$/\1/p' | sort -un)
code_statuses=$({
    echo 0 1 2 # stopped or healthy, unusable or degraded, a bad option
    sed -nE 's/^constexpr int Exit[A-Za-z]+ = ([0-9]+);.*/\1/p' src/app/main.cpp
    sed -nE 's/.*enum Exit \{(.*)\};.*/\1/p' src/shell/StatusCommand.h | grep -oE '[0-9]+'
} | tr ' ' '\n' | sed '/^$/d' | sort -un)
[ "$documented_statuses" = "$code_statuses" ] ||
    fail "$man gives the exit statuses $(echo $documented_statuses), the code $(echo $code_statuses)"

# --- ARCHITECTURE.md's libraries are the layers of src/CMakeLists.txt.
layers=$(sed -nE 's/^trelvo_layer\(([a-z0-9]+).*/trelvo_\1/p' src/CMakeLists.txt | sort -u)
listed=$(perl -0 -ne 'print $1 if /its own static\s+library \(([^)]*)\)/' ARCHITECTURE.md |
    grep -oE 'trelvo_[a-z0-9]+' | sort -u)
[ -n "$layers" ] && [ "$layers" = "$listed" ] ||
    fail "ARCHITECTURE.md lists the libraries $(echo $listed), src/CMakeLists.txt declares $(echo $layers)"

# --- The metrics the documents name are the ones a running program exposes.
targets=$(cat CMakeLists.txt src/CMakeLists.txt tests/CMakeLists.txt cmake/*.cmake 2>/dev/null |
    grep -oE 'trelvo_[a-z0-9_]+' | sort -u)
named=$(cat README.md docs/*.md | grep -oE 'trelvo_[a-z0-9_]+' | sort -u | grep -vxF -f <(echo "$targets") || true)
scratch=$(mktemp -d)
address=127.$((1 + $$ % 250)).$((($$ / 250) % 250)).5
port=9177
settings=$scratch/c/Mirevox/Ondelia/Settings/KZ3_Trelvo
mkdir -p "$settings"
printf '[Supervision]\r\nPort=%s\r\nAdresse=%s\r\n' "$port" "$address" >"$settings/KZ3_Trelvo.Ini"
QT_QPA_PLATFORM= DISPLAY= WAYLAND_DISPLAY= "$program" --headless --root "$scratch" >/dev/null 2>&1 &
running=$!
metrics=""
for _ in $(seq 100); do
    if { exec 3<>"/dev/tcp/$address/$port"; } 2>/dev/null; then
        printf 'GET /metrics HTTP/1.0\r\nHost: %s\r\nConnection: close\r\n\r\n' "$address" >&3
        # The endpoint keeps the connection open: read the body's length, no more.
        length=0
        while IFS= read -r line <&3; do
            line=${line%$'\r'}
            [ -z "$line" ] && break
            case ${line,,} in content-length:*) length=${line#*:} length=${length// /} ;; esac
        done
        metrics=$(head -c "$length" <&3)
        exec 3<&-
        break
    fi
    sleep 0.1
done
kill -TERM "$running" 2>/dev/null
wait "$running" 2>/dev/null
rm -rf "$scratch"
exposed=$(sed -nE 's/^# TYPE (trelvo_[a-z0-9_]+) .*/\1/p' <<<"$metrics" | sort -u)
if [ -z "$exposed" ]; then
    fail "the program exposed no metrics on $address:$port"
else
    for name in $named; do
        grep -qxF "$name" <<<"$exposed" || fail "the documents name $name, which /metrics does not expose"
    done
    for name in $exposed; do
        grep -qF "\`$name" docs/operations.md || fail "/metrics exposes $name, which docs/operations.md does not describe"
    done
fi

if [ "$failures" -gt 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "links, anchors, options, exit statuses, libraries and metrics: ok ($(wc -w <<<"$options") options, $(wc -w <<<"$exposed") metrics)"
