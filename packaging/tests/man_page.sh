#!/usr/bin/env bash
# The man page renders without a warning, carries the project's version in the sources as
# well as built, and names every report the program can print, with its number, and every
# exit status; it lists as many deliberate differences from DOS as the README.
# Usage: man_page.sh <docs/varlosk.1> <the page as built> <project version>
set -euo pipefail
source_page=$1
built_page=$2
version=$3

# shellcheck source=failures.sh
source "$(dirname "$0")/failures.sh"

# shellcheck source=man_page_checks.sh
source "$(dirname "$0")/man_page_checks.sh"
source "$(dirname "$0")/exit_status_tags.sh"
check_man_page "$source_page" "$built_page" "$version" "VARLOSK(1)"

# Everything below is about the page as users get it, rendered wide enough that no paragraph
# is broken or hyphenated.
MANWIDTH=2000 LC_ALL=C.UTF-8 man -l "$built_page" 2>/dev/null | sed 's/^ *//; s/ *$//' >"$tmp/page"
has_line() { grep -qxF -- "$1" "$tmp/page"; }

for section in NAME SYNOPSIS DESCRIPTION OPTIONS ENVIRONMENT FILES "EXIT STATUS" DIAGNOSTICS \
  "DIFFERENCES FROM DOS" EXAMPLES "SEE ALSO"; do
  has_line "$section" || fail "no section $section"
done
has_line "varlosk document" || fail "the synopsis is not \"varlosk document\""
has_line "varlosk-print(1), pr(1), lp(1)" ||
  fail "SEE ALSO does not name varlosk-print(1), pr(1) and lp(1)"
# The options and the variables the program reads: each a tag of its section (a short tag
# shares its line with the text).
sed -n '/^OPTIONS$/,/^ENVIRONMENT$/p' "$tmp/page" >"$tmp/options"
for option in --help --version; do
  has_line "varlosk $option" || fail "the synopsis does not show \"varlosk $option\""
  grep -qE -- "^$option( |\$)" "$tmp/options" || fail "OPTIONS has no entry $option"
done
sed -n '/^ENVIRONMENT$/,/^FILES$/p' "$tmp/page" >"$tmp/environment"
for variables in TERM "LC_ALL, LC_CTYPE, LANG"; do
  grep -qE "^$variables( |\$)" "$tmp/environment" || fail "ENVIRONMENT has no entry $variables"
done

# Every numbered error the program can report: each is a tag line "text (number)".
while IFS=: read -r number text; do
  has_line "$text ($number)" || fail "DIAGNOSTICS has no entry \"$text ($number)\""
done <<'ERRORS'
5:Illegal function call
7:Out of memory
14:Out of string space
24:Device timeout
25:Device fault
27:Out of paper
52:Bad file name or number
53:File not found
54:Bad file mode
55:File already open
57:Device I/O error
61:Disk full
62:Input past end of file
64:Bad file name
67:Too many files
68:Device unavailable
70:Permission denied
71:Disk not ready
72:Disk-media error
75:Path/File access error
76:Path not found
ERRORS

# The numbered items of the section on the differences, in the page and in the README.
page_differences=$(sed -n '/^\.SH DIFFERENCES FROM DOS/,/^\.SH /p' "$source_page" | grep -c '^\.IP [0-9]*\.')
readme=$(dirname "$source_page")/../README.md
readme_differences=$(sed -n '/^## Deliberate differences from the DOS original/,/^## /p' "$readme" |
  grep -c '^[0-9]*\. \*\*')
[ "$page_differences" -eq "$readme_differences" ] ||
  fail "the page lists $page_differences differences from DOS, the README $readme_differences"

has_line "text in module VARLOSK  at address ssss:oooo" ||
  fail "the report's form (two blanks before \"at\") is not shown"
has_line "Hit any key to return to system" || fail "the key prompt is not shown"
for text in "Requires DOS 2.10 or later" "Unprintable error"; do
  grep -qF "$text" "$tmp/page" || fail "\"$text\" is not named"
done

# Exit statuses: the tags of the EXIT STATUS section.
sed -n '/^EXIT STATUS$/,/^DIAGNOSTICS$/p' "$tmp/page" >"$tmp/exit_status"
while IFS= read -r tag; do
  grep -qE "^$tag( |\$)" "$tmp/exit_status" || fail "EXIT STATUS has no entry $tag"
done < <(exit_status_tags "$(dirname "$0")/../..")
grep -qF "62 after Input past end of file" "$tmp/exit_status" ||
  fail "EXIT STATUS does not say that error 62 exits with 62"

[ "$failures" -eq 0 ] || exit 1
echo "the man page renders cleanly and documents every report and exit status"
