#!/bin/sh
# scripts/compile-alone on a small tree whose library header, precompiled,
# brings in <map>: a header of ours that uses std::map without including it
# compiles after the library and fails alone, as a plain build fails on the
# source that includes it first; with its include it passes.
# Usage: compile_alone.sh SOURCE_DIR PYTHON
src="$1"
python="${2:-python3}"
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
mkdir -p "$T/src/lib" "$T/third"
cat >"$T/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(Small LANGUAGES CXX)
add_library(lib STATIC src/lib/Names.cpp src/lib/Report.cpp src/lib/Table.cpp)
target_include_directories(lib PUBLIC src)
target_include_directories(lib SYSTEM PUBLIC third)
target_compile_features(lib PUBLIC cxx_std_20)
CMAKE
printf '#pragma once\n#include <map>\n#include <string>\nnamespace third { inline std::map<std::string, int> counts() { return {}; } }\n' >"$T/third/counts.h"
printf '#pragma once\n#include <string>\nstruct Names {\n    std::map<std::string, int> byName;\n};\n' >"$T/src/lib/Names.h"
# Names.h first: a plain parse of this source fails in the header.
printf '#include "lib/Names.h"\n#include <counts.h>\nint names() { return static_cast<int>(Names{}.byName.size() + third::counts().size()); }\n' >"$T/src/lib/Names.cpp"
# The library first: this one compiles in a plain build too.
printf '#include <counts.h>\n#include "lib/Names.h"\nint report() { return static_cast<int>(Names{}.byName.size() + third::counts().size()); }\n' >"$T/src/lib/Report.cpp"
# A header that a source includes first, given what the source is given,
# is checked by the source's own parse.
printf '#pragma once\n#include <counts.h>\nstruct Table {\n    int rows = 0;\n};\n' >"$T/src/lib/Table.h"
printf '#include "lib/Table.h"\nint table() { return Table{}.rows + static_cast<int>(third::counts().size()); }\n' >"$T/src/lib/Table.cpp"
check() {
  BUILD_DIR="$T/build" "$python" "$src/scripts/compile-alone" -j 2 --root "$T" --precompile counts.h src >"$T/out" 2>&1
  status=$?
  grep -E '^compile-alone: [0-9]+ of|does not compile alone' "$T/out"
  echo "check=$status"
}
check
sed -i 's/#include <string>/#include <map>\n#include <string>/' "$T/src/lib/Names.h"
check
