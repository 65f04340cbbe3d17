#!/bin/sh
# Removes what `make install` put in place, as listed in its manifest.
set -eu
manifest="${1:-build}/install_manifest.txt"
[ -f "$manifest" ] || { echo "uninstall: nothing installed from ${1:-build} (no install_manifest.txt)" >&2; exit 1; }
while IFS= read -r file; do
  rm -f "${DESTDIR:-}$file"
done < "$manifest"
