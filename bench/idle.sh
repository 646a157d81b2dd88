#!/bin/bash
# What the application costs while nobody uses it: it runs as in the default
# run (terminal front end on a terminal of its own, the world in the same
# process, a fresh home), is left alone until start-up has settled, and is
# then watched for a while. Prints the CPU it used as a percent of one core
# and how often its threads woke up (the times one of them went to sleep and
# was woken: voluntary context switches; being preempted is not waking up).
# Usage: bench/idle.sh [QUORELWIFI [SECONDS [COMMANDS]]]
#   (defaults build/app/quorelwifi, 30; COMMANDS: a file of lines typed first,
#   e.g. a road to online, where the clock then changes the screen each second)
# The least a tick can cost here (the loop woken by its timer, a row written
# to the terminal) is measured the same way: bench/idle.sh
# build/bench/bench_tick_floor 30 (QN_FLOOR=wake: the wake-up alone).
set -u
app=${1:-build/app/quorelwifi}
seconds=${2:-30}
settle=${QN_IDLE_SETTLE:-15}
[ -x "$app" ] || { echo "no program at $app (build first, or name it)"; exit 2; }
command -v tmux >/dev/null || { echo "tmux is needed (apt-get install tmux)"; exit 2; }
app=$(realpath "$app")
T=$(mktemp -d)
sock="qn-idle-$$"
finish() {
  tmux -L "$sock" kill-server 2>/dev/null
  rm -rf "$T"
}
trap finish EXIT

tmux -L "$sock" new-session -d -x 100 -y 50 "exec '$app' --home '$T/home' 2>'$T/err'"
pid=$(tmux -L "$sock" list-panes -F '#{pane_pid}')
if [ -n "${3:-}" ]; then
  sleep 1
  tmux -L "$sock" load-buffer "$3"
  tmux -L "$sock" paste-buffer
fi
sleep "$settle"
kill -0 "$pid" 2>/dev/null || { echo "the application ended early:"; cat "$T/err"; exit 1; }

# Nanoseconds on CPU and sleeps ended, summed over the threads.
sample() {
  local ns=0 sw=0 t v n
  for t in /proc/"$pid"/task/*; do
    read -r v _ <"$t/schedstat" 2>/dev/null && ns=$((ns + v))
    n=$(awk '/^voluntary_ctxt_switches/ {s += $2} END {print s + 0}' "$t/status" 2>/dev/null)
    sw=$((sw + ${n:-0}))
  done
  echo "$ns $sw"
}
read -r ns0 sw0 < <(sample)
start=$(date +%s.%N)
sleep "$seconds"
read -r ns1 sw1 < <(sample)
end=$(date +%s.%N)
threads=$(ls /proc/"$pid"/task | wc -l)
awk -v ns=$((ns1 - ns0)) -v sw=$((sw1 - sw0)) -v t0="$start" -v t1="$end" -v th="$threads" 'BEGIN {
  d = t1 - t0
  printf "idle for %.1f s, %d threads\n", d, th
  printf "idle cpu percent: %.3f (target 0.01 online; bench_tick_floor gives the floor here)\n", ns / 1e9 / d * 100
  printf "wakeups per second: %.2f (target 1)\n", sw / d
}'
