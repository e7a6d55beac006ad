# The libraries that the toolchain links into kestravon-hub, each with its version, its licence
# (an SPDX expression) and the file that holds the licence's text. The notices file that ships
# beside the program in every zip and tarball is written from this list.
#
#   KESTRAVON_RUNTIME_LIBRARIES   the names, in the order the notices give them
#   KESTRAVON_RUNTIME_<name>_VERSION, _LICENSE (SPDX), _DEBIAN_LICENSE (the Debian copyright
#   file's short name), _COPYRIGHT, _TEXT, _SUMMARY, and what scanners match a library on: _PURL
#   (its package URL) and, where the NVD has one for it, _CPE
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
  string(REPLACE " WITH GCC-exception-3.1" " with GCC-exception-3.1 exception" debian_license "${debian_license}")
  string(REPLACE "-or-later" "+" debian_license "${debian_license}")
  string(REPLACE "GPL-3.0" "GPL-3" debian_license "${debian_license}")
  string(REPLACE " AND " " and " debian_license "${debian_license}")
  set(KESTRAVON_RUNTIME_${name}_DEBIAN_LICENSE "${debian_license}" PARENT_SCOPE)
  set(KESTRAVON_RUNTIME_${name}_SUMMARY "${summary}" PARENT_SCOPE)
endfunction()

# The identifiers vulnerability scanners match on: a package URL, and a CPE or "" where none exists.
function(kestravon_runtime_identifiers name purl cpe)
  set(KESTRAVON_RUNTIME_${name}_PURL "${purl}" PARENT_SCOPE)
  set(KESTRAVON_RUNTIME_${name}_CPE "${cpe}" PARENT_SCOPE)
endfunction()

# The package URL of a Debian source package given as "name=version", as apt-get source takes it.
function(kestravon_debian_source_purl source out)
  string(REPLACE "=" "@" source "${source}")
  string(REPLACE "+" "%2B" source "${source}")
  set(${out} "pkg:deb/debian/${source}?arch=source" PARENT_SCOPE)
endfunction()

if(KESTRAVON_ZIG)
  # Zig links its own builds of LLVM's C++ runtime, and of the C library for Linux and Windows,
  # statically into every program; macOS's C library is the system's libSystem, linked dynamically.
  get_filename_component(zig_home "${KESTRAVON_ZIG}" DIRECTORY)
  file(STRINGS "${zig_home}/lib/libcxx/include/__config" libcxx_line REGEX "define _LIBCPP_VERSION ")
  string(REGEX REPLACE ".* ([0-9]+)([0-9][0-9])([0-9][0-9])$" "\\1.\\2.\\3" libcxx_version "${libcxx_line}")
  string(REGEX REPLACE "\\.0([0-9])" ".\\1" libcxx_version "${libcxx_version}")
  set(llvm_license "Apache-2.0 WITH LLVM-exception")
  file(STRINGS "${zig_home}/lib/libc/musl/src/internal/version.h" musl_line REGEX "define VERSION ")
  string(REGEX REPLACE ".*\"(.*)\".*" "\\1" musl_version "${musl_line}")
  file(STRINGS "${zig_home}/lib/libc/include/any-windows-any/_mingw_mac.h" mingw_lines
    REGEX "define __MINGW64_VERSION_(MAJOR|MINOR) ")
  string(REGEX REPLACE "[^;]*MAJOR[ \t]+([0-9]+)[^;]*;[^;]*MINOR[ \t]+([0-9]+).*" "\\1.\\2" mingw_version "${mingw_lines}")
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    kestravon_runtime_library(musl ${musl_version} MIT "2005-2020 Rich Felker, et al."
      "${zig_home}/lib/libc/musl/COPYRIGHT"
      "the C library")
    kestravon_runtime_identifiers(musl
      "pkg:generic/musl@${musl_version}?download_url=https://musl.libc.org/releases/musl-${musl_version}.tar.gz"
      "cpe:2.3:a:musl-libc:musl:${musl_version}:*:*:*:*:*:*:*")
  elseif(CMAKE_SYSTEM_NAME STREQUAL "Windows")
    kestravon_runtime_library(mingw-w64 ${mingw_version} ZPL-2.1 "2009-2013 the mingw-w64 project"
      "${zig_home}/lib/libc/mingw/COPYING"
      "MinGW-w64's start-up code and import libraries for the Windows C runtime (UCRT)")
    kestravon_runtime_identifiers(mingw-w64 "pkg:generic/mingw-w64@${mingw_version}" "")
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
  foreach(llvm_library libc++ libc++abi libunwind)
    kestravon_runtime_identifiers(${llvm_library} "pkg:github/llvm/llvm-project@llvmorg-${libcxx_version}"
      "cpe:2.3:a:llvm:llvm:${libcxx_version}:*:*:*:*:*:*:*")
  endforeach()
  kestravon_runtime_identifiers(zig-runtime "pkg:github/ziglang/zig@${KESTRAVON_ZIG_VERSION}" "")
endif()

# The version of the Debian package that holds FILE, its source package with that source's version
# ("glibc=2.36-9+deb12u14", as apt-get source takes it), and its copyright file, as dpkg knows them.
function(kestravon_debian_package_of file out_version out_source out_copyright)
  execute_process(COMMAND dpkg -S ${file} OUTPUT_VARIABLE owner RESULT_VARIABLE status ERROR_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "No Debian package holds ${file}: the notices need its version")
  endif()
  string(REGEX REPLACE ":.*" "" owner "${owner}")
  execute_process(COMMAND dpkg-query -W "-f=\${Version}\n\${source:Package}=\${source:Version}" ${owner}
    OUTPUT_VARIABLE fields OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REPLACE "\n" ";" fields "${fields}")
  list(GET fields 0 version)
  list(GET fields 1 source)
  set(${out_version} "${version}" PARENT_SCOPE)
  set(${out_source} "${source}" PARENT_SCOPE)
  set(${out_copyright} /usr/share/doc/${owner}/copyright PARENT_SCOPE)
