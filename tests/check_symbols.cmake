# Checks that a program references none of the FORBIDDEN symbols (a ;-list).
#   cmake -DPROGRAM=<executable> -DFORBIDDEN=<name;...> -P check_symbols.cmake
find_program(NM NAMES nm REQUIRED)
execute_process(COMMAND ${NM} ${PROGRAM} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${PROGRAM}")
endif()
foreach(name IN LISTS FORBIDDEN)
  if(symbols MATCHES "[ \t]${name}(@[^\n]*)?\n")
    message(FATAL_ERROR "${PROGRAM} references ${name}")
  endif()
endforeach()
message(STATUS "${PROGRAM} references none of: ${FORBIDDEN}")
