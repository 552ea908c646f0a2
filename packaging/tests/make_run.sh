#!/usr/bin/env bash
# `make run` works from the repository, with -C from elsewhere and with -f from elsewhere, in
# a fresh clone: each splits the sample document in build/run, prints where the page files
# are, makes nothing outside the clone's build directory, and leaves `git status` clean;
# with DOC=path the page files land in the directory make works in, and in the clone's root
# git ignores them. make prints no directory lines, names a page file only when this run wrote
# it, and fails only when the run ended other than normally (0, or 62 after an odd page count).
# Usage: make_run.sh <source directory>
set -euo pipefail
source_dir=$1

. "$(dirname "$0")/fresh_clone.sh" "$source_dir"

elsewhere=$tmp/elsewhere
mkdir "$elsewhere"
# make_in <directory> <make argument>...: make as a user types it, in <directory>, its
# output in $tmp/out and its exit status in make_status.
make_in() {
  local directory=$1
  shift
  make_status=0
  (cd "$directory" && env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL -u BUILD -u DOC \
    make JOBS=4 "$@" </dev/null >"$tmp/out" 2>&1) || make_status=$?
  # make -C itself says where it goes (-C turns -w on); the makes below it say nothing.
  ! grep -E '^g?make\[[0-9]+\]: (Entering|Leaving) directory' "$tmp/out" ||
    fail "make $* prints the directory lines of the makes it runs"
}
# run_make <label> <directory> <make argument>...: make succeeds and leaves git status clean.
run_make() {
  local label=$1 directory=$2
  shift 2
  make_in "$directory" "$@"
  [ "$make_status" -eq 0 ] || { cat "$tmp/out"; fail "$label: make $* failed"; return 0; }
  local status
  status=$(git -C "$clone" status --porcelain)
  [ -z "$status" ] || fail "$label: git status shows: $status"
}
# shows <label> <text>: the output of the last make holds the line <text>.
shows() {
  grep -qxF -- "$2" "$tmp/out" || fail "$1: the output has no line \"$2\""
}
is_split() {
  [ -s "$1/ODD.TXT" ] && [ -s "$1/EVEN.TXT" ] || fail "no page files in $1"
  rm -f "$1/ODD.TXT" "$1/EVEN.TXT"
}

for way in "repository:$clone:run" "-C:$elsewhere:-C $clone run" \
  "-f:$elsewhere:-f $clone/Makefile run"; do
  IFS=: read -r label directory arguments <<<"$way"
  # shellcheck disable=SC2086 # the arguments are split on purpose
  run_make "$label" "$directory" $arguments
  shows "$label" "\$ cd $clone/build/run && varlosk SAMPLE.TXT"
  shows "$label" "ODD.TXT:     $clone/build/run/ODD.TXT"
  shows "$label" "exit status: 0, the normal end"
  is_split "$clone/build/run"
  [ -z "$(ls -A "$elsewhere")" ] || fail "$label: make wrote in $elsewhere: $(ls -A "$elsewhere")"
done

# DOC=path: the page files go to the directory make works in.
run_make "DOC in the repository" "$clone" run DOC="$clone/docs/sample.txt"
shows "DOC in the repository" "EVEN.TXT:    $clone/EVEN.TXT"
is_split "$clone"
cp "$clone/docs/sample.txt" "$elsewhere/notes.txt"
run_make "DOC with -f" "$elsewhere" -f "$clone/Makefile" run DOC=notes.txt
shows "DOC with -f" "\$ cd $elsewhere && varlosk notes.txt"
is_split "$elsewhere"

# The two ends of a run that are not the normal one: page files of an earlier run (one of
# them under a lower-case name) are not named as this run's.
printf 'old\r\n' >"$elsewhere/odd.txt"
printf 'old\r\n' >"$elsewhere/EVEN.TXT"
make_in "$elsewhere" -f "$clone/Makefile" run DOC=missing.txt
[ "$make_status" -ne 0 ] || fail "a missing document: make succeeded"
shows "a missing document" "ODD.TXT:     not written"
shows "a missing document" "EVEN.TXT:    not written"
shows "a missing document" "exit status: 53, the run failed (the report above names the error)"
printf 'page 1\r\n\f\r\n' >"$elsewhere/one.txt"
make_in "$elsewhere" -f "$clone/Makefile" run DOC=one.txt
[ "$make_status" -eq 0 ] || { cat "$tmp/out"; fail "an odd page count: make failed"; }
shows "an odd page count" "ODD.TXT:     $elsewhere/odd.txt"
shows "an odd page count" "EVEN.TXT:    $elsewhere/EVEN.TXT"
grep -q '^exit status: 62, input past end of file: the normal end of a document with an odd$' \
  "$tmp/out" || fail "an odd page count: no exit status 62 as the normal end"

[ "$failures" -eq 0 ] || exit 1
echo "make run works from the repository, with -C and with -f, and leaves git status clean"
