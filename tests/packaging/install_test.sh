#!/bin/sh
# `make install` with DESTDIR and PREFIX puts exactly the game's files in
# place, and `make uninstall` takes them away again. Runs what those targets
# run:  install_test.sh BUILD_DIR SOURCE_DIR VERSION
set -u
. "$(dirname "$0")/lib.sh"
build="$1"
source="$2"
version="$3"
need cmake
scratch
stage="$scratch_dir/stage"
prefix=/opt/krawls-test

# The install writes its manifest into the build directory: keep the one of
# a real install there, if any, so that a later `make uninstall` still works.
manifest="$build/install_manifest.txt"
if [ -f "$manifest" ]; then cp -p "$manifest" "$scratch_dir/manifest"; fi
restore() {
  if [ -f "$scratch_dir/manifest" ]; then cp -p "$scratch_dir/manifest" "$manifest"; else rm -f "$manifest"; fi
  rm -rf "$scratch_dir"
}
trap restore EXIT

DESTDIR="$stage" cmake --install "$build" --prefix "$prefix" >"$scratch_dir/log" 2>&1 ||
  fail "cmake --install failed: $(cat "$scratch_dir/log")"

expected="$prefix/bin/krawls
$prefix/share/applications/krawls.desktop
$prefix/share/icons/hicolor/64x64/apps/krawls.png
$prefix/share/man/man6/krawls.6"
found=$(cd "$stage" && find . ! -type d | sed 's/^\.//' | sort)
[ "$found" = "$expected" ] || fail "installed files differ from the expected ones:
$(printf '%s\n' "$expected" >"$scratch_dir/expected"; printf '%s\n' "$found" | diff "$scratch_dir/expected" - )"

# Nothing lands outside DESTDIR: every path of the manifest is under PREFIX.
while IFS= read -r file || [ -n "$file" ]; do
  case "$file" in
    "$prefix"/* | "$stage$prefix"/*) ;;
    *) fail "the manifest lists $file, outside $prefix" ;;
  esac
done <"$manifest"

[ -x "$stage$prefix/bin/krawls" ] || fail "the binary is not executable"
[ "$("$stage$prefix/bin/krawls" --version 2>&1)" = "krawls $version" ] || fail "the installed binary does not run"
cmp -s "$stage$prefix/share/man/man6/krawls.6" "$build/krawls.6" || fail "the installed page is not the built krawls.6"
grep -q '^Exec=krawls --window$' "$stage$prefix/share/applications/krawls.desktop" ||
  fail "the desktop entry does not start the game in its window"

DESTDIR="$stage" sh "$source/scripts/uninstall.sh" "$build" >"$scratch_dir/log" 2>&1 ||
  fail "uninstall failed: $(cat "$scratch_dir/log")"
left=$(cd "$stage" && find . ! -type d)
[ -z "$left" ] || fail "uninstall left files behind: $left"

# Removing again finds nothing to remove and is no error.
DESTDIR="$stage" sh "$source/scripts/uninstall.sh" "$build" >/dev/null 2>&1 || fail "a second uninstall failed"

finish
