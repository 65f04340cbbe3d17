#!/bin/sh
# The whole suite once more (console, game, kit, host and end-to-end tests,
# the end-to-end tests driving the sanitized game), built with
# AddressSanitizer and UndefinedBehaviorSanitizer. Any report fails the run:
# a test's own process ends with status 86, and every AddressSanitizer or
# LeakSanitizer report, also one from a game started by a test, is written
# to <build-dir>/sanitizer-reports and fails the run whatever the test saw.
# Leaks inside third-party libraries are suppressed by tests/lsan.supp.
#
#   sh tests/sanitized.sh [build-dir]     (default build-sanitize)
set -eu
dir=${1:-build-sanitize}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
root=$(pwd)
reports="$root/$dir/sanitizer-reports"

# The same settings are built into the programs (tests/sanitizer_defaults.cpp);
# here they are for the tools run during the build as well.
export ASAN_OPTIONS="halt_on_error=1:exitcode=86:detect_leaks=1:check_initialization_order=1:strict_init_order=1:allocator_release_to_os_interval_ms=-1:log_path=$reports/asan"
export UBSAN_OPTIONS="halt_on_error=1:exitcode=86:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"

mkdir -p "$dir"
rm -rf "$reports"
mkdir -p "$reports"
cmake -S . -B "$dir" -DKRAWLS_SANITIZE=ON -DKRAWLS_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$dir" -j "$jobs" >/dev/null

status=0
ctest --test-dir "$dir" --output-on-failure -j "$jobs" || status=$?
for report in "$reports"/*; do
  # A file may hold no more than the count of suppressed leaks.
  [ -e "$report" ] && grep -q -e 'ERROR:' -e 'SUMMARY:' "$report" || continue
  echo "--- sanitizer report $report" >&2
  cat "$report" >&2
  status=1
done
exit $status
