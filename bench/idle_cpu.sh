#!/bin/sh
# CPU that the game uses while it waits at the title screen for a key.
# Runs it in a detached tmux of 40 x 25, lets it settle, then reads the CPU
# time of all its threads (schedstat, nanoseconds) and their context
# switches over the measured span. A wait that sleeps in poll shows next to
# no CPU and a handful of switches; a busy loop shows a whole core.
#
# Usage: sh bench/idle_cpu.sh [path/to/krawls] [seconds]   (build/krawls, 5)
set -eu

binary=${1:-build/krawls}
seconds=${2:-5}
[ -x "$binary" ] || { echo "no game binary at $binary (build it first)" >&2; exit 1; }
command -v tmux >/dev/null || { echo "tmux is needed" >&2; exit 1; }

socket=krawls-idle-$$
config=$(mktemp)
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -f "$config"' EXIT INT TERM
printf 'set -g status off\nset -s escape-time 0\n' >"$config"
tmux -L "$socket" -f "$config" new-session -d -x 40 -y 25 "exec $binary"

# Settle: the title is drawn and the program sits in its key wait.
sleep 1
pid=$(tmux -L "$socket" list-panes -F '#{pane_pid}')
tmux -L "$socket" capture-pane -p | grep -q 'PRESS ANY KEY' || { echo "the title screen did not appear" >&2; exit 1; }

# Sum over the threads: CPU nanoseconds, then voluntary + involuntary switches.
cpu_ns() { cat /proc/"$pid"/task/*/schedstat | awk '{ n += $1 } END { printf "%d", n }'; }
switches() { cat /proc/"$pid"/task/*/status | awk '/ctxt_switches/ { n += $2 } END { printf "%d", n }'; }

ns0=$(cpu_ns); sw0=$(switches)
sleep "$seconds"
ns1=$(cpu_ns); sw1=$(switches)
threads=$(ls /proc/"$pid"/task | wc -l)

awk -v ns=$((ns1 - ns0)) -v s="$seconds" -v sw=$((sw1 - sw0)) -v t="$threads" 'BEGIN {
  printf "idle at the title for %d s: %.3f ms CPU (%.4f %% of one core), %d context switches, %d threads\n",
         s, ns / 1e6, ns / (s * 1e9) * 100, sw, t
}'
