# Protections for every Release build (the programs we ship, and the tests built with them), after
# the OpenSSF Compiler Options Hardening Guide for C and C++, as usage requirements of
# kestravon_build_options, which each of the project's own targets links. Debug, sanitizer and fuzz builds go
# without: they are for finding faults, and the sanitizers check more than these do.
#
# Sets KESTRAVON_STATIC_LINK_OPTION: how the program is linked when it is linked statically,
# -static-pie where GCC and glibc can relocate the program at start, -static elsewhere (with Zig,
# -static and -fPIE make a static-pie program).
#
# What each target gets, and why not the rest:
#   all (GCC and clang)  -fstack-protector-strong, and the C++ library's cheap assertions
#                        (_GLIBCXX_ASSERTIONS for libstdc++, libc++'s "fast" hardening mode)
#   Linux                -fstack-clash-protection; -z relro -z now -z noexecstack; PIE
#   Linux with glibc     -D_FORTIFY_SOURCE=3 (musl has no fortified functions); static-pie on
#                        x86-64 and arm64 only: Debian's armhf and riscv64 glibc have no rcrt1.o,
#                        so those programs are static, not position-independent
#   Linux with musl      static-pie on every processor
#   x86-64 Linux         -fcf-protection=full (end-branch marks in our code; CET is not turned on
#                        for the program, whose runtime objects are not marked)
#   arm64 Linux          -mbranch-protection=standard (return addresses signed in our code; BTI
#                        is not turned on, for the same reason)
#   Windows              ASLR with high entropy, NX; no time stamp in the PE header from GCC, and
#                        from Zig a hash of the program in its place
#   macOS                PIE is the system's default, and checked by the inspection test
option(KESTRAVON_HARDEN "Compile and link with the hardening options (Release builds)" ON)

set(KESTRAVON_STATIC_LINK_OPTION -static)
# Written again below by a build that has the protections; none other keeps one from before.
file(REMOVE ${CMAKE_BINARY_DIR}/hardening-options.txt)
if(NOT KESTRAVON_HARDEN OR NOT CMAKE_BUILD_TYPE STREQUAL "Release" OR NOT KESTRAVON_SANITIZE STREQUAL ""
   OR KESTRAVON_BUILD_FUZZERS OR NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  return()
endif()

if(KESTRAVON_ZIG)
  set(c_library_name "${CMAKE_SYSTEM_NAME}")
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set(c_library_name musl)
  endif()
else()
  set(c_library_name "${CMAKE_SYSTEM_NAME}")
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set(c_library_name glibc)
  endif()
endif()

# Every compile option asked for here is recorded, as taken or as not offered by this compiler for
# this target, in hardening-options.txt in the build folder, which tools/check-hardening.sh reads:
# the options are listed here alone.
set_property(GLOBAL PROPERTY kestravon_hardening_record "")
function(kestravon_harden)  # the options, which every compile of the project's own takes
  target_compile_options(kestravon_build_options INTERFACE ${ARGN})
  set_property(GLOBAL APPEND PROPERTY kestravon_hardening_record "taken ${ARGN}")
endfunction()

include(CheckCXXCompilerFlag)
# Adds the compile option if this compiler takes it for this target without a word.
function(kestravon_harden_if_supported name option)
  # As an error: clang only warns of an option that does nothing for the target. Compiled, not
  # linked: the question is the compiler's, and a link costs a second with Zig.
  set(CMAKE_REQUIRED_FLAGS -Werror)
  set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
  check_cxx_compiler_flag("${option}" ${name})
  if(${name})
    kestravon_harden(${option})
  else()
    set_property(GLOBAL APPEND PROPERTY kestravon_hardening_record "not-offered ${option}")
  endif()
endfunction()

kestravon_harden(-fstack-protector-strong)
# At the link too: MinGW-w64's GCC then links the stack protector's runtime (libssp).
target_link_options(kestravon_build_options INTERFACE -fstack-protector-strong)
# Where the compiler has them: locals the code never sets start as zero, not as what the stack
# held; only a trailing [] is a flexible array, so the bounds of every other array are known; and
# the optimiser keeps a null check after a dereference and does not reason from signed overflow
# being impossible.
foreach(option -ftrivial-auto-var-init=zero -fstrict-flex-arrays=3 -fno-delete-null-pointer-checks
               -fno-strict-overflow)
  string(MAKE_C_IDENTIFIER "KESTRAVON_HAS${option}" has_option)
  kestravon_harden_if_supported(${has_option} ${option})
endforeach()
if(KESTRAVON_ZIG)
  # Zig names libc++'s mode on the command line before ours; ours replaces it.
  target_compile_options(kestravon_build_options INTERFACE -U_LIBCPP_HARDENING_MODE)
  kestravon_harden(-D_LIBCPP_HARDENING_MODE=_LIBCPP_HARDENING_MODE_FAST)
else()
  kestravon_harden(-D_GLIBCXX_ASSERTIONS)
endif()

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  kestravon_harden_if_supported(KESTRAVON_HAS_STACK_CLASH_PROTECTION -fstack-clash-protection)
  target_link_options(kestravon_build_options INTERFACE LINKER:-z,relro LINKER:-z,now LINKER:-z,noexecstack)
  # Position-independent executable code everywhere (GCC on Debian makes it by default, Zig does
  # not). Not CMake's POSITION_INDEPENDENT_CODE, which compiles the object libraries that make up
  # most of the program with -fPIC, for shared libraries: calls and data that a program resolves at
  # link time would go through the GOT.
  kestravon_harden(-fPIE)
  if(c_library_name STREQUAL "glibc")
    target_compile_options(kestravon_build_options INTERFACE -U_FORTIFY_SOURCE)
    kestravon_harden(-D_FORTIFY_SOURCE=3)
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|aarch64)$")
      set(KESTRAVON_STATIC_LINK_OPTION -static-pie)
    endif()
  else()
    # Zig makes a static program position-independent when -fPIE is on its link line; it takes no
    # -static-pie.
    target_link_options(kestravon_build_options INTERFACE -fPIE)
  endif()
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
    kestravon_harden_if_supported(KESTRAVON_HAS_CF_PROTECTION -fcf-protection=full)
  elseif(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
    kestravon_harden_if_supported(KESTRAVON_HAS_BRANCH_PROTECTION -mbranch-protection=standard)
  endif()
elseif(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  target_link_options(kestravon_build_options INTERFACE LINKER:--dynamicbase LINKER:--high-entropy-va LINKER:--nxcompat)
  if(NOT KESTRAVON_ZIG)
    # MinGW-w64's fortified functions, with GCC's object sizes (its headers go no further than 2).
    target_compile_options(kestravon_build_options INTERFACE -U_FORTIFY_SOURCE)
    kestravon_harden(-D_FORTIFY_SOURCE=2)
  endif()
  if(KESTRAVON_ZIG)
    # Zig's linker takes no --no-insert-timestamp. In optimised builds it stamps a hash of the
    # program and of SOURCE_DATE_EPOCH, never the clock; the epoch is fixed at 0 so that the
    # program's bytes do not depend on the builder's.
    set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0)
  else()
    target_link_options(kestravon_build_options INTERFACE LINKER:--no-insert-timestamp)
  endif()
endif()

get_property(record GLOBAL PROPERTY kestravon_hardening_record)
list(JOIN record "\n" record)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/hardening-options.txt CONTENT "${record}\n")
