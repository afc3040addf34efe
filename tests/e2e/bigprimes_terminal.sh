#!/usr/bin/env bash
# bigprimes in a real terminal (tmux, 80 x 25) on a table of the primes
# below 10^8, whose finds nearly all have 16 digits (shown and recorded
# with every digit, never rounded to an exponent form): the header for about two seconds,
# candidates at row 12 column 30, each find in orange with its count at row
# 25, Esc ending it with status 0 and the terminal's modes restored. Every
# line of BIGPRIME.DAT is then a prime (coreutils factor) in its exact
# frame, one per find counted. The tones go to SDL's disk audio driver:
# each find is 1000 Hz (within 1%) for one tick and then half a tick, back
# to back, and nothing else sounds. A second run without any sound device
# prints nothing of the audio libraries on the screen.
set -euo pipefail
source "$(dirname "$0")/lib/tmux_terminal.bash"
source "$(dirname "$0")/lib/tone_runs.bash"
source "$(dirname "$0")/lib/work_dir.bash"
require_tmux
start_in_work_dir "$1" --below 100000000

# The foreground colour (SGR 38;2;R;G;B) that TEXT is drawn in: the last one
# set before it, as capture-pane -e writes a colour only where it changes.
colour_of() {
  tmux -L "$tmux_socket" capture-pane -p -e | tr -d '\n' | awk -v text="$1" '{ i = index($0, text); if (i) print substr($0, 1, i) }' |
    grep -oE '38;2;[0-9]+;[0-9]+;[0-9]+' | tail -1
}
seconds_now() { date +%s.%N; }

orange='38;2;255;170;85'
light_grey='38;2;170;170;170'

start_terminal "$work_dir" 80 25

echo "the header, then candidates and finds; Esc ends it"
# COLORTERM asks for 24-bit colour, the PC's colours exactly.
run_in_pane "$work_dir" "COLORTERM=truecolor SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='$work_dir/tones.raw' '$bin_dir/bigprimes'"
wait_for_screen '^Highest stored prime' 5
header_seen=$(seconds_now)
screen_has_row 'Highest stored prime  =    99999989  No. 5761455' || { screen >&2; exit 1; }
screen_has_row 'Maximum valid prime   =  9999997800000121' || { screen >&2; exit 1; }
[ "$(screen | sed -n 5p)" = 'Highest stored prime  =    99999989  No. 5761455' ] || { screen >&2; exit 1; }
[ "$(colour_of 'Highest stored prime')" = "$light_grey" ] || { colour_of 'Highest stored prime' >&2; exit 1; }
# A candidate: the sign position in column 30, its digits from column 31.
wait_for_screen '^ {30}[0-9]{8,}' 10
header_gone=$(seconds_now)
awk -v a="$header_seen" -v b="$header_gone" 'BEGIN { exit !(b - a >= 1.0) }' || {
  echo "the header lasted less than a second" >&2; exit 1; }
# A find: row 12 in orange with the marker, the count at row 25 column 20.
found=
for _ in $(seq 100); do
  if [ "$(colour_of 'PRIME')" = "$orange" ]; then found=yes; break; fi
  sleep 0.05
done
[ -n "$found" ] || { echo "no find shown in orange" >&2; screen >&2; exit 1; }
screen | sed -n 12p | grep -qE '^ {30}[1-9][0-9]* {6}PRIME$' || { screen >&2; exit 1; }
screen | sed -n 25p | grep -qE '^ {20}[0-9]+$' || { screen >&2; exit 1; }
press Escape
expect_end 0
# The count stays on the screen (moved up a row by the prompt below it).
count=$(screen | grep -E '^ {20}[0-9]+$' | tail -1 | tr -d ' ')
[ -n "$count" ] && [ "$count" -ge 1 ] || { screen >&2; exit 1; }

echo "BIGPRIME.DAT: $count lines, each a prime in its frame"
[ "$(wc -l < "$work_dir/BIGPRIME.DAT")" -eq "$count" ] || { od -c "$work_dir/BIGPRIME.DAT" | tail >&2; exit 1; }
# Bytes other than the frame's: none.
[ -z "$(LC_ALL=C grep -avE $'^ [1-9][0-9]* \r$' "$work_dir/BIGPRIME.DAT")" ] || { od -c "$work_dir/BIGPRIME.DAT" >&2; exit 1; }
[ "$(tail -c 2 "$work_dir/BIGPRIME.DAT" | od -An -tx1 | tr -d ' ')" = 0d0a ]
while read -r number; do
  number=${number%$'\r'}
  number=${number% }
  [ "$(factor "$number")" = "$number: $number" ] || { echo "not a prime: $number" >&2; exit 1; }
done < "$work_dir/BIGPRIME.DAT"

echo "the tones: 1000 Hz for one tick and a half per find, nothing else"
# One tick is 54.9 ms: 82.4 ms in all, plus the fade of a millisecond.
mapfile -t tones < <(tone_runs "$work_dir/tones.raw")
[ "${#tones[@]}" -eq "$count" ] || { echo "${#tones[@]} tones for $count finds" >&2; printf '%s\n' "${tones[@]}" >&2; exit 1; }
for tone in "${tones[@]}"; do
  read -r length frequency <<<"$tone"
  awk -v l="$length" -v f="$frequency" 'BEGIN { exit !(l >= 81.4 && l <= 84.4 && f >= 990 && f <= 1010) }' || {
    echo "a tone of $length ms at $frequency Hz" >&2; exit 1; }
done

echo "no sound device: silent, and nothing printed on the screen"
rm -f "$work_dir/BIGPRIME.DAT"
run_in_pane "$work_dir" "SDL_AUDIODRIVER=alsa ALSA_CARD=NoSuchCard '$bin_dir/bigprimes'"
for _ in $(seq 100); do screen | sed -n 12p | grep -qF PRIME && break; sleep 0.05; done
press Escape
expect_end 0
[ -s "$work_dir/BIGPRIME.DAT" ]
if screen | grep -qiE 'alsa|sdl|audio|error'; then screen >&2; exit 1; fi
# The program's rows 12 and 25, the status line and the prompt, and nothing else.
[ -z "$(screen | grep -v '^$' | grep -vE '^ {30}[0-9]+( {6}PRIME)?$|^ {20}[0-9]+$|^exit=0 |^\$$')" ] || { screen >&2; exit 1; }

echo "passed"
