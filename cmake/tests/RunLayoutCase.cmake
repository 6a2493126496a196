# Configures the fixture project for one case and compares the outcome.
file(REMOVE_RECURSE ${LAYOUT_BINARY})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${LAYOUT_SOURCE} -B ${LAYOUT_BINARY} -G ${GENERATOR} -DCASE=${CASE}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(OUTCOME STREQUAL "OK" AND NOT rc EQUAL 0)
  message(FATAL_ERROR "case ${CASE}: configure should pass but failed:\n${err}")
endif()
if(OUTCOME STREQUAL "FAIL")
  if(rc EQUAL 0)
    message(FATAL_ERROR "case ${CASE}: configure should fail but passed")
  endif()
  string(FIND "${err}" "${REASON}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "case ${CASE}: configure failed without \"${REASON}\":\n${err}")
  endif()
endif()
file(REMOVE_RECURSE ${LAYOUT_BINARY})
