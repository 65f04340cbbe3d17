#!/bin/sh
# The options and exit statuses of the real binary, run without a terminal:
#   options_test.sh BINARY VERSION
set -u
. "$(dirname "$0")/lib.sh"
binary="$1"
version="$2"
scratch
out="$scratch_dir/out"
err="$scratch_dir/err"

# Runs the binary with no terminal on either side and no display.
run() {
  env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u SSH_CONNECTION \
    timeout 10 "$binary" "$@" </dev/null >"$out" 2>"$err"
  status=$?
}

expect_status() {  # name wanted
  [ "$status" -eq "$2" ] || fail "$1: status $status, wanted $2"
}
expect_empty() {  # name file
  [ ! -s "$2" ] || fail "$1: $(basename "$2") should be empty, holds: $(head -c 200 "$2")"
}
expect_first_line() {  # name file text
  first=$(head -n 1 "$2")
  [ "$first" = "$3" ] || fail "$1: first line of $(basename "$2") is '$first', wanted '$3'"
}
expect_usage() {  # name file
  grep -q '^usage: krawls ' "$2" || fail "$1: no usage text in $(basename "$2")"
  for option in --mute --sound --window --help --version; do
    grep -q -e "$option" "$2" || fail "$1: usage text does not name $option"
  done
}

for help in --help -h; do
  run "$help"
  expect_status "$help" 0
  expect_usage "$help" "$out"
  expect_empty "$help" "$err"
done

run --version
expect_status --version 0
[ "$(cat "$out")" = "krawls $version" ] || fail "--version printed '$(cat "$out")', wanted 'krawls $version'"
expect_empty --version "$err"

# An answer that cannot be written is an error, not a silent success, and
# says why.
if [ -w /dev/full ]; then
  for option in --version --help; do
    env timeout 10 "$binary" "$option" </dev/null >/dev/full 2>"$err"
    status=$?
    expect_status "$option >/dev/full" 1
    expect_first_line "$option >/dev/full" "$err" "krawls: cannot write to standard output: No space left on device"
  done
fi

# Misuse: the reason on the first line of stderr, then where to look;
# nothing on stdout.
while IFS='|' read -r name args first; do
  # shellcheck disable=SC2086  # the arguments are split on purpose
  run $args
  expect_status "$name" 2
  expect_empty "$name" "$out"
  expect_first_line "$name" "$err" "$first"
  [ "$(sed -n 2p "$err")" = "Try 'krawls --help' for more information." ] ||
    fail "$name: second line of stderr is '$(sed -n 2p "$err")'"
  [ "$(wc -l <"$err")" -eq 2 ] || fail "$name: stderr should be two lines, holds: $(cat "$err")"
done <<'CASES'
unknown option|--bogus|krawls: unknown option '--bogus'
unknown short option|-x|krawls: unknown option '-x'
stray argument|stray|krawls: unexpected argument 'stray'
argument after an option|--mute extra|krawls: unexpected argument 'extra'
both sound choices|--mute --sound|krawls: --mute and --sound cannot both be given
an option after --|-- --help|krawls: unexpected argument '--help'
CASES

# A terminal's control bytes in an argument are not echoed raw.
run "$(printf 'x\033[2Jy')"
expect_status "escape in argument" 2
if grep -q "$(printf '\033')" "$err"; then fail "escape in argument: stderr holds a raw Esc byte"; fi
expect_first_line "escape in argument" "$err" "krawls: unexpected argument 'x\\x1B[2Jy'"

# No terminal and no --window: one line, status 2, the screen untouched.
for args in "" "--mute" "--sound" "--"; do
  name="no terminal${args:+ with $args}"
  # shellcheck disable=SC2086
  run $args
  expect_status "$name" 2
  expect_empty "$name" "$out"
  [ "$(wc -l <"$err")" -eq 1 ] || fail "$name: stderr should be one line, holds: $(cat "$err")"
  grep -q 'terminal' "$err" || fail "$name: stderr does not say what is missing: $(cat "$err")"
done

finish
