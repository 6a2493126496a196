# One static library per folder, placed on a level. A module may link only
# modules of a lower level, so dependencies point one way:
# platform (0) <- core (1) <- subsystems (2..10) <- apps.

set(RAVELO_WARNINGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)

function(ravelo_add_module name)
  cmake_parse_arguments(M "" "LEVEL" "SOURCES;DEPS;QT" ${ARGN})
  if(NOT DEFINED M_LEVEL)
    message(FATAL_ERROR "module ${name}: LEVEL is required")
  endif()
  foreach(dep IN LISTS M_DEPS)
    if(TARGET ${dep})
      get_target_property(dep_level ${dep} RAVELO_LEVEL)
      if(dep_level AND NOT dep_level LESS M_LEVEL)
        message(FATAL_ERROR "module ${name} (level ${M_LEVEL}) must not depend on ${dep} (level ${dep_level})")
      endif()
    endif()
  endforeach()
  add_library(${name} STATIC ${M_SOURCES})
  set_target_properties(${name} PROPERTIES RAVELO_LEVEL ${M_LEVEL})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/.. ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${RAVELO_WARNINGS})
  target_link_libraries(${name} PUBLIC ${M_DEPS})
endfunction()

# One test executable per cluster of behaviour; runs headless with a time-out.
function(ravelo_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT;LABEL" "SOURCES;DEPS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_compile_options(${name} PRIVATE ${RAVELO_WARNINGS})
  target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    LABELS "${T_LABEL}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;RAVELO_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
