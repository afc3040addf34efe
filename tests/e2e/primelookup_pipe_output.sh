#!/usr/bin/env bash
# primelookup's stdout through real pipes and devices: many answers come out
# whole and in order; a write error gives a message and status 1; a reader
# that goes away ends the program by SIGPIPE (status 141), or with the
# message and status 1 where SIGPIPE was left ignored.
set -euo pipefail
source "$(dirname "$0")/lib/work_dir.bash"
start_in_work_dir "$1" --count 5000

echo "30000 questions: every line, in order, read in small pieces"
{ for _ in $(seq 1 6000); do printf '1\n1000\n4999\n5000\n5001\n'; done; echo 0; } >questions
actual=$("$bin_dir/primelookup" <questions | dd bs=512 status=none | sha256sum)
expected=$({
  printf 'Highest stored prime =        48611  No.      5000\n'
  printf 'Maximum number tested               2363029321\n\n'
  for _ in $(seq 1 6000); do
    printf 'Ref.  Number  1\n            1th Prime =              2\n'
    printf 'Ref.  Number  1000\n         1000th Prime =           7919\n'
    printf 'Ref.  Number  4999\n         4999th Prime =          48593\n'
    printf 'Ref.  Number  5000\n         5000th Prime =          48611\n'
    printf 'Ref.  Number  5001\nToo High\n'
  done
  printf 'Ref.  Number  0\n            0th Prime =           5000\n'
} | sha256sum)
[ "$actual" = "$expected" ] || fail "the lines differ"

echo "a full device: a message on stderr and status 1"
for arguments in "" "--help" "--version"; do
  status=0
  # shellcheck disable=SC2086
  message=$(timeout 10 "$bin_dir/primelookup" $arguments <questions 2>&1 >/dev/full) || status=$?
  [ "$status" -eq 1 ] || fail "'$arguments' >/dev/full: status $status"
  [ "$message" = "primelookup: write error: No space left on device" ] || fail "'$arguments': $message"
done

echo "a reader that goes away: the program ends by SIGPIPE"
actual=$( (yes 5 | timeout 10 "$bin_dir/primelookup" | head -3; echo "status ${PIPESTATUS[1]}") 2>&1)
[ "$actual" = "Highest stored prime =        48611  No.      5000
Maximum number tested               2363029321

status 141" ] || fail "$actual"

echo "the same with SIGPIPE left ignored: a message on stderr and status 1"
actual=$( (trap '' PIPE; yes 5 2>/dev/null | timeout 10 "$bin_dir/primelookup" | head -1 >/dev/null; echo "status ${PIPESTATUS[1]}") 2>&1)
[ "$actual" = "primelookup: write error: Broken pipe
status 1" ] || fail "$actual"

echo "a run-time error keeps its own status when stdout fails too"
mkdir empty
status=0
message=$(cd empty && timeout 10 "$bin_dir/primelookup" </dev/null 2>&1 >/dev/full) || status=$?
[ "$status" -eq 63 ] || fail "status $status"
[ "$(echo "$message" | tail -n 1)" = "primelookup: write error: No space left on device" ] || fail "$message"

echo "passed"
