#!/bin/bash
# The two-process road: the world alone (quorelwifi-sim) and the application
# started with the overlay it prints (--config), driven on its standard
# input as a user types, from the carrier card off the hotspot to online on
# "CMCC". Every step waits for what it needs (bounded), so a slow machine
# only makes it slower. Every process it starts must end with exit status 0:
# a crash at a quit, the second one included, fails it.
# Usage: two_processes.sh QUORELWIFI_SIM QUORELWIFI
sim="$1"
app="$2"
T=$(mktemp -d)
sim_pid=""
app_pid=""

finish() {
  exec 3>&- 4>&- 2>/dev/null
  for pid in $app_pid $sim_pid; do
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill "$pid" 2>/dev/null
  done
  rm -rf "$T"
}
trap finish EXIT

fail() {
  echo "FAILED: $*"
  echo "--- the application's last output"
  tail -n 40 "$T/app.out"
  echo "--- the world's messages"
  cat "$T/sim.err"
  exit 1
}

# True once file $1, from byte $2 on, has a line matching $3; waits $4 s at most.
seen_after() {
  local file=$1 from=$2 pattern=$3 tenths=$(($4 * 10))
  for _ in $(seq "$tenths"); do
    tail -c +$((from + 1)) "$file" | grep -q -- "$pattern" && return 0
    sleep 0.1
  done
  return 1
}
size() { stat -c %s "$T/app.out"; }
# Waits for process $1 (what it is: $2) to end, and fails unless it exited 0.
ended() {
  local status
  wait "$1"
  status=$?
  echo "$2: exit=$status"
  [ "$status" = 0 ] || fail "$2 exited with status $status"
}
send() { echo "$1" >&3; }

# The world on a machine where nobody has used the data folder yet: it
# makes its folders, and the overlay file appears whole once it serves.
mkfifo "$T/sim.in" "$T/app.in"
mkdir "$T/fresh"
world="$T/fresh/.local/share/quorelwifi-sim.world.json"
env -u XDG_DATA_HOME HOME="$T/fresh" "$sim" --until-eof --overlay "$T/overlay.json" <"$T/sim.in" >"$T/sim.out" 2>"$T/sim.err" &
sim_pid=$!
exec 4>"$T/sim.in"
for _ in $(seq 600); do [ -e "$T/overlay.json" ] && break; sleep 0.1; done
grep -q '"worldControl"' "$T/overlay.json" || fail "no overlay was written"
[ -s "$T/sim.out" ] && fail "the overlay went to the standard output as well"
# Its message names the file it was asked to write, and the way to stop a
# world started in the background.
for _ in $(seq 100); do grep -q "sign in with" "$T/sim.err" && break; sleep 0.1; done
grep -qF "the configuration is in $T/overlay.json" "$T/sim.err" || fail "the message does not name the overlay file"
grep -qF "kill %1" "$T/sim.err" || fail "the message does not say how to stop a world in the background"

"$app" --config "$T/overlay.json" --home "$T/home" <"$T/app.in" >"$T/app.out" 2>&1 &
app_pid=$!
exec 3>"$T/app.in"
seen_after "$T/app.out" 0 "screen: WiFi 连接" 60 || fail "the connection screen did not show"

# The world's hotspots, through its control address.
mark=$(size)
send "hotspots"
seen_after "$T/app.out" "$mark" "^  CMCC (portal)" 30 || fail "hotspots did not list CMCC"

# Off the hotspot, with internet.
mark=$(size)
send "join HomeWiFi"
seen_after "$T/app.out" "$mark" "Wi-Fi: HomeWiFi" 30 || fail "the device did not join HomeWiFi"

# The China Mobile card lends an account: the world keeps the lent session
# in its file. The day's free-time notice may come up over the card at any
# moment: it is answered and the card tapped again.
lent=""
for _ in $(seq 30); do
  mark=$(size)
  send "row 0"
  if seen_after "$world" 0 '"sessionId"' 3; then lent=yes; break; fi
  send "alert 0"
done
[ -n "$lent" ] || fail "no account was lent"

# On the hotspot: the portal holds the device, the application logs in with
# the lent account.
mark=$(size)
send "join CMCC"
seen_after "$T/app.out" "$mark" "已连接到 CMCC" 60 || fail "not online on CMCC"
seen_after "$T/app.out" "$mark" "\[下线\]" 10 || fail "no logout button online"
send "quit"
ended "$app_pid" "the application, at its first quit"
app_pid=""

# The Wi-Fi outlives the application, as a phone's does: started again, it
# starts on CMCC, known from its first screen on (not found by a change of
# network after the start), and online there.
exec 3>&-
: >"$T/app.out"
"$app" --config "$T/overlay.json" --home "$T/home" <"$T/app.in" >"$T/app.out" 2>&1 &
app_pid=$!
exec 3>"$T/app.in"
seen_after "$T/app.out" 0 "已连接到 CMCC" 60 || fail "not online on CMCC after the start"
seen_after "$T/app.out" 0 "\[下线\]" 10 || fail "no logout button after the start"
first=$(grep -o "Wi-Fi: [^ ]*" "$T/app.out" | head -n 1)
[ "$first" = "Wi-Fi: CMCC" ] || fail "the first screen showed \"$first\", not the hotspot the device is on"
send "quit"
ended "$app_pid" "the application started again, at its quit"
app_pid=""
# The world stops with its input; its overlay goes with it.
exec 4>&-
ended "$sim_pid" "the world, at the end of its input"
sim_pid=""
[ -e "$T/overlay.json" ] && fail "the overlay outlived the world"
echo "online on CMCC through two processes"
