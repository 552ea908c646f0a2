# Sourced with the source directory by a test that works in a fresh clone of the source
# tree as it stands (its files committed or not, the ignored ones left out, committed in a
# repository of their own): sets tmp (a scratch directory, removed at the exit) and clone
# (the clone in it), and defines skip (77: the test cannot run here) and fail (counted in
# failures).
skip() {
  echo "SKIPPED: $*"
  exit 77
}
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
failures=0
command -v git >/dev/null || skip "git is missing"
git -C "$1" rev-parse --git-dir >/dev/null 2>&1 || skip "$1 is not a git checkout"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
clone=$tmp/clone
mkdir "$clone"
(cd "$1" && git ls-files -z --cached --others --exclude-standard |
  xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh |
  tar -c --null -T - -f -) | tar -x -C "$clone"
git -C "$clone" init -q
git -C "$clone" add -A
git -C "$clone" -c user.name=test -c user.email=test@example.org commit -q -m clone
