#!/bin/sh
# Removes what `make install` put in place, as its manifest lists it:
#   sh scripts/uninstall.sh [build directory]
# DESTDIR, when set, is put in front of every listed path that does not
# already begin with it, as it was for the install.
set -eu
build="${1:-build}"
manifest="$build/install_manifest.txt"
if [ ! -f "$manifest" ]; then
  echo "uninstall: nothing installed from $build (no install_manifest.txt)" >&2
  exit 1
fi
destdir="${DESTDIR:-}"
destdir="${destdir%/}"
while IFS= read -r file || [ -n "$file" ]; do
  [ -n "$file" ] || continue
  case "$file" in
    "$destdir"/*) path="$file" ;;
    *) path="$destdir$file" ;;
  esac
  if [ -e "$path" ] || [ -L "$path" ]; then
    rm -f "$path"
    echo "-- Removed: $path"
  fi
done < "$manifest"
