#!/bin/sh
# --window where no display can be opened: one line on stderr naming the
# display that was tried, status 2.
#   no_display_test.sh BINARY
set -u
. "$(dirname "$0")/lib.sh"
binary="$1"
scratch

# A display number and a socket that nothing serves.
dead_x=":7391"
[ ! -e /tmp/.X11-unix/X7391 ] || { echo "SKIP: display $dead_x is in use here"; exit 77; }
dead_wayland="$scratch_dir/no-compositor"

check() {  # what, then the environment's changes; the line expected is in $wanted
  what="$1"
  shift
  env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$@" \
    timeout 20 "$binary" --window --mute </dev/null >"$scratch_dir/out" 2>"$scratch_dir/err"
  status=$?
  [ "$status" -eq 2 ] || fail "$what: status $status, wanted 2 (124: still running after 20 s, as on a headless video driver)"
  [ ! -s "$scratch_dir/out" ] || fail "$what: stdout should be empty, holds: $(head -c 200 "$scratch_dir/out")"
  [ "$(wc -l <"$scratch_dir/err")" -eq 1 ] || fail "$what: stderr should be one line, holds: $(head -c 500 "$scratch_dir/err")"
  [ "$(cat "$scratch_dir/err")" = "$wanted" ] || fail "$what: stderr says: $(head -c 500 "$scratch_dir/err"), wanted: $wanted"
}

wanted="krawls: cannot open a window: no display (DISPLAY or WAYLAND_DISPLAY is not set)"
check "no display set"
wanted="krawls: cannot open a window: the X display $dead_x (DISPLAY) could not be opened"
check "an X display nobody serves" DISPLAY="$dead_x"
wanted="krawls: cannot open a window: the Wayland display $dead_wayland (WAYLAND_DISPLAY) could not be opened"
check "a Wayland socket nobody serves" WAYLAND_DISPLAY="$dead_wayland"
wanted="krawls: cannot open a window: neither the Wayland display $dead_wayland (WAYLAND_DISPLAY) nor the X display $dead_x (DISPLAY) could be opened"
check "both" DISPLAY="$dead_x" WAYLAND_DISPLAY="$dead_wayland"
finish
