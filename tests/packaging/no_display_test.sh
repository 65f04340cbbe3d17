#!/bin/sh
# --window where no display can be opened: one line on stderr, status 2.
#   no_display_test.sh BINARY
set -u
. "$(dirname "$0")/lib.sh"
binary="$1"
scratch
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER \
  timeout 20 "$binary" --window --mute </dev/null >"$scratch_dir/out" 2>"$scratch_dir/err"
status=$?
[ "$status" -eq 2 ] || fail "status $status, wanted 2 (124: still running after 20 s, as on a headless video driver)"
[ ! -s "$scratch_dir/out" ] || fail "stdout should be empty, holds: $(head -c 200 "$scratch_dir/out")"
[ "$(wc -l <"$scratch_dir/err")" -eq 1 ] || fail "stderr should be one line, holds: $(head -c 500 "$scratch_dir/err")"
finish
