#!/bin/sh
# A second copy of the application on a home the first one runs on is
# refused, and the first one keeps running. Usage: second_copy.sh QUORELWIFI
app="$1"
T=$(mktemp -d)
first=""
trap '[ -n "$first" ] && kill "$first" 2>/dev/null; rm -rf "$T"' EXIT
mkfifo "$T/input"
# The first copy reads commands from the FIFO, held open until the end.
"$app" --home "$T/home" <"$T/input" >"$T/first.out" 2>&1 &
first=$!
exec 3>"$T/input"
# It holds the lock before it draws its first frame.
i=0
while [ ! -s "$T/first.out" ] && [ $i -lt 600 ]; do
  sleep 0.1
  i=$((i + 1))
done
"$app" --home "$T/home" </dev/null 2>&1
echo "exit=$?"
kill -0 "$first" 2>/dev/null && echo "the first copy still runs"
# The first copy ends as a user ends it: its input closes.
exec 3>&-
wait "$first"
first=""
