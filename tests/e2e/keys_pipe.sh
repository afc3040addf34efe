#!/usr/bin/env bash
# Keys from a pipe: an Esc at hand when a trap program starts reaches its
# trap at once, every time; a closed stdin is the end of input, not a busy
# loop; a stdin far longer than the keys the host holds is answered whole.
set -euo pipefail
source "$(dirname "$0")/lib/work_dir.bash"
start_in_work_dir "$1" --count 5000

echo "printf '\\033' | trap_demo ends at its first poll after the trap, every time"
for run in $(seq 1 20); do
  status=0
  actual=$(printf '\033' | timeout 10 "$bin_dir/trap_demo") || status=$?
  [ "$status" -eq 0 ] || fail "run $run: exit status $status"
  [ "$actual" = "timer runs 0" ] || fail "run $run: $actual"
done

echo "primelookup <&- ends on the empty answer"
status=0
actual=$(timeout 10 "$bin_dir/primelookup" <&- | tail -2) || status=$?
[ "$status" -eq 0 ] || fail "exit status $status"
[ "$actual" = "Ref.  Number
            0th Prime =           5000" ] || fail "$actual"

echo "100000 piped questions, all answered"
answers=$(seq 1 100000 | timeout 60 "$bin_dir/primelookup" | grep -cE 'th Prime =|^Too High$')
[ "$answers" -eq 100001 ] || fail "$answers answers"

echo "passed"
