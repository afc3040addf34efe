#!/usr/bin/env bash
# bigprimes with Esc waiting on stdin from the start: no key reaches the
# program before it arms its Esc trap, so the Esc ends it at the first poll
# after that, before it opens PRIMES.DAT or BIGPRIME.DAT, every time.
set -euo pipefail
source "$(dirname "$0")/lib/work_dir.bash"
start_in_work_dir "$1" --count 5000

echo "Esc on stdin: the end at the first poll, every time"
for run in $(seq 20); do
  output=$(printf '\033' | "$bin_dir/bigprimes") || fail "run $run: exit status $?"
  [ -z "$output" ] || fail "run $run: $output"
  [ ! -e BIGPRIME.DAT ] || fail "run $run: BIGPRIME.DAT was created"
done

echo "passed"
