#!/usr/bin/env bash
# primelookup in the terminal most emulators open, 80 x 24 (tmux): the
# dialogue on the bottom rows, Ctrl+Z and `fg` (Enter still Enter, each key
# echoed once, the shell's modes back in the end), a resize while it waits,
# colours by TERM and NO_COLOR, and a terminal with too few rows refused.
set -euo pipefail
source "$(dirname "$0")/lib/tmux_terminal.bash"
source "$(dirname "$0")/lib/work_dir.bash"
require_tmux
start_in_work_dir "$1" --count 5000
primelookup="'$bin_dir/primelookup'"

# Types COMMAND as a line of its own (a stopped job in a list would let the
# list run on), then waits for the prompt of the dialogue.
start_program() {
  type_line "$1"
  wait_for_screen '^Ref\.  Number$' 5
}

# Notes the status and the modes once the program has ended.
expect_end_with_modes_kept() {
  type_line "echo \"exit=\$?\"; stty -g > '$work_dir/after'"
  wait_for_screen '^exit=[0-9]+$' 5
  screen_has_row "exit=$1" || { screen >&2; exit 1; }
  sleep 0.2
  cmp -s "$work_dir/before" "$work_dir/after" || { echo "stty settings changed" >&2; exit 1; }
}

start_terminal "$work_dir" 80 24
type_line "clear; stty -g > '$work_dir/before'"
sleep 0.2

echo "the dialogue at 80 x 24, suspended with Ctrl+Z and resumed with fg"
start_program "$primelookup"
type_keys 5; press Enter
wait_for_screen '^            5th Prime =             11$' 5
press C-z
wait_for_screen 'Stopped' 5
type_line "stty -g > '$work_dir/while_stopped'"
sleep 0.2
cmp -s "$work_dir/before" "$work_dir/while_stopped" || { echo "the shell did not get its modes back" >&2; exit 1; }
type_line fg
wait_for_screen '^Ref\.  Number$' 5
type_keys 1000; press Enter
wait_for_screen '^         1000th Prime =           7919$' 5
screen_has_row 'Ref.  Number  1000' || { screen >&2; exit 1; }
screen_has 'Stopped' && { echo "the screen was not drawn again" >&2; screen >&2; exit 1; }

echo "a resize while it waits is drawn at once"
tmux -L "$tmux_socket" resize-window -x 90 -y 16
wait_for_screen '^Ref\.  Number$' 5
type_keys 17; press Enter
wait_for_screen '^           17th Prime =             59$' 5
type_keys 0; press Enter
expect_end_with_modes_kept 0

echo "colours: 256 for tmux-256color, none with NO_COLOR or TERM=dumb"
for run in "256|$primelookup" "none|NO_COLOR=1 $primelookup" "none|TERM=dumb $primelookup"; do
  start_program "clear; ${run#*|}"
  painted=$(tmux -L "$tmux_socket" capture-pane -p -e)
  case "${run%%|*}" in
    256) grep -q $'\e\\[38;5;' <<<"$painted" || { echo "no 256 colours: $run" >&2; exit 1; } ;;
    none) grep -q $'\e\\[[0-9;]*[34]8;' <<<"$painted" && { echo "colours despite: $run" >&2; exit 1; } ;;
  esac
  type_keys 0; press Enter
  wait_for_screen '^\$ ?$' 5
done

stop_terminal
new_work_dir --count 50

echo "a terminal of 13 rows is refused"
start_terminal "$work_dir" 80 13
type_line "$primelookup 2> '$work_dir/message'; echo \"exit=\$?\""
wait_for_screen '^exit=[0-9]+$' 5
screen_has_row "exit=1" || { screen >&2; exit 1; }
grep -q 'needs a terminal of at least 80 x 14, this one is 80 x 13' "$work_dir/message"

echo "passed"
