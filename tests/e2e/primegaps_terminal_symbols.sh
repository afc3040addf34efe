#!/usr/bin/env bash
# primegaps in tmux, which shows no images: the graphics screen as quadrant
# symbols in 24-bit colour, its text rows as text. After the end the
# histogram stays in the scrollback right above the prompt; the terminal's
# modes are those of before the run.
set -euo pipefail
source "$(dirname "$0")/lib/tmux_terminal.bash"
source "$(dirname "$0")/lib/work_dir.bash"
require_tmux
start_in_work_dir "$1" --count 200000

start_terminal "$work_dir" 80 25
type_line "export COLORTERM=truecolor; clear"
type_line "stty -g >before; '$bin_dir/primegaps'; status=\$?; stty -g >after; echo \"exit=\$status\""
wait_for_screen '^exit=[0-9]+$' 20
screen_has_row "exit=0" || fail "$(screen)"
cmp -s "$work_dir/before" "$work_dir/after" || fail "stty settings changed"

# The scrollback and the screen, with colours.
history=$(tmux -L "$tmux_socket" capture-pane -p -e -S -60)
plain=$(tmux -L "$tmux_socket" capture-pane -p -S -60 | sed 's/[[:space:]]*$//')
yellow='38;2;255;255;85'
white='38;2;255;255;255'

echo "the final report is text on its own row"
grep -qxF '                             Maximum distance = 148' <<<"$plain" || fail "$plain"

echo "the axis is the bottom row of the picture: lower halves, white where no bar stands"
axis=$(grep -nE '^▟.*▄{40}' <<<"$plain" | tail -n 1 | cut -d: -f1)
[ -n "$axis" ] || fail "no axis row: $plain"
grep -qE "$white.*▄" <<<"$(sed -n "${axis}p" <<<"$history")" || fail "the axis is not white"

echo "yellow bars stand on it at the left, none right of the largest gap"
bars=$(sed -n "$((axis - 8)),$((axis - 1))p" <<<"$plain" | cut -c1-20)
[ "$(grep -c '[▌▐█▖▗▘▝▙▟▛▜▞▚]' <<<"$bars")" -ge 5 ] || fail "bars: $bars"
grep -qE "$yellow" <<<"$(sed -n "$((axis - 3)),$((axis - 1))p" <<<"$history")" || fail "the bars are not yellow"
[ -z "$(sed -n "$((axis - 8)),$((axis - 1))p" <<<"$plain" | cut -c40-)" ] || fail "a bar where no gap is"

echo "the report and the histogram lie above the prompt, and the prompt is on the screen"
report=$(grep -nxF '                             Maximum distance = 148' <<<"$plain" | cut -d: -f1)
prompt=$(grep -nxF 'exit=0' <<<"$plain" | cut -d: -f1)
[ "$report" -lt "$axis" ] && [ "$axis" -lt "$prompt" ] || fail "report $report, axis $axis, prompt $prompt"
screen_has_row 'exit=0' || fail "$(screen)"

echo "the prompt follows the picture at once, in the whole scrollback too: no blank rows between them"
whole=$(tmux -L "$tmux_socket" capture-pane -p -S - | sed 's/[[:space:]]*$//')
last_picture_row=$(grep -nE '^▟.*▄{40}' <<<"$whole" | tail -n 1 | cut -d: -f1)
[ "$(sed -n "$((last_picture_row + 1))p" <<<"$whole")" = "exit=0" ] || fail "$whole"

echo "the status lines are text too: a run held stopped for longer than the report interval"
# The timer's ticks go on while the process is stopped and are caught up
# at the SIGCONT, so a scan stopped for 1.2 s once its timer is armed
# reports at its next statement, however long the machine lets it run
# between stops. The first stop may come before the timer is armed, so the
# run goes on for about 50 ms between stops; the table takes several such
# windows to scan, and a run that still ends without a report is made again.
mkdir -p "$work_dir/slow"
"$bin_dir/primetable" --count 40000000 -o "$work_dir/slow/PRIMES.DAT" >/dev/null
type_line "set +m; cd slow"
reported=""
for attempt in 1 2 3; do
  rm -f "$work_dir/slow/pid"
  type_line "clear; sh -c 'echo \$\$ >pid; exec \"$bin_dir/primegaps\"'; echo \"run=$attempt \$?\""
  for _ in $(seq 2000); do [ -s "$work_dir/slow/pid" ] && break; sleep 0.005; done
  pid=$(cat "$work_dir/slow/pid")
  while kill -STOP "$pid" 2>/dev/null; do
    sleep 1.2
    kill -CONT "$pid" 2>/dev/null || break
    # Once a report is on the screen the run may end at its own pace.
    for _ in $(seq 5); do
      tmux -L "$tmux_socket" capture-pane -p | grep -qE '^Up to +[0-9]+' && break 2
      sleep 0.01
    done
  done
  wait_for_screen "^run=$attempt [0-9]+$" 60
  screen_has_row "run=$attempt 0" || fail "$(screen)"
  plain=$(tmux -L "$tmux_socket" capture-pane -p -S -60)
  if grep -qE '^Up to +[0-9]+' <<<"$plain"; then
    reported=yes
    break
  fi
done
[ -n "$reported" ] || fail "no status report in three stopped runs"
grep -qE '^Up to +[0-9]+.* Max dist = +[0-9]+ at +[0-9]+$' <<<"$plain" || fail "status line 1: $plain"
grep -qE '^√Pr / MaxD.*Pr/N\(Pr\) = +[0-9]+\.[0-9]{3}$' <<<"$plain" || fail "status line 2: $plain"

echo "passed"
