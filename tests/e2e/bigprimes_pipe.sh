#!/usr/bin/env bash
# bigprimes through pipes: Ctrl+Break (SIGINT) and SIGTERM end it in order,
# with every find counted on the final screen in BIGPRIME.DAT; Esc on stdin
# ends it; PRIMES_SOUND=off leaves the sound device alone.
set -euo pipefail
source "$(dirname "$0")/lib/work_dir.bash"
start_in_work_dir "$1" --below 100000000

# Starts bigprimes with stdin at its end (Enter only, which nothing reads),
# waits for its first find in BIGPRIME.DAT, then sends SIGNAL; the status
# must be STATUS and every find counted at row 25 a line of the file. A
# script's background job starts with SIGINT ignored, and an ignored signal
# stays ignored, so the job gets the default back first.
end_by_signal() {
  rm -f BIGPRIME.DAT
  PRIMES_SOUND=off env --default-signal=INT "$bin_dir/bigprimes" < /dev/null > screen.txt &
  local pid=$! status=0
  for _ in $(seq 200); do [ -s BIGPRIME.DAT ] && break; sleep 0.05; done
  [ -s BIGPRIME.DAT ] || fail "no find after ten seconds"
  kill "-$1" "$pid"
  for _ in $(seq 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid"
    fail "SIG$1: still running after ten seconds"
  fi
  wait "$pid" || status=$?
  [ "$status" -eq "$2" ] || fail "SIG$1: exit status $status"
  local count
  count=$(grep -E '^ {20}[0-9]+$' screen.txt | tr -d ' ')
  [ -n "$count" ] || fail "SIG$1: no count on the screen: $(cat screen.txt)"
  [ "$(wc -l < BIGPRIME.DAT)" -eq "$count" ] || fail "SIG$1: $count finds, $(wc -l < BIGPRIME.DAT) lines"
}

echo "Ctrl+Break (SIGINT): an orderly end, status 0"
end_by_signal INT 0

echo "SIGTERM: an orderly end, status 143"
end_by_signal TERM 143

echo "PRIMES_SOUND=off: the sound device is never opened"
rm -f BIGPRIME.DAT
(for _ in $(seq 200); do [ -s BIGPRIME.DAT ] && break; sleep 0.05; done; sleep 0.3; printf '\033') |
  PRIMES_SOUND=off SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work_dir/tones.raw" "$bin_dir/bigprimes" > /dev/null
[ -s BIGPRIME.DAT ] || fail "no find"
[ ! -e tones.raw ] || fail "the sound device was opened"

echo "passed"
