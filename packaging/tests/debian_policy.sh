#!/usr/bin/env bash
# The package as Debian's tools judge it: lintian -I --pedantic has nothing to say about
# it; its program has the hardening that hardening-check looks for (PIE, stack protector,
# RELRO, BIND_NOW; FORTIFY is in the flags, see packaging/lintian-overrides); the release
# tree's flags hold no -Werror; and
# a second `make deb` a second after the first gives the same bytes.
# Usage: debian_policy.sh <source directory> <build directory>
set -euo pipefail
source_dir=$1
build_dir=$2
release_dir=$build_dir/release

skip() {
  echo "SKIPPED: $*"
  exit 77
}
for tool in lintian hardening-check dpkg-deb dpkg-buildflags git; do
  command -v "$tool" >/dev/null || skip "$tool is missing"
done
git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1 ||
  skip "the sources are no git checkout, whose last commit dates the package"

# shellcheck source=failures.sh
source "$(dirname "$0")/failures.sh"
make_deb() {
  # make as a user types it: no settings inherited from a make that runs this test.
  env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL \
    make -C "$source_dir" --no-print-directory BUILD="$build_dir" RELEASE_BUILD="$release_dir" \
    deb >"$tmp/make.log" 2>&1 || { cat "$tmp/make.log"; echo "FAIL: make deb"; exit 1; }
}

make_deb
deb=$(ls "$release_dir"/varlosk_*.deb)
cp "$deb" "$tmp/first.deb"
sleep 1
make_deb
cmp -s "$tmp/first.deb" "$deb" || fail "two make deb runs gave different packages"

# lintian says it runs as root on standard error; its findings go to standard output. It
# leaves index files in its temporary directory, so that is the test's own.
mkdir "$tmp/lintian-tmp"
TMPDIR="$tmp/lintian-tmp" lintian -I --pedantic "$deb" >"$tmp/lintian" 2>"$tmp/lintian.errors" ||
  { cat "$tmp/lintian.errors"; fail "lintian failed"; }
[ -s "$tmp/lintian" ] && { cat "$tmp/lintian"; fail "lintian has findings"; }

dpkg-deb --extract "$deb" "$tmp/contents"
# Control-flow protection needs every object of the program marked for it, and Debian 12's
# C start-up files are not; its dpkg-buildflags does not ask for it.
for program in varlosk varlosk-print; do
  hardening-check --nofortify --nocfprotection "$tmp/contents/usr/bin/$program" >"$tmp/hardening" ||
    { cat "$tmp/hardening"; fail "hardening-check on $program"; }
done
grep -q -- '-D_FORTIFY_SOURCE=' "$release_dir/CMakeCache.txt" ||
  fail "the release tree is built without _FORTIFY_SOURCE"
if grep -E '^CMAKE_CXX_FLAGS(_RELEASE)?:|^CMAKE_EXE_LINKER_FLAGS:' "$release_dir/CMakeCache.txt" |
  grep -q -- '-Werror'; then
  fail "the release tree's flags hold -Werror"
fi
grep -q '^VARLOSK_WARNINGS_AS_ERRORS:BOOL=OFF' "$release_dir/CMakeCache.txt" ||
  fail "the release tree stops at warnings"

[ "$failures" -eq 0 ] || exit 1
echo "lintian and hardening-check find nothing; two make deb runs give the same package"
