#!/usr/bin/env bash
# primelookup through pipes: keystrokes from stdin, the screen as lines on
# stdout, the end of stdin read as Enter, rows scrolled off in order, and a
# missing table's error line and status.
set -euo pipefail
source "$(dirname "$0")/lib/lookup_dialogue.bash"
source "$(dirname "$0")/lib/work_dir.bash"
start_in_work_dir "$1" --count 5000

echo "the dialogue of 1, 1000, 9999 and 0"
expected=$dialogue_screen
actual=$(printf '%s\n' "${dialogue_answers[@]}" | "$bin_dir/primelookup")
[ "$actual" = "$expected" ] || fail "$(diff <(echo "$expected") <(echo "$actual"))"

echo "CR LF line ends type the same dialogue"
actual=$(printf '1\r\n1000\r\n9999\r\n0\r\n' | "$bin_dir/primelookup")
[ "$actual" = "$expected" ] || fail "$(diff <(echo "$expected") <(echo "$actual"))"

echo "the end of stdin is Enter: an empty answer ends the dialogue"
actual=$(printf '1000' | "$bin_dir/primelookup" | tail -2)
[ "$actual" = "Ref.  Number
            0th Prime =           5000" ] || fail "$actual"

echo "rows that scroll off come out as they go, in order"
questions=$(for k in $(seq 1 40); do echo "$k"; done; echo 0)
actual=$(printf '%s\n' "$questions" | "$bin_dir/primelookup")
[ "$(echo "$actual" | grep -c 'th Prime =')" -eq 41 ] || fail "$actual"
echo "$actual" | grep -qx '           40th Prime =            173' || fail "$actual"

echo "a missing PRIMES.DAT: created empty, error 63, exit status 63"
mkdir empty
status=0
actual=$(cd empty && "$bin_dir/primelookup" </dev/null) || status=$?
[ "$status" -eq 63 ] || fail "exit status $status"
echo "$actual" | grep -qE '^Error 63 at pgm-ctr: [0-9]+$' || fail "$actual"
[ -f empty/PRIMES.DAT ] && [ ! -s empty/PRIMES.DAT ] || fail "PRIMES.DAT not created empty"

echo "--help and --version need no terminal and no table"
"$bin_dir/primelookup" --help </dev/null | grep -q primelookup
"$bin_dir/primelookup" --version </dev/null | grep -q primelookup

echo "passed"
