# The application library is built from parts: core, shared and one part per
# feature, each a static library (corvane_<name>) with its own QML module.
#
# corvane_add_part(<name>
#                  [URI <Corvane.Name>]          QML module of the part's views and types
#                  SOURCES <files...>            everything the part compiles
#                  [PUBLIC_HEADERS <headers...>] the headers other parts may include
#                  [QML_FILES <files...>]
#                  [DEPENDS <parts...>]          parts this one uses (by name: core, auth, ...)
#                  [LINK <targets...>]           other libraries (corvane_sip, Qt6::..., ...)
#                  [TYPE_DIRS <dirs...>])        folders of headers with QML types
#
# Links run one way: a part lists the parts it uses in DEPENDS, which must
# exist already (so no cycle can be written down), and its sources may include
# only their own headers and the PUBLIC_HEADERS of the parts they depend on,
# directly or through another part. A build-time check over the #include
# lines fails the part's build on any other include, naming it.
#
# corvane_link_parts(<target> <own sources...>) gives a shared library the
# objects of every part once, with the parts' usage requirements, and checks
# the includes of its own sources (which may use every part's public headers).

set(CORVANE_APP_SOURCE_DIR "${CMAKE_SOURCE_DIR}/src/app")
set(CORVANE_INCLUDE_CHECK "${CMAKE_CURRENT_LIST_DIR}/CorvaneIncludeCheck.cmake")

