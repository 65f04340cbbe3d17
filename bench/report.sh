#!/bin/sh
# The benchmark report that `make bench` prints: one table of the figures
# that matter to a player, each with its aim where there is one, headed by
# the machine they came from.
#
# Usage: sh bench/report.sh [build-dir]     (build; the build must be done)
#
# The rows come from the programs of bench/: terminal_bench (the real game
# in a pseudo-terminal), krawls_bench (Google Benchmark cases, read as JSON),
# pacing_bench, and soak_memory_bench where it is built. Each prints
# tab-separated lines: what, result, aim, verdict. Progress goes to stderr.
set -u

build=${1:-build}
bench="$build/bench"
game="$build/krawls"
rows=$(mktemp)
json=$(mktemp)
trap 'rm -f "$rows" "$json"' EXIT INT TERM
failed=0

note() { printf '%s\n' "$*" >&2; }
add() { printf '%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "$4" >>"$rows"; }

for program in "$game" "$bench/krawls_bench" "$bench/pacing_bench"; do
  [ -x "$program" ] || { note "bench/report.sh: $program is not built (run make bench)"; exit 1; }
done

# terminal_bench PARTS...: the game in a pseudo-terminal.
terminal() {
  if [ ! -x "$bench/terminal_bench" ]; then
    add "The game in a pseudo-terminal ($*)" "not built (libvterm-dev missing)" "-" "-"
    return
  fi
  if ! "$bench/terminal_bench" "$game" "$@" >>"$rows"; then
    add "The game in a pseudo-terminal ($*)" "FAILED (see the messages above)" "-" "-"
    failed=1
  fi
}

# google FILTER: runs the matching krawls_bench cases (or those of another
# program given as a second argument) and leaves "name<TAB>key<TAB>value"
# lines in $json for the fields the report uses.
google() {
  program=${2:-$bench/krawls_bench}
  "$program" --benchmark_filter="$1" --benchmark_format=json 2>/dev/null |
    awk '
      /"name":/ { name = $0; sub(/^[^:]*: *"/, "", name); sub(/",? *$/, "", name) }
      /^ *"[a-z_]+": / && !/"(name|family_index|per_family_instance_index|run_name|run_type|repetitions|repetition_index|threads|iterations)":/ {
        key = $1; gsub(/[":]/, "", key)
        value = $0; sub(/^[^:]*: */, "", value); sub(/,? *$/, "", value); gsub(/"/, "", value)
        print name "\t" key "\t" value
      }' >"$json"
}

# field NAME KEY: one value from $json.
field() { awk -F '\t' -v n="$1" -v k="$2" '$1 == n && $2 == k { print $3; exit }' "$json"; }

# extras NAME: the label and the counters of a case, as "; label; key value...".
extras() {
  awk -F '\t' -v n="$1" '
    $1 != n || $2 ~ /^(real_time|cpu_time|time_unit|error_occurred|error_message|items_per_second)$/ { next }
    $2 == "label" { text = text "; " $3; next }
    { text = text sprintf("; %s %.4g", $2, $3) }
    END { print text }' "$json"
}

# --- the machine --------------------------------------------------------------
cores=$(nproc 2>/dev/null || echo '?')
model=$(awk -F ': *' '/^model name/ { print $2; exit }' /proc/cpuinfo 2>/dev/null)
kernel="$(uname -s) $(uname -r)"
load=$(cut -d ' ' -f 1-3 /proc/loadavg 2>/dev/null)
# An empty build type in the cache is the project's default.
build_type=$(awk -F= '/^CMAKE_BUILD_TYPE:/ { print $2 }' "$build/CMakeCache.txt" 2>/dev/null)
build_type=${build_type:-RelWithDebInfo}
commit=$(git rev-parse --short HEAD 2>/dev/null || echo '?')

# --- the figures, in the report's order ----------------------------------------
note "bench/report.sh: measuring (about two minutes)..."
terminal idle echo
terminal keys

note "  bytes to the terminal (screen output bench)"
google '^BM_(KrawlStep|FullFrame)/(40/25|80/25)$'
step40=$(field BM_KrawlStep/40/25 bytes_per_step); most40=$(field BM_KrawlStep/40/25 most_bytes)
step80=$(field BM_KrawlStep/80/25 bytes_per_step); most80=$(field BM_KrawlStep/80/25 most_bytes)
frame40=$(field BM_FullFrame/40/25 bytes); frame80=$(field BM_FullFrame/80/25 bytes)
if [ -n "$step40" ] && [ -n "$step80" ]; then
  verdict=$(awk -v a="$most40" -v b="$most80" 'BEGIN { print (a <= 64 && b <= 64) ? "met" : "MISSED" }')
  add "Bytes to the terminal for one krawl step" \
    "$(awk -v a="$step40" -v b="$most40" -v c="$step80" -v d="$most80" \
      'BEGIN { printf "40 x 25: %.1f mean, %d most; 80 x 25: %.1f mean, %d most", a, b, c, d }')" \
    "at most 64 bytes" "$verdict"
  add "Bytes to the terminal for a full frame" \
    "$(awk -v a="$frame40" -v b="$frame80" 'BEGIN { printf "40 x 25: %d; 80 x 25: %d", a, b }')" "-" "-"
else
  add "Bytes to the terminal for a krawl step and a full frame" "FAILED (krawls_bench gave no figures)" "-" "-"
  failed=1
fi

note "  the key decoder on floods (key decoder bench)"
google '^BM_(DecodePaste|UnendedSequence)/'
paste=$(field BM_DecodePaste/1048576 items_per_second)
unended=$(field BM_UnendedSequence/3276800 real_time)
if [ -n "$paste" ] && [ -n "$unended" ]; then
  add "Key decoder: a 1 MB paste in 1 KB reads" \
    "$(awk -v k="$paste" 'BEGIN { printf "%.1f million keys/s", k / 1e6 }')" "-" "-"
  add "Key decoder: a 3.2 MB sequence that never ends, in 1 KB reads" \
    "$(awk -v t="$unended" 'BEGIN { printf "%.1f ms", t }') (swallowed as it comes, nothing held)" "linear" "-"
else
  add "Key decoder on floods" "FAILED (krawls_bench gave no figures)" "-" "-"
  failed=1
fi

terminal startup
note "  the start beside cat and bsdgames' worm and robots; --version; the first note"
terminal light version firstnote

# The pace on a device that asks for samples as fast as it can (SDL's disk
# driver with no delay), and what it was given to play.
note "  pacing of a run, without a device and on SDL's disk driver with no delay"
played=$(mktemp)
if SDL_AUDIODRIVER=disk SDL_DISKAUDIODELAY=0 SDL_DISKAUDIOFILE=$played "$bench/pacing_bench" --rows 3 |
  sed "s/, with an audio device/, on SDL's disk driver with no delay/" >>"$rows"; then
  "$bench/pacing_bench" --heard "$played" 48000 "SDL's disk driver with no delay" >>"$rows" || failed=1
else
  add "Pace of a 14-square run" "FAILED" "-" "-"
  failed=1
fi
rm -f "$played"

# A sound server whose device plays nowhere: the pace on a real server's
# clock, and what the sink played, read from a recording of its monitor:
# alone, then with another stream on the sink and the machine busy.
if command -v pulseaudio >/dev/null 2>&1 && command -v parec >/dev/null 2>&1; then
  note "  pacing of a run on a PulseAudio null sink, and its monitor recorded"
  server=$(mktemp -d)
  HOME=$server XDG_RUNTIME_DIR=$server pulseaudio -n --daemonize=no --exit-idle-time=-1 \
    --load="module-null-sink sink_name=nul" --load="module-native-protocol-unix socket=$server/native auth-anonymous=1" \
    >/dev/null 2>&1 &
  pulse=$!
  waited=0
  while [ ! -S "$server/native" ] && [ $waited -lt 50 ]; do sleep 0.1; waited=$((waited + 1)); done
  for load in alone busy; do
    what="a PulseAudio null sink"
    others=""
    if [ "$load" = busy ]; then
      what="a PulseAudio null sink, another stream on it and two busy processes"
      PULSE_SERVER=unix:$server/native pacat --playback -d nul /dev/zero >/dev/null 2>&1 &
      others="$!"
      for spin in 1 2; do sh -c 'while :; do :; done' & others="$others $!"; done
    fi
    PULSE_SERVER=unix:$server/native parec -d nul.monitor --raw --format=s16le --rate=48000 --channels=1 \
      >"$server/monitor.raw" 2>/dev/null &
    recorder=$!
    sleep 0.5
    if PULSE_SERVER=unix:$server/native SDL_AUDIODRIVER=pulseaudio "$bench/pacing_bench" --rows 3 |
      grep -v "^Pace of a 14-square run, no audio device" | sed "s/, with an audio device/, on $what/" >>"$rows"; then
      sleep 0.5
      kill "$recorder" 2>/dev/null
      wait "$recorder" 2>/dev/null
      "$bench/pacing_bench" --heard "$server/monitor.raw" 48000 "$what (its monitor recorded)" >>"$rows" || failed=1
    else
      kill "$recorder" 2>/dev/null
      add "Pace of a 14-square run on $what" "FAILED" "-" "-"
      failed=1
    fi
    for other in $others; do kill "$other" 2>/dev/null; wait "$other" 2>/dev/null; done
  done
  kill "$pulse" 2>/dev/null
  wait "$pulse" 2>/dev/null
  rm -rf "$server"
fi

terminal memory paste
terminal hangup
# The game built to find no SDL2 (tests/without_sdl) keeps the pace silently.
without_sdl="$build/tests/without_sdl/krawls_without_sdl"
if [ -x "$without_sdl" ] && [ -x "$bench/terminal_bench" ]; then
  note "  the pace of a run without SDL2"
  "$bench/terminal_bench" "$without_sdl" pace >>"$rows" || { add "Pace of a run without SDL2" "FAILED" "-" "-"; failed=1; }
fi

if [ -x "$bench/soak_memory_bench" ]; then
  note "  the soak's memory curve"
  out=$("$bench/soak_memory_bench" 2>/dev/null)
  if printf '%s\n' "$out" | grep -q "$(printf '\t.*\t.*\t')"; then
    # It speaks the report's own lines.
    printf '%s\n' "$out" | grep "$(printf '\t.*\t.*\t')" >>"$rows"
  elif [ -n "$out" ]; then
    add "Soak: memory over the games" "$(printf '%s\n' "$out" | awk 'NF { last = $0 } END { print last }')" "-" "-"
  else
    add "Soak: memory over the games" "FAILED (no output)" "-" "-"
    failed=1
  fi
else
  add "Soak: memory over the games" "not built" "-" "-"
fi

windows=$("$bench/krawls_bench" --benchmark_list_tests 2>/dev/null | grep -i window)
if [ -n "$windows" ]; then
  note "  the window's frame cost"
  google '[Ww]indow'
  for name in $windows; do
    error=$(field "$name" error_message)
    if [ -n "$error" ]; then
      add "Window: $name" "skipped ($error)" "-" "-"
    else
      add "Window: ${name%%/iterations:*}" "$(awk -v r="$(field "$name" real_time)" -v c="$(field "$name" cpu_time)" \
        -v u="$(field "$name" time_unit)" -v x="$(extras "$name")" '
        function n(v) { return v >= 100 ? sprintf("%.0f", v) : sprintf("%.3g", v) }
        BEGIN { printf "%s %s an iteration (CPU %s %s)%s", n(r), u, n(c), u, x }')" "-" "-"
    fi
  done
else
  add "Window: the cost of a frame" "not built" "-" "-"
fi

# The web page in headless Chromium, when it is built (make bench builds it),
# beside the window's CPU figures read above.
site=${WEB_DIR:-build-web}
if [ -f "$site/krawls.wasm" ] && [ -x /usr/bin/python3 ]; then
  note "  the web page in headless Chromium"
  like() { awk -F '\t' -v p="$1" -v k="$2" 'index($1, p) == 1 && $2 == k { printf "%.2f", $3; exit }' "$json"; }
  if ! /usr/bin/python3 -W ignore bench/web/web_bench.py "$site" $(like BM_WindowIdleWait/0 cpu_percent) \
      $(like BM_WindowIdleWait/1 cpu_percent) >>"$rows"; then
    add "Web page" "FAILED (see the messages above)" "-" "-"
    failed=1
  fi
else
  add "Web page" "not built (make web)" "-" "-"
fi

# --- the table ----------------------------------------------------------------
printf '\nKRAWLS benchmarks: %s\n' "$(date -u '+%Y-%m-%d %H:%M UTC')"
printf 'Machine: %s cores, %s, %s; load average at the start %s\n' "$cores" "${model:-?}" "$kernel" "$load"
printf 'Build: %s (%s), commit %s; the game started as krawls --mute in a 40 x 25 pseudo-terminal\n\n' \
  "$build" "$build_type" "$commit"
awk -F '\t' '
  { for (i = 1; i <= 4; ++i) { cell[NR, i] = $i; if (length($i) > width[i]) width[i] = length($i) } }
  END {
    split("What|Result|Aim|Verdict", head, "|")
    for (i = 1; i <= 4; ++i) if (length(head[i]) > width[i]) width[i] = length(head[i])
    line = "|"; rule = "|"
    for (i = 1; i <= 4; ++i) {
      line = line sprintf(" %-" width[i] "s |", head[i])
      dashes = ""; for (j = 0; j < width[i]; ++j) dashes = dashes "-"
      rule = rule " " dashes " |"
    }
    print line; print rule
    for (r = 1; r <= NR; ++r) {
      line = "|"
      for (i = 1; i <= 4; ++i) line = line sprintf(" %-" width[i] "s |", cell[r, i])
      print line
    }
  }' "$rows"
exit $failed
