# One static library per folder, placed on a level:
#   platform layers (0) <- core (1) <- business (2) <- subsystem peers (3) <- apps.
# A module links only modules of a lower level; the platform layers may also
# build on each other as long as they form no cycle. Peers never link each
# other: they meet through core's registry.
#
# The rules are checked once the whole project is read (so a dependency on a
# module defined later is seen too), on every link of the module however it
# was added, and an include scan refuses `#include "<module>/..."` of a module
# the including target does not link. The scan also runs as a test, so an
# include added without a new configure is caught.

set(RAVELO_WARNINGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
set(RAVELO_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})
# The source folder and the template cache of the tests (see testing/TestMain.cpp).
set(RAVELO_TEST_DEFINITIONS RAVELO_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    RAVELO_TEST_CACHE_DIR="${CMAKE_BINARY_DIR}/test-cache")
include(GoogleTest)
include(${CMAKE_CURRENT_LIST_DIR}/IncludeScan.cmake)

function(_ravelo_schedule_checks)
  get_property(scheduled GLOBAL PROPERTY RAVELO_CHECKS_SCHEDULED)
  if(NOT scheduled)
    set_property(GLOBAL PROPERTY RAVELO_CHECKS_SCHEDULED TRUE)
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _ravelo_check_modules)
  endif()
endfunction()

