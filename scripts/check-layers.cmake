# Fails when a library reaches one that builds on it: an include in src/,
# sim/ or app/ that names a later library, or a library of src/ that links
# a later one. Reads the sources and src/CMakeLists.txt as text, so it runs
# before (and without) a build.
#
#   cmake -DROOT=<checkout> -P scripts/check-layers.cmake
#
# The order the libraries build on each other; each may use only those
# before it. sim/ stands on the platform alone; app/ may use everything.
cmake_minimum_required(VERSION 3.20)

set(ORDER platform core portal shell wallet screens account connection application)

if(NOT DEFINED ROOT)
  get_filename_component(ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
endif()

set(problems "")

# The folders an include may name from `folder`: the libraries up to its
# own place in the order, and itself.
function(allowed_for folder out)
  list(FIND ORDER "${folder}" at)
  if(folder STREQUAL "sim")
    set(allowed platform sim)
  elseif(folder STREQUAL "app")
    set(allowed ${ORDER} sim app)
  elseif(at GREATER_EQUAL 0)
    list(SUBLIST ORDER 0 ${at} allowed)
    list(APPEND allowed ${folder})
  else()
    message(FATAL_ERROR "check-layers: ${folder} has no place in the order")
  endif()
  set(${out} ${allowed} PARENT_SCOPE)
endfunction()

# ---- Includes ----

set(known ${ORDER} sim app)
set(scanned "")
foreach(top src sim app)
  if(top STREQUAL "src")
    file(GLOB folders LIST_DIRECTORIES true RELATIVE "${ROOT}/src" "${ROOT}/src/*")
  else()
    set(folders "")
    if(IS_DIRECTORY "${ROOT}/${top}")
      set(folders ${top})
    endif()
  endif()
  foreach(folder ${folders})
    if(top STREQUAL "src")
      set(dir "${ROOT}/src/${folder}")
    else()
      set(dir "${ROOT}/${top}")
    endif()
    if(NOT IS_DIRECTORY "${dir}")
      continue()
    endif()
    allowed_for(${folder} allowed)
    file(GLOB_RECURSE sources "${dir}/*.h" "${dir}/*.hpp" "${dir}/*.cpp" "${dir}/*.cc")
    foreach(source ${sources})
      math(EXPR scanned "${scanned}+1")
      file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
      foreach(line ${lines})
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" path "${line}")
        string(REGEX MATCH "^[^/]+" first "${path}")
        if(NOT path MATCHES "/" OR NOT first IN_LIST known)
          continue()  # beside the source, or outside the libraries
        endif()
        if(NOT first IN_LIST allowed)
          file(RELATIVE_PATH where "${ROOT}" "${source}")
          list(APPEND problems "${where} includes \"${path}\": ${folder} may not reach ${first}")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

# ---- Links ----

# qn_library(<name> <folder> <libraries it links>...), possibly over several
# lines; the link list of sim's own target_link_libraries likewise.
file(READ "${ROOT}/src/CMakeLists.txt" cmake_text)
string(REGEX REPLACE "#[^\n]*" "" cmake_text "${cmake_text}")
string(REGEX MATCHALL "qn_library\\([^)]*\\)" calls "${cmake_text}")
set(linked 0)
foreach(call ${calls})
  string(REGEX REPLACE "^qn_library\\(|\\)$" "" words "${call}")
  string(REGEX REPLACE "[ \t\r\n]+" ";" words "${words}")
  list(FILTER words EXCLUDE REGEX "^$")
  list(POP_FRONT words name)
  list(POP_FRONT words)
  if(NOT name IN_LIST ORDER)
    list(APPEND problems "src/CMakeLists.txt: the library ${name} has no place in the order")
    continue()
  endif()
  math(EXPR linked "${linked}+1")
  allowed_for(${name} allowed)
  foreach(word ${words})
    if(word IN_LIST ORDER AND (NOT word IN_LIST allowed OR word STREQUAL name))
      list(APPEND problems "src/CMakeLists.txt: ${name} links ${word}, which builds on it")
    endif()
  endforeach()
endforeach()
if(EXISTS "${ROOT}/sim/CMakeLists.txt")
  file(READ "${ROOT}/sim/CMakeLists.txt" sim_text)
  string(REGEX REPLACE "#[^\n]*" "" sim_text "${sim_text}")
  string(REGEX MATCHALL "target_link_libraries\\(sim [^)]*\\)" calls "${sim_text}")
  foreach(call ${calls})
    string(REGEX REPLACE "[ \t\r\n()]+" ";" words "${call}")
    foreach(word ${words})
      if(word IN_LIST ORDER AND NOT word STREQUAL "platform")
        list(APPEND problems "sim/CMakeLists.txt: sim links ${word}, but it stands on the platform alone")
      endif()
    endforeach()
  endforeach()
endif()

if(scanned EQUAL 0 OR linked EQUAL 0)
  message(FATAL_ERROR "check-layers: nothing read under ${ROOT} (${scanned} sources, ${linked} libraries)")
endif()
if(problems)
  list(LENGTH problems count)
  list(JOIN problems "\n  " text)
  list(JOIN ORDER ", " order)
  message(FATAL_ERROR "check-layers: ${count} use(s) against the order ${order}:\n  ${text}")
endif()
message(STATUS "check-layers: ${scanned} sources and ${linked} libraries keep the order")
