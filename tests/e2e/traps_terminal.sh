#!/usr/bin/env bash
# The event traps in a real terminal (tmux, 80 x 25), on trap_demo: a
# one-second timer trap counts 5 runs in 5 seconds (give or take one), Esc
# trapped as key 15 ends the program at once, and Ctrl+C (the PC's
# Ctrl+Break) ends it at its next console write; every way out leaves exit
# status 0 and the terminal's modes as they were.
set -euo pipefail
source "$(dirname "$0")/lib/tmux_terminal.bash"
source "$(dirname "$0")/lib/work_dir.bash"
require_tmux
start_in_work_dir "$1"

run_demo() {
  type_line "stty -g > '$work_dir/before' && clear && '$bin_dir/trap_demo'; echo \"exit=\$?\"; stty -g > '$work_dir/after'"
  wait_for_screen '^timer runs 0$' 5
}

expect_clean_end() {
  wait_for_screen '^exit=' "$1"
  screen_has_row 'exit=0' || { screen >&2; exit 1; }
  cmp -s "$work_dir/before" "$work_dir/after" || { echo "stty settings changed" >&2; exit 1; }
}

# The count the demo shows on its first row.
timer_runs() { screen | sed -n 's/^timer runs \([0-9]*\)$/\1/p' | head -n 1; }

start_terminal "$work_dir" 80 25

echo "a one-second timer trap runs 5 times in 5 seconds, Esc ends the program"
run_demo
sleep 5
runs=$(timer_runs)
echo "timer runs after 5 s: $runs"
(( runs >= 4 && runs <= 6 )) || { screen >&2; exit 1; }
started=$(date +%s%N)
press Escape
expect_clean_end 2
took_ms=$(( ($(date +%s%N) - started) / 1000000 ))
echo "Esc ended it after $took_ms ms"
(( took_ms < 1000 )) || exit 1
after_esc=$(timer_runs)
(( after_esc <= runs + 1 )) || { screen >&2; exit 1; }

echo "Ctrl+C ends it at its next console write"
run_demo
sleep 1.5
press C-c
expect_clean_end 3

stop_terminal
echo "passed"