# Every part's QML module lands in one folder, so the QML compiler finds the
# modules a part imports.
set(QT_QML_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/qml")

function(corvane_add_part name)
  cmake_parse_arguments(P "" "URI" "SOURCES;PUBLIC_HEADERS;QML_FILES;DEPENDS;LINK;TYPE_DIRS" ${ARGN})
  set(target corvane_${name})
  if(name STREQUAL "sip")
    message(FATAL_ERROR "corvane_sip is the SIP library; name the part otherwise")
  endif()

  # A part left out (CORVANE_SKIP) leaves out the parts built on it (below).
  if(name IN_LIST CORVANE_SKIP)
    set_property(GLOBAL APPEND PROPERTY CORVANE_SKIPPED_PARTS ${name})
    return()
  endif()
  foreach(lib IN LISTS P_LINK)
    if(lib MATCHES "^corvane_" AND NOT TARGET ${lib})
      message(STATUS "Leaving out ${target}: it needs ${lib}")
      set_property(GLOBAL APPEND PROPERTY CORVANE_SKIPPED_PARTS ${name})
      return()
    endif()
  endforeach()

  # The parts this one may reach: its own dependencies and theirs.
  set(reach ${P_DEPENDS})
  foreach(dep IN LISTS P_DEPENDS)
    get_property(known GLOBAL PROPERTY CORVANE_PART_${dep}_DIR SET)
    get_property(skipped GLOBAL PROPERTY CORVANE_SKIPPED_PARTS)
    if(dep IN_LIST skipped)
      message(STATUS "Leaving out ${target}: it needs corvane_${dep}")
      set_property(GLOBAL APPEND PROPERTY CORVANE_SKIPPED_PARTS ${name})
      return()
    endif()
    if(NOT known)
      message(FATAL_ERROR "Part '${name}' depends on '${dep}', which is not defined before it")
    endif()
    get_property(dep_reach GLOBAL PROPERTY CORVANE_PART_${dep}_REACH)
    list(APPEND reach ${dep_reach})
  endforeach()
  list(REMOVE_DUPLICATES reach)

  # A part of the shared application library: position-independent objects.
  add_library(${target} STATIC ${P_SOURCES} ${P_PUBLIC_HEADERS})
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_include_directories(${target} PUBLIC ${CORVANE_APP_SOURCE_DIR})
  foreach(dir IN LISTS P_TYPE_DIRS)
    # The QML type registration includes the headers by their bare names.
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
  endforeach()
  set(dep_targets)
  foreach(dep IN LISTS P_DEPENDS)
    list(APPEND dep_targets corvane_${dep})
  endforeach()
  target_link_libraries(${target}
    PUBLIC ${dep_targets} ${P_LINK}
           Qt6::Core Qt6::Network Qt6::Gui Qt6::Qml Qt6::Quick QCoro6::Core QCoro6::Network
    PRIVATE corvane_warnings)

  if(P_URI)
    qt_add_qml_module(${target}
      URI ${P_URI}
      VERSION 1.0
      RESOURCE_PREFIX /qt/qml
      NO_PLUGIN
      QML_FILES ${P_QML_FILES})
  endif()

  # Ownership and interface, read by the include check of the parts above.
  set(public)
  foreach(header IN LISTS P_PUBLIC_HEADERS)
    get_filename_component(header ${header} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND public ${header})
  endforeach()
  set_property(GLOBAL PROPERTY CORVANE_PART_${name}_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  set_property(GLOBAL PROPERTY CORVANE_PART_${name}_PUBLIC ${public})
  set_property(GLOBAL PROPERTY CORVANE_PART_${name}_REACH ${reach} ${name})
  set_property(GLOBAL APPEND PROPERTY CORVANE_PARTS ${name})

  corvane_check_includes(${target} ${name} "${reach}" ${P_SOURCES} ${P_PUBLIC_HEADERS})
endfunction()

# Adds the include check to `target`: the sources (relative to the current
# source folder) may include their own part's files and the public headers of
# the parts in `reach`.
function(corvane_check_includes target owner reach)
  set(files)
  foreach(file IN LISTS ARGN)
    get_filename_component(file ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(file MATCHES "\\.(h|cpp)$")
      list(APPEND files ${file})
    endif()
  endforeach()

  set(rules_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_includes.cmake)
  # Written once every part is known (corvane_link_parts).
  set_property(GLOBAL PROPERTY CORVANE_INCLUDE_RULES_${target}
    "set(OWNER ${owner})\nset(FILES \"${files}\")\nset(REACH \"${reach}\")\n")
  set_property(GLOBAL PROPERTY CORVANE_INCLUDE_RULES_FILE_${target} ${rules_file})
  set_property(GLOBAL APPEND PROPERTY CORVANE_INCLUDE_CHECKED ${target})

  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_includes.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DRULES=${rules_file} -DSTAMP=${stamp} -P ${CORVANE_INCLUDE_CHECK}
    DEPENDS ${files} ${rules_file} ${CORVANE_INCLUDE_CHECK}
    COMMENT "Checking the includes of ${target}"
    VERBATIM)
  add_custom_target(${target}_includes DEPENDS ${stamp})
  add_dependencies(${target} ${target}_includes)
endfunction()

function(corvane_link_parts target)
  get_property(parts GLOBAL PROPERTY CORVANE_PARTS)
  corvane_check_includes(${target} app "${parts}" ${ARGN})

  # Every part's folder and public headers, for the include checks.
  set_property(GLOBAL PROPERTY CORVANE_PART_app_DIR ${CORVANE_APP_SOURCE_DIR})
  set(common "set(ROOT \"${CORVANE_APP_SOURCE_DIR}\")\nset(PARTS \"${parts};app\")\n")
  foreach(part IN LISTS parts ITEMS app)
    get_property(dir GLOBAL PROPERTY CORVANE_PART_${part}_DIR)
    get_property(public GLOBAL PROPERTY CORVANE_PART_${part}_PUBLIC)
    string(APPEND common "set(DIR_${part} \"${dir}\")\nset(PUBLIC_${part} \"${public}\")\n")
  endforeach()
  get_property(checked GLOBAL PROPERTY CORVANE_INCLUDE_CHECKED)
  foreach(checked_target IN LISTS checked)
    get_property(rules GLOBAL PROPERTY CORVANE_INCLUDE_RULES_${checked_target})
    get_property(rules_file GLOBAL PROPERTY CORVANE_INCLUDE_RULES_FILE_${checked_target})
    file(CONFIGURE OUTPUT ${rules_file} CONTENT "${common}${rules}" @ONLY)
  endforeach()

  foreach(part IN LISTS parts)
    # The objects once, here; the archive on the link line only carries the
    # part's own link requirements (and the QML module's resources) along.
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:corvane_${part}>)
    target_link_libraries(${target} PRIVATE corvane_${part})
  endforeach()
endfunction()
