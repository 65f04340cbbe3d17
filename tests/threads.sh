#!/bin/sh
# The speaker's and the sound's tests built with ThreadSanitizer (clang) in a
# tree of their own: the game's thread, the timer's, the device thread that
# opens and closes the device, and SDL's audio thread running the callback
# (fed by SDL's dummy driver, the disk driver where a test picks it, or the
# tests' stand-in SDL2).
# Any report fails the run.
#
#   sh tests/threads.sh [build-dir]     (default build-threads)
set -eu
dir=${1:-build-threads}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

CC=clang CXX=clang++ cmake -S . -B "$dir" -DKRAWLS_SANITIZE_THREADS=ON -DKRAWLS_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if ! cmake --build "$dir" --target console_tests sound_tests sound_standin_tests -j "$jobs" >"$dir/build.log" 2>&1; then
  tail -n 40 "$dir/build.log" >&2
  exit 1
fi

# A report ends the test program at once, with a status of its own.
export TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1"
export SDL_AUDIODRIVER=dummy
status=0
"./$dir/tests/console_tests" --gtest_filter='Speaker*' --gtest_brief=1 || status=$?
"./$dir/tests/sound_tests" --gtest_brief=1 || status=$?
# Against the stand-in SDL2, whose devices call back fast, a byte at a time
# or hang; its crashes are the sanitizer's to catch, not a race.
LD_LIBRARY_PATH="$dir/tests/sound_standin/lib" "./$dir/tests/sound_standin/sound_standin_tests" --gtest_brief=1 \
  --gtest_filter='-*DeathTest*' || status=$?
[ "$status" -eq 0 ] || echo "threads: the thread-checked tests failed (status $status)" >&2
exit $status
