#!/usr/bin/env bash
# Runs an installed Varlosk on the installed sample document in an empty directory, with
# standard output redirected, and checks everything the run leaves: the exit status, ODD.TXT,
# EVEN.TXT and the transcript, against expected_split.pl and against what the reference
# program (the build the tests test) leaves from the same run, byte for byte; that the banner
# notice is the one the man page shows; and that the program prints no version.
# Usage: check_sample_run.sh <program> <sample document> <installed man page> <version>
#          <reference program>
set -euo pipefail
program=$1
sample=$2
man_page=$3
version=$4
reference=$5
tests_dir=$(cd "$(dirname "$0")" && pwd)

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/run" "$tmp/expected"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# split_in <directory> <program>: runs the program there; its exit status is left in
# split_status, its page files and transcript in the directory.
split_in() {
  split_status=0
  (cd "$1" && "$2" "$sample" </dev/null >transcript 2>stderr) || split_status=$?
  [ -s "$1/stderr" ] && fail "$2 wrote to standard error: $(cat "$1/stderr")"
  rm -f "$1/stderr"
  # The report's location changes from run to run.
  sed -i -E 's/ at address [0-9A-F]{4}:[0-9A-F]{4}(\r?)$/ at address ????:????\1/' "$1/transcript"
}
split_in "$tmp/run" "$program"
status=$split_status

notice=$(sed -n '3{s/\r$//;p}' "$tmp/run/transcript")
[ -n "$notice" ] || fail "the program printed no banner notice"
expected_status=$(perl "$tests_dir/expected_split.pl" "$sample" "$sample" "$notice" "$tmp/expected")

[ "$status" -eq "$expected_status" ] || fail "exit status $status, expected $expected_status"
for file in ODD.TXT EVEN.TXT transcript; do
  if ! cmp -s "$tmp/expected/$file" "$tmp/run/$file"; then
    fail "$file is not as expected:"
    diff <(od -c "$tmp/expected/$file") <(od -c "$tmp/run/$file") | head -n 20 || true
  fi
done
mkdir "$tmp/reference"
split_in "$tmp/reference" "$reference"
[ "$status" -eq "$split_status" ] ||
  fail "exit status $status, where the tested build exits with $split_status"
for file in ODD.TXT EVEN.TXT transcript; do
  cmp -s "$tmp/reference/$file" "$tmp/run/$file" || fail "$file differs from the tested build's"
done
(cd "$tmp/run" && LC_ALL=C ls -A) >"$tmp/made"
printf '%s\n' EVEN.TXT ODD.TXT transcript | diff -u - "$tmp/made" ||
  fail "the run made files other than ODD.TXT and EVEN.TXT"

MANWIDTH=200 man -l "$man_page" 2>/dev/null >"$tmp/man_page"
grep -qF -- "$notice" "$tmp/man_page" || fail "the man page does not show the notice \"$notice\""
grep -qF -- "$version" "$tmp/run/transcript" && fail "the program prints its version $version"

[ "$failures" -eq 0 ] || exit 1
echo "the installed program split the sample document as expected and as the tested build" \
  "does (exit status $status)"
