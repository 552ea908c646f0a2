#!/usr/bin/env bash
# The man page of varlosk-print renders without a warning, carries the project's version in
# the sources as well as built, and names every option that `varlosk-print --help` lists.
# Usage: print_man_page.sh <docs/varlosk-print.1> <the page as built> <project version> <program>
set -euo pipefail
source_page=$1
built_page=$2
version=$3
program=$4

# shellcheck source=failures.sh
source "$(dirname "$0")/failures.sh"

# shellcheck source=man_page_checks.sh
source "$(dirname "$0")/man_page_checks.sh"
check_man_page "$source_page" "$built_page" "$version" "VARLOSK-PRINT(1)"

[ "$("$program" --version)" = "varlosk-print $version" ] ||
  fail "varlosk-print --version does not give version $version"
MANWIDTH=2000 LC_ALL=C.UTF-8 man -l "$built_page" 2>/dev/null >"$tmp/page"
"$program" --help >"$tmp/help"
for option in $(grep -oE '(^| )(-d|-o [a-z]+=|--[a-z]+)' "$tmp/help" | sed 's/^ //' | tr ' ' '_' |
  LC_ALL=C sort -u); do
  grep -qF -- "${option//_/ }" "$tmp/page" || fail "the man page does not name ${option//_/ }"
done
[ "$failures" -eq 0 ] || exit 1
echo "the man page of varlosk-print renders and names every option"
