# Sourced by the man page tests, after failures.sh.
# check_man_page <page in the sources> <page as built> <project version> <TITLE(1)>: both
# render without a warning from man or groff, both footers name the version, and the built
# page is the one in the sources.
check_man_page() {
  local source_page=$1 built_page=$2 version=$3 title=$4 page footer
  for page in "$source_page" "$built_page"; do
    MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$page" >"$tmp/rendered" 2>"$tmp/warnings" ||
      fail "man could not render $page"
    [ -s "$tmp/warnings" ] && fail "man warns about $page: $(cat "$tmp/warnings")"
    groff -man -ww -z "$page" 2>"$tmp/warnings" || fail "groff could not read $page"
    [ -s "$tmp/warnings" ] && fail "groff warns about $page: $(cat "$tmp/warnings")"
    # The README sends readers to the page in the sources: it shows the version as installed.
    footer=$(MANWIDTH=2000 LC_ALL=C.UTF-8 man -l "$page" 2>/dev/null | sed 's/^ *//; s/ *$//' |
      tail -n 1)
    grep -qE "^Varlosk $version +[0-9]{4}-[0-9]{2}-[0-9]{2} +${title//[()]/\\&}$" <<<"$footer" ||
      fail "the footer of $page does not name version $version: $footer"
  done
  cmp -s "$source_page" "$built_page" || fail "the built page is not $source_page"
}
