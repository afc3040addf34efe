#!/usr/bin/env bash
# The host under a scarce descriptor limit and under nohup, through pipes:
# whatever the limit, a program starts, or stops with one line and status
# 1, or stops with the run-time error of a refused open; a hang-up that the
# caller ignored stays ignored.
set -euo pipefail
source "$(dirname "$0")/lib/work_dir.bash"
start_in_work_dir "$1" --count 5000
echo 0 >answers

# The limits count from the standard three: descriptors that the caller
# (a test runner) left open are closed first. Bash reads this script on 255.
for fd in /proc/$$/fd/*; do
  fd=${fd##*/}
  case $fd in
    0 | 1 | 2 | 255) ;;
    *) eval "exec $fd>&-" ;;
  esac
done

# The sanitizers need descriptors of their own (to read the memory map), so
# the limits are tried on the plain build only.
if grep -q '^SANITIZE:BOOL=ON' "$(dirname "$bin_dir")/CMakeCache.txt"; then
  echo "descriptor limits are tried with the plain build only"
else
  echo "every descriptor limit ends in a start-up message, a run-time error or the dialogue"
  for limit in 5 6 7 8 9 10 12 16; do
    status=0
    (ulimit -n "$limit" && exec "$bin_dir/primelookup") <answers >out 2>err || status=$?
    case $status in
      0) grep -q 'th Prime =           5000' out || fail "limit $limit: $(cat out)" ;;
      1) [ "$(wc -l <err)" -eq 1 ] && grep -qE '^primelookup: .+' err || fail "limit $limit: $(cat err)" ;;
      67) grep -qE '^Error 67 at pgm-ctr: [0-9]+$' out || fail "limit $limit: $(cat out)" ;;
      *) fail "limit $limit: status $status: $(cat err)" ;;
    esac
  done
  status=0
  (ulimit -n 6 && exec "$bin_dir/primelookup") <answers >out 2>err || status=$?
  [ "$status" -eq 1 ] || fail "limit 6: status $status"
  grep -qx 'primelookup: cannot start: signal pipe: Too many open files' err || fail "limit 6: $(cat err)"
fi

echo "nohup: a hang-up is ignored, the program answers on and ends normally"
mkfifo keys
nohup "$bin_dir/primelookup" <keys >out 2>/dev/null &
program=$!
exec 3>keys
echo 1000 >&3
# Started once its front end catches SIGTERM (bit 15 of the caught set).
catches_sigterm() {
  local caught
  caught=$(awk '/^SigCgt:/ { print $2 }' "/proc/$program/status")
  (((0x$caught >> 14) & 1))
}
for _ in $(seq 200); do catches_sigterm && break; sleep 0.05; done
catches_sigterm || fail "the program did not start"
kill -HUP "$program"
sleep 0.3  # time for a hang-up that is not ignored to end it
(echo 0 >&3) 2>/dev/null || true  # a program that ended on the hang-up reads no more
exec 3>&-
status=0
wait "$program" || status=$?
[ "$status" -eq 0 ] || fail "status $status after SIGHUP under nohup"
grep -q 'th Prime =           5000' out || fail "$(cat out)"

echo "passed"
