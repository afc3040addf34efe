#!/usr/bin/env bash
# primegaps in real terminal emulators under Xvfb: xterm started as a VT340
# (sixel), and kitty (kitty graphics) where it starts here. After the run the
# last frame stays above the prompt; a screenshot of the window must show
# the yellow bars and the white axis and text where the program's own screen
# (--screenshot) has them, compared cell by cell on the 80 x 25 text grid.
set -euo pipefail
bin_dir=$(cd "$1" && pwd)
for tool in Xvfb xterm xwd xdotool convert; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 0; }
done
work_dir=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  [ -n "${KEEP_WORK:-}" ] && echo "kept $work_dir" >&2 || rm -rf "$work_dir"
}
trap cleanup EXIT
source "$(dirname "$0")/lib/work_dir.bash"

"$bin_dir/primetable" --count 200000 -o "$work_dir/PRIMES.DAT" >/dev/null
(cd "$work_dir" && "$bin_dir/primegaps" --screenshot program.png </dev/null >/dev/null)

# An X server of our own, on the first free display it finds; -noreset, as
# a reset when the last client leaves (xterm, before kitty starts) drops a
# client connecting meanwhile.
Xvfb -displayfd 3 -noreset -screen 0 1024x900x24 -nolisten tcp 3>"$work_dir/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$work_dir/display" ] && break; sleep 0.1; done
[ -s "$work_dir/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(cat "$work_dir/display")"

# The script the terminal runs: the program, then a mark that it is over.
cat >"$work_dir/run.sh" <<SCRIPT
#!/usr/bin/env bash
cd "$work_dir"
"$bin_dir/primegaps"
echo "ended \$?" >"$work_dir/ended.\$1"
printf '\\033[?25l'  # no cursor in the screenshot
exec sleep 600
SCRIPT
chmod +x "$work_dir/run.sh"

# mask IMAGE COLOUR [ROWS]: 80 x 25 digits, 1 where a cell of the picture
# (its top ROWS pixel rows, all by default) holds the colour, within a
# little for the terminals' colour rounding.
mask() {
  convert "$1" -crop "x${3:-100%}+0+0" +repage -fuzz 6% -fill black +opaque "$2" -fill white -opaque "$2" \
    -scale '80x25!' -depth 8 gray:- | od -An -v -tu1 | awk '{ for (i = 1; i <= NF; i++) printf "%d", ($i > 0) }'
}

# misses A B: the cells set in one mask with no set cell of the other within
# one cell (the scale moves a bar's top or end by a cell at most).
misses() {
  awk -v a="$1" -v b="$2" 'function at(m, r, c) { return r >= 0 && r < 25 && c >= 0 && c < 80 && substr(m, r * 80 + c + 1, 1) == "1" }
    function near(m, r, c,   dr, dc) { for (dr = -1; dr <= 1; dr++) for (dc = -1; dc <= 1; dc++) if (at(m, r + dr, c + dc)) return 1; return 0 }
    BEGIN { for (r = 0; r < 25; r++) for (c = 0; c < 80; c++) { if (at(a, r, c) && !near(b, r, c)) n++; if (at(b, r, c) && !near(a, r, c)) n++ }
            print n + 0 }'
}

# window_matches NAME PID: whether a screenshot's picture matches the
# program's screen: the yellow bars above the axis row (where bars and axis
# share pixels, a reduction keeps one of the two) and the white axis and text.
window_matches() {
  local name=$1 shot="$work_dir/$1.png" picture="$work_dir/$1-picture.png" width height left top drawn colour rows
  local expected actual cells missed
  local window
  window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$2" | head -n 1)
  [ -n "$window" ] || return 1
  xwd -id "$window" -silent | convert xwd:- -shave 1x1 "$shot"  # without the window border
  # The picture is the black block at the window's top left, and the axis
  # row below the black when that row is not the window's blue background.
  read -r width height left top < <(convert "$shot" -fill white +opaque black -trim -format '%w %h %X %Y\n' info:)
  drawn=$(convert "$shot" -crop "${width}x1${left}+$((top + height))" -fill white +opaque '#203060' \
    -fill black -opaque '#203060' -format '%[fx:round(mean*w)]' info:)
  [ "${drawn:-0}" -gt $((width / 2)) ] && height=$((height + 1))
  [ "$width" -gt 100 ] && [ "$height" -gt 100 ] || return 1  # not drawn yet
  echo "$name: the picture is ${width} x ${height} pixels"
  convert "$shot" -crop "${width}x${height}${left}${top}" +repage "$picture"
  for colour in '#FFFF55' '#FFFFFF'; do
    [ "$colour" = '#FFFF55' ] && rows=(349 $((height - 1))) || rows=(350 "$height")
    expected=$(mask "$work_dir/program.png" "$colour" "${rows[0]}")
    actual=$(mask "$picture" "$colour" "${rows[1]}")
    cells=$(tr -cd 1 <<<"$expected" | wc -c)
    [ "$cells" -gt 20 ] || fail "the program's screen has only $cells cells of $colour"
    missed=$(misses "$expected" "$actual")
    echo "$name: $colour in $cells cells, $missed missed"
    [ "$missed" -le $((cells / 10 + 2)) ] || {
      paste -d ' ' <(fold -w 80 <<<"$expected") <(fold -w 80 <<<"$actual") >"$work_dir/$name-masks"
      return 1
    }
  done
}

# check_window NAME PID: waits (up to a minute, on a busy machine) for the
# terminal to show a picture that matches.
check_window() {
  for _ in $(seq 60); do
    window_matches "$1" "$2" && return 0
    sleep 1
  done
  [ -f "$work_dir/$1-masks" ] && cat "$work_dir/$1-masks" >&2
  fail "$1: the picture is not where the program drew it"
}

wait_for_end() {
  for _ in $(seq 300); do [ -s "$work_dir/ended.$1" ] && break; sleep 0.1; done
  [ -s "$work_dir/ended.$1" ] || fail "$1: the program did not end"
  grep -qx 'ended 0' "$work_dir/ended.$1" || fail "$1: $(cat "$work_dir/ended.$1")"
}

echo "xterm as a VT340: sixel"
xterm -ti vt340 -xrm 'XTerm*decTerminalID: vt340' -xrm 'XTerm*numColorRegisters: 256' \
  -bg '#203060' -fg white -geometry 80x50+0+0 -e "$work_dir/run.sh" xterm 2>/dev/null &
pids+=($!)
wait_for_end xterm
check_window xterm "${pids[-1]}"
kill "${pids[-1]}" 2>/dev/null || true

if command -v kitty >/dev/null && [ -z "${SKIP_KITTY:-}" ]; then
  echo "kitty: kitty graphics"
  LIBGL_ALWAYS_SOFTWARE=1 kitty -o background='#203060' -o foreground=white -o remember_window_size=no \
    -o initial_window_width=80c -o initial_window_height=50c -o placement_strategy=top-left \
    "$work_dir/run.sh" kitty >/dev/null 2>&1 &
  pids+=($!)
  wait_for_end kitty
  check_window kitty "${pids[-1]}"
fi
echo "passed"
