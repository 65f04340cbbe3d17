#!/bin/sh
# Makes docs/board.png: the game in a real terminal (xterm on a virtual X
# display), at a known clock so that the board is always the same, after a
# few moves.   sh docs/board_picture.sh BINARY [OUTPUT]
# Needs xvfb, xterm, xdotool, faketime, imagemagick and fonts-dejavu-core.
set -eu
binary=$(realpath "$1")
output=${2:-docs/board.png}
display=:${BOARD_PICTURE_DISPLAY:-87}

Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
server=$!
trap 'kill $server 2>/dev/null' EXIT
export DISPLAY="$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

# The sixteen colours of a colour text display, in the terminal's own order.
palette=""
n=0
for rgb in 000000 AA0000 00AA00 AA5500 0000AA AA00AA 00AAAA AAAAAA \
           555555 FF5555 55FF55 FFFF55 5555FF FF55FF 55FFFF FFFFFF; do
  palette="$palette -xrm XTerm*color$n:#$rgb"
  n=$((n + 1))
done

# The clock runs at a fiftieth of its speed, so the board is set up at
# 09:41:27 however long the typing takes: the seed is 2741. The pace of the
# krawls comes from the monotonic clock, which keeps its speed.
# shellcheck disable=SC2086
xterm -tn xterm-256color -geometry 80x25+0+0 -fa 'DejaVu Sans Mono' -fs 13 -bg black -fg '#AAAAAA' \
  -b 0 -bw 0 +sb -title KRAWLS $palette \
  -e env FAKETIME_DONT_FAKE_MONOTONIC=1 faketime -f '@2026-12-20 09:41:27 x0.02' "$binary" --mute &
terminal=$!
sleep 1.5
xdotool mousemove 200 200
key() { xdotool type --delay 60 "$1"; sleep "${2:-0.3}"; }
enter() { xdotool key Return; sleep "${1:-0.3}"; }

key x 0.5           # past the title
key n               # no instructions
key 2; key y        # two players
key ann; enter
key bob; enter 1
# ANN: A north-east, BOB: D south, ANN: B west (each square takes 0.3 s).
key a; enter; key ne; enter 3
key d; enter; key s; enter 1.5
key b; enter; key w; enter 3.5

window=$(xdotool search --pid "$terminal" | head -n 1)
import -window "$window" "$output"
kill "$terminal" 2>/dev/null || true
