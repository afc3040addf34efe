# A real terminal for the end-to-end scripts: a tmux server of our own (a
# private socket, killed on exit), one pane of a given size running a plain
# bash, keys sent one at a time, and the pane's screen read back.
# Sourced by the scripts; `require_tmux` skips the script when tmux is absent.

require_tmux() {
  if ! command -v tmux >/dev/null 2>&1; then
    echo "skipped: tmux is not installed"
    exit 0
  fi
}

# start_terminal DIR COLUMNS ROWS: a pane of COLUMNS x ROWS with a shell in DIR.
start_terminal() {
  tmux_socket="suite-e2e-$$-$RANDOM"
  tmux -L "$tmux_socket" -f /dev/null new-session -d -x "$2" -y "$3" -c "$1" \
    "env -i PATH=/usr/bin:/bin HOME=/tmp TERM=tmux-256color PS1='$ ' bash --norc --noprofile"
  trap stop_terminal EXIT
  wait_for_screen '^\$' 5
}

stop_terminal() {
  tmux -L "$tmux_socket" kill-server 2>/dev/null || true
  [ -n "${work_dir:-}" ] && rm -rf "$work_dir"
  return 0
}

# type_line TEXT: types TEXT into the shell and presses Enter.
type_line() { tmux -L "$tmux_socket" send-keys -l "$1" && tmux -L "$tmux_socket" send-keys Enter; }

# run_in_pane DIR COMMAND: runs COMMAND from DIR in the pane after `clear`
# (so a program starts at the top-left cell), noting the terminal's modes
# (stty -g) in $work_dir before and after; the pane then shows
# "exit=STATUS (run N)", numbered so that no earlier run's line is taken for
# it (the status is shown only once both modes are noted).
pane_runs=0
run_in_pane() {
  pane_runs=$((pane_runs + 1))
  type_line "cd '$1' && clear && stty -g > '$work_dir/before' && $2; status=\$?; stty -g > '$work_dir/after'; echo \"exit=\$status (run $pane_runs)\""
}

# expect_end STATUS: waits for the end of the last run_in_pane; its status
# must be STATUS and the terminal's modes the same as before it.
expect_end() {
  wait_for_screen "^exit=[0-9]+ \\(run $pane_runs\\)$" 10
  screen_has_row "exit=$1 (run $pane_runs)" || { screen >&2; exit 1; }
  cmp -s "$work_dir/before" "$work_dir/after" || { echo "stty settings changed" >&2; exit 1; }
}

# press KEY...: sends keys one by one (tmux key names: Enter, Escape, C-c, ...).
press() {
  local key
  for key in "$@"; do
    tmux -L "$tmux_socket" send-keys "$key"
    sleep 0.05
  done
}

# type_keys TEXT: types TEXT one character at a time.
type_keys() {
  local i
  for ((i = 0; i < ${#1}; i++)); do
    tmux -L "$tmux_socket" send-keys -l "${1:i:1}"
    sleep 0.02
  done
}

# screen: the pane's visible rows, trailing blanks cut.
screen() { tmux -L "$tmux_socket" capture-pane -p | sed 's/[[:space:]]*$//'; }

# screen_has PATTERN: whether a row matches the extended regular expression.
screen_has() {
  local rows
  rows=$(screen)
  grep -qE -- "$1" <<<"$rows"
}

# screen_has_row TEXT: whether a row is exactly TEXT.
screen_has_row() {
  local rows
  rows=$(screen)
  grep -qxF -- "$1" <<<"$rows"
}

# wait_for_screen PATTERN SECONDS: waits until a row matches PATTERN.
wait_for_screen() {
  local tries=$(( ${2:-5} * 20 ))
  while (( tries-- > 0 )); do
    screen_has "$1" && return 0
    sleep 0.05
  done
  echo "timed out waiting for: $1" >&2
  screen >&2
  return 1
}

# expect_screen EXPECTED: the screen, down to its last non-blank row, is EXPECTED.
expect_screen() {
  local actual
  actual=$(screen | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}')
  if [ "$actual" != "$1" ]; then
    echo "screen differs from the expected one:" >&2
    diff <(printf '%s\n' "$1") <(printf '%s\n' "$actual") >&2
    return 1
  fi
}
