#!/bin/sh
# scripts/compile-alone on a small tree whose library header, precompiled,
# brings in <map>, with a file for each way the precompiled header could hide
# a missing include from the check:
#   Names.h    a header of ours that uses std::map and includes only
#              <string>; Names.cpp includes it before the library, Report.cpp
#              after it (which compiles in any build);
#   Early.cpp  uses std::map in its own code before it includes the library;
#   Lean.cpp   defines the macro that keeps <map> out of the library's
#              header, then includes it;
#   Guarded.cpp includes the library only where a macro nobody defines is
#              defined;
#   Table.h    includes the library itself, and is the first include of
#              Table.cpp, whose parse checks it.
# The check must fail exactly the files a plain parse fails (the compiler
# alone is asked first), both on its own and with --built of a batched
# configure, as CI runs it (the first file of each batch is then the
# build's, not parsed again); and, with <map> included where it is used,
# pass every file.
# Usage: compile_alone.sh COMPILE_ALONE [PYTHON]
script="$1"
python="${2:-python3}"
cxx="${CXX:-c++}"
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
mkdir -p "$T/src/lib" "$T/third"
# Four sources to a batch: Report.cpp and Table.cpp come first in theirs.
cat >"$T/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(Small LANGUAGES CXX)
set(CMAKE_UNITY_BUILD_BATCH_SIZE 4)
add_library(lib STATIC src/lib/Report.cpp src/lib/Names.cpp src/lib/Early.cpp src/lib/Lean.cpp
  src/lib/Table.cpp src/lib/Guarded.cpp)
target_include_directories(lib PUBLIC src)
target_include_directories(lib SYSTEM PUBLIC third)
target_compile_features(lib PUBLIC cxx_std_20)
CMAKE
printf '#pragma once\n#ifndef THIRD_LEAN\n#include <map>\n#endif\n#include <string>\nnamespace third { inline int counts() { return 0; } }\n' >"$T/third/counts.h"
printf '#pragma once\n#include <string>\nstruct Names {\n    std::map<std::string, int> byName;\n};\n' >"$T/src/lib/Names.h"
printf '#include "lib/Names.h"\n#include <counts.h>\nint names() { return third::counts(); }\n' >"$T/src/lib/Names.cpp"
printf '#include <counts.h>\n#include "lib/Names.h"\nint report() { return static_cast<int>(Names{}.byName.size()) + third::counts(); }\n' >"$T/src/lib/Report.cpp"
printf '#include <string>\nstatic std::map<std::string, int> early;\n#include <counts.h>\nint earlyCount() { return static_cast<int>(early.size()) + third::counts(); }\n' >"$T/src/lib/Early.cpp"
printf '#define THIRD_LEAN\n#include <counts.h>\nint lean() { return static_cast<int>(std::map<std::string, int>{}.size()) + third::counts(); }\n' >"$T/src/lib/Lean.cpp"
printf '#ifdef THIRD_WANTED\n#include <counts.h>\n#endif\n#include <string>\nint guarded() { return static_cast<int>(std::map<std::string, int>{}.size()); }\n' >"$T/src/lib/Guarded.cpp"
printf '#pragma once\n#include <counts.h>\nstruct Table {\n    int rows = 0;\n};\n' >"$T/src/lib/Table.h"
printf '#include "lib/Table.h"\nint table() { return Table{}.rows + third::counts(); }\n' >"$T/src/lib/Table.cpp"

failed=""
fail() {
  echo "FAILED: $*"
  failed=yes
}

# The files that hold a line a plain parse of a file of ours fails at, as
# the compiler names them.
plain() {
  for f in "$T"/src/lib/*.cpp "$T"/src/lib/*.h; do
    "$cxx" -std=c++20 -fsyntax-only -x c++ -I"$T/src" -isystem "$T/third" "$f" 2>&1
  done | sed -n "s|^$T/\([^:]*\):[0-9]*:[0-9]*: error:.*|\1|p" | sort -u | tr '\n' ' ' | sed 's/ $//'
}

# Runs the check (arguments: its own), and compares what it reports with
# the expected summary, failures and exit status.
check() {
  expected_summary="$1" expected_failures="$2" expected_status="$3"
  shift 3
  BUILD_DIR="$T/build" "$python" "$script" -j 2 --root "$T" --precompile counts.h "$@" src >"$T/out" 2>&1
  status=$?
  summary=$(grep -E '^compile-alone: [0-9]+ of' "$T/out")
  pch=$(grep -oE '\([0-9]+ precompiled headers\)' "$T/out")
  failures=$(sed -n 's/^  does not compile alone: //p' "$T/out" | tr '\n' ' ')
  failures="${failures% }"
  echo "compile-alone $*: $summary $pch; failed: ${failures:-none}; exit $status"
  [ "$summary $pch" = "$expected_summary" ] || fail "the summary is not \"$expected_summary\""
  [ "$failures" = "$expected_failures" ] || fail "the files failed are not \"${expected_failures:-none}\""
  [ "$status" = "$expected_status" ] || fail "the exit status is not $expected_status"
  [ -z "$failed" ] || { echo "--- its output"; cat "$T/out"; exit 1; }
}

wrong="src/lib/Early.cpp src/lib/Guarded.cpp src/lib/Lean.cpp src/lib/Names.h"
[ "$(plain)" = "$wrong" ] || { echo "FAILED: a plain parse fails \"$(plain)\", not \"$wrong\""; exit 1; }
check "compile-alone: 3 of 7 files compile on their own (6 sources; 1 headers alone, 1 more as the first include of a source) (1 precompiled headers)" \
  "$wrong" 1
# A batched configure, as the build CI runs before the check.
cmake -S "$T" -B "$T/batched" -DCMAKE_UNITY_BUILD=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null || exit 1
# Names.cpp, the one file left that its includes give the library, parses
# it itself (a precompiled header for one file is not made) and fails in
# Names.h, as the compiler fails it.
check "compile-alone: 0 of 5 files compile on their own (4 sources; 1 headers alone, 1 more as the first include of a source); 2 sources more compiled on their own by $T/batched (0 precompiled headers)" \
  "src/lib/Early.cpp src/lib/Guarded.cpp src/lib/Lean.cpp src/lib/Names.cpp src/lib/Names.h" 1 --built "$T/batched"

# <map> included where it is used: every file passes, in both modes.
sed -i 's/#include <string>/#include <map>\n#include <string>/' "$T/src/lib/Names.h"
sed -i '1i #include <map>' "$T/src/lib/Early.cpp" "$T/src/lib/Lean.cpp" "$T/src/lib/Guarded.cpp"
[ -z "$(plain)" ] || { echo "FAILED: a plain parse still fails \"$(plain)\""; exit 1; }
check "compile-alone: 7 of 7 files compile on their own (6 sources; 1 headers alone, 1 more as the first include of a source) (1 precompiled headers)" \
  "" 0
check "compile-alone: 5 of 5 files compile on their own (4 sources; 1 headers alone, 1 more as the first include of a source); 2 sources more compiled on their own by $T/batched (0 precompiled headers)" \
  "" 0 --built "$T/batched"
echo "compile-alone fails what a plain parse fails, alone and with --built"
