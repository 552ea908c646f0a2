#!/usr/bin/env bash
# exit_statuses.sh SOURCE_DIR: each text that lists varlosk's exit statuses (the man page,
# the Windows manual, the README) has an entry for each status that --help lists, and
# --help lists at least the three kinds.
set -uo pipefail
source_dir=${1:?usage: exit_statuses.sh SOURCE_DIR}
source "$(dirname "$0")/failures.sh"
source "$(dirname "$0")/exit_status_tags.sh"

mapfile -t tags < <(exit_status_tags "$source_dir")
[ "${tags[*]}" = "0 5 to 76 1" ] || fail "--help lists the statuses ${tags[*]}"

# check NAME ENTRIES: ENTRIES, the tags of a text's entries one a line, hold every status.
check() {
  local name=$1 entries=$2 tag
  for tag in "${tags[@]}"; do
    grep -qxF -- "$tag" <<<"$entries" || fail "$name lists no exit status $tag"
  done
}
check docs/varlosk.1 "$(sed -n '/^\.SH EXIT STATUS/,/^\.SH /p' "$source_dir/docs/varlosk.1" |
  sed -n 's/^\.B //p')"
check packaging/windows/manual.txt "$(sed -n '/^EXIT STATUS$/,/^DIAGNOSTICS$/p' \
  "$source_dir/packaging/windows/manual.txt" | sed -En 's/^    ([0-9]([0-9a-z ]*[0-9])?)( .*)?$/\1/p' |
  sed 's/  .*//')"
check README.md "$(sed -n '/^## Exit status$/,/^## /p' "$source_dir/README.md" |
  sed -En 's/^\| ([0-9]([0-9a-z ]*[0-9])?) [(|].*/\1/p')"

[ "$failures" -eq 0 ] || exit 1
echo "every text lists each exit status that --help lists: ${tags[*]}"
