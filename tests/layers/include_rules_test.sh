#!/usr/bin/env bash
# include_rules_test.sh SOURCE_DIR: the project's own tree keeps the rooms' include rules,
# and a tree of known crossings and of files in folders that no room covers has each of
# them named, and nothing else.
set -uo pipefail
source_dir=${1:?usage: include_rules_test.sh SOURCE_DIR}
check=$source_dir/tests/layers/check-includes

"$check" "$source_dir" || exit 1

expected='main.cpp:3: includes platform/posix/host_dos.h
platform/host/reads_a_descriptor.cpp:3: includes platform/posix/host_retry.h
platform/host/reads_a_descriptor.cpp:4: includes unistd.h
platform/mac/uses_windows.cpp: no room covers it
platform/posix/reaches_up.cpp:2: includes platform/windows/host_names.h
platform/posix/reaches_up.cpp:3: includes runtime/console.h
platform/sim/uses_windows.cpp:3: includes windows.h
print/runs_a_child.cpp:3: includes unistd.h
runtime/reads_a_host.cpp:3: includes platform/posix/host_retry.h
runtime/reads_a_host.cpp:5: includes unistd.h
runtime/sub/reaches_the_host.cpp: no room covers it
split/draws_itself.h:2: includes platform/screen.h'
output=$("$check" "$source_dir/tests/layers/crossings")
status=$?
found=$(grep -E ': (includes |no room covers it)' <<<"$output" | sed 's/, outside .*//' | LC_ALL=C sort)
if [ "$status" -ne 1 ] || [ "$found" != "$expected" ]; then
  echo "the known crossings were not reported as expected (status $status):"
  diff <(echo "$expected") <(echo "$found")
  exit 1
fi

# A room that the table of docs/architecture.md lacks is no room: the script and the table
# hold the same rooms.
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
mkdir -p "$copy/tests/layers" "$copy/docs"
cp "$check" "$copy/tests/layers/"
grep -v '^| `print/windows/` |' "$source_dir/docs/architecture.md" >"$copy/docs/architecture.md"
output=$("$copy/tests/layers/check-includes" "$source_dir")
status=$?
if [ "$status" -ne 2 ] || ! grep -qx '> print/windows/' <<<"$output"; then
  echo "a room missing from the table was not reported (status $status): $output"
  exit 1
fi
echo "the ten known crossings, the two files in no room and a room missing from the table are each reported"
