#!/bin/sh
# The manual page renders without a warning and documents what the program
# offers:  manual_page_test.sh PAGE BINARY
set -u
. "$(dirname "$0")/lib.sh"
page="$1"
binary="$2"
need groff man
scratch

# -ww: every warning; -z: no output, only the diagnostics.
groff -ww -z -man "$page" >"$scratch_dir/groff" 2>&1 || fail "groff failed"
[ ! -s "$scratch_dir/groff" ] || fail "groff warns: $(cat "$scratch_dir/groff")"

# As a reader sees it.
LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" >"$scratch_dir/page" 2>"$scratch_dir/man" ||
  fail "man -l failed"
[ ! -s "$scratch_dir/man" ] || fail "man -l warns: $(cat "$scratch_dir/man")"

# The sections a game's page has; the old environment settings are gone.
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT; do
  grep -q "^$section\$" "$scratch_dir/page" || fail "no $section section"
done
for gone in KRAWLS_WINDOW KRAWLS_AUDIO KRAWLS_FONT; do
  if grep -q "$gone" "$page"; then fail "the page still names $gone"; fi
done

# Every option of the usage text is described, and the version agrees.
"$binary" --help >"$scratch_dir/usage" 2>/dev/null
for option in $(grep -o -e '--[a-z][a-z-]*' "$scratch_dir/usage" | sort -u); do
  grep -q -e "^ *$option" "$scratch_dir/page" || fail "option $option is not described"
done
version=$("$binary" --version 2>/dev/null)
head -n 1 "$page" | grep -q "\"KRAWLS ${version#krawls }\"" || fail "the page's header is not of $version"
# The exit statuses the program uses.
for status in 0 1 2 129; do
  grep -q "^       $status  *[A-Z]" "$scratch_dir/page" || fail "exit status $status is not described"
done

finish
