# Runs the program once with standard output redirected to a file and checks the file against the
# expected report byte for byte, the exit status and an empty standard error.
#   cmake -DPROGRAM=<exe> -DEXPECTED=<file> -DOUTPUT=<file> [-DEMULATOR=<cmd;args>] -P check_report.cmake
if(EMULATOR)
  list(GET EMULATOR 0 emulator_program)
  if(NOT EXISTS "${emulator_program}")
    message(FATAL_ERROR "no emulator ${emulator_program}: tools/setup-debian.sh installs it")
  endif()
endif()
execute_process(
  COMMAND ${EMULATOR} ${PROGRAM}
  OUTPUT_FILE "${OUTPUT}"
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "exit status ${status}, standard error: ${errors}")
endif()
if(NOT errors STREQUAL "")
  message(FATAL_ERROR "unexpected standard error: ${errors}")
endif()
file(READ "${OUTPUT}" actual HEX)
file(READ "${EXPECTED}" expected HEX)
if(NOT actual STREQUAL expected)
  message(FATAL_ERROR "report differs from ${EXPECTED}\n  got:      ${actual}\n  expected: ${expected}")
endif()
message(STATUS "report matches ${EXPECTED} byte for byte")
