#!/bin/sh
# The game in xterm as it comes (metaSendsEscape off: Alt with a letter
# sends an 8-bit character) on a virtual X display, keys typed as a player
# types them (xdotool) and what xterm sends recorded by script(1):
#   xterm_meta_test.sh BINARY
# Shown: while the game runs, Alt+A reaches it as Esc and a, which it
# refuses, not as the character á typed into a name; once the game has been
# ended by a signal, xterm sends Alt+B as it did before the game.
set -u
. "$(dirname "$0")/../packaging/lib.sh"
. "$(dirname "$0")/display.sh"
binary="$1"
need xterm Xvfb xdotool script od
scratch

cleanup() {
  kill $xterm $xvfb 2>/dev/null
  rm -rf "$scratch_dir"
}
xterm=""
xvfb=""
trap cleanup EXIT
startDisplay

# The game, its process number noted for the signal; then a reader of the
# cooked terminal, as the shell after the game would be.
cat >"$scratch_dir/run" <<SCRIPT
#!/bin/sh
sh -c 'echo \$\$ >"$scratch_dir/pid"; exec "$binary" --mute'
echo ended >"$scratch_dir/ended"
exec cat >/dev/null
SCRIPT
chmod +x "$scratch_dir/run"
LANG=C.UTF-8 xterm -xrm '*metaSendsEscape: false' -xrm '*eightBitInput: true' -geometry 40x25+0+0 \
  -e script -q -f --log-in "$scratch_dir/typed" --log-out "$scratch_dir/shown" -c "$scratch_dir/run" \
  >"$scratch_dir/xterm.log" 2>&1 &
xterm=$!

# What xterm has sent so far, as hex byte pairs run together.
typed() { od -An -tx1 -v "$scratch_dir/typed" 2>/dev/null | tr -d ' \n'; }
# waitForFile NAME: the file exists and is not empty.
waitForFile() {
  for _ in $(seq 200); do
    [ -s "$scratch_dir/$1" ] && return 0
    sleep 0.1
  done
  return 1
}

window=$(xdotool search --sync --pid "$xterm" 2>/dev/null | head -n 1)
[ -n "$window" ] || { echo "SKIP: xterm did not start: $(tail -n 3 "$scratch_dir/xterm.log")"; exit 77; }
xdotool windowfocus --sync "$window" 2>/dev/null
waitForFile pid || { fail "the game did not start"; finish; }
# The game has the terminal once the title is drawn.
for _ in $(seq 200); do
  grep -q 'PRESS ANY KEY' "$scratch_dir/shown" 2>/dev/null && break
  sleep 0.1
done

before=$(typed)
xdotool key alt+a
for _ in $(seq 100); do [ "$(typed)" != "$before" ] && break; sleep 0.1; done
sent=$(typed)
sent=${sent#"$before"}
[ "$sent" = 1b61 ] || fail "Alt+A in the game sent '$sent', wanted 1b61 (Esc, a)"

kill -TERM "$(cat "$scratch_dir/pid")"
waitForFile ended || { fail "the game did not end"; finish; }
before=$(typed)
xdotool key alt+b
for _ in $(seq 100); do [ "$(typed)" != "$before" ] && break; sleep 0.1; done
sent=$(typed)
sent=${sent#"$before"}
[ "$sent" = c3a2 ] || fail "Alt+B after the game sent '$sent', wanted c3a2 (â), as before it"
finish
