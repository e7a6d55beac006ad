# Checks a program's symbol table: no symbol's name may contain a match of any of FORBIDDEN, and
# each of REQUIRED must match some name, so that a program without symbols cannot pass unread.
#   cmake -DPROGRAM=<executable> -DFORBIDDEN=<regex;...> [-DREQUIRED=<regex;...>]
#         -P check_symbols.cmake
# LLVM's nm reads every processor's and system's format; GNU nm only this machine's.
find_program(NM NAMES llvm-nm nm REQUIRED)
execute_process(COMMAND ${NM} ${PROGRAM} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${PROGRAM}")
endif()
foreach(pattern IN LISTS REQUIRED)
  if(NOT symbols MATCHES "[ \t][^ \t\n]*${pattern}")
    message(FATAL_ERROR "${PROGRAM} has no symbol matching ${pattern}: its symbols were not read")
  endif()
endforeach()
foreach(pattern IN LISTS FORBIDDEN)
  string(REGEX MATCH "[ \t][^ \t\n]*${pattern}[^\n]*" hit "${symbols}")
  if(hit)
    string(STRIP "${hit}" hit)
    message(FATAL_ERROR "${PROGRAM} has ${hit}")
  endif()
endforeach()
message(STATUS "${PROGRAM} has no symbol matching any of: ${FORBIDDEN}")
