#!/usr/bin/env bash
# Keys in a real terminal (tmux, 80 x 25): a burst of keys sent at once, as a
# paste sends them, far more than the PC's 16-key buffer holds, reaches
# primelookup whole: every question is answered, and the last 0 ends it.
# Alt+_ (ESC _, which opens a kitty graphics answer only while the open
# query waits) is a key with character 0, and the keys sent with it follow.
set -euo pipefail
source "$(dirname "$0")/lib/tmux_terminal.bash"
source "$(dirname "$0")/lib/work_dir.bash"
require_tmux
start_in_work_dir "$1" --count 5000

start_terminal "$work_dir" 80 25

echo "a pasted burst of 50 questions and 0"
type_line "clear && '$bin_dir/primelookup'; echo \"exit=\$?\""
wait_for_screen '^Ref\.  Number$' 5
burst=""
for k in $(seq 10 10 500); do burst+="$k"$'\r'; done
tmux -L "$tmux_socket" send-keys -l "$burst"$'0\r'
wait_for_screen '^exit=' 10
screen_has_row 'exit=0' || { screen >&2; exit 1; }
screen_has_row '          490th Prime =           3511' || { screen >&2; exit 1; }
screen_has_row '          500th Prime =           3571' || { screen >&2; exit 1; }
screen_has_row '            0th Prime =           5000' || { screen >&2; exit 1; }

echo "Alt+_ in a line, sent at once with the keys around it"
type_line "clear && '$bin_dir/primelookup'; echo \"exit=\$?\""
wait_for_screen '^Ref\.  Number$' 5
tmux -L "$tmux_socket" send-keys 12 M-_ 3 Enter 0 Enter
wait_for_screen '^exit=' 10
# The character 0 shows as a blank and ends the number: 12 is asked for.
screen_has_row 'Ref.  Number  12 3' || { screen >&2; exit 1; }
screen_has_row '           12th Prime =             37' || { screen >&2; exit 1; }
screen_has_row 'exit=0' || { screen >&2; exit 1; }

stop_terminal
echo "passed"
