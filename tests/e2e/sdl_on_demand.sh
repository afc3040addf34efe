#!/usr/bin/env bash
# libSDL2 is loaded only when a window or a tone needs it: no program links
# it and primelookup through a pipe never loads it. Without a usable
# library (a stand-in of its name found first through LD_LIBRARY_PATH: a
# file that is no library, and a library without SDL's functions) the
# window fails with one line naming what is missing and status 1, and
# bigprimes' tones are silent, with nothing printed and no device opened.
set -euo pipefail
source "$(dirname "$0")/lib/work_dir.bash"
start_in_work_dir "$1" --below 100000000

echo "no program links libSDL2, and a dialogue through a pipe does not load it"
for program in primelookup bigprimes primegaps; do
  ! readelf -d "$bin_dir/$program" | grep -q 'NEEDED.*libSDL2' || fail "$program links libSDL2"
done
loads=$(printf '1000\n0\n' | LD_DEBUG=files "$bin_dir/primelookup" 2>&1 >/dev/null)
! grep -q libSDL2 <<<"$loads" || fail "primelookup loaded libSDL2 through a pipe"

mkdir unloadable lacking
: >unloadable/libSDL2-2.0.so.0
zlib=$(ldd "$bin_dir/primelookup" | awk '$1 == "libz.so.1" { print $3 }')
[ -n "$zlib" ] || fail "primelookup has no libz.so.1 to stand in for libSDL2"
ln -s "$zlib" lacking/libSDL2-2.0.so.0

echo "the window without the library: one line naming what is missing, status 1"
for stand_in in unloadable lacking; do
  status=0
  message=$(LD_LIBRARY_PATH="$work_dir/$stand_in" DISPLAY=:99999 "$bin_dir/primelookup" --window \
    2>&1 </dev/null) || status=$?
  case $stand_in in
    unloadable) expected="primelookup: cannot open a window: $work_dir/unloadable/libSDL2-2.0.so.0: *" ;;
    lacking) expected="primelookup: cannot open a window: libSDL2-2.0.so.0 has no SDL_*" ;;
  esac
  # shellcheck disable=SC2053
  [ "$status" -eq 1 ] && [ "$(wc -l <<<"$message")" -eq 1 ] && [[ "$message" == $expected ]] ||
    fail "$stand_in: status $status: $message"
done

# bigprimes_tones [LD_LIBRARY_PATH]: runs bigprimes through a pipe with the
# tones for SDL's disk audio driver, Esc sent after its first find; its
# stderr goes to err.
bigprimes_tones() {
  rm -f BIGPRIME.DAT tones.raw
  (for _ in $(seq 200); do [ -s BIGPRIME.DAT ] && break; sleep 0.05; done; sleep 0.3; printf '\033') |
    LD_LIBRARY_PATH="${1:-}" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work_dir/tones.raw" \
      "$bin_dir/bigprimes" >/dev/null 2>err || fail "bigprimes ${1:-}: status $?"
  [ -s BIGPRIME.DAT ] || fail "bigprimes ${1:-}: no find"
}

echo "bigprimes with the library: its tones reach the device"
bigprimes_tones
[ -s tones.raw ] || fail "no tones with the library"

echo "bigprimes without the library: silent, nothing printed"
for stand_in in unloadable lacking; do
  bigprimes_tones "$work_dir/$stand_in"
  [ ! -e tones.raw ] || fail "$stand_in: a sound device was opened"
  [ ! -s err ] || fail "$stand_in: printed $(cat err)"
done

echo "passed"
