#!/usr/bin/env bash
# test_folders_test.sh SOURCE_DIR: the list of test folders in CONTRIBUTING.md (Layout of
# the sources), their one home, names every folder under tests/ and no other.
set -uo pipefail
source_dir=${1:?usage: test_folders_test.sh SOURCE_DIR}
listed=$(sed -n '/^- `tests\/`/,/^- `[a-z]*\/`: /s/^  - `\([a-z_]*\)\/`.*/\1/p' \
  "$source_dir/CONTRIBUTING.md" | LC_ALL=C sort)
present=$(cd "$source_dir/tests" && find . -mindepth 1 -maxdepth 1 -type d | sed 's|^\./||' |
  LC_ALL=C sort)
if [ -z "$listed" ] || [ "$listed" != "$present" ]; then
  echo "CONTRIBUTING.md's test folders are not those of tests/ (< listed, > present):"
  diff <(echo "$listed") <(echo "$present")
  exit 1
fi
echo "CONTRIBUTING.md lists the $(wc -l <<<"$present") test folders of tests/"
