#!/usr/bin/env bash
# A table the programs cannot use: the PC's screen, error line and status
# stay, and after the screen one line on stderr says what is wrong with
# PRIMES.DAT and what to run, through pipes and in a terminal (tmux). A
# sound table gets no such line.
set -euo pipefail
source "$(dirname "$0")/lib/tmux_terminal.bash"
source "$(dirname "$0")/lib/work_dir.bash"
start_in_work_dir "$1"

# The bytes of little-endian cells of small values.
cells() {
  local value
  for value in "$@"; do printf "\\x$(printf %02x "$value")\\x00\\x00\\x00"; done
}

write="write a prime table with: primetable --below 100000000"
check_or_write="check it with: primetable --check PRIMES.DAT, or write a new one with: primetable --below 100000000"

# name | how the table is made | the advice (empty: none)
cases=(
  "missing||PRIMES.DAT was missing, so an empty one was made; $write"
  "empty|: >PRIMES.DAT|PRIMES.DAT is empty; $write"
  "shorter than a cell|printf ab >PRIMES.DAT|PRIMES.DAT is too short to hold even its count; $write"
  "a count only|cells 1 >PRIMES.DAT|PRIMES.DAT holds its count but no prime; $write"
  "count against length|cells 10 3 5 >PRIMES.DAT|PRIMES.DAT says it holds 10 cells, but it holds 3; $check_or_write"
  "not from 3|cells 3 5 7 >PRIMES.DAT|PRIMES.DAT does not begin with the prime 3; $check_or_write"
  "a cut cell|{ cells 3 3 5; printf '\\x07'; } >PRIMES.DAT|PRIMES.DAT is cut short: its 13 bytes are not a whole number of 4-byte cells; $check_or_write"
  "sound|$bin_dir/primetable --count 10 >/dev/null|"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name make advice <<<"$entry"
  echo "$name"
  rm -rf case && mkdir case && cd case
  eval "$make"
  status=0
  echo 0 | "$bin_dir/primelookup" >out 2>err || status=$?
  [ "$(cat err)" = "${advice:+primelookup: $advice}" ] || fail "stderr: $(cat err)"
  [ -n "$advice" ] || [ "$status" -eq 0 ] || fail "status $status"
  cd ..
done

echo "the PC's error line and status stay, and the advice comes after the screen"
rm -rf case && mkdir case && cd case
status=0
actual=$("$bin_dir/primelookup" </dev/null 2>&1) || status=$?
[ "$status" -eq 63 ] || fail "status $status"
echo "$actual" | head -2 | tail -1 | grep -qE '^Error 63 at pgm-ctr: [0-9]+$' || fail "$actual"
[ "$(echo "$actual" | tail -1)" = "primelookup: PRIMES.DAT was missing, so an empty one was made; $write" ] ||
  fail "$actual"
cd ..

echo "the table's own spelling is named"
rm -rf case && mkdir case && cd case
: >primes.dat
"$bin_dir/primelookup" </dev/null 2>err >/dev/null || true
[ "$(cat err)" = "primelookup: primes.dat is empty; $write" ] || fail "$(cat err)"
cd ..

echo "in a terminal, the line comes below the screen the program left"
require_tmux
rm -rf case && mkdir case
start_terminal "$work_dir/case" 80 25
type_line "clear; '$bin_dir/primelookup'; echo \"exit=\$?\""
wait_for_screen '^exit=[0-9]+$' 10
rows=$(screen)
error_row=$(grep -nE '^Error 63 at pgm-ctr: [0-9]+$' <<<"$rows" | cut -d: -f1)
advice_row=$(grep -nF 'primelookup: PRIMES.DAT was missing, so an empty one was made;' <<<"$rows" | cut -d: -f1)
[ -n "$error_row" ] && [ -n "$advice_row" ] && [ "$advice_row" -gt "$error_row" ] || fail "$rows"
grep -qx 'exit=63' <<<"$rows" || fail "$rows"

echo "passed"
