#!/usr/bin/env bash
# primelookup in a real terminal (tmux, 80 x 25): the lookup dialogue typed
# key by key, the error line and status of a missing table, Ctrl+C and
# SIGTERM at the prompt, a pipe into a program on the terminal, and a
# terminal too small; the terminal's modes (stty -g) must be the same before
# and after every run (the exit status is shown only once both are noted).
set -euo pipefail
source "$(dirname "$0")/lib/tmux_terminal.bash"
source "$(dirname "$0")/lib/lookup_dialogue.bash"
source "$(dirname "$0")/lib/work_dir.bash"
require_tmux
start_in_work_dir "$1" --count 5000
mkdir "$work_dir/empty"

primelookup="'$bin_dir/primelookup'"

start_terminal "$work_dir" 80 25

echo "the dialogue of 1, 1000, 9999 and 0"
run_in_pane "$work_dir" "$primelookup"
wait_for_screen '^Ref\.  Number$' 5
for answer in "${dialogue_answers[@]}"; do
  type_keys "$answer"
  press Enter
  sleep 0.1
done
expect_end 0
expect_screen "$dialogue_screen
exit=0 (run 1)
\$"

echo "editing keys: Backspace, Esc and Left arrow"
run_in_pane "$work_dir" "$primelookup"
wait_for_screen '^Ref\.  Number$' 5
type_keys "12"; press BSpace; type_keys "99"; press Escape; sleep 0.2
type_keys "17"; press Left; type_keys "2"; press Enter
wait_for_screen '12th Prime' 5
type_keys "0"; press Enter
expect_end 0
screen_has_row '           12th Prime =             37' || { screen >&2; exit 1; }

echo "a missing PRIMES.DAT: created empty, error 63, exit status 63"
run_in_pane "$work_dir/empty" "$primelookup"
expect_end 63
screen_has '^Error 63 at pgm-ctr: [0-9]+$' || { screen >&2; exit 1; }
[ -f "$work_dir/empty/PRIMES.DAT" ] && [ ! -s "$work_dir/empty/PRIMES.DAT" ]

echo "Ctrl+C at the prompt ends it at once"
run_in_pane "$work_dir" "$primelookup"
wait_for_screen '^Ref\.  Number$' 5
type_keys "42"
press C-c
expect_end 0
screen_has_row 'Ref.  Number  42' || { screen >&2; exit 1; }

echo "SIGTERM at the prompt: an orderly end, status 143, the terminal restored"
run_in_pane "$work_dir" "bash -c 'echo \$\$ > \"$work_dir/pid\"; exec \"$bin_dir/primelookup\"'"
wait_for_screen '^Ref\.  Number$' 5
kill -TERM "$(cat "$work_dir/pid")"
expect_end 143
screen_has_row 'Ref.  Number' || { screen >&2; exit 1; }

echo "stdin a pipe, stdout the terminal: the stream front end"
run_in_pane "$work_dir" "printf '1000\\n0\\n' | $primelookup"
expect_end 0
screen_has_row '         1000th Prime =           7919' || { screen >&2; exit 1; }

stop_terminal
new_work_dir --count 5000

echo "a terminal narrower than 80 columns"
start_terminal "$work_dir" 60 20
run_in_pane "$work_dir" "$primelookup 2> '$work_dir/message'"
expect_end 1
grep -q 'needs a terminal of at least 80 x 14, this one is 60 x 20' "$work_dir/message"

echo "passed"
