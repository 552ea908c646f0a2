#!/usr/bin/env bash
# include_rules_test.sh SOURCE_DIR: the project's own tree keeps the rooms' include rules,
# and a tree of known crossings has each of them named, and nothing else.
set -uo pipefail
source_dir=${1:?usage: include_rules_test.sh SOURCE_DIR}
check=$source_dir/tests/layers/check-includes

"$check" "$source_dir" || exit 1

expected='main.cpp:3: includes platform/posix/host_dos.h
platform/host/reaches_a_host.cpp:3: includes platform/posix/host_file_io.h
platform/host/reaches_a_host.cpp:4: includes unistd.h
platform/posix/reaches_up.cpp:2: includes platform/windows/host_names.h
platform/posix/reaches_up.cpp:3: includes runtime/console.h
platform/sim/uses_windows.cpp:3: includes windows.h
print/runs_a_child.cpp:3: includes unistd.h
runtime/reads_a_host.cpp:3: includes platform/posix/host_retry.h
runtime/reads_a_host.cpp:5: includes unistd.h
split/draws_itself.h:2: includes platform/screen.h'
output=$("$check" "$source_dir/tests/layers/crossings")
status=$?
found=$(grep ': includes ' <<<"$output" | sed 's/, outside .*//' | sort)
if [ "$status" -ne 1 ] || [ "$found" != "$expected" ]; then
  echo "the known crossings were not reported as expected (status $status):"
  diff <(echo "$expected") <(echo "$found")
  exit 1
fi
echo "the ten known crossings are each reported"
