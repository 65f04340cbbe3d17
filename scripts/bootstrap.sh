#!/bin/sh
# Installs the Debian packages that a make target needs and that are
# missing: building always, and with a group also what it asks for:
#
#   sh scripts/bootstrap.sh [check|package|web|fuzz|test|bench]
#
# Runs apt-get through sudo when not root; where neither is possible it
# prints the apt-get line to run and stops.
set -eu

build="g++ cmake make pkg-config libsdl2-dev libncurses-dev zlib1g-dev console-setup-linux"
# make check: the suites that need no browser, terminal emulator or X server.
check="libgtest-dev libgmock-dev libvterm-dev faketime"
# make package: CPack's dependency computation runs file.
package="dpkg-dev file"
# make web, and python3 for make serve-web.
web="emscripten node-acorn python3"
# The fuzz targets and the thread-checked pass, built with clang.
fuzz="clang libclang-rt-14-dev"
# The rest of make test: the benchmarks' library (built with the tests), the
# window, kitty and xterm on a virtual X display, the package's checks and
# manual page, and the page's tests in a headless browser.
test="$check $package $web $fuzz libbenchmark-dev xvfb xdotool openbox kitty xterm xfonts-base libgl1-mesa-dri fonts-dejavu-core
      lintian groff-base man-db chromium python3-websocket"
# The benchmarks time the game's start beside two curses games, and the
# sound's pacing on a sound server's null sink, whose monitor they record.
bench="$test bsdgames pulseaudio pulseaudio-utils"

case ${1:-} in
  '') packages=$build ;;
  check) packages="$build $check" ;;
  package) packages="$build $package" ;;
  web) packages="$build $web" ;;
  fuzz) packages="$build $fuzz" ;;
  test) packages="$build $test" ;;
  bench) packages="$build $bench" ;;
  *) echo "bootstrap: no group $1" >&2; exit 2 ;;
esac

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
