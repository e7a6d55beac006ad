# The libraries that the toolchain links into kestravon-hub, each with its version, its licence
# (an SPDX expression) and the file that holds the licence's text. The notices file that ships
# beside the program in every zip and tarball is written from this list.
#
#   KESTRAVON_RUNTIME_LIBRARIES   the names, in the order the notices give them
#   KESTRAVON_RUNTIME_<name>_VERSION, _LICENSE (SPDX), _DEBIAN_LICENSE (the Debian copyright
#   file's short name), _COPYRIGHT, _TEXT, _SUMMARY
#   KESTRAVON_NOTICES             the notices file written into the build folder

set(KESTRAVON_RUNTIME_LIBRARIES)
function(kestravon_runtime_library name version license copyright text summary)
  if(NOT EXISTS "${text}")
    message(FATAL_ERROR "The licence text of ${name} is not at ${text}")
  endif()
  set(KESTRAVON_RUNTIME_LIBRARIES ${KESTRAVON_RUNTIME_LIBRARIES} ${name} PARENT_SCOPE)
  set(KESTRAVON_RUNTIME_${name}_VERSION "${version}" PARENT_SCOPE)
  set(KESTRAVON_RUNTIME_${name}_LICENSE "${license}" PARENT_SCOPE)
  set(KESTRAVON_RUNTIME_${name}_TEXT "${text}" PARENT_SCOPE)
  set(KESTRAVON_RUNTIME_${name}_COPYRIGHT "${copyright}" PARENT_SCOPE)
  string(REPLACE "MIT" "Expat" debian_license "${license}")
  string(REPLACE " WITH LLVM-exception" " with LLVM exception" debian_license "${debian_license}")
  set(KESTRAVON_RUNTIME_${name}_DEBIAN_LICENSE "${debian_license}" PARENT_SCOPE)
  set(KESTRAVON_RUNTIME_${name}_SUMMARY "${summary}" PARENT_SCOPE)
endfunction()

if(KESTRAVON_ZIG)
  # Zig links its own builds of LLVM's C++ runtime, and of the C library for Linux and Windows,
  # statically into every program; macOS's C library is the system's libSystem, linked dynamically.
  get_filename_component(zig_home "${KESTRAVON_ZIG}" DIRECTORY)
  file(STRINGS "${zig_home}/lib/libcxx/include/__config" libcxx_line REGEX "define _LIBCPP_VERSION ")
  string(REGEX REPLACE ".* ([0-9]+)([0-9][0-9])([0-9][0-9])$" "\\1.\\2.\\3" libcxx_version "${libcxx_line}")
  string(REGEX REPLACE "\\.0([0-9])" ".\\1" libcxx_version "${libcxx_version}")
  set(llvm_license "Apache-2.0 WITH LLVM-exception")
  set(bundled "as bundled with Zig ${KESTRAVON_ZIG_VERSION}")
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    kestravon_runtime_library(musl "${bundled}" MIT "2005-2020 Rich Felker, et al."
      "${zig_home}/lib/libc/musl/COPYRIGHT"
      "the C library")
  elseif(CMAKE_SYSTEM_NAME STREQUAL "Windows")
    kestravon_runtime_library(mingw-w64 "${bundled}" ZPL-2.1 "2009-2013 the mingw-w64 project"
      "${zig_home}/lib/libc/mingw/COPYING"
      "MinGW-w64's start-up code and import libraries for the Windows C runtime (UCRT)")
  endif()
  kestravon_runtime_library(libc++ ${libcxx_version} "${llvm_license}" "the LLVM Project's contributors"
    "${zig_home}/lib/libcxx/LICENSE.TXT"
    "LLVM's C++ standard library")
  kestravon_runtime_library(libc++abi ${libcxx_version} "${llvm_license}" "the LLVM Project's contributors"
    "${zig_home}/lib/libcxxabi/LICENSE.TXT"
    "LLVM's C++ ABI library: exceptions, RTTI, operator new")
  if(NOT CMAKE_SYSTEM_NAME STREQUAL "Darwin")
    kestravon_runtime_library(libunwind ${libcxx_version} "${llvm_license}" "the LLVM Project's contributors"
    "${zig_home}/lib/libunwind/LICENSE.TXT"
      "LLVM's unwinder, for exceptions")
  endif()
  kestravon_runtime_library(zig-runtime ${KESTRAVON_ZIG_VERSION} MIT "Zig contributors" "${zig_home}/LICENSE"
    "Zig's compiler runtime (compiler_rt) and the parts of the C library written in Zig")
endif()

set(KESTRAVON_NOTICES ${CMAKE_BINARY_DIR}/THIRD-PARTY-NOTICES.txt)
set(notices "kestravon-hub ${PROJECT_VERSION}: notices of the libraries linked into the program\n\n")
string(APPEND notices "kestravon-hub itself is under the MIT licence (the file LICENSE).\n")
if(KESTRAVON_RUNTIME_LIBRARIES)
  string(APPEND notices "The program also holds these libraries, each under its own licence:\n\n")
  foreach(library IN LISTS KESTRAVON_RUNTIME_LIBRARIES)
    string(APPEND notices "  ${library} ${KESTRAVON_RUNTIME_${library}_VERSION}: "
      "${KESTRAVON_RUNTIME_${library}_SUMMARY}.\n    Licence: ${KESTRAVON_RUNTIME_${library}_LICENSE}\n")
  endforeach()
  foreach(library IN LISTS KESTRAVON_RUNTIME_LIBRARIES)
    file(READ "${KESTRAVON_RUNTIME_${library}_TEXT}" text)
    string(APPEND notices "\n\n==== ${library} ${KESTRAVON_RUNTIME_${library}_VERSION} "
      "(${KESTRAVON_RUNTIME_${library}_LICENSE}) ====\n\n${text}")
  endforeach()
endif()
file(WRITE ${KESTRAVON_NOTICES} "${notices}")
