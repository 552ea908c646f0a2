#!/usr/bin/env bash
# `make deb` builds build/release/varlosk_<version>_<arch>.deb with the optimised program,
# stripped, the man page compressed as Debian does, the copyright file and a Depends line that
# names the package of every shared library the program needs; `apt-get install` of it puts
# varlosk on PATH, where it splits the sample document as the tested build does;
# `apt-get remove varlosk` leaves no file of it behind.
# Installs a package on this host, so it runs only as root, and never over another varlosk.
# Usage: debian_package.sh <source directory> <build directory> <project version>
set -euo pipefail
source_dir=$1
build_dir=$2
version=$3
release_dir=$build_dir/release
tests_dir=$(cd "$(dirname "$0")" && pwd)

skip() {
  echo "SKIPPED: $*"
  exit 77
}
[ "$(id -u)" -eq 0 ] ||
  skip "the package test installs and removes a Debian package, so it runs only as root (as in CI)"
for tool in apt-get dpkg dpkg-deb dpkg-query flock; do
  command -v "$tool" >/dev/null || skip "$tool is missing: this host is not Debian-based"
done
for document in README.md docs/sample.txt; do
  [ -f "$source_dir/$document" ] || skip "$document is not written yet, and the package holds it"
done
# The package is the host's, not the build tree's: one run of this test at a time on the
# host, whichever build tree it comes from, so that no run installs over another's.
exec 9>/tmp/varlosk-debian-package.lock
flock 9
package_state=$(dpkg-query -W -f='${db:Status-Abbrev}' varlosk 2>/dev/null || true)
case $package_state in
  "" | un*) ;;
  *) skip "a varlosk package is on this host ($package_state); the test does not replace it" ;;
esac

tmp=$(mktemp -d)
installed_by_test=no
cleanup() {
  if [ "$installed_by_test" = yes ]; then
    apt-get remove -y -qq varlosk >/dev/null 2>&1 || dpkg --purge varlosk >/dev/null 2>&1 || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# make as a user types it: no settings inherited from a make that runs this test.
env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL \
  make -C "$source_dir" --no-print-directory BUILD="$build_dir" RELEASE_BUILD="$release_dir" deb \
  >"$tmp/make.log" 2>&1 ||
  { cat "$tmp/make.log"; echo "FAIL: make deb"; exit 1; }
arch=$(dpkg --print-architecture)
deb=$release_dir/varlosk_${version}_${arch}.deb
[ -f "$deb" ] || { echo "FAIL: make deb did not make $deb"; exit 1; }

# The control fields.
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = varlosk ] || fail "Package is \"$(field Package)\""
[ "$(field Version)" = "$version" ] || fail "Version is \"$(field Version)\", not $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is \"$(field Architecture)\""
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"

# Exactly these files, and every one of them is new to this host.
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|' | grep -v '/$' | LC_ALL=C sort >"$tmp/files"
printf '%s\n' /usr/bin/varlosk /usr/bin/varlosk-print /usr/share/doc/varlosk/README.md \
  /usr/share/doc/varlosk/changelog.gz /usr/share/doc/varlosk/copyright \
  /usr/share/doc/varlosk/sample.txt /usr/share/lintian/overrides/varlosk \
  /usr/share/man/man1/varlosk-print.1.gz /usr/share/man/man1/varlosk.1.gz >"$tmp/expected_files"
diff -u "$tmp/expected_files" "$tmp/files" || fail "the package holds other files"
while read -r file; do
  [ -e "$file" ] && skip "$file is on this host outside the package manager; the test would overwrite it"
done <"$tmp/files"

dpkg-deb --extract "$deb" "$tmp/contents"
cmp -s "$source_dir/packaging/copyright" "$tmp/contents/usr/share/doc/varlosk/copyright" ||
  fail "the copyright file is not packaging/copyright"
cmp -s "$source_dir/docs/sample.txt" "$tmp/contents/usr/share/doc/varlosk/sample.txt" ||
  fail "the sample document is not docs/sample.txt"
cmp -s "$source_dir/README.md" "$tmp/contents/usr/share/doc/varlosk/README.md" ||
  fail "the README is not README.md"
man_gz=$tmp/contents/usr/share/man/man1/varlosk.1.gz
# As Debian compresses man pages: gzip -9n, no name and no time in the header.
file --brief "$man_gz" | grep -qx 'gzip compressed data, max compression, from Unix, original size modulo 2^32 [0-9]*' ||
  fail "the man page is not compressed as gzip -9n does: $(file --brief "$man_gz")"
