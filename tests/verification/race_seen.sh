#!/bin/sh
# Runs a test command whose program has a fault put in on purpose, and
# passes only when a race detector's report that matches PATTERN (an
# extended regular expression) is in its output. The output, many reports
# long, is kept out of the test's log but for a count of the matching
# lines and the first of them.
#
# usage: race_seen.sh PATTERN COMMAND [ARGUMENT...]
set -u
pattern=$1
shift
out=$(mktemp) || exit 1
trap 'rm -f "$out"' EXIT
"$@" >"$out" 2>&1
seen=$(grep -c -E "$pattern" "$out")
echo "$seen lines match: $pattern"
grep -m 1 -o -E "$pattern[^\\]*" "$out" | head -n 1
[ "$seen" -gt 0 ]
