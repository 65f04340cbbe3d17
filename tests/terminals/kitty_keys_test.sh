#!/bin/sh
# The game in a real terminal that speaks the progressive keyboard protocol
# (kitty, on a virtual X display), keys typed as a player types them
# (xdotool) and the screen read back through kitty's remote control:
#   kitty_keys_test.sh BINARY
# Shown: with Caps Lock on before the game starts, an unshifted a at the
# symbol prompt is taken as A and the move is made; Esc and a letter typed
# at once empty the line and then type the letter; Ctrl+Pause in a line
# breaks off the game.
set -u
. "$(dirname "$0")/../packaging/lib.sh"
. "$(dirname "$0")/display.sh"
binary="$1"
need kitty Xvfb xdotool
scratch
socket="$scratch_dir/kitty.sock"

cleanup() {
  kill $kitty $xvfb 2>/dev/null
  rm -rf "$scratch_dir"
}
kitty=""
xvfb=""
trap cleanup EXIT
startDisplay

# The game waits for the word to go, so that Caps Lock can be set first
# (the lock takes only once a window exists), and leaves its status.
cat >"$scratch_dir/run" <<SCRIPT
#!/bin/sh
while [ ! -e "$scratch_dir/go" ]; do sleep 0.05; done
"$binary" --mute
echo \$? >"$scratch_dir/status"
SCRIPT
chmod +x "$scratch_dir/run"
kitty --config NONE -o allow_remote_control=yes --listen-on "unix:$socket" -o remember_window_size=no \
  -o initial_window_width=40c -o initial_window_height=25c "$scratch_dir/run" >"$scratch_dir/kitty.log" 2>&1 &
kitty=$!

screen() { kitty @ --to "unix:$socket" get-text 2>/dev/null; }
row() { screen | sed -n "${1}p" | sed 's/ *$//'; }
# waitFor ROW TEXT: the row (its blanks at the end dropped) reads TEXT.
waitFor() {
  for _ in $(seq 200); do
    [ "$(row "$1")" = "$2" ] && return 0
    sleep 0.1
  done
  fail "row $1 reads '$(row "$1")', wanted '$2'"
  screen >&2
  return 1
}
ore() { screen | sed -n '3,12p' | grep -o '■' | wc -l; }

for _ in $(seq 200); do screen >/dev/null && break; sleep 0.1; done
# A kitty that could not start at all (no OpenGL here) says nothing of the
# game.
if ! screen >/dev/null && ! kill -0 "$kitty" 2>/dev/null; then
  echo "SKIP: kitty did not start: $(tail -n 3 "$scratch_dir/kitty.log")"
  exit 77
fi
window=$(xdotool search --sync --pid "$kitty" | head -n 1)
[ -n "$window" ] || { fail "no kitty window"; finish; }
xdotool windowfocus --sync "$window" 2>/dev/null
xdotool keydown Caps_Lock
xdotool keyup Caps_Lock
touch "$scratch_dir/go"

waitFor 22 "       PRESS ANY KEY TO CONTINUE" || finish
xdotool key x
waitFor 7 "   DO YOU WANT INSTRUCTIONS? (Y OR N)" || finish
xdotool key n
waitFor 1 "HOW MANY PLAYERS? (1 TO 4)" || finish
xdotool key 1 y
xdotool type ann
xdotool key Return
waitFor 20 "ANN, TYPE A KRAWL'S SYMBOL" || finish

# Caps Lock is on in the X server: an unshifted a is A all the same.
before=$(ore)
moved=no
for direction in n ne e se s sw w nw; do
  xdotool key a Return
  waitFor 22 "TYPE A DIRECTION AND PRESS ENTER" || break
  xdotool type "$direction"
  xdotool key Return
  waitFor 20 "ANN, TYPE A KRAWL'S SYMBOL" || break
  if [ "$(ore)" -lt "$before" ]; then moved=yes; break; fi
done
[ "$moved" = yes ] || fail "no move of A collected ore"

# Esc, then a letter at once: the line emptied, then the letter.
xdotool key b
waitFor 21 "AND PRESS ENTER B" || finish
xdotool key Escape c
waitFor 21 "AND PRESS ENTER C"

# Ctrl+Pause in a line is the break key.
xdotool key ctrl+Pause
waitFor 21 "AND PRESS ENTER C*Break*"
waitFor 22 "Hit any key to return to system"
for _ in $(seq 50); do
  [ -s "$scratch_dir/status" ] && break
  xdotool key space
  sleep 0.1
done
[ "$(cat "$scratch_dir/status" 2>/dev/null)" = 0 ] || fail "the game's status is '$(cat "$scratch_dir/status" 2>/dev/null)', wanted 0"

xdotool keydown Caps_Lock
xdotool keyup Caps_Lock
finish
