#!/bin/sh
# Installs the Debian packages that building (and, with "test", testing;
# with "bench", benchmarking) KRAWLS needs and that are missing. Runs apt-get
# through sudo when not root; where neither is possible it prints the
# apt-get line to run and stops.
set -eu

packages="g++ cmake make pkg-config libsdl2-dev libncurses-dev zlib1g-dev console-setup-linux"
# The web page's build and its tests in a headless browser.
web_packages="emscripten node-acorn chromium python3-websocket"
if [ "${1:-}" = "web" ]; then
  packages="$packages $web_packages"
fi
if [ "${1:-}" = "test" ] || [ "${1:-}" = "bench" ]; then
  packages="$packages libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev faketime clang libclang-rt-14-dev xvfb xdotool openbox kitty xterm xfonts-base libgl1-mesa-dri fonts-dejavu-core dpkg-dev file lintian groff-base man-db $web_packages"
fi
# The benchmarks time the game's start beside two curses games.
# ... and the sound's pacing on a sound server's null sink.
if [ "${1:-}" = "bench" ]; then
  packages="$packages bsdgames pulseaudio"
fi

missing=""
for p in $packages; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  run=""
elif command -v sudo >/dev/null 2>&1 && { [ -t 0 ] || sudo -n true 2>/dev/null; }; then
  run="sudo"
else
  echo "KRAWLS needs these Debian packages:$missing" >&2
  echo "Install them with:" >&2
  echo "  sudo apt-get update && sudo DEBIAN_FRONTEND=noninteractive apt-get install -y$missing" >&2
  exit 1
fi

echo "Installing:$missing"
# A fresh machine's package lists may be empty or old: refresh them once,
# and only when something is to be installed.
$run apt-get update -q
$run env DEBIAN_FRONTEND=noninteractive apt-get install -y -q $missing
