#!/usr/bin/env bash
# primegaps through a pipe on the demo table (the primes below 10^8): the
# screen's text comes out when the program leaves the graphics screen, so
# the last line is the final report; --screenshot keeps the histogram.
set -euo pipefail
source "$(dirname "$0")/lib/work_dir.bash"
start_in_work_dir "$1" --below 100000000

echo "the last line is the final report: the largest gap below 10^8 is 220"
status=0
output=$("$bin_dir/primegaps" --screenshot shot.png </dev/null) || status=$?
[ "$status" -eq 0 ] || fail "exit status $status"
last=$(echo "$output" | tail -n 1)
[ "$last" = "                             Maximum distance = 220" ] || fail "last line: '$last'"

echo "a status report, when one came, shows the scan's figures"
report=$(echo "$output" | grep '^Up to' | tail -n 1 || true)
if [ -n "$report" ]; then
  echo "$report" | grep -qE '^Up to +[0-9]+ {12}Max dist = +[0-9]+ at +[0-9]+$' || fail "report: '$report'"
fi

echo "the screenshot is the 640 x 350 graphics screen"
file shot.png | grep -q 'PNG image data, 640 x 350' || fail "$(file shot.png)"

echo "--help names the program and the screenshot option"
"$bin_dir/primegaps" --help </dev/null | grep -q -- '--screenshot FILE'
"$bin_dir/primegaps" --version </dev/null | grep -q primegaps

echo "passed"
