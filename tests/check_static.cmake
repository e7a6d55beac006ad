# Checks that a program is a self-contained static executable: no program interpreter and no
# shared libraries needed.
#   cmake -DPROGRAM=<executable> -P check_static.cmake
find_program(READELF NAMES readelf REQUIRED)
execute_process(COMMAND ${READELF} --program-headers --dynamic --wide ${PROGRAM}
  OUTPUT_VARIABLE headers RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "readelf failed on ${PROGRAM}")
endif()
if(headers MATCHES "INTERP" OR headers MATCHES "\\(NEEDED\\)")
  message(FATAL_ERROR "${PROGRAM} is dynamically linked:\n${headers}")
endif()
message(STATUS "${PROGRAM} is statically linked")
