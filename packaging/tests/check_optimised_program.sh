#!/usr/bin/env bash
# Checks that an installed or packaged program is the optimised build, stripped: the build
# tree it comes from is a Release build that compiles with -O3 and links as a whole (-flto),
# and the program is that tree's varlosk, stripped (of the compiler notes too), byte for byte.
# Usage: check_optimised_program.sh <program> <optimised build directory>
set -euo pipefail
program=$1
release_dir=$2

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

file --brief "$program" | grep -q '^ELF .*, stripped$' ||
  fail "$program is not a stripped program: $(file --brief "$program")"
grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' "$release_dir/CMakeCache.txt" ||
  fail "$release_dir is not a Release build: $(grep '^CMAKE_BUILD_TYPE:' "$release_dir/CMakeCache.txt")"
# The compile command of main.cpp, as the build tree records it.
command=$(grep -E -- '"command": .* -c [^ ]*/main\.cpp",?$' "$release_dir/compile_commands.json" || true)
[ -n "$command" ] || fail "$release_dir/compile_commands.json has no command for main.cpp"
for flag in -O3 -flto; do
  grep -qE -- "(^| )$flag[= ]" <<<"$command" || fail "main.cpp is compiled without $flag: $command"
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
strip --remove-section=.comment --remove-section=.note -o "$tmp/varlosk" "$release_dir/varlosk"
cmp -s "$tmp/varlosk" "$program" || fail "$program is not $release_dir/varlosk, stripped"

[ "$failures" -eq 0 ] || exit 1
echo "$program is the optimised build of $release_dir, stripped"
