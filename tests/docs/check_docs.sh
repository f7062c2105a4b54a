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
# - ARCHITECTURE.md's list of libraries is src/CMakeLists.txt's layers;
# - every line docs/operations.md quotes as an incident (the first table of
#   "Troubleshooting", what `journalctl -p err` shows) is one the code logs as an
#   incident (incident_lines.pl);
# - every shipped alert rule has promtool cases that show it firing and staying
#   quiet; the alert rules, their cases and the Grafana dashboard name only metrics
#   that /metrics exposes (and Prometheus's "up"); the dashboard asks for its
#   Prometheus data source at import (the input DS_PROMETHEUS, used by every panel).
#
# Usage: check_docs.sh SOURCE_DIR PROGRAM
set -uo pipefail
source_dir=${1:?source folder}
program=$(realpath "${2:?the KZ3_Trelvo executable}")
here=$(cd "$(dirname "$0")" && pwd)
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

# --- The incident table: each line it quotes is an incident in the code.
incident_quotes=$(awk '/^## Troubleshooting$/ { in_section = 1; next }
    in_section && /^## / { exit }
    in_section && /^\|/ { in_table = 1; print; next }
    in_table { exit }' docs/operations.md |
    tail -n +3 | perl -ne 's/\\\|/|/g; print "$1\n" if /^\| "([^"]+)"/')
if [ -z "$incident_quotes" ]; then
    fail "docs/operations.md has no incident table under Troubleshooting"
else
    while IFS= read -r finding; do
        fail "docs/operations.md quotes as an incident $finding"
    done < <(perl "$here/incident_lines.pl" . <<<"$incident_quotes")
fi

# --- Each alert rule has cases that show it firing and quiet.
rules_file=packaging/examples/trelvo-alerts.yml
cases_file=tests/packaging/trelvo-alerts.test.yml
dashboard=packaging/examples/trelvo-dashboard.json
rules=$(sed -nE 's/^ *- alert: *([A-Za-z0-9_]+) *$/\1/p' "$rules_file")
[ -n "$rules" ] || fail "$rules_file has no alert rule"
cases=$(perl -ne 'if (/^\s*alertname:\s*(\S+)/) { $name = $1 }
    elsif (defined $name && /^\s*exp_alerts:\s*(\[\])?\s*$/) {
        print "$name ", ($1 ? "quiet" : "firing"), "\n"; undef $name }' "$cases_file")
for rule in $rules; do
    for kind in firing quiet; do
        grep -qxF "$rule $kind" <<<"$cases" ||
            fail "the alert rule $rule has no promtool case where it is $kind ($cases_file)"
    done
done

# --- The dashboard's data source is an import input, used by every panel.
while IFS= read -r finding; do
    fail "$dashboard: $finding"
done < <(perl -MJSON::PP -e '
    local $/;
    my $board = eval { JSON::PP->new->decode(<STDIN>) } or do { print "not JSON\n"; exit };
    my $input = "\${DS_PROMETHEUS}";
    print "no __inputs entry DS_PROMETHEUS, a Prometheus datasource\n"
        if !grep { $_->{name} eq "DS_PROMETHEUS" && $_->{type} eq "datasource" &&
                   $_->{pluginId} eq "prometheus" } @{$board->{__inputs} // []};
    my @panels = @{$board->{panels} // []};
    print "no panel\n" if !@panels;
    while (my $panel = shift @panels) {
        push @panels, @{$panel->{panels} // []};
        my $uid = ref $panel->{datasource} ? $panel->{datasource}{uid} : $panel->{datasource};
        print "the panel \"", $panel->{title} // "?", "\" does not use $input\n"
            if ($uid // "") ne $input && $panel->{type} ne "row";
    }
    my @nodes = ($board);
    while (@nodes) {
        my $node = shift @nodes;
        my @values = ref $node eq "HASH" ? values %$node : ref $node eq "ARRAY" ? @$node : ();
        push @nodes, @values;
        next if ref $node ne "HASH" || !exists $node->{datasource};
        my $ds = $node->{datasource};
        my $uid = ref $ds ? $ds->{uid} : $ds;
        print "a data source other than $input: ", $uid // "none", "\n" if ($uid // "") ne $input;
    }' <"$dashboard")

# The PromQL of the alert rules (one line, or a block after "|" or ">") and of the
# dashboard's queries, one query a line.
queries() {
    perl -0 -ne 'while (/^(\s*)expr:[ \t]*(?:[|>][-+]?\n((?:\1\s+\S.*\n)+)|(.+))/mg) {
        print defined $2 ? $2 : "$3\n" }' "$rules_file"
    perl -MJSON::PP -e 'local $/; my @nodes = (JSON::PP->new->decode(<STDIN>));
        while (@nodes) {
            my $node = shift @nodes;
            if (ref $node eq "HASH") {
                print "$node->{expr}\n" if defined $node->{expr};
                push @nodes, values %$node;
            } elsif (ref $node eq "ARRAY") {
                push @nodes, @$node;
            }
        }' <"$dashboard" 2>/dev/null
}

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
    # The names the queries use: PromQL without its strings, label matchers,
    # ranges, label lists and Grafana variables, less functions and keywords; and
    # every trelvo_ word of the files, descriptions and series of the cases included.
    queried=$({
        queries | perl -pe 's/"(?:[^"\\]|\\.)*"//g; s/\{[^}]*\}//g; s/\[[^]]*\]//g; s/\$\w+//g;
            s/\b(?:by|without|on|ignoring|group_left|group_right)\s*\([^)]*\)//g' |
            grep -oE '[A-Za-z_:][A-Za-z0-9_:]*\b *\(?' | grep -v '($' | sed 's/ *$//' |
            grep -vxE 'and|or|unless|bool|offset|inf|nan|Inf|NaN'
        cat "$rules_file" "$cases_file" "$dashboard" | grep -oE '\btrelvo_[a-z0-9_]+'
    } | sort -u)
    for name in $queried; do
        [ "$name" = up ] || grep -qxF "$name" <<<"$exposed" ||
            fail "the alert rules or the dashboard use $name, which /metrics does not expose"
    done
fi

if [ "$failures" -gt 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "links, anchors, options, exit statuses, libraries, incidents, alert rules, dashboard and metrics: ok ($(wc -w <<<"$options") options, $(wc -l <<<"$incident_quotes") incidents, $(wc -w <<<"$rules") alert rules, $(wc -w <<<"$exposed") metrics)"
