# The SBOM writer's JSON text: every kind of character a field may hold comes back unchanged from
# CMake's JSON reader, so no name, comment or licence can break or change the document.
#   cmake -DSOURCE_DIR=<project> -P sbom_json_test.cmake
include(${SOURCE_DIR}/cmake/checksums_and_sbom.cmake)

string(ASCII 1 start_of_heading)
string(ASCII 9 tab)
string(ASCII 10 newline)
string(ASCII 13 carriage_return)
string(ASCII 27 escape)
string(ASCII 31 unit_separator)
set(texts
  "plain"
  "a \"quoted\" name"
  "back\\slash and \\\" both"
  "tab${tab}newline${newline}return${carriage_return}"
  "${start_of_heading}${escape}${unit_separator} controls"
  "MIT AND (Apache-2.0 WITH LLVM-exception)"
  "🧠 UTF-8 text: née, 東京"
  "ends with a backslash\\")  # last: a backslash before the list's separator would join two
set(failures 0)
foreach(text IN LISTS texts)
  set(document "{}")
  json_set(document "${text}" field)
  string(JSON read GET "${document}" field)
  if(NOT read STREQUAL text)
    message(SEND_ERROR "[${text}] came back as [${read}] from ${document}")
    math(EXPR failures "${failures} + 1")
  endif()
  # JSON allows no control character inside a string: each must be written as an escape.
  foreach(code RANGE 1 31)
    string(ASCII ${code} character)
    string(REGEX MATCH "\"[^\"]*${character}[^\"]*\"" raw "${document}")
    if(raw)
      message(SEND_ERROR "[${text}]: character ${code} left raw inside ${raw}")
      math(EXPR failures "${failures} + 1")
    endif()
  endforeach()
endforeach()
set(document "{\"list\": []}")
json_append(document "\"one\"" list)
json_append(document "\"two\"" list)
string(JSON second GET "${document}" list 1)
if(NOT second STREQUAL "two")
  message(SEND_ERROR "json_append: the second entry is [${second}] in ${document}")
  math(EXPR failures "${failures} + 1")
endif()
if(failures EQUAL 0)
  list(LENGTH texts count)
  message(STATUS "${count} texts written as JSON and read back unchanged; entries appended in order")
endif()
