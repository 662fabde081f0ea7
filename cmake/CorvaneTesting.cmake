# corvane_add_test(NAME <name> SOURCES <files...> LIBS <targets...>
#                  LABELS <labels...> [FIXTURES <fixtures...>] [TIMEOUT <s>]
#                  [ENVIRONMENT <VAR=value...>] [RESOURCE_LOCK <lock>] [MEMCHECK [LEAKCHECK]])
#
# Builds one Qt Test executable and registers it with CTest. Fixtures are the
# names set up in tests/CMakeLists.txt (keyring, devpbx, kamailio, ...): CTest
# starts them before the test and stops them after the last test that needs them.
# RESOURCE_LOCK keeps tests sharing one resource (a keyring session) apart.
# MEMCHECK registers the same executable a second time as <name>_memcheck,
# run under valgrind's memcheck (when installed), which fails on any invalid
# read or write. The script and regular-expression JITs are off there: code
# they generate has no symbols, and memcheck cannot judge it.
# LEAKCHECK makes the memcheck run fail on any definite leak as well (known
# third-party leaks are suppressed in tests/support/memcheck.supp).
find_program(CORVANE_VALGRIND valgrind)
function(corvane_add_test)
  cmake_parse_arguments(T "MEMCHECK;LEAKCHECK" "NAME;TIMEOUT;RESOURCE_LOCK" "SOURCES;LIBS;LABELS;FIXTURES;ENVIRONMENT" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE Qt6::Test corvane_warnings ${T_LIBS})
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set(env "QT_QPA_PLATFORM=offscreen" "CORVANE_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data"
          "CORVANE_BUILD_DIR=${CMAKE_BINARY_DIR}" ${T_ENVIRONMENT})
  foreach(f IN LISTS T_FIXTURES)
    if(DEFINED CORVANE_FIXTURE_ENV_${f})
      list(APPEND env ${CORVANE_FIXTURE_ENV_${f}})
    endif()
  endforeach()
  # A test that cannot run here says so: QSKIP prints "SKIP   : ", a plain
  # program exits 77. CTest then reports it as skipped, never as passed, and
  # scripts/test.sh fails a run with any skipped test.
  set(skip_props SKIP_RETURN_CODE 77 SKIP_REGULAR_EXPRESSION "SKIP   : ")
  set_tests_properties(${T_NAME} PROPERTIES
    LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}" ${skip_props})
  if(T_FIXTURES)
    set_tests_properties(${T_NAME} PROPERTIES FIXTURES_REQUIRED "${T_FIXTURES}")
  endif()
  if(T_RESOURCE_LOCK)
    set_tests_properties(${T_NAME} PROPERTIES RESOURCE_LOCK "${T_RESOURCE_LOCK}")
  endif()
  if(T_MEMCHECK AND CORVANE_VALGRIND)
    set(memcheck ${T_NAME}_memcheck)
    set(leaks)
    if(T_LEAKCHECK)
      set(leaks --leak-check=full --show-leak-kinds=definite --errors-for-leak-kinds=definite)
    endif()
    add_test(NAME ${memcheck}
             COMMAND ${CORVANE_VALGRIND} --tool=memcheck --error-exitcode=97 --num-callers=30 ${leaks}
                     --suppressions=${CMAKE_SOURCE_DIR}/tests/support/memcheck.supp $<TARGET_FILE:${T_NAME}>)
    math(EXPR memcheck_timeout "${T_TIMEOUT} * 4")
    set_tests_properties(${memcheck} PROPERTIES
      LABELS "${T_LABELS};memcheck" TIMEOUT ${memcheck_timeout} ENVIRONMENT "${env};QV4_FORCE_INTERPRETER=1;QT_ENABLE_REGEXP_JIT=0"
      ${skip_props})
    if(T_FIXTURES)
      set_tests_properties(${memcheck} PROPERTIES FIXTURES_REQUIRED "${T_FIXTURES}")
    endif()
    if(T_RESOURCE_LOCK)
      set_tests_properties(${memcheck} PROPERTIES RESOURCE_LOCK "${T_RESOURCE_LOCK}")
    endif()
  endif()
endfunction()