endfunction()

if(NOT KESTRAVON_ZIG AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND (KESTRAVON_STATIC OR WIN32))
  # Debian's GCC links libstdc++ and libgcc (GPL-3 with the GCC Runtime Library Exception, which
  # lets a program carry them under its own licence) and the C library into a static program.
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.a
    OUTPUT_VARIABLE libstdcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
  file(REAL_PATH "${libstdcxx}" libstdcxx)
  kestravon_debian_package_of(${libstdcxx} gcc_version gcc_source gcc_copyright)
  set(gcc_license "GPL-3.0-or-later WITH GCC-exception-3.1")
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libc.a
      OUTPUT_VARIABLE libc OUTPUT_STRIP_TRAILING_WHITESPACE)
    file(REAL_PATH "${libc}" libc)
    kestravon_debian_package_of(${libc} glibc_version glibc_source glibc_copyright)
    kestravon_runtime_library(glibc "${glibc_version}" LGPL-2.1-or-later "the GNU C Library's authors"
      ${glibc_copyright}
      "the GNU C library. Its corresponding source is Debian's source package: apt-get source ${glibc_source}, or https://snapshot.debian.org/")
    kestravon_debian_source_purl(${glibc_source} glibc_purl)
    string(REGEX REPLACE "-.*" "" glibc_upstream "${glibc_version}")
    kestravon_runtime_identifiers(glibc "${glibc_purl}" "cpe:2.3:a:gnu:glibc:${glibc_upstream}:*:*:*:*:*:*:*")
  elseif(CMAKE_SYSTEM_NAME STREQUAL "Windows")
    kestravon_debian_package_of(/usr/x86_64-w64-mingw32/lib/libkernel32.a mingw_version mingw_source
      mingw_copyright)
    kestravon_runtime_library(mingw-w64 "${mingw_version}"
      "ZPL-2.1 AND MIT AND BSD-3-Clause AND LGPL-2.1-or-later" "the mingw-w64 project"
      ${mingw_copyright}
      "MinGW-w64's start-up code, import libraries and winpthreads (the threads behind the C++ library), over msvcrt. Its corresponding source is Debian's source package: apt-get source ${mingw_source}, or https://snapshot.debian.org/")
    kestravon_debian_source_purl(${mingw_source} mingw_purl)
    kestravon_runtime_identifiers(mingw-w64 "${mingw_purl}" "")
  endif()
  kestravon_runtime_library(libstdc++ "${gcc_version}" "${gcc_license}" "the Free Software Foundation"
    ${gcc_copyright}
    "GCC's C++ standard library, with libgcc, libgcc_eh and libssp (the stack protector's runtime)")
  kestravon_debian_source_purl(${gcc_source} gcc_purl)
  kestravon_runtime_identifiers(libstdc++ "${gcc_purl}" "")
endif()

# What the program loads from the operating system at run time.
if(CMAKE_SYSTEM_NAME STREQUAL "Darwin")
  set(KESTRAVON_SYSTEM_LIBRARIES /usr/lib/libSystem.B.dylib)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Windows" AND KESTRAVON_ZIG)
  set(KESTRAVON_SYSTEM_LIBRARIES KERNEL32.dll "the Universal C Runtime (api-ms-win-crt-*.dll)")
elseif(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  set(KESTRAVON_SYSTEM_LIBRARIES KERNEL32.dll msvcrt.dll ADVAPI32.dll)
else()
  set(KESTRAVON_SYSTEM_LIBRARIES)
endif()

set(KESTRAVON_NOTICES ${CMAKE_BINARY_DIR}/THIRD-PARTY-NOTICES.txt)
set(notices "kestravon-hub ${KESTRAVON_PACKAGE_VERSION}: notices of the libraries linked into the program\n\n")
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
# The texts above may refer to licences "in /usr/share/common-licenses", as Debian's copyright files
# do; a reader of the notices may be on no Debian system. Each text referred to follows, whole,
# from this machine's copy.
string(REGEX MATCHALL "/usr/share/common-licenses/[A-Za-z0-9.+-]*[A-Za-z0-9+-]" referred "${notices}")
list(REMOVE_DUPLICATES referred)
list(SORT referred)
set(referred_files)
foreach(path IN LISTS referred)
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "The notices refer to ${path}, which this machine does not have")
  endif()
  file(REAL_PATH ${path} file)
  string(MAKE_C_IDENTIFIER "${file}" key)
  if(NOT file IN_LIST referred_files)
    list(APPEND referred_files ${file})
    set(names_${key})
  endif()
  list(APPEND names_${key} ${path})
endforeach()
if(referred_files)
  string(APPEND notices "\n\n==== Licence texts referred to above ====\n")
endif()
foreach(file IN LISTS referred_files)
  string(MAKE_C_IDENTIFIER "${file}" key)
  list(JOIN names_${key} ", " names)
  file(READ ${file} text)
  string(APPEND notices "\n\n==== ${names} ====\n\n${text}")
endforeach()
file(WRITE ${KESTRAVON_NOTICES} "${notices}")
