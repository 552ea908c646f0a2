# Sourced by the packaging tests: a scratch directory, $tmp, removed when the test ends, and
# fail(), which counts a failure and lets the test go on to report the rest.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
