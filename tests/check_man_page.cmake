# Checks that the manual page renders without a warning from man and groff, on a UTF-8 terminal
# and on a plain ASCII one.
#   cmake -DMAN=<man> -DPAGE=<file> -P check_man_page.cmake
if(NOT EXISTS "${MAN}")
  message(FATAL_ERROR "no man (${MAN}): tools/setup-debian.sh installs it")
endif()
foreach(locale C.UTF-8 C)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=${locale} MANWIDTH=80
      ${MAN} --warnings -l ${PAGE}
    OUTPUT_VARIABLE rendered ERROR_VARIABLE warnings RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "man --warnings -l ${PAGE} (LC_ALL=${locale}): status ${status}\n${warnings}")
  endif()
  if(NOT rendered MATCHES "EXIT STATUS")
    message(FATAL_ERROR "${PAGE} rendered without its EXIT STATUS section:\n${rendered}")
  endif()
endforeach()
message(STATUS "${PAGE} renders without warnings")
