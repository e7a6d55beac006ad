# The version comes from CHANGELOG.md, the one place a release is written down:
#   KESTRAVON_RELEASE_VERSION  the newest release, from its heading "## [X.Y.Z] - YYYY-MM-DD";
#   KESTRAVON_PACKAGE_VERSION  that version, or "X.Y.Z+unreleased" while the "## [Unreleased]"
#                              section lists a change: such a build is not the release it follows,
#                              and its packages say so in their names and Debian version.
# Included before project(), which takes KESTRAVON_RELEASE_VERSION; also run by the tests with
# -DKESTRAVON_CHANGELOG=<file> -DKESTRAVON_PRINT_VERSION=ON.
if(NOT DEFINED KESTRAVON_CHANGELOG)
  set(KESTRAVON_CHANGELOG ${CMAKE_CURRENT_LIST_DIR}/../CHANGELOG.md)
endif()

file(STRINGS ${KESTRAVON_CHANGELOG} changelog_lines REGEX "^(## |- )")
set(KESTRAVON_RELEASE_VERSION "")
set(changelog_unreleased_items 0)
set(changelog_section "")
foreach(line IN LISTS changelog_lines)
  if(line MATCHES "^## \\[([0-9]+\\.[0-9]+\\.[0-9]+)\\] - [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$")
    set(KESTRAVON_RELEASE_VERSION ${CMAKE_MATCH_1})
    break()
  elseif(line MATCHES "^## \\[Unreleased\\]$")
    set(changelog_section unreleased)
  elseif(line MATCHES "^## ")
    message(FATAL_ERROR "${KESTRAVON_CHANGELOG}: '${line}' is neither '## [Unreleased]' nor a release '## [X.Y.Z] - YYYY-MM-DD'")
  elseif(changelog_section STREQUAL "unreleased")
    math(EXPR changelog_unreleased_items "${changelog_unreleased_items} + 1")
  endif()
endforeach()
if(KESTRAVON_RELEASE_VERSION STREQUAL "")
  message(FATAL_ERROR "${KESTRAVON_CHANGELOG} names no release as '## [X.Y.Z] - YYYY-MM-DD'")
endif()
if(changelog_unreleased_items GREATER 0)
  set(KESTRAVON_PACKAGE_VERSION ${KESTRAVON_RELEASE_VERSION}+unreleased)
else()
  set(KESTRAVON_PACKAGE_VERSION ${KESTRAVON_RELEASE_VERSION})
endif()

if(KESTRAVON_PRINT_VERSION)
  message("${KESTRAVON_RELEASE_VERSION} ${KESTRAVON_PACKAGE_VERSION}")
endif()
