#!/usr/bin/env bash
# The conventions of a Linux command: -h is --help on every program, and
# --help and --version are obeyed beside other arguments;
# `make install` puts the programs and every man page under DESTDIR and
# PREFIX; `make run` ends well whatever status the program ends with.
set -euo pipefail
source "$(dirname "$0")/lib/work_dir.bash"
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
start_in_work_dir "$1"
build_dir=$(dirname "$bin_dir")

echo "-h is --help on every program"
programs=()
for program in primelookup bigprimes primegaps primetable; do
  [ -x "$bin_dir/$program" ] && programs+=("$program")
done
for program in "${programs[@]}"; do
  short=$("$bin_dir/$program" -h </dev/null) || fail "$program -h: status $?"
  long=$("$bin_dir/$program" --help </dev/null)
  [ "$short" = "$long" ] && [ -n "$short" ] || fail "$program: -h is not --help"
done

echo "--help and --version are obeyed beside other arguments; an unknown one is named, status 2"
for program in "${programs[@]}"; do
  for arguments in "--help extra" "-h --screenshot" "--version extra"; do
    # shellcheck disable=SC2086
    output=$("$bin_dir/$program" $arguments </dev/null) || fail "$program $arguments: status $?"
    first_word=${arguments%% *}
    expected="^Usage: $program "
    [ "$first_word" = --version ] && expected="^$program [0-9]"
    grep -q "$expected" <<<"$output" || fail "$program $arguments: $output"
  done
  status=0
  message=$("$bin_dir/$program" --bogus </dev/null 2>&1 >/dev/null) || status=$?
  [ "$status" -eq 2 ] && grep -q -- "'--bogus'" <<<"$message" || fail "$program --bogus: status $status: $message"
done

# The make targets build in the build directory they are given; the
# sanitized build is not theirs to reconfigure.
if grep -q '^SANITIZE:BOOL=ON' "$build_dir/CMakeCache.txt"; then
  echo "make install and make run are checked with the plain build only"
  echo "passed"
  exit 0
fi

echo "make install with DESTDIR and PREFIX"
make -s -C "$source_dir" install BUILD="$build_dir" DESTDIR="$work_dir/root" PREFIX=/opt/suite >/dev/null
for program in "${programs[@]}"; do
  installed="$work_dir/root/opt/suite/bin/$program"
  [ -x "$installed" ] || fail "$program not installed"
  "$installed" --version </dev/null | grep -q "^$program " || fail "$program does not run where it was installed"
done
for page in "$source_dir"/docs/*.1; do
  installed="$work_dir/root/opt/suite/share/man/man1/$(basename "$page")"
  cmp -s "$page" "$installed" || fail "$(basename "$page") not installed"
  [ "$(stat -c %a "$installed")" = 644 ] || fail "$(basename "$page") has mode $(stat -c %a "$installed")"
done
[ "$(find "$work_dir/root" -type f | wc -l)" -eq $((${#programs[@]} + $(ls "$source_dir"/docs/*.1 | wc -l))) ] ||
  fail "unexpected files: $(find "$work_dir/root" -type f)"

echo "make run: the program's run-time error is not a make failure"
mkdir "$work_dir/demo"
: >"$work_dir/demo/PRIMES.DAT"
status=0
output=$(make -s -C "$source_dir" run BUILD="$build_dir" DEMO_TABLE="$work_dir/demo/PRIMES.DAT" </dev/null 2>&1) ||
  status=$?
[ "$status" -eq 0 ] || fail "make run: status $status: $output"
echo "$output" | grep -qE '^Error 63 at pgm-ctr: [0-9]+$' || fail "$output"

echo "passed"
