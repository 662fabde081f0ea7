# Run at build time by corvane_check_includes (CorvaneParts.cmake):
#   cmake -DRULES=<part>_includes.cmake -DSTAMP=<file> -P CorvaneIncludeCheck.cmake
# Fails, naming every offending #include, when a file of part OWNER includes a
# file of another part that OWNER does not reach, or a header another part
# keeps to itself.

cmake_minimum_required(VERSION 3.25)
include(${RULES})

# The part a file belongs to: the one whose folder is the longest prefix.
function(owner_of file out)
  set(best "")
  set(best_length 0)
  foreach(part IN LISTS PARTS)
    set(dir "${DIR_${part}}/")
    string(LENGTH "${dir}" length)
    string(FIND "${file}" "${dir}" at)
    if(at EQUAL 0 AND length GREATER best_length)
      set(best ${part})
      set(best_length ${length})
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

set(problems "")
foreach(file IN LISTS FILES)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  get_filename_component(here ${file} DIRECTORY)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" included "${line}")
    # Includes are written from src/app, or beside the including file; any
    # other (a library's or a generated file) is not ours to check.
    if(EXISTS "${ROOT}/${included}")
      set(target "${ROOT}/${included}")
    elseif(EXISTS "${here}/${included}")
      set(target "${here}/${included}")
    else()
      continue()
    endif()
    get_filename_component(target "${target}" REALPATH)
    owner_of("${target}" part)
    if(part STREQUAL "" OR part STREQUAL OWNER)
      continue()
    endif()
    file(RELATIVE_PATH shown "${ROOT}/../.." "${file}")
    if(NOT part IN_LIST REACH)
      string(APPEND problems
        "  ${shown}: #include \"${included}\" belongs to corvane_${part}, which corvane_${OWNER} does not depend on\n")
    elseif(NOT target IN_LIST PUBLIC_${part})
      string(APPEND problems
        "  ${shown}: #include \"${included}\" is private to corvane_${part} (not among its PUBLIC_HEADERS)\n")
    endif()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "corvane_${OWNER} includes what it may not:\n${problems}"
                      "Depend on the part in its CMakeLists.txt (links run one way: core, shared, features, "
                      "app shell, app), or include one of its public headers.")
endif()
file(TOUCH ${STAMP})
