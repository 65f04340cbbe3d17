#!/bin/sh
# The Debian package that `make package` builds: a game's layout, computed
# dependencies, no lintian errors or warnings, and it installs and runs.
#   package_test.sh BUILD_DIR SOURCE_DIR VERSION
set -u
. "$(dirname "$0")/lib.sh"
build="$1"
source="$2"
version="$3"
need cpack dpkg dpkg-deb dpkg-shlibdeps file lintian gzip
scratch

# The package is made in the scratch directory, not among the build's files.
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch_dir/out" >"$scratch_dir/cpack.log" 2>&1 || {
  fail "cpack failed: $(tail -n 20 "$scratch_dir/cpack.log")"
  finish
}
deb=$(ls "$scratch_dir"/out/*.deb 2>/dev/null)
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "krawls_${version}_${arch}.deb" ] || fail "package file is '$(basename "$deb")'"

# Contents: the files, their modes and owners, as Debian lays out a game.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | sort -k3 >"$scratch_dir/contents"
cat >"$scratch_dir/expected" <<'CONTENTS'
-rwxr-xr-x root/root ./usr/games/krawls
-rw-r--r-- root/root ./usr/share/applications/krawls.desktop
-rw-r--r-- root/root ./usr/share/doc/krawls/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/krawls/copyright
-rw-r--r-- root/root ./usr/share/icons/hicolor/64x64/apps/krawls.png
-rw-r--r-- root/root ./usr/share/man/man6/krawls.6.gz
CONTENTS
diff "$scratch_dir/expected" "$scratch_dir/contents" >"$scratch_dir/diff" ||
  fail "package contents differ from a game's layout:
$(cat "$scratch_dir/diff")"
if dpkg-deb -c "$deb" | awk '$1 ~ /^d/ && $1 != "drwxr-xr-x" { found = 1 } END { exit !found }'; then
  fail "a directory in the package is not drwxr-xr-x"
fi

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = krawls ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)'"
[ "$(field Section)" = games ] || fail "Section is '$(field Section)'"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)'"
field Maintainer | grep -q '^[^<]* <[^@>]*@[^>]*>$' || fail "Maintainer is '$(field Maintainer)'"
# SDL2 is opened at run time: recommended at the version of the newest
# function the game calls, and the game installs without it.
[ "$(field Recommends)" = "libsdl2-2.0-0 (>= 2.0.18), console-setup-linux" ] ||
  fail "Recommends is '$(field Recommends)'"
for library in libc6 libstdc++6; do
  field Depends | grep -q "\\b$library (>= " || fail "Depends lacks $library: '$(field Depends)'"
done
for library in libsdl2 libx11 libwayland libpulse libasound; do
  ! field Depends | grep -q "\\b$library" || fail "Depends names $library: '$(field Depends)'"
done

# The files themselves: the page and the changelog gzipped without a time
# stamp, the page the one in doc/, the copyright file in the DEP-5 form.
dpkg-deb -x "$deb" "$scratch_dir/files"
files="$scratch_dir/files"
for gz in usr/share/man/man6/krawls.6.gz usr/share/doc/krawls/changelog.gz; do
  gzip -t "$files/$gz" 2>/dev/null || fail "$gz is no gzip file"
  [ "$(od -An -tx1 -j4 -N4 "$files/$gz" | tr -d ' ')" = 00000000 ] || fail "$gz holds a time stamp"
done
gzip -dc "$files/usr/share/man/man6/krawls.6.gz" | cmp -s - "$build/krawls.6" ||
  fail "the packaged page is not the built krawls.6"
copyright="$files/usr/share/doc/krawls/copyright"
head -n 1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
  fail "copyright is not in the DEP-5 form"
grep -q '^License: Expat$' "$copyright" || fail "copyright names no licence"
grep -q 'THE SOFTWARE IS PROVIDED "AS IS"' "$copyright" || fail "copyright lacks the licence text"
file "$files/usr/games/krawls" | grep -q 'stripped' && ! file "$files/usr/games/krawls" | grep -q 'not stripped' ||
  fail "the binary is not stripped"

# lintian: errors and warnings fail; what it says besides is shown.
lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$scratch_dir/lintian" 2>&1 ||
  fail "lintian:
$(cat "$scratch_dir/lintian")"
grep -v 'root privileges' "$scratch_dir/lintian" || true

# Installed with dpkg into a scratch root, it runs; removed, nothing is left.
root="$scratch_dir/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
: >"$root/var/lib/dpkg/status"
dpkg_root() { dpkg --root="$root" --log=/dev/null --force-not-root --force-depends "$@"; }
dpkg_root -i "$deb" >"$scratch_dir/dpkg.log" 2>&1 || fail "dpkg -i failed: $(cat "$scratch_dir/dpkg.log")"
[ "$("$root/usr/games/krawls" --version 2>&1)" = "krawls $version" ] || fail "the installed game does not run"
dpkg_root -r krawls >"$scratch_dir/dpkg.log" 2>&1 || fail "dpkg -r failed: $(cat "$scratch_dir/dpkg.log")"
left=$(find "$root/usr" ! -type d 2>/dev/null)
[ -z "$left" ] || fail "dpkg -r left files behind: $left"

finish
