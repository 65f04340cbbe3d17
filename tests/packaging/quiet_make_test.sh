#!/bin/sh
# `make build` and `make run` on an up-to-date tree say only what was built,
# without a line for every directory a sub-make enters and leaves:
#   quiet_make_test.sh SOURCE_DIR BUILD_DIR
set -u
. "$(dirname "$0")/lib.sh"
source="$1"
build="$2"
need make cmake
scratch

# As a player types it: not as a sub-make of whatever runs this test.
for target in build run; do
  (cd "$source" && env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL -u DISPLAY -u WAYLAND_DISPLAY \
    make "$target" BUILD_DIR="$build" </dev/null >"$scratch_dir/log" 2>&1)
  if grep -E -q "(Entering|Leaving) directory" "$scratch_dir/log"; then
    fail "make $target announces directories: $(grep -E -m 2 '(Entering|Leaving) directory' "$scratch_dir/log")"
  fi
  grep -q "Built target krawls\$" "$scratch_dir/log" || fail "make $target did not build: $(tail -n 5 "$scratch_dir/log")"
done

finish
