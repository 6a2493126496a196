# cmake -DRAVELO_MAP=<build>/ravelo_modules.cmake -P ScanIncludes.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/IncludeScan.cmake)
ravelo_scan_includes(${RAVELO_MAP} errors)
if(errors)
  list(JOIN errors "\n  " text)
  message(FATAL_ERROR "includes of modules not linked:\n  ${text}")
endif()
