# corvane_add_test(NAME <name> SOURCES <files...> LIBS <targets...>
#                  LABELS <labels...> [FIXTURES <fixtures...>] [TIMEOUT <s>]
#                  [ENVIRONMENT <VAR=value...>])
#
# Builds one Qt Test executable and registers it with CTest. Fixtures are the
# names set up in tests/CMakeLists.txt (keyring, devpbx, kamailio, ...): CTest
# starts them before the test and stops them after the last test that needs them.
function(corvane_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;FIXTURES;ENVIRONMENT" ${ARGN})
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
  set_tests_properties(${T_NAME} PROPERTIES
    LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}")
  if(T_FIXTURES)
    set_tests_properties(${T_NAME} PROPERTIES FIXTURES_REQUIRED "${T_FIXTURES}")
  endif()
endfunction()
