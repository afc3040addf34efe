#!/usr/bin/env bash
# The window front end under Xvfb, driven with xdotool: no display gives one
# line and status 1; primelookup answers a typed dialogue (the window's text,
# read back through the ROM font, is what the same dialogue writes through
# a pipe); Ctrl+Alt+S saves what the window shows, in the default window and
# in one big enough for whole 3 x 4 blocks, and --screenshot is the same
# picture; the final picture stays until a key; a trapped Esc does not fire
# with Caps Lock on and fires without it; SIGINT is Ctrl+Break and SIGTERM
# an orderly end by SIGTERM; primegaps' histogram stays on the
# graphics screen after its end and is what --screenshot saves; bigprimes
# goes on after Esc with Caps Lock on and ends on Esc alone, and through
# SDL's disk audio driver each of its finds sounds as its two 1000 Hz tones.
set -euo pipefail
source "$(dirname "$0")/lib/work_dir.bash"
source "$(dirname "$0")/lib/x_window.bash"
source "$(dirname "$0")/lib/tone_runs.bash"
require_x_tools
start_in_work_dir "$1" --count 5000

echo "no display: one line on stderr and status 1"
status=0
message=$(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$bin_dir/primelookup" --window \
  2>&1 </dev/null) || status=$?
[ "$status" -eq 1 ] || fail "status $status without a display"
[ "$message" = "primelookup: no display to open a window on (DISPLAY and WAYLAND_DISPLAY are unset)" ] ||
  fail "without a display: $message"
status=0
message=$(DISPLAY=:99999 "$bin_dir/primelookup" --window 2>&1 </dev/null) || status=$?
[ "$status" -eq 1 ] && [ "$(wc -l <<<"$message")" -eq 1 ] && [[ "$message" == "primelookup: cannot open a window: "* ]] ||
  fail "a display that is not there: status $status: $message"

start_x_server 2400x1800

echo "primelookup answers a typed dialogue"
start_in_window "$work_dir" primelookup env PRIMES_FRONT_END=window "$bin_dir/primelookup" --screenshot final.png
wait_for_text '^Ref\.  Number$'
type_text 1000
press Return
wait_for_text '1000th Prime = +7919$'
type_text 0
press Return
expected=$(printf '1000\n0\n' | "$bin_dir/primelookup")
# The window's rows down to the last that shows something are what the pipe
# writes ($(...) drops the blank rows below); the cursor blinks in the row
# below the last answer, so the two agree while it is off.
for ((i = 0; i < 100; i++)); do
  shown=$(window_text)
  [ "$shown" = "$expected" ] && break
  sleep 0.05
done
[ "$shown" = "$expected" ] || fail "the window shows $shown instead of $expected"

echo "Ctrl+Alt+S saves what the window shows"
wait_until_ended primelookup
press ctrl+alt+s
for ((i = 0; i < 100; i++)); do
  [ -s "$work_dir/SCREEN00.PNG" ] && grep -q 'saved as SCREEN00.PNG' "$work_dir/err" && break
  sleep 0.1
done
[ -s "$work_dir/SCREEN00.PNG" ] || fail "no SCREEN00.PNG: $(cat "$work_dir/err")"
# The saved picture has no cursor; the window's cursor blinks, so the two
# agree while it is off.
for ((i = 0; i < 100; i++)); do
  pc_picture "$work_dir/shown.png" 720x400
  same_pictures "$work_dir/shown.png" "$work_dir/SCREEN00.PNG" && break
  sleep 0.05
done
same_pictures "$work_dir/shown.png" "$work_dir/SCREEN00.PNG" || fail "the window differs from SCREEN00.PNG"

echo "a window of 2160 x 1600 shows each pixel as a block of 3 x 4"
xdotool windowsize "$window_id" 2160 1600
convert "$work_dir/SCREEN00.PNG" -scale 300%x400% "$work_dir/blocks.png"
for ((i = 0; i < 100; i++)); do
  capture "$work_dir/big.png"
  same_pictures "$work_dir/big.png" "$work_dir/blocks.png" && break
  sleep 0.05
done
same_pictures "$work_dir/big.png" "$work_dir/blocks.png" || fail "the big window is not made of whole blocks"

echo "a second save takes the next name and leaves the first"
cp "$work_dir/SCREEN00.PNG" "$work_dir/first.png"
press ctrl+alt+s
for ((i = 0; i < 100; i++)); do
  [ -s "$work_dir/SCREEN01.PNG" ] && break
  sleep 0.1
done
[ -s "$work_dir/SCREEN01.PNG" ] || fail "no SCREEN01.PNG"
cmp -s "$work_dir/first.png" "$work_dir/SCREEN00.PNG" || fail "SCREEN00.PNG was written over"
[ -n "$(xdotool search --name '^primelookup \(ended' 2>/dev/null)" ] || fail "the window closed before a key"

dismiss primelookup
[ "$program_status" = 0 ] || fail "primelookup ended with $program_status"
same_pictures "$work_dir/final.png" "$work_dir/SCREEN00.PNG" || fail "--screenshot differs from the window"

echo "a trapped Esc: not with Caps Lock on, at once without"
# trap_demo traps Esc with no shift or lock key, counts its timer runs on
# row 2 and ends on that Esc.
timer_runs() {
  local runs
  runs=$(window_text | grep -oE 'timer runs +[0-9]+' | grep -oE '[0-9]+$') || true
  echo "${runs:-0}"
}
start_in_window "$work_dir" trap_demo "$bin_dir/trap_demo" --window
wait_for_text 'timer runs +[0-9]+'
press Caps_Lock Escape
seen=$(timer_runs)
for ((i = 0; i < 200; i++)); do
  [ "$(timer_runs)" -ge $((seen + 2)) ] && break
  sleep 0.1
done
[ "$(timer_runs)" -ge $((seen + 2)) ] || fail "the timer stopped after Esc with Caps Lock on"
[ ! -s "$work_dir/status" ] && [ -n "$(xdotool search --name '^trap_demo$' 2>/dev/null)" ] ||
  fail "Esc with Caps Lock on ended the program"
press Caps_Lock Escape
dismiss trap_demo
[ "$program_status" = 0 ] || fail "trap_demo ended with $program_status"

echo "SIGINT is Ctrl+Break; SIGTERM ends the program in order and the process by SIGTERM"
start_in_window "$work_dir" primelookup "$bin_dir/primelookup" --window
wait_for_text '^Ref\.  Number$'
kill -INT "$(xdotool getwindowpid "$window_id")"
dismiss primelookup
[ "$program_status" = 0 ] || fail "primelookup ended by SIGINT with $program_status"
start_in_window "$work_dir" primelookup "$bin_dir/primelookup" --window
wait_for_text '^Ref\.  Number$'
kill -TERM "$(xdotool getwindowpid "$window_id")"
for ((i = 0; i < 300; i++)); do
  [ -s "$work_dir/status" ] && break
  sleep 0.1
done
[ "$(cat "$work_dir/status" 2>/dev/null)" = 143 ] || fail "after SIGTERM: status $(cat "$work_dir/status" 2>/dev/null)"
wait "$program_pid" 2>/dev/null || true
program_pid=

echo "primegaps shows its histogram and keeps it after its end"
mkdir "$work_dir/gaps"
"$bin_dir/primetable" --below 10000000 -o "$work_dir/gaps/PRIMES.DAT" >/dev/null
start_in_window "$work_dir/gaps" primegaps "$bin_dir/primegaps" --window --screenshot gaps.png
wait_until_ended primegaps
pc_picture "$work_dir/gaps_window.png" 640x350
dismiss primegaps
[ "$program_status" = 0 ] || fail "primegaps ended with $program_status"
same_pictures "$work_dir/gaps_window.png" "$work_dir/gaps/gaps.png" || fail "--screenshot differs from primegaps' window"
# The bars of the gaps below 10^7 stand at the left, clear of the final
# report's text, and light a few thousand pixels there.
lit=$(convert "$work_dir/gaps_window.png" -crop 220x350+0+0 +repage -fill white +opaque black -colorspace gray \
  -format '%[fx:int(mean*w*h)]' info:)
[ "$lit" -gt 1500 ] || fail "the histogram lights only $lit pixels"

echo "bigprimes: Esc with Caps Lock on does not end it, Esc alone does; the tones of its finds"
# Finds come quickly from a table of the primes below 10^7.
finds() { if [ -f "$work_dir/gaps/BIGPRIME.DAT" ]; then wc -l <"$work_dir/gaps/BIGPRIME.DAT"; else echo 0; fi; }
wait_for_finds() {
  local i
  for ((i = 0; i < 300; i++)); do
    [ "$(finds)" -ge "$1" ] && return 0
    sleep 0.1
  done
  fail "bigprimes made $(finds) finds, not $1"
}
start_in_window "$work_dir/gaps" bigprimes env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work_dir/tones.raw" \
  "$bin_dir/bigprimes" --window
wait_for_finds 1
press Caps_Lock Escape
# Finds after the Esc (a second and two finds later) show that it goes on.
after_esc=$(finds)
sleep 1
wait_for_finds $((after_esc + 2))
[ ! -s "$work_dir/gaps/status" ] && [ -n "$(xdotool search --name '^bigprimes$' 2>/dev/null)" ] ||
  fail "Esc with Caps Lock on ended bigprimes"
press Caps_Lock Escape
dismiss bigprimes
[ "$program_status" = 0 ] || fail "bigprimes ended with $program_status"
count=$(finds)
# Each find: 1000 Hz for one tick and then half a tick, back to back (82.4
# ms and the fade of a millisecond), and nothing else sounds.
mapfile -t tones < <(tone_runs "$work_dir/tones.raw")
[ "${#tones[@]}" -eq "$count" ] || fail "${#tones[@]} tones for $count finds: ${tones[*]}"
for tone in "${tones[@]}"; do
  read -r length frequency <<<"$tone"
  awk -v l="$length" -v f="$frequency" 'BEGIN { exit !(l >= 81.4 && l <= 84.4 && f >= 990 && f <= 1010) }' ||
    fail "a tone of $length ms at $frequency Hz"
done

echo "passed"
