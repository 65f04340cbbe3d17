#!/bin/sh
# The bootstrap's groups on a machine that has exactly the packages given:
# each group installs what its target needs and nothing more, refreshing the
# package lists only when something is missing.
#
#   sh bootstrap_test.sh <source dir>
set -eu
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"

# dpkg-query knows a package as installed when it is in $work/installed.
cat >"$work/bin/dpkg-query" <<'STAND_IN'
#!/bin/sh
for last; do :; done
grep -qx -- "$last" "$FAKE_ROOT/installed" && printf 'install ok installed'
exit 0
STAND_IN
# apt-get writes down what it was asked.
cat >"$work/bin/apt-get" <<'STAND_IN'
#!/bin/sh
echo "$*" >>"$FAKE_ROOT/apt-get.log"
STAND_IN
# sudo runs the command (its -n check passes).
cat >"$work/bin/sudo" <<'STAND_IN'
#!/bin/sh
[ "$1" = "-n" ] && shift
exec "$@"
STAND_IN
chmod +x "$work/bin/"*

build="g++ cmake make pkg-config libsdl2-dev libncurses-dev zlib1g-dev console-setup-linux"
failures=0

# group | installed before | what it must install, in order ("" for no apt-get at all)
check_group() {
  group=$1 installed=$2 expected=$3
  printf '%s\n' $installed >"$work/installed"
  rm -f "$work/apt-get.log"
  (cd "$source_dir" && FAKE_ROOT=$work PATH="$work/bin:$PATH" sh scripts/bootstrap.sh $group) >/dev/null </dev/null
  got=$(cat "$work/apt-get.log" 2>/dev/null || true)
  if [ -z "$expected" ]; then
    want=""
  else
    want=$(printf 'update -q\ninstall -y -q %s' "$expected")
  fi
  if [ "$got" != "$want" ]; then
    echo "FAIL: group '${group}' on a machine with: ${installed:-nothing}" >&2
    echo "  asked apt-get: $(echo "$got" | paste -sd'|')" >&2
    echo "  expected:      $(echo "$want" | paste -sd'|')" >&2
    failures=$((failures + 1))
  fi
}

check_group "" "" "$build"
check_group "" "$build" ""
check_group check "$build" "libgtest-dev libgmock-dev libvterm-dev faketime"
check_group package "$build" "dpkg-dev file"
check_group web "$build" "emscripten node-acorn python3"
check_group fuzz "$build" "clang libclang-rt-14-dev"
check_group package "$build file" "dpkg-dev"

# make test needs all of those, and the browser's tests their browser and
# its protocol's client.
printf '%s\n' $build >"$work/installed"
rm -f "$work/apt-get.log"
(cd "$source_dir" && FAKE_ROOT=$work PATH="$work/bin:$PATH" sh scripts/bootstrap.sh test) >/dev/null </dev/null
asked=" $(sed -n 's/^install -y -q //p' "$work/apt-get.log") "
for p in libgtest-dev libgmock-dev libvterm-dev faketime dpkg-dev file emscripten node-acorn python3 clang \
         libclang-rt-14-dev chromium python3-websocket xvfb kitty lintian; do
  case $asked in
    *" $p "*) ;;
    *) echo "FAIL: group 'test' does not install $p" >&2; failures=$((failures + 1)) ;;
  esac
done

# Each target asks for its own group.
for pair in "check:check" "package:package" "web:web" "fuzz:fuzz" "test:test" "run:"; do
  target=${pair%%:*} group=${pair#*:}
  first=$(cd "$source_dir" && make -n "$target" 2>/dev/null | grep -m1 'scripts/bootstrap.sh' || true)
  if [ "$first" != "sh scripts/bootstrap.sh${group:+ $group}" ]; then
    echo "FAIL: make $target sets up with '$first', not group '${group}'" >&2
    failures=$((failures + 1))
  fi
done

[ "$failures" -eq 0 ]
