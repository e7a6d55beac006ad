# Dates that end up in what the build makes, each from the source and none from the clock, so
# that two builds of one commit give the same bytes.
#
# KESTRAVON_SOURCE_DATE_EPOCH: the builder's SOURCE_DATE_EPOCH if it sets one, else the time of
# the last commit, else (a tree without Git) the date of the newest release in CHANGELOG.md.
# kestravon_debian_changelog(OUTPUT): the Debian changelog, one entry per release in CHANGELOG.md,
# and one for the unreleased changes when there are any.

# A calendar date, YYYY-MM-DD, as coreutils' date gives it: +%s for seconds since the epoch, -R
# for RFC 5322 form (English names, whatever the locale).
function(kestravon_format_date date format out)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C date -u -d "${date}" ${format}
    OUTPUT_VARIABLE formatted OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(${out} "${formatted}" PARENT_SCOPE)
endfunction()

# The releases in CHANGELOG.md, newest first, as "version;YYYY;MM;DD" items of a list of lists.
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md release_headings
  REGEX "^## \\[[0-9]+\\.[0-9]+\\.[0-9]+\\] - [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$")
if(NOT release_headings)
  message(FATAL_ERROR "CHANGELOG.md names no release as '## [X.Y.Z] - YYYY-MM-DD'")
endif()

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(KESTRAVON_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE KESTRAVON_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE status ERROR_QUIET)
  endif()
  if(NOT GIT_FOUND OR NOT status EQUAL 0 OR NOT KESTRAVON_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    list(GET release_headings 0 newest)
    string(REGEX MATCH "[0-9]+-[0-9]+-[0-9]+$" newest_date "${newest}")
    kestravon_format_date(${newest_date} +%s KESTRAVON_SOURCE_DATE_EPOCH)
  endif()
endif()
if(NOT KESTRAVON_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH must be a number of seconds, not '${KESTRAVON_SOURCE_DATE_EPOCH}'")
endif()

# The UTC calendar date of KESTRAVON_SOURCE_DATE_EPOCH, for the manual page.
set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} ${KESTRAVON_SOURCE_DATE_EPOCH})
string(TIMESTAMP KESTRAVON_SOURCE_DATE "%Y-%m-%d" UTC)
if(saved_epoch STREQUAL "")
  unset(ENV{SOURCE_DATE_EPOCH})
else()
  set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")
endif()

# Debian's changelog: every release in CHANGELOG.md, newest first, with the Debian revision, the
# items of each release as its entries, and the release date in RFC 5322 form (English names,
# whatever the locale).
function(kestravon_debian_changelog output revision maintainer)
  # Read as a list of lines, with each semicolon (a list separator to CMake) held as a stand-in.
  file(READ ${PROJECT_SOURCE_DIR}/CHANGELOG.md changelog)
  string(REPLACE ";" "<semicolon>" changelog "${changelog}")
  string(REPLACE "[" "<open>" changelog "${changelog}")
  string(REPLACE "]" "<close>" changelog "${changelog}")
  string(REPLACE "\n" ";" lines "${changelog}")
  set(text "")
  set(version "")
  set(item "")
  set(entries "")
  # Closes the release being read: its items, then its trailer line.
  macro(close_item)
    if(NOT item STREQUAL "")
      # Wrapped at 78 columns: "  * " and then "    " before each further line.
      string(REGEX REPLACE "[ ]+" " " item "${item}")
      string(REPLACE " " ";" words "${item}")
      set(wrapped "  *")
      foreach(word IN LISTS words)
        string(LENGTH "${wrapped} ${word}" length)
        if(length GREATER 78 AND NOT wrapped STREQUAL "  *" AND NOT wrapped STREQUAL "   ")
          string(APPEND entries "${wrapped}\n")
          set(wrapped "   ")
        endif()
        string(APPEND wrapped " ${word}")
      endforeach()
      string(APPEND entries "${wrapped}\n")
      set(item "")
    endif()
  endmacro()
  macro(close_release)
    close_item()
    if(NOT version STREQUAL "" AND NOT (distribution STREQUAL "UNRELEASED" AND entries STREQUAL ""))
      string(APPEND text "kestravon-hub (${version}-${revision}) ${distribution}; urgency=medium\n\n${entries}\n"
        " -- ${maintainer}  ${release_date}\n\n")
    endif()
    set(version "")
    set(entries "")
  endmacro()
  foreach(line IN LISTS lines)
    if(line MATCHES "^## ")
      close_release()
      # The changes not yet released are an entry of their own, marked as Debian marks one
      # (distribution UNRELEASED), dated as the build's other dates are.
      if(line STREQUAL "## <open>Unreleased<close>")
        set(line "## <open>${KESTRAVON_PACKAGE_VERSION}<close> - ${KESTRAVON_SOURCE_DATE}")
        set(distribution UNRELEASED)
      else()
        set(distribution unstable)
      endif()
      if(line MATCHES "^## <open>([0-9]+\\.[0-9]+\\.[0-9]+(\\+unreleased)?)<close> - ([0-9]+-[0-9]+-[0-9]+)$")
        set(version ${CMAKE_MATCH_1})
        kestravon_format_date(${CMAKE_MATCH_3} -R release_date)
      endif()
    elseif(NOT version STREQUAL "")
      if(line MATCHES "^- (.*)$")
        set(first_line "${CMAKE_MATCH_1}")
        close_item()
        set(item "${first_line}")
      elseif(line MATCHES "^  +(.*)$" AND NOT item STREQUAL "")
        string(APPEND item " ${CMAKE_MATCH_1}")
      else()
        close_item()
      endif()
    endif()
  endforeach()
  close_release()
  string(STRIP "${text}" text)
  string(REPLACE "<semicolon>" ";" text "${text}")
  string(REPLACE "<open>" "[" text "${text}")
  string(REPLACE "<close>" "]" text "${text}")
  file(WRITE ${output} "${text}\n")
endfunction()
