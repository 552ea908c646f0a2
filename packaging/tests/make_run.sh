#!/usr/bin/env bash
# `make run` works from the repository, with -C from elsewhere and with -f from elsewhere, in
# a fresh clone: each splits the sample document in build/run, prints where the page files
# are, makes nothing outside the clone's build directory, and leaves `git status` clean;
# with DOC=path the page files land in the directory make works in, and in the clone's root
# git ignores them.
# Usage: make_run.sh <source directory>
set -euo pipefail
source_dir=$1

. "$(dirname "$0")/fresh_clone.sh" "$source_dir"

elsewhere=$tmp/elsewhere
mkdir "$elsewhere"
# run_make <label> <directory> <make argument>...: make as a user types it, in <directory>.
run_make() {
  local label=$1 directory=$2
  shift 2
  (cd "$directory" && env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL -u BUILD -u DOC \
    make --no-print-directory JOBS=4 "$@" </dev/null >"$tmp/out" 2>&1) ||
    { cat "$tmp/out"; fail "$label: make $* failed"; return 0; }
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
  shows "$label" "exit status: 0"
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

[ "$failures" -eq 0 ] || exit 1
echo "make run works from the repository, with -C and with -f, and leaves git status clean"
