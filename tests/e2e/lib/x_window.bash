# A desktop for the end-to-end scripts of the window front end: an Xvfb
# server of our own (a free display number, killed on exit), a program run
# in its window in the background, keys typed into it with xdotool (XTEST,
# so the X server keeps the real lock states), and the window read back with
# xwd as the PC's own pixels. Sourced by the scripts after work_dir.bash
# (its work_dir, bin_dir and fail); `require_x_tools` skips the script when
# a tool is missing. Every wait is for a condition, with a generous limit
# for a busy machine.

require_x_tools() {
  local tool
  for tool in Xvfb xdotool xwd convert compare; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "skipped: $tool is not installed"
      exit 0
    fi
  done
}

# start_x_server WIDTHxHEIGHT: an X server on a free display; sets DISPLAY.
# Without -noreset the server resets each time its last client leaves, and
# drops a client that connects meanwhile: with no desktop session holding a
# connection, every xdotool that finishes could make a program's window fail
# to open. Its exit trap, which also removes work_dir, takes the place of
# work_dir.bash's.
start_x_server() {
  local display_file="$work_dir/display"
  : >"$display_file"
  Xvfb -displayfd 3 -noreset -screen 0 "${1}x24" -nolisten tcp 3>"$display_file" 2>/dev/null &
  x_server_pid=$!
  trap stop_x_server EXIT
  local i
  for ((i = 0; i < 200; i++)); do
    [ -s "$display_file" ] && break
    sleep 0.1
  done
  [ -s "$display_file" ] || fail "Xvfb did not start"
  export DISPLAY=":$(cat "$display_file")"
  unset WAYLAND_DISPLAY SDL_VIDEODRIVER
  export SDL_AUDIODRIVER=dummy
}

stop_x_server() {
  if [ -n "${program_pid:-}" ]; then kill "$program_pid" 2>/dev/null || true; fi
  if [ -n "${x_server_pid:-}" ]; then kill "$x_server_pid" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  if [ -n "${work_dir:-}" ]; then rm -rf "$work_dir"; fi
  return 0
}

# start_in_window DIR NAME COMMAND...: runs COMMAND in DIR in the
# background (stdout and stderr to DIR/out and DIR/err, its status to
# DIR/status when it ends) and waits for its window, titled NAME (or
# already "NAME (ended: ...)"); sets window_id.
start_in_window() {
  local dir=$1 name=$2
  shift 2
  local i titles="^$name( \\(ended.*)?\$"
  # The window of an earlier run of the same program goes a moment after
  # its process: wait, so that the new window is not mistaken for it.
  for ((i = 0; i < 300; i++)); do
    [ -z "$(xdotool search --name "$titles" 2>/dev/null)" ] && break
    sleep 0.1
  done
  rm -f "$dir/status"
  (
    cd "$dir"
    status=0
    "$@" >"$dir/out" 2>"$dir/err" </dev/null || status=$?
    echo "$status" >"$dir/status"
  ) 2>/dev/null &  # no "Terminated" from this shell when a check ends it by a signal
  program_pid=$!
  program_dir=$dir
  window_id=
  for ((i = 0; i < 300; i++)); do
    window_id=$(xdotool search --name "$titles" 2>/dev/null | head -1) && [ -n "$window_id" ] && break
    sleep 0.1
  done
  [ -n "$window_id" ] || fail "no window named $name: $(cat "$dir/err" 2>/dev/null)"
  xdotool windowfocus --sync "$window_id"
}

# press KEY...: xdotool key names (Return, Escape, Caps_Lock, ctrl+alt+s).
press() { xdotool key --delay 40 "$@"; }

# type_text TEXT: types TEXT into the window.
type_text() { xdotool type --delay 40 "$1"; }

# capture FILE: the window's pixels as a PNG.
capture() { xwd -id "$window_id" -silent | convert xwd:- "$1"; }

# pc_picture FILE WIDTHxHEIGHT: the window brought back to the PC's pixels
# (each picture pixel from the centre of its block), as a PNG.
pc_picture() {
  capture "$work_dir/window.png"
  convert "$work_dir/window.png" -sample "$2!" "$1"
}

# window_text: the text the window shows, 25 rows, trailing blanks cut.
window_text() {
  pc_picture "$work_dir/text.png" 720x400
  "$bin_dir/window_text" "$work_dir/text.png"
}

# wait_for_text PATTERN: waits until a row of the window matches PATTERN.
wait_for_text() {
  local i
  for ((i = 0; i < 200; i++)); do
    window_text 2>/dev/null | grep -qE -- "$1" && return 0
    sleep 0.1
  done
  window_text >&2 || true
  fail "the window never showed /$1/"
}

# same_pictures A B: whether two PNGs have the same pixels.
same_pictures() {
  local differing
  differing=$(compare -metric AE "$1" "$2" null: 2>&1) || true
  [ "$differing" = 0 ]
}

# wait_until_ended NAME: waits until the window's title says that the
# program has ended and the window keeps its final picture.
wait_until_ended() {
  local i
  for ((i = 0; i < 300; i++)); do
    [ -n "$(xdotool search --name "^$1 \\(ended" 2>/dev/null)" ] && return 0
    sleep 0.1
  done
  fail "$1 did not end: $(cat "$program_dir/err" 2>/dev/null)"
}

# dismiss NAME: once the program has ended, a key closes its window; sets
# program_status to the command's exit status.
dismiss() {
  wait_until_ended "$1"
  press space
  local i
  for ((i = 0; i < 300; i++)); do
    [ -s "$program_dir/status" ] && break
    sleep 0.1
  done
  [ -s "$program_dir/status" ] || fail "the window did not close on a key"
  wait "$program_pid" 2>/dev/null || true
  program_pid=
  program_status=$(cat "$program_dir/status")
}
