#!/usr/bin/env bash
# `make windows` in a fresh clone builds varlosk.exe, varlosk-print.exe and their ZIP and no
# test program, and the ZIP is for Windows users: the two programs (varlosk.exe needing
# only KERNEL32 and msvcrt), README.TXT, VARLOSK.TXT and the sample guide written for
# Windows (none of what Windows lacks, no overstrike, the exit status as cmd and
# PowerShell show it), all of it CR LF text.
# Usage: windows_zip.sh <source directory> <version>
set -euo pipefail
source_dir=$1
version=$2

. "$(dirname "$0")/fresh_clone.sh" "$source_dir"
command -v x86_64-w64-mingw32-g++-posix >/dev/null || skip "mingw-w64 is missing"
if ! make -C "$clone" windows JOBS=4 >"$tmp/make.log" 2>&1; then
  cat "$tmp/make.log"
  echo "FAIL: make windows failed"
  exit 1
fi
windows=$clone/build/windows

# Every program the tree holds, but CMake's probe of the compiler and the ZIP's staging.
programs=$(cd "$windows" && find . -name '*.exe' -not -path './CMakeFiles/*' \
  -not -path './_CPack_Packages/*' | sort)
[ "$programs" = "$(printf './varlosk-print.exe\n./varlosk.exe')" ] ||
  fail "make windows built more than varlosk.exe and varlosk-print.exe: $programs"
grep -q 'googletest\|gtest' "$tmp/make.log" && fail "make windows built GoogleTest"

zip=$windows/varlosk-$version-win64.zip
[ -f "$zip" ] || {
  echo "FAIL: no $zip"
  exit 1
}
mkdir "$tmp/unpacked"
(cd "$tmp/unpacked" && cmake -E tar xf "$zip")
root=$tmp/unpacked/varlosk
top=$(cd "$tmp/unpacked" && find . -mindepth 1 -maxdepth 1 | tr '\n' ' ')
[ "$top" = "./varlosk " ] || fail "the ZIP unpacks to $top, not the one folder varlosk the texts use"
listing=$(cd "$root" && find . -type f | sort | tr '\n' ' ')
[ "$listing" = "./README.TXT ./SAMPLE.TXT ./VARLOSK.TXT ./varlosk-print.exe ./varlosk.exe " ] ||
  fail "the ZIP holds: $listing"
cmp -s "$root/SAMPLE.TXT" "$source_dir/packaging/windows/sample.txt" ||
  fail "SAMPLE.TXT is not the Windows guide byte for byte"
# varlosk.exe needs only what every Windows has; only varlosk-print.exe the spooler.
dlls() { x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort | tr '\n' ' '; }
[ "$(dlls "$root/varlosk.exe")" = "KERNEL32.dll msvcrt.dll " ] ||
  fail "varlosk.exe needs $(dlls "$root/varlosk.exe")"
[ "$(dlls "$root/varlosk-print.exe")" = "GDI32.dll KERNEL32.dll WINSPOOL.DRV msvcrt.dll " ] ||
  fail "varlosk-print.exe needs $(dlls "$root/varlosk-print.exe")"

# is_crlf FILE: every line ends with CR LF, and no CR stands alone.
is_crlf() {
  perl -0777 -ne 'exit(/(?<!\r)\n|\r(?!\n)|[^\n]\z/ ? 1 : 0)' "$1"
}
for text in README.TXT VARLOSK.TXT SAMPLE.TXT; do
  is_crlf "$root/$text" || fail "$text has a line end other than CR LF"
done

for text in README.TXT VARLOSK.TXT SAMPLE.TXT; do
  file=$root/$text
  for needle in /dev/ SIGTERM ulimit umask TERM= apt-get "one drive"; do
    ! grep -aqF -- "$needle" "$file" || fail "$text speaks of $needle: $(grep -nF -- "$needle" "$file")"
  done
  for word in sed make lp; do
    ! grep -aqw -- "$word" "$file" || fail "$text speaks of $word: $(grep -nw -- "$word" "$file")"
  done
  ! grep -q $'\b' "$file" || fail "$text holds a backspace"
  for needle in %ERRORLEVEL% '$LASTEXITCODE' Windows; do
    grep -qF -- "$needle" "$file" || fail "$text never says $needle"
  done
  [ "$text" = SAMPLE.TXT ] || grep -qF "Varlosk $version" "$file" ||
    fail "$text does not name version $version"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "make windows: varlosk.exe, varlosk-print.exe and a ZIP for Windows users only"
