#!/bin/sh
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz, then fuzzes each one of two ways:
#
#   sh scripts/fuzz.sh seeded       the verdict of make test
#   sh scripts/fuzz.sh [seconds]    open-ended exploration, make fuzz
#                                   (default 300 s per target)
#
# Seeded: replays every committed input in fuzz/corpus/<target>, then makes a
# fixed number of mutations of them at a fixed seed, in a working corpus that
# starts empty each time. Nothing it reads carries over from an earlier run,
# so the same commit built with the same clang gives the same verdict on
# every machine; it fails only for a fault the committed inputs or the
# fixed mutations reach.
#
# Exploration: random seeds, FUZZ_WORKERS processes per target (default 4,
# at most the cores), each for the given seconds, from the committed inputs
# and the working corpus in build-fuzz/corpus/<target>, which carries over
# from one exploration to the next.
#
# A crash, a sanitizer report or a broken check fails the script and leaves
# the input that caused it in build-fuzz/crashes/. Commit it to
# fuzz/corpus/<target>/ under a name that says what it was (no commas), with
# the mend, so every later run replays it.
set -eu
mode=${1:-300}
dir=build-fuzz
root=$(pwd)
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
# Mutations per target in the seeded run: about 30 s each on two cores.
runs_key_decoder=35000
runs_line_input=20000
targets="key_decoder line_input"
flags="-max_len=2048 -rss_limit_mb=2048 -print_final_stats=1"

CC=clang CXX=clang++ cmake -S . -B $dir -DKRAWLS_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
for target in $targets; do
  cmake --build $dir --target ${target}_fuzz -j "$jobs" >/dev/null
done
mkdir -p $dir/crashes

failed() {  # target log
  tail -n 60 "$2" >&2
  echo "fuzz: $1 failed; the input is in $dir/crashes/ (full log $2)" >&2
  exit 1
}

seeded() {  # target runs
  target=$1
  fuzzer=$root/$dir/fuzz/${target}_fuzz
  work=$dir/seeded/$target
  log=$dir/$target.log
  rm -rf "$work" && mkdir -p "$work"
  # The inputs in a fixed order (a folder's is the file system's own), as
  # the comma-separated list libFuzzer takes.
  ls fuzz/corpus/$target/* | LC_ALL=C sort >"$work.files"
  count=$(wc -l <"$work.files")
  paste -sd, "$work.files" | tr -d '\n' >"$work.list"
  echo "fuzz: $target: replaying $count committed inputs, then $2 mutations at seed 1"
  # shellcheck disable=SC2046
  "$fuzzer" -artifact_prefix=$dir/crashes/$target- $(cat "$work.files") >"$log" 2>&1 || failed "$target" "$log"
  # The comparisons libFuzzer learns values from include addresses, which
  # differ from run to run: without them the same seed mutates the same way.
  "$fuzzer" -seed=1 -runs="$2" -use_cmp=0 -timeout=120 $flags -artifact_prefix=$dir/crashes/$target- \
    -seed_inputs=@"$work.list" "$work" >"$log" 2>&1 || failed "$target" "$log"
  # Mutations of nothing would pass as well: make sure they started from
  # every committed input.
  if ! grep -a -q "^INFO: seed corpus: files: $count " "$log"; then
    grep -a '^INFO' "$log" >&2
    echo "fuzz: $target did not start from the $count committed inputs" >&2
    exit 1
  fi
  grep -a -E '^stat::number_of_executed_units|^stat::new_units_added|^Done' "$log" || true
}

explore() {  # target seconds
  target=$1
  workers=${FUZZ_WORKERS:-4}
  [ "$workers" -le "$jobs" ] || workers=$jobs
  logs=$dir/logs/$target
  mkdir -p $dir/corpus/$target "$logs"
  rm -f "$logs"/fuzz-*.log
  echo "fuzz: exploring $target for $2 s with $workers workers at random seeds"
  # Each worker writes its log to fuzz-<n>.log in the folder it runs in.
  if ! (cd "$logs" && "$root/$dir/fuzz/${target}_fuzz" -jobs="$workers" -workers="$workers" -max_total_time="$2" \
          -timeout=10 $flags -artifact_prefix="$root/$dir/crashes/$target-" \
          "$root/$dir/corpus/$target" "$root/fuzz/corpus/$target" >"$root/$dir/$target.log" 2>&1); then
    for log in "$logs"/fuzz-*.log; do
      grep -a -q -E '^==[0-9]+==|^SUMMARY|: deadly signal' "$log" && failed "$target" "$log"
    done
    failed "$target" "$dir/$target.log"
  fi
  grep -a -h -E '^stat::number_of_executed_units' "$logs"/fuzz-*.log || true
}

case $mode in
  seeded)
    seeded key_decoder $runs_key_decoder
    seeded line_input $runs_line_input
    ;;
  *[!0-9]* | '')
    echo "usage: sh scripts/fuzz.sh seeded | sh scripts/fuzz.sh [seconds]" >&2
    exit 2
    ;;
  *)
    for target in $targets; do explore "$target" "$mode"; done
    ;;
esac