gzip -dc "$man_gz" | cmp -s "$source_dir/docs/varlosk.1" - ||
  fail "the packaged man page is not docs/varlosk.1"
bash "$tests_dir/check_optimised_program.sh" "$tmp/contents/usr/bin/varlosk" "$release_dir" ||
  fail "the packaged program is not the optimised build, stripped"
gzip -dc "$tmp/contents/usr/share/man/man1/varlosk-print.1.gz" |
  cmp -s "$source_dir/docs/varlosk-print.1" - ||
  fail "the packaged man page of varlosk-print is not docs/varlosk-print.1"

# Depends names the package of each shared library the program needs, and nothing else.
dependencies=$(field Depends | sed 's/([^)]*)//g; s/[,|]/\n/g; s/ //g' | grep -v '^$' | LC_ALL=C sort -u)
: >"$tmp/library_packages"
while read -r library path; do
  owner=$(dpkg-query -S "$path" 2>/dev/null || dpkg-query -S "$(readlink -f "$path")" 2>/dev/null) ||
    { fail "no package owns $path ($library)"; continue; }
  echo "${owner%%:*}" >>"$tmp/library_packages"
done < <(ldd "$tmp/contents/usr/bin/varlosk" | awk '$2 == "=>" { print $1, $3 }')
diff -u <(LC_ALL=C sort -u "$tmp/library_packages") <(echo "$dependencies") ||
  fail "Depends ($(field Depends)) does not name exactly the packages of the needed libraries"
field Depends | grep -qE '^([a-z0-9.+-]+ \(>= [^)]+\)(, )?)+$' ||
  fail "Depends does not give a lowest version for each package: $(field Depends)"

# Install it with apt, from a directory that apt's own user can read.
install -d -m 755 "$tmp/apt"
install -m 644 "$deb" "$tmp/apt/"
installed_by_test=yes
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$tmp/apt/$(basename "$deb")" \
  >"$tmp/apt.log" 2>&1 || { cat "$tmp/apt.log"; echo "FAIL: apt-get install"; exit 1; }
[ "$(dpkg-query -W -f='${db:Status-Abbrev}' varlosk)" = "ii " ] || fail "varlosk is not installed"
while read -r file; do
  [ -f "$file" ] || fail "$file is not installed"
done <"$tmp/files"

export PATH=/usr/bin:/bin
[ "$(command -v varlosk)" = /usr/bin/varlosk ] || fail "varlosk is not found on PATH"
[ "$(man -w varlosk 2>/dev/null)" = /usr/share/man/man1/varlosk.1.gz ] ||
  fail "man does not find the installed page: $(man -w varlosk 2>&1)"
MANWIDTH=80 man --warnings varlosk >/dev/null 2>"$tmp/warnings" || fail "man varlosk failed"
[ -s "$tmp/warnings" ] && fail "man varlosk warns: $(cat "$tmp/warnings")"
bash "$tests_dir/check_sample_run.sh" varlosk /usr/share/doc/varlosk/sample.txt \
  /usr/share/man/man1/varlosk.1.gz "$version" "$build_dir/varlosk" ||
  fail "varlosk from PATH did not split the sample"
[ "$(varlosk-print --version)" = "varlosk-print $version" ] ||
  fail "varlosk-print from PATH does not give its version"
[ "$(man -w varlosk-print 2>/dev/null)" = /usr/share/man/man1/varlosk-print.1.gz ] ||
  fail "man does not find the installed page of varlosk-print"

# Remove it: nothing of it stays.
DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq varlosk >"$tmp/apt.log" 2>&1 ||
  { cat "$tmp/apt.log"; echo "FAIL: apt-get remove"; exit 1; }
installed_by_test=no
package_state=$(dpkg-query -W -f='${db:Status-Abbrev}' varlosk 2>/dev/null || true)
case $package_state in
  "" | un*) ;;
  *) fail "after apt-get remove the package is still known to dpkg as \"$package_state\"" ;;
esac
while read -r file; do
  [ -e "$file" ] && fail "apt-get remove left $file"
done <"$tmp/files"
[ -e /usr/share/doc/varlosk ] && fail "apt-get remove left /usr/share/doc/varlosk"

[ "$failures" -eq 0 ] || exit 1
echo "the package builds, installs, runs from PATH and removes cleanly"
