#!/bin/sh
# The libraries the game loads. Linked: only the C and C++ runtimes,
# terminfo and zlib (the window's fonts), never SDL2, which the sound and
# the window open when first used. An answer that plays nothing (--help,
# --version, a usage error) loads no more than those. Where SDL2 cannot be
# found, --window says so in one line and ends with status 2.
#   libraries_test.sh BINARY BINARY_WITHOUT_SDL
set -u
. "$(dirname "$0")/lib.sh"
binary="$1"
without_sdl="$2"
need readelf
scratch

# The C and C++ runtimes, terminfo and zlib; a sanitized build's own
# runtimes besides.
runtimes='libc|libm|libstdc\+\+|libgcc_s|libtinfo|libz|libubsan|libasan'

readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' >"$scratch_dir/needed"
[ -s "$scratch_dir/needed" ] || fail "readelf found no NEEDED entries"
linked=$(grep -Ev "^($runtimes)\.so\.[0-9]+$" "$scratch_dir/needed" | tr '\n' ' ')
[ -z "$linked" ] || fail "the game links $linked"

# The dynamic loader names each library as it starts it, itself among them.
for args in --help --version --no-such-option; do
  LD_DEBUG=libs LD_DEBUG_OUTPUT="$scratch_dir/loads" "$binary" $args </dev/null >/dev/null 2>&1
  cat "$scratch_dir"/loads.* >"$scratch_dir/log" 2>/dev/null
  rm -f "$scratch_dir"/loads.*
  grep -q 'calling init:' "$scratch_dir/log" || fail "LD_DEBUG gave no log for $args"
  loaded=$(sed -n 's/.*calling init: .*\///p' "$scratch_dir/log" | sed 's/\.so\..*$/.so.X/' | sort -u |
    grep -Ev "^(ld-linux[^.]*|$runtimes)\.so\.X$" | tr '\n' ' ')
  [ -z "$loaded" ] || fail "$args loads $loaded"
done

env DISPLAY=:0 timeout 20 "$without_sdl" --window --mute </dev/null >"$scratch_dir/out" 2>"$scratch_dir/err"
status=$?
[ "$status" -eq 2 ] || fail "--window without SDL2: status $status, wanted 2"
[ ! -s "$scratch_dir/out" ] || fail "--window without SDL2: stdout holds: $(head -c 200 "$scratch_dir/out")"
[ "$(wc -l <"$scratch_dir/err")" -eq 1 ] ||
  fail "--window without SDL2: stderr should be one line, holds: $(head -c 500 "$scratch_dir/err")"
grep -q '^krawls: the window needs the SDL2 library (.*); install the package libsdl2-2.0-0$' "$scratch_dir/err" ||
  fail "--window without SDL2 says: $(cat "$scratch_dir/err")"
finish
