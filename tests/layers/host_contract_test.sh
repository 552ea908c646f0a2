#!/usr/bin/env bash
# host_contract_test.sh COMPILER SOURCE_DIR: a host of the DOS core whose hook is misspelt
# does not compile, and the compiler names the hook; the same host spelt right compiles.
set -uo pipefail
compiler=${1:?usage: host_contract_test.sh COMPILER SOURCE_DIR}
source_dir=${2:?usage: host_contract_test.sh COMPILER SOURCE_DIR}
probe=$source_dir/tests/layers/misspelt_hook.cpp
flags=(-std=c++20 -fsyntax-only -I "$source_dir" -I "$source_dir/tests")

if output=$("$compiler" "${flags[@]}" "$probe" 2>&1); then
  echo "a host with a misspelt before_close hook compiled"
  exit 1
fi
if ! grep -q 'the host gives no hook void before_close(const File&)' <<<"$output"; then
  echo "the error does not name the hook:"
  echo "$output" | head -20
  exit 1
fi
if ! output=$("$compiler" "${flags[@]}" \
    -x c++ - <<<'#include "platform/fake_host.h"
varlosk::fake::NoScreen screen;
varlosk::fake::FakeHost host(screen);' 2>&1); then
  echo "the host spelt right did not compile:"
  echo "$output" | head -20
  exit 1
fi
echo "a misspelt hook is an error that names it"
