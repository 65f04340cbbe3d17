#!/bin/sh
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz and runs each for a while,
# starting from the seed corpus in fuzz/corpus/<target>. A crash, a report
# or a broken check fails the script and leaves the input that caused it in
# build-fuzz/crashes/.
#
#   sh scripts/fuzz.sh [seconds per target]     (default 60)
set -eu
seconds=${1:-60}
dir=build-fuzz
targets="key_decoder line_input"
jobs=$(nproc 2>/dev/null || echo 2)

CC=clang CXX=clang++ cmake -S . -B $dir -DKRAWLS_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
for target in $targets; do
  cmake --build $dir --target ${target}_fuzz -j "$jobs" >/dev/null
done

mkdir -p $dir/crashes
for target in $targets; do
  # New inputs go to the working corpus, so the committed seeds stay as
  # they are; the working corpus carries over from one run to the next.
  mkdir -p $dir/corpus/$target
  echo "fuzzing $target for $seconds s"
  if ! ./$dir/fuzz/${target}_fuzz -max_total_time="$seconds" -max_len=2048 -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix=$dir/crashes/$target- \
      $dir/corpus/$target fuzz/corpus/$target >$dir/$target.log 2>&1; then
    tail -n 60 $dir/$target.log >&2
    echo "fuzz: $target failed; the input is in $dir/crashes/ (full log $dir/$target.log)" >&2
    exit 1
  fi
  grep -a -E '^stat::number_of_executed_units|^Done' $dir/$target.log || true
done
