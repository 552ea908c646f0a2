#!/usr/bin/env bash
# `make deb` builds build/release/varlosk_<version>_<arch>.deb with the optimised program,
# stripped, the man page compressed as Debian does, the copyright file and a Depends line that
# names the package of every shared library the program needs, each at a version this host
# has. dpkg installs it into a scratch tree with an administrative directory of its own,
# never into the host: there the files have their modes, the man page renders, the program
# splits the sample document as the tested build does, and removing the package leaves no
# file of it behind. The host's packages are only read.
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
for tool in dpkg dpkg-deb dpkg-query; do
  command -v "$tool" >/dev/null || skip "$tool is missing: this host is not Debian-based"
done
for document in README.md docs/sample.txt; do
  [ -f "$source_dir/$document" ] || skip "$document is not written yet, and the package holds it"
done

# A name that is its own DOS form, so that the transcript shows the sample's path as typed.
tmp=$(mktemp -d /tmp/vdXXXXXX)
trap 'rm -rf "$tmp"' EXIT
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

# Each dependency is a package this host has, at the lowest version asked or later, as dpkg
# would check before it installs.
while read -r package relation lowest; do
  have=$(dpkg-query -W -f='${Version}\n' "$package" 2>/dev/null | head -n 1) && [ -n "$have" ] ||
    { fail "Depends names $package, which this host does not have"; continue; }
  dpkg --compare-versions "$have" "${relation#(}" "${lowest%)}" ||
    fail "Depends asks for $package $relation $lowest; this host has $have"
done < <(field Depends | sed 's/, /\n/g')

# Installed by dpkg into a tree of its own, with its own database: the host's stays as it
# is. The host has the dependencies (checked above); the scratch database does not.
root=$tmp/root
admin=$root/var/lib/dpkg
mkdir -p "$admin/info" "$admin/updates"
: >"$admin/status"
: >"$admin/available"
scratch_dpkg() {
  HOME=$tmp dpkg --force-not-root --force-depends --instdir="$root" --admindir="$admin" \
    --log=/dev/null "$@" >"$tmp/dpkg.log" 2>&1 || { cat "$tmp/dpkg.log"; echo "FAIL: dpkg $*"; exit 1; }
}
scratch_dpkg --install "$deb"
[ "$(dpkg-query --admindir="$admin" -W -f='${db:Status-Abbrev}' varlosk)" = "ii " ] ||
  fail "varlosk is not installed in the scratch tree"
# The modes the package gives: the program runs for everyone, the rest is read by everyone.
while read -r file; do
  expected_mode=644
  case $file in /usr/bin/*) expected_mode=755 ;; esac
  if [ ! -f "$root$file" ]; then
    fail "$file is not installed"
  elif [ "$(stat -c %a "$root$file")" != "$expected_mode" ]; then
    fail "$file has mode $(stat -c %a "$root$file"), not $expected_mode"
  fi
done <"$tmp/files"
dpkg-deb --fsys-tarfile "$deb" | tar -tv | awk '$2 != "root/root" { print }' >"$tmp/owners"
[ -s "$tmp/owners" ] && fail "entries not owned by root: $(cat "$tmp/owners")"

MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/varlosk.1.gz" >/dev/null \
  2>"$tmp/warnings" || fail "man -l of the installed page failed"
[ -s "$tmp/warnings" ] && fail "man -l of the installed page warns: $(cat "$tmp/warnings")"
bash "$tests_dir/check_sample_run.sh" "$root/usr/bin/varlosk" "$root/usr/share/doc/varlosk/sample.txt" \
  "$root/usr/share/man/man1/varlosk.1.gz" "$version" "$build_dir/varlosk" ||
  fail "the installed varlosk did not split the sample"
MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/varlosk-print.1.gz" >/dev/null \
  2>"$tmp/warnings" || fail "man -l of varlosk-print's installed page failed"
[ -s "$tmp/warnings" ] && fail "man -l of varlosk-print's installed page warns: $(cat "$tmp/warnings")"
[ "$("$root/usr/bin/varlosk-print" --version)" = "varlosk-print $version" ] ||
  fail "the installed varlosk-print does not give its version"

# Removed, nothing of it stays; purged, dpkg forgets it.
scratch_dpkg --remove varlosk
while read -r file; do
  [ -e "$root$file" ] && fail "dpkg --remove left $file"
done <"$tmp/files"
[ -e "$root/usr/share/doc/varlosk" ] && fail "dpkg --remove left /usr/share/doc/varlosk"
scratch_dpkg --purge varlosk
package_state=$(dpkg-query --admindir="$admin" -W -f='${db:Status-Abbrev}' varlosk 2>/dev/null || true)
case $package_state in
  "" | un*) ;;
  *) fail "after dpkg --purge the package is still known as \"$package_state\"" ;;
esac
left=$(cd "$root" && find . -path ./var/lib/dpkg -prune -o ! -type d -print)
[ -z "$left" ] || fail "files left in the scratch tree: $left"

[ "$failures" -eq 0 ] || exit 1
echo "the package builds, installs into a scratch tree, runs there and removes cleanly"