# The files the include scan reads: a module's sources and the headers of its
# folder and of each subfolder holding one of its sources, a test's sources.
function(_ravelo_record_target name kind files)
  set_property(GLOBAL APPEND PROPERTY RAVELO_SCANNED_TARGETS ${name})
  set(abs)
  set(dirs ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(f IN LISTS files)
    get_filename_component(p ${f} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND abs ${p})
    get_filename_component(d ${p} DIRECTORY)
    list(APPEND dirs ${d})
  endforeach()
  if(kind STREQUAL "module")
    list(REMOVE_DUPLICATES dirs)
    foreach(d IN LISTS dirs)
      file(GLOB headers ${d}/*.h)
      list(APPEND abs ${headers})
    endforeach()
  endif()
  set_target_properties(${name} PROPERTIES RAVELO_SCAN_FILES "${abs}")
endfunction()

function(ravelo_add_module name)
  cmake_parse_arguments(M "" "LEVEL" "SOURCES;DEPS;QT" ${ARGN})
  if(NOT DEFINED M_LEVEL OR NOT M_LEVEL MATCHES "^[0-3]$")
    message(FATAL_ERROR "module ${name}: LEVEL 0 (platform), 1 (core), 2 (business) or 3 (subsystem) is required")
  endif()
  add_library(${name} STATIC ${M_SOURCES})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set_target_properties(${name} PROPERTIES RAVELO_LEVEL ${M_LEVEL} RAVELO_FOLDER "${folder}")
  set_property(GLOBAL APPEND PROPERTY RAVELO_MODULES ${name})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/.. ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${RAVELO_WARNINGS})
  target_link_libraries(${name} PUBLIC ${M_DEPS})
  _ravelo_record_target(${name} module "${M_SOURCES}")
  _ravelo_schedule_checks()
endfunction()

# Direct links of a target that are targets themselves (generator
# expressions such as $<LINK_ONLY:x> are unwrapped).
function(_ravelo_direct_links target out)
  set(result)
  foreach(prop LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    get_target_property(libs ${target} ${prop})
    if(NOT libs)
      continue()
    endif()
    foreach(lib IN LISTS libs)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
      if(TARGET "${lib}")
        list(APPEND result ${lib})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES result)
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

function(_ravelo_link_closure target out)
  set(seen)
  set(todo ${target})
  while(todo)
    list(POP_FRONT todo t)
    if(t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    _ravelo_direct_links(${t} links)
    list(APPEND todo ${links})
  endwhile()
  set(${out} "${seen}" PARENT_SCOPE)
endfunction()

function(_ravelo_check_modules)
  get_property(modules GLOBAL PROPERTY RAVELO_MODULES)
  set(errors)
  # Levels, on every link however it was added.
  foreach(m IN LISTS modules)
    get_target_property(level ${m} RAVELO_LEVEL)
    _ravelo_direct_links(${m} links)
    foreach(dep IN LISTS links)
      if(NOT dep IN_LIST modules)
        if(dep STREQUAL "ravelo_testing" OR dep STREQUAL "ravelo_device_doubles")
          list(APPEND errors "module ${m} must not link the test support ${dep}")
        endif()
        continue()
      endif()
      get_target_property(dep_level ${dep} RAVELO_LEVEL)
      if(level EQUAL 0 AND dep_level EQUAL 0)
        continue() # platform layers; cycles are checked below
      endif()
      if(NOT dep_level LESS level)
        if(dep_level EQUAL level)
          list(APPEND errors "module ${m} (level ${level}) must not link its peer ${dep} (level ${dep_level}), peers meet through core's registry")
        else()
          list(APPEND errors "module ${m} (level ${level}) must not depend on ${dep} (level ${dep_level})")
        endif()
      endif()
    endforeach()
  endforeach()
  # No cycle among the platform layers.
  foreach(m IN LISTS modules)
    get_target_property(level ${m} RAVELO_LEVEL)
    if(NOT level EQUAL 0)
      continue()
    endif()
    _ravelo_direct_links(${m} links)
    foreach(dep IN LISTS links)
      if(dep IN_LIST modules)
        get_target_property(dep_level ${dep} RAVELO_LEVEL)
        if(NOT dep_level EQUAL 0)
          continue()
        endif()
        _ravelo_link_closure(${dep} reach)
        if(m IN_LIST reach)
          list(APPEND errors "platform modules ${m} and ${dep} link each other in a cycle")
        endif()
      endif()
    endforeach()
  endforeach()
  # Write the include map and scan now; the test of the same name scans again.
  set(map "set(RAVELO_MODULES \"${modules}\")\nset(RAVELO_ROOT \"${PROJECT_SOURCE_DIR}\")\n")
  get_property(targets GLOBAL PROPERTY RAVELO_SCANNED_TARGETS)
  set(map "${map}set(RAVELO_SCANNED_TARGETS \"${targets}\")\n")
  foreach(t IN LISTS targets)
    _ravelo_link_closure(${t} reach)
    get_target_property(files ${t} RAVELO_SCAN_FILES)
    set(map "${map}set(RAVELO_LINKS_${t} \"${reach}\")\nset(RAVELO_FILES_${t} \"${files}\")\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/ravelo_modules.cmake "${map}")
  ravelo_scan_includes(${CMAKE_BINARY_DIR}/ravelo_modules.cmake scan_errors)
  list(APPEND errors ${scan_errors})
  if(errors)
    list(JOIN errors "\n  " text)
    message(FATAL_ERROR "module layout:\n  ${text}")
  endif()
  add_test(NAME module_includes
    COMMAND ${CMAKE_COMMAND} -DRAVELO_MAP=${CMAKE_BINARY_DIR}/ravelo_modules.cmake -P ${RAVELO_CMAKE_DIR}/ScanIncludes.cmake)
endfunction()

# One test executable per cluster of behaviour, each of its tests listed by
# CTest on its own (prefix "<executable>.", so `ctest -R accountsets` still
# picks an executable); headless, with a time-out per test. The tests are
# listed when CTest runs (not after each build), so a build never starts the
# programs under test.
function(ravelo_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT;LABEL" "SOURCES;DEPS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(label ${T_LABEL})
  if(NOT label)
    set(label ${name})
  endif()
  add_executable(${name} ${T_SOURCES})
  target_compile_options(${name} PRIVATE ${RAVELO_WARNINGS})
  target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock)
  _ravelo_record_target(${name} test "${T_SOURCES}")
  # The discovered tests take one environment entry only (a list would be
  # split), so the folders reach the shared test main as definitions.
  target_compile_definitions(${name} PRIVATE ${RAVELO_TEST_DEFINITIONS})
  gtest_discover_tests(${name}
    TEST_PREFIX "${name}."
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    NO_PRETTY_VALUES
    PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS ${label} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
