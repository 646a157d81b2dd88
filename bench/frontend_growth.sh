#!/bin/bash
# How much the application's process grows as a user joins and leaves a
# carrier's network again and again, driven as a user drives it: the program
# itself (terminal front end, the world in the same process, a fresh home),
# its commands typed on its command input, on the real clock. First the road
# online (the alert, a lent China Mobile account from the Wi-Fi at home),
# then CYCLES times "join CMCC", settle, "leave", settle. Prints the
# resident memory once launched (settled, before the first command), on the
# road and after each step of cycles, and the growth from launch per 300
# cycles; the home's size beside it.
# Usage: bench/frontend_growth.sh [QUORELWIFI [CYCLES [STEP]]]
#   (defaults build/app/quorelwifi, 300, 100; takes about 4 s a cycle)
set -u
app=${1:-build/app/quorelwifi}
cycles=${2:-300}
step=${3:-100}
[ -x "$app" ] || { echo "no program at $app (build first, or name it)"; exit 2; }
app=$(realpath "$app")
T=$(mktemp -d)
pid=
finish() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  exec 3>&- 2>/dev/null
  rm -rf "$T"
}
trap finish EXIT

mkfifo "$T/in"
"$app" --home "$T/home" <"$T/in" >>"$T/out" 2>"$T/err" &
pid=$!
exec 3>"$T/in"

# Runs the commands, then waits for the program to echo the mark after them
# (the commands run one after the other, each once the one before is done).
marks=0
run() {
  marks=$((marks + 1))
  printf '%s\n' "$@" "wait 0 # mark $marks" >&3
  until grep -q "^> wait 0 # mark $marks\$" "$T/out"; do
    kill -0 "$pid" 2>/dev/null || { echo "the application ended early:"; tail -5 "$T/err"; exit 1; }
    sleep 0.2
  done
}
kb() { awk -v f="$1:" '$1 == f {print $2}' /proc/"$pid"/status; }
homeKb() { du -sk "$T/home" | cut -f1; }
online() { tail -45 "$T/out" | grep -q "已连接到"; }

say() {
  awk -v what="$1" -v rss="$(kb VmRSS)" -v anon="$(kb RssAnon)" -v file="$(kb RssFile)" -v home="$(homeKb)" 'BEGIN {
    printf "%s: %.1f MB resident (heap and stacks %.1f MB, pages of files %.1f MB), home %d KB\n", what, rss / 1024,
      anon / 1024, file / 1024, home }'
}
run settle
launched=$(kb VmRSS)
launchedAnon=$(kb RssAnon)
say "launched"
run "alert 0" "join HomeWiFi" settle "row 0" settle
say "on the Wi-Fi at home, a China Mobile account lent"
offline=0
for ((i = 1; i <= cycles; ++i)); do
  run "join CMCC" settle
  online || offline=$((offline + 1))
  run leave settle
  # The transcript is this script's, not the program's: it starts anew.
  if ((i % 20 == 0)); then : >"$T/out"; fi
  if ((i % step == 0 || i == cycles)); then say "after $i cycles"; fi
done
end=$(kb VmRSS)
# The pages of files (the program's code among them) come and go as the
# kernel reclaims them on a busy machine: the heap and stacks are the
# program's own.
awk -v a="$launched" -v b="$end" -v aa="$launchedAnon" -v ba="$(kb RssAnon)" -v n="$cycles" -v off="$offline" 'BEGIN {
  printf "rss growth from launch %.2f MB over %d cycles, %.2f MB per 300 cycles (target: under 2 MB); joins not online: %d\n",
    (b - a) / 1024, n, (b - a) / 1024 * 300 / n, off
  printf "  of which heap and stacks %.2f MB, %.2f MB per 300 cycles\n", (ba - aa) / 1024, (ba - aa) / 1024 * 300 / n }'
echo "the home's larger files:"
(cd "$T/home" && find . -type f -size +8k -printf '  %p %k KB\n' | sort)
printf 'quit\n' >&3
wait "$pid"
pid=
