#!/usr/bin/env bash
# `make install DESTDIR=... PREFIX=...` lays out exactly the programs, the man pages, the README
# and the sample document; the program is the optimised build, stripped, and splits the
# sample as the tested build does; `cmake --install` lays out the same; `make uninstall`
# removes exactly what was installed.
# Usage: install_layout.sh <source directory> <build directory> <project version>
set -euo pipefail
source_dir=$1
build_dir=$2
version=$3
release_dir=$build_dir/release
tests_dir=$(cd "$(dirname "$0")" && pwd)

for document in README.md docs/sample.txt; do
  if [ ! -f "$source_dir/$document" ]; then
    echo "SKIPPED: $document is not written yet, and the install rules install it"
    exit 77
  fi
done

# A name that is its own DOS form, so that the transcript shows the sample's path as typed.
tmp=$(mktemp -d /tmp/vlXXXXXX)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
files_under() { (cd "$1" && find . \( -type f -o -type l \) -printf '%P\n' | LC_ALL=C sort); }
# make as a user types it: no settings inherited from a make that runs this test.
run_make() {
  env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL -u PREFIX -u DESTDIR \
    make -C "$source_dir" --no-print-directory BUILD="$build_dir" RELEASE_BUILD="$release_dir" \
    "$@" >"$tmp/make.log" 2>&1 ||
    { cat "$tmp/make.log"; echo "FAIL: make $*"; exit 1; }
}

expected_under_prefix() {
  printf '%s\n' "$1/bin/varlosk" "$1/bin/varlosk-print" "$1/share/doc/varlosk/README.md" \
    "$1/share/doc/varlosk/sample.txt" "$1/share/man/man1/varlosk.1" \
    "$1/share/man/man1/varlosk-print.1" | LC_ALL=C sort
}

# PREFIX=/usr under a DESTDIR.
root=$tmp/root
run_make install DESTDIR="$root" PREFIX=/usr
files_under "$root" >"$tmp/installed"
expected_under_prefix usr >"$tmp/expected"
diff -u "$tmp/expected" "$tmp/installed" || fail "make install PREFIX=/usr laid out other files"

[ -x "$root/usr/bin/varlosk" ] || fail "the installed program is not executable"
cmp -s "$source_dir/README.md" "$root/usr/share/doc/varlosk/README.md" ||
  fail "the installed README differs from README.md"
cmp -s "$source_dir/docs/sample.txt" "$root/usr/share/doc/varlosk/sample.txt" ||
  fail "the installed sample differs from docs/sample.txt"
cmp -s "$source_dir/docs/varlosk.1" "$root/usr/share/man/man1/varlosk.1" ||
  fail "the installed man page is not docs/varlosk.1"
cmp -s "$source_dir/docs/varlosk-print.1" "$root/usr/share/man/man1/varlosk-print.1" ||
  fail "the installed man page of varlosk-print is not docs/varlosk-print.1"
[ "$("$root/usr/bin/varlosk-print" --version)" = "varlosk-print $version" ] ||
  fail "the installed varlosk-print does not give its version"
MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/varlosk.1" >"$tmp/man_page" 2>"$tmp/warnings"
[ -s "$tmp/warnings" ] && fail "the installed man page renders with warnings: $(cat "$tmp/warnings")"

# The installed program is the optimised one; it runs, splits the sample as the tested build
# does, and shows the notice that the man page shows.
bash "$tests_dir/check_optimised_program.sh" "$root/usr/bin/varlosk" "$release_dir" ||
  fail "the installed program is not the optimised build, stripped"
bash "$tests_dir/check_sample_run.sh" "$root/usr/bin/varlosk" \
  "$root/usr/share/doc/varlosk/sample.txt" "$root/usr/share/man/man1/varlosk.1" "$version" \
  "$build_dir/varlosk" ||
  fail "the installed program did not split the installed sample as expected"

# cmake --install of the optimised build tree does the same.
DESTDIR="$tmp/cmake_root" cmake --install "$release_dir" --prefix /usr --strip \
  >"$tmp/cmake.log" || { cat "$tmp/cmake.log"; fail "cmake --install"; }
files_under "$tmp/cmake_root" >"$tmp/cmake_installed"
diff -u "$tmp/installed" "$tmp/cmake_installed" || fail "cmake --install laid out other files"
cmp -s "$root/usr/bin/varlosk" "$tmp/cmake_root/usr/bin/varlosk" ||
  fail "cmake --install installed another program than make install"

# The default prefix.
run_make install DESTDIR="$tmp/default_root"
files_under "$tmp/default_root" >"$tmp/default_installed"
expected_under_prefix usr/local >"$tmp/expected_default"
diff -u "$tmp/expected_default" "$tmp/default_installed" ||
  fail "make install without PREFIX did not install under /usr/local"

# varlosk-print finds varlosk in the bin directory of the prefix it was installed with, from
# wherever it is run, and names each place it looked when varlosk is not there.
prefix=$tmp/prefix
run_make install PREFIX="$prefix"
mkdir "$tmp/elsewhere"
cp "$prefix/bin/varlosk-print" "$tmp/elsewhere/"
printf 'one page\f\r\n' >"$tmp/one.txt"
env PATH=/usr/bin:/bin CUPS_SERVER="$tmp/no-print-system" "$tmp/elsewhere/varlosk-print" \
  -d nosuch "$tmp/one.txt" </dev/null >"$tmp/found.log" 2>&1 || true
grep -qF 'varlosk-print: printing the odd pages, 1 sheet' "$tmp/found.log" ||
  fail "varlosk-print did not find varlosk in $prefix/bin: $(cat "$tmp/found.log")"
rm "$prefix/bin/varlosk"
env PATH=/usr/bin:/bin "$tmp/elsewhere/varlosk-print" "$tmp/one.txt" </dev/null \
  >"$tmp/missing.log" 2>&1 && fail "varlosk-print ran without varlosk"
looked="varlosk-print: cannot find varlosk (looked at $tmp/elsewhere/varlosk, $prefix/bin/varlosk"
looked+=" and the directories of PATH)"
grep -qxF "$looked" "$tmp/missing.log" ||
  fail "varlosk-print did not name the places it looked at: $(cat "$tmp/missing.log")"

# Uninstall removes exactly those files: a neighbour in each shared directory stays.
touch "$root/usr/bin/neighbour" "$root/usr/share/man/man1/neighbour.1"
run_make uninstall DESTDIR="$root" PREFIX=/usr
files_under "$root" >"$tmp/left"
printf '%s\n' usr/bin/neighbour usr/share/man/man1/neighbour.1 >"$tmp/expected_left"
diff -u "$tmp/expected_left" "$tmp/left" || fail "make uninstall did not remove exactly the installed files"
[ -e "$root/usr/share/doc/varlosk" ] && fail "make uninstall left the documentation directory"
[ -d "$root/usr/share/man/man1" ] || fail "make uninstall removed the shared man directory"

[ "$failures" -eq 0 ] || exit 1
echo "make install and make uninstall lay out and remove exactly the installed files"
