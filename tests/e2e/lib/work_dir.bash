# The start every end-to-end script shares: the built programs' directory
# (the script's one argument), a temporary directory of its own to run in,
# removed on exit, with a prime table there when the script wants one.
# Sourced by the scripts; they source their other libraries before they call
# start_in_work_dir, as a relative $0 leads nowhere from the new directory.

# start_in_work_dir BIN_DIR [PRIMETABLE OPTIONS...]: sets bin_dir to BIN_DIR
# made absolute, then does new_work_dir with the options.
start_in_work_dir() {
  bin_dir=$(cd "$1" && pwd)
  shift
  new_work_dir "$@"
}

# new_work_dir [PRIMETABLE OPTIONS...]: makes a temporary directory, work_dir,
# to be removed on exit, and goes there; given options, primetable writes
# PRIMES.DAT in it with them. Its exit trap takes the place of any other, so
# a script with a terminal calls it while no terminal is started.
new_work_dir() {
  work_dir=$(mktemp -d)
  trap 'rm -rf "$work_dir"' EXIT
  cd "$work_dir"
  if [ "$#" -gt 0 ]; then
    "$bin_dir/primetable" "$@" -o "$work_dir/PRIMES.DAT" >/dev/null
  fi
}

# fail MESSAGE: says MESSAGE on stderr and ends the script with status 1.
fail() {
  echo "$1" >&2
  exit 1
}
