#!/bin/bash
# Every block of commands in the README runs as printed, notes and all, on a
# fresh home (each block says that it starts there), and ends where the
# README says: no command was refused, each text in double quotes in a
# command's note shows once the command has run, and those in the note of
# the block's last command are on the last screen. The blocks are
# read from README.md itself, so that a block that changes is what runs.
#
# Blocks of shell commands are left alone, except those that make a file
# (qrencode, cat), which run in the test's own folder; a path under /tmp/ is
# taken under that folder too. A file written for --config is then given to
# the application, which must take it.
#
# Usage: readme_blocks.sh README QUORELWIFI [TIMES]
# With TIMES, each block runs that many times, each on a fresh home, and
# the count of runs that passed is said per block.
readme="$1"
app=$(realpath "$2")
times="${3:-1}"
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT

# The indented blocks, one file each, named by the README line they start on.
awk -v dir="$T" '
  function flush() { if (n > 0) { f = dir "/block-" start ".txt"; printf "%s", text > f; close(f) } n = 0; text = "" }
  /^    / && (n > 0 || blank) { if (n == 0) start = NR; text = text substr($0, 5) "\n"; n++; blank = 0; next }
  /^[ \t]*$/ { blank = 1; next }
  { flush(); blank = 0 }
  END { flush() }
' "$readme"

roads=()
for block in $(ls "$T"/block-*.txt | sort -t- -k2 -n); do
  first=$(awk 'NF { print $1; exit }' "$block")
  case "$first" in
    qrencode | cat)
      (cd "$T" && sed "s#/tmp/#$T/#g" "$block" | sh) || echo "FAILED: the shell block at README line $(basename "$block" .txt | cut -d- -f2) did not run"
      for config in "$T"/*.json; do
        [ -f "$config" ] || continue
        echo quit | timeout 60 "$app" --config "$config" --home "$T/config-home" >"$T/config.out" 2>&1 ||
          { echo "FAILED: the application does not take $(basename "$config") as the README writes it"; cat "$T/config.out"; }
      done
      ;;
    */* | until | cmake | ctest) ;;
    *) roads+=("$block") ;;
  esac
done
[ "${#roads[@]}" -gt 0 ] || { echo "FAILED: no block of commands found in $readme"; exit 1; }

# One run of a block on a fresh home: its result in $out.result.
run() {
  local block=$1 out=$2
  local home="$out.d/home"
  mkdir -p "$out.d"
  sed "s#/tmp/#$T/#g" "$block" >"$out.in"
  (cd "$out.d" && timeout 300 "$app" --home "$home" <"$out.in" >"$out" 2>&1)
  local status=$?
  local why=""
  [ $status -eq 0 ] || why="exit status $status"
  local refused
  refused=$(grep -m1 '^! ' "$out")
  [ -n "$refused" ] && why="${why:+$why; }a command was refused: $refused"
  # What was shown, a line each: every screen on one line (its rows joined,
  # as a text may wrap onto the next row), every answer; each command's
  # echo is replaced by a mark counting the commands.
  awk '/^\+-+\+$/ { if (inside) { print "S" cur; inside = 0 } else { inside = 1; cur = "" } ; next }
       inside { row = $0; gsub(/^\||\|$/, "", row); cur = cur row; next }
       /^> / { print "C" ++n; next }
       { print "A" $0 }' "$out" | sed 's/  */ /g' >"$out.shown"
  local last
  last=$(grep '^S' "$out.shown" | tail -n 1)
  # The notes: the texts in double quotes of a command's note show once it
  # has run (on the screen as it stood, unchanged, or on a later one);
  # those of the last command are on the last screen.
  local n=0 total
  total=$(grep -c '^[[:space:]]*[^#[:space:]]' "$block")
  while IFS= read -r line; do
    # A note starts with a "#" at the start of a word.
    line=" $line"
    local command=${line%%[[:space:]]#*}
    [ -z "${command//[[:space:]]/}" ] && continue
    n=$((n + 1))
    [ "$command" = "$line" ] && continue
    local note=${line#*[[:space:]]#}
    while IFS= read -r quoted; do
      [ -z "$quoted" ] && continue
      local text
      text=$(printf '%s' "${quoted:1:${#quoted}-2}" | sed 's/  */ /g')
      if [ $n -eq "$total" ]; then
        printf '%s' "$last" | grep -qF -- "$text" || why="${why:+$why; }the last screen does not show \"$text\""
      elif ! awk -v n="$n" '$0 == "C" n { on = 1; print shown; next } /^S/ { shown = $0 } on' "$out.shown" | grep -qF -- "$text"; then
        why="${why:+$why; }nothing after command $n shows \"$text\""
      fi
    done < <(printf '%s\n' "$note" | grep -o '"[^"]*"')
  done <"$block"
  echo "${why:-ok}" >"$out.result"
}

# A few at a time: each is a program with its own world.
jobs_running=0
for block in "${roads[@]}"; do
  for i in $(seq "$times"); do
    run "$block" "$block.run$i.out" &
    jobs_running=$((jobs_running + 1))
    if [ $jobs_running -ge 3 ]; then
      wait -n
      jobs_running=$((jobs_running - 1))
    fi
  done
done
wait

failed=0
for block in "${roads[@]}"; do
  line=$(basename "$block" .txt | cut -d- -f2)
  head=$(awk 'NF { sub(/[ \t]*#.*/, ""); print; exit }' "$block")
  passed=0
  for i in $(seq "$times"); do
    result=$(cat "$block.run$i.out.result" 2>/dev/null || echo "did not run")
    if [ "$result" = ok ]; then
      passed=$((passed + 1))
    else
      failed=$((failed + 1))
      echo "FAILED: the block at README line $line (\"$head\"), run $i: $result"
      echo "--- its last output"
      tail -n 50 "$block.run$i.out"
    fi
  done
  echo "block at README line $line (\"$head\", $(grep -c . "$block") lines): $passed of $times"
done
[ $failed -eq 0 ] && echo "every README block (${#roads[@]}) ended where the README says"
exit $((failed > 0))
