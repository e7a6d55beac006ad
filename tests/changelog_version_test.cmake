# The version and the Debian changelog made from CHANGELOG.md: a build with changes listed under
# "Unreleased" must not carry the version of the release before them, and a malformed heading must
# stop the configure rather than give a wrong version.
#   cmake -DSOURCE_DIR=<project> -DWORK_DIR=<scratch folder> -P changelog_version_test.cmake
set(ENV{SOURCE_DATE_EPOCH} 1781654400)  # 2026-06-17
set(released [=[
## [1.1.0] - 2026-12-17

### Added

- A feature.

## [1.0.0] - 2026-12-16

- The first release.
]=])
# name | CHANGELOG.md | release version | package version (or "fails") | first Debian entry
set(case_names changes_unreleased nothing_unreleased no_unreleased_heading long_item malformed_heading
  no_release)
set(changes_unreleased_text "# Changelog\n\n## [Unreleased]\n\n### Fixed\n\n- A fix that\n  spans lines.\n\n${released}")
set(changes_unreleased_expected "1.1.0 1.1.0+unreleased")
set(changes_unreleased_debian "kestravon-hub (1.1.0+unreleased-1) UNRELEASED; urgency=medium\n\n  * A fix that spans lines.\n\n -- maintainer  Wed, 17 Jun 2026 00:00:00 +0000\n\nkestravon-hub (1.1.0-1) unstable;")
set(nothing_unreleased_text "# Changelog\n\n## [Unreleased]\n\n### Added\n\n${released}")
set(nothing_unreleased_expected "1.1.0 1.1.0")
set(nothing_unreleased_debian "kestravon-hub (1.1.0-1) unstable; urgency=medium\n\n  * A feature.\n\n -- maintainer  Thu, 17 Dec 2026 00:00:00 +0000\n\nkestravon-hub (1.0.0-1) unstable;")
set(no_unreleased_heading_text "# Changelog\n\n${released}")
set(no_unreleased_heading_expected "1.1.0 1.1.0")
set(no_unreleased_heading_debian "kestravon-hub (1.1.0-1) unstable;")
# Wrapped at 78 columns, each word counted as written (lintian warns of a line over 80).
set(long_item_text "# Changelog\n\n## [Unreleased]\n\n- Beside each .deb, its debug symbols: `kestravon-hub-dbgsym_<version>_<arch>.ddeb`,\n  which gdb finds.\n\n${released}")
set(long_item_expected "1.1.0 1.1.0+unreleased")
set(long_item_debian "kestravon-hub (1.1.0+unreleased-1) UNRELEASED; urgency=medium\n\n  * Beside each .deb, its debug symbols:\n    `kestravon-hub-dbgsym_<version>_<arch>.ddeb`, which gdb finds.\n\n")
set(malformed_heading_text "# Changelog\n\n## 1.2.0\n\n- Changed.\n\n${released}")
set(malformed_heading_expected fails)
set(no_release_text "# Changelog\n\n## [Unreleased]\n\n- Changed.\n")
set(no_release_expected fails)

set(failures 0)
foreach(name IN LISTS case_names)
  set(folder ${WORK_DIR}/${name})
  file(MAKE_DIRECTORY ${folder})
  file(WRITE ${folder}/CHANGELOG.md "${${name}_text}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DKESTRAVON_CHANGELOG=${folder}/CHANGELOG.md
    -DKESTRAVON_PRINT_VERSION=ON -P ${SOURCE_DIR}/cmake/changelog_version.cmake
    RESULT_VARIABLE status ERROR_VARIABLE printed)
  string(STRIP "${printed}" printed)
  if(${name}_expected STREQUAL "fails")
    if(status EQUAL 0)
      message(SEND_ERROR "${name}: accepted, as '${printed}'")
      math(EXPR failures "${failures} + 1")
    endif()
    continue()
  endif()
  if(NOT status EQUAL 0 OR NOT printed STREQUAL ${name}_expected)
    message(SEND_ERROR "${name}: '${printed}' (status ${status}), not '${${name}_expected}'")
    math(EXPR failures "${failures} + 1")
    continue()
  endif()
  string(REPLACE " " ";" versions "${printed}")
  list(GET versions 1 KESTRAVON_PACKAGE_VERSION)
  set(PROJECT_SOURCE_DIR ${folder})
  include(${SOURCE_DIR}/cmake/release_dates.cmake)
  kestravon_debian_changelog(${folder}/changelog.Debian 1 maintainer)
  file(READ ${folder}/changelog.Debian debian)
  string(FIND "${debian}" "${${name}_debian}" at)
  if(NOT at EQUAL 0)
    message(SEND_ERROR "${name}: the Debian changelog does not begin\n${${name}_debian}\nbut reads\n${debian}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} case(s) failed")
endif()
