#!/usr/bin/env bash
# launch_check_test.sh SOURCE_DIR: the check of the valgrind runs' launch record passes a
# record of starts behind the runner and names each bypass in one that has them; and no
# test source outside tests/support starts a process of its own.
set -uo pipefail
source_dir=${1:?usage: launch_check_test.sh SOURCE_DIR}
here=$source_dir/tests/launches
failures=0

if ! output=$("$here/check-launches" "$here/records/behind_the_runner.txt"); then
  echo "a record of starts behind the runner was refused:"
  echo "$output"
  failures=$((failures + 1))
fi

expected='Signals.InterruptQuitAndPipeDoNotEndTheRun passed without starting the program through the launcher
SlowDocument.EachPagePairShowsOnceItsFirstByteHasCome started the program 1 times without the runner'
output=$("$here/check-launches" "$here/records/bypassed.txt")
status=$?
if [ "$status" -ne 1 ] || [ "$(sort <<<"$output")" != "$expected" ]; then
  echo "the bypasses were not reported as expected (status $status):"
  diff <(echo "$expected") <(sort <<<"$output")
  failures=$((failures + 1))
fi

if "$here/check-launches" "$here/records/no-such-record.txt" >/dev/null; then
  echo "a missing record was taken for a clean one"
  failures=$((failures + 1))
fi

# Processes of the tests' own start in tests/support alone, where the launcher records them:
# no fork, exec, posix_spawn, popen or system (std::system too) elsewhere under TESTS.
starts_outside_support() {
  grep -rnE '\b(fork|exec[lv]p?e?|posix_spawnp?|popen|system)\b *\(' "$1" \
    --include='*.cpp' --include='*.h' | grep -v "^$1/support/"
}
if forks=$(starts_outside_support "$source_dir/tests"); then
  echo "processes started outside tests/support:"
  echo "$forks"
  failures=$((failures + 1))
fi
planted=$(mktemp -d)
mkdir -p "$planted/program" "$planted/support"
printf 'FILE* f = popen("stty -g", "r");\n' >"$planted/program/a_test.cpp"
printf 'if (std::system("mount x y") != 0) {\n' >"$planted/program/another_test.cpp"
printf 'const pid_t child = fork();\n' >"$planted/support/launcher.cpp"
if [ "$(starts_outside_support "$planted" | wc -l)" -ne 2 ]; then
  echo "popen and std::system in a test were not both reported"
  failures=$((failures + 1))
fi
rm -rf "$planted"

[ "$failures" -eq 0 ] && echo "the launch check passes starts behind the runner and names each bypass"
exit $((failures > 0))
