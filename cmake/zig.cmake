# Cross-builds with Zig's C/C++ toolchain (LLVM's clang and lld, with LLVM's libc++, libc++abi and
# libunwind, and the C library of the target) for the target KESTRAVON_ZIG_TARGET, a Zig target
# triple (tools/targets.py derives each target's from its row), on the processor of the
# GNU triple KESTRAVON_GNU_TRIPLE, with Zig's -mcpu KESTRAVON_ZIG_CPU where one is given (the presets
# set them from targets.toml; tools/targets.py cmake-args gives them for a script-mode run). Zig comes
# from the ziglang package on PyPI, at the version tools/zig-requirements.txt pins
# (tools/setup-debian.sh zig).
#
# Zig builds its runtime libraries for a target once, into its global cache (ZIG_GLOBAL_CACHE_DIR,
# ~/.cache/zig by default), and reuses them in every later build for that target.
set(KESTRAVON_ZIG_VERSION 0.17.1)

if(NOT KESTRAVON_ZIG_TARGET OR NOT KESTRAVON_GNU_TRIPLE)
  message(FATAL_ERROR "cmake/zig.cmake needs KESTRAVON_ZIG_TARGET and KESTRAVON_GNU_TRIPLE: configure with a preset")
endif()

if(NOT KESTRAVON_ZIG)
  execute_process(
    COMMAND python3 -c "import os, ziglang; print(os.path.join(os.path.dirname(ziglang.__file__), 'zig'))"
    OUTPUT_VARIABLE zig OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
  if(NOT status EQUAL 0 OR NOT EXISTS "${zig}")
    message(FATAL_ERROR "Zig's toolchain is not installed: run tools/setup-debian.sh zig")
  endif()
  execute_process(COMMAND ${zig} version OUTPUT_VARIABLE version OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT version STREQUAL KESTRAVON_ZIG_VERSION)
    message(FATAL_ERROR "Zig ${KESTRAVON_ZIG_VERSION} is needed, ${zig} is ${version}: run tools/setup-debian.sh zig")
  endif()
  set(KESTRAVON_ZIG ${zig} CACHE FILEPATH "The Zig executable that compiles and links")
endif()
# try_compile projects see the same toolchain.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KESTRAVON_ZIG KESTRAVON_ZIG_TARGET KESTRAVON_GNU_TRIPLE KESTRAVON_QEMU
  KESTRAVON_ZIG_CPU)

if(KESTRAVON_ZIG_TARGET MATCHES "-linux-")
  set(CMAKE_SYSTEM_NAME Linux)
elseif(KESTRAVON_ZIG_TARGET MATCHES "-macos")
  set(CMAKE_SYSTEM_NAME Darwin)
elseif(KESTRAVON_ZIG_TARGET MATCHES "-windows-")
  set(CMAKE_SYSTEM_NAME Windows)
else()
  message(FATAL_ERROR "No system is known for the Zig target ${KESTRAVON_ZIG_TARGET}")
endif()
string(REGEX MATCH "^[^-]+" CMAKE_SYSTEM_PROCESSOR "${KESTRAVON_GNU_TRIPLE}")

set(CMAKE_C_COMPILER ${KESTRAVON_ZIG} cc -target ${KESTRAVON_ZIG_TARGET})
set(CMAKE_CXX_COMPILER ${KESTRAVON_ZIG} c++ -target ${KESTRAVON_ZIG_TARGET})

# CMake runs the archiver as one program, so Zig's (LLVM's ar, which writes archives for every
# target) is reached through two-line scripts.
foreach(tool ar ranlib)
  string(TOUPPER ${tool} tool_variable)
  if(NOT CMAKE_${tool_variable})
    set(script ${CMAKE_BINARY_DIR}/zig-${tool})
    file(WRITE ${script} "#!/bin/sh\nexec '${KESTRAVON_ZIG}' ${tool} \"$@\"\n")
    file(CHMOD ${script} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
      WORLD_READ WORLD_EXECUTE)
    set(CMAKE_${tool_variable} ${script} CACHE FILEPATH "Zig's ${tool}")
  endif()
endforeach()

# Zig builds its runtime libraries (C library, libc++, libunwind, compiler runtime) for a target in
# the mode and shape of the compile that first needs them, and again for every other mode and
# shape. CMake's compiler checks link programs with the flags below and no build type's: without
# -O2 they would make Zig build every runtime a second time, unoptimised and with the undefined
# behaviour runtime, beside the optimised ones the Release build links (-O2 and -O3 are the same
# mode to Zig). Every Linux program is position-independent (static-pie, see cmake/hardening.cmake):
# given from the first check on, -fPIE makes the Linux runtimes position-independent code once.
set(CMAKE_C_FLAGS_INIT -O2)
set(CMAKE_CXX_FLAGS_INIT -O2)
# Zig's own baseline for a target may be more than the Debian port promises (for 32-bit ARM it has
# NEON and 32 double registers): the program and its runtimes are built for the port's.
if(KESTRAVON_ZIG_CPU)
  string(APPEND CMAKE_C_FLAGS_INIT " -mcpu=${KESTRAVON_ZIG_CPU}")
  string(APPEND CMAKE_CXX_FLAGS_INIT " -mcpu=${KESTRAVON_ZIG_CPU}")
endif()
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  string(APPEND CMAKE_C_FLAGS_INIT " -fPIE")
  string(APPEND CMAKE_CXX_FLAGS_INIT " -fPIE")
  set(CMAKE_EXE_LINKER_FLAGS_INIT -fPIE)
endif()

# Run alone (in script mode), this file builds the target's runtime libraries and nothing else, so
# it needs none of the tools below, which may not be installed yet.
if(NOT CMAKE_SCRIPT_MODE_FILE)
  # LLVM's strip reads every format Zig writes (CPack strips the programs it packages).
  find_program(CMAKE_STRIP NAMES llvm-strip REQUIRED)

  # A Linux program for another processor runs under qemu's user-mode emulator KESTRAVON_QEMU; one
  # for this machine's runs natively. A Windows-on-ARM program runs under Debian's arm64 Wine on qemu,
  # in a folder of the build's own (tools/wine-arm64.sh), reached through a script that names that
  # folder. No emulator runs macOS programs here: those are inspected, not run.
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT CMAKE_SYSTEM_PROCESSOR STREQUAL CMAKE_HOST_SYSTEM_PROCESSOR)
    find_program(KESTRAVON_QEMU_PATH ${KESTRAVON_QEMU} REQUIRED)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${KESTRAVON_QEMU_PATH})
  elseif(CMAKE_SYSTEM_NAME STREQUAL "Windows" AND CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64"
         AND CMAKE_HOST_SYSTEM_NAME STREQUAL "Linux")
    set(wine_arm64 ${CMAKE_BINARY_DIR}/wine-arm64)
    file(WRITE ${wine_arm64}
      "#!/bin/sh\nexec '${CMAKE_CURRENT_LIST_DIR}/../tools/wine-arm64.sh' --dir '${CMAKE_BINARY_DIR}/wine-arm64.d' \"$@\"\n")
    file(CHMOD ${wine_arm64} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
      WORLD_READ WORLD_EXECUTE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${wine_arm64})
  endif()
endif()

# Nothing of this machine's is searched for the target.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Zig links LLVM's libc++ and libc++abi into every program statically.
set(KESTRAVON_STATIC_LIBCXXABI ON)

# GoogleTest is built from Debian's sources with this toolchain: Debian's libraries are built
# against libstdc++, not libc++.
set(KESTRAVON_GTEST_FROM_SOURCE ON)

# A macOS program is signed as it is linked, so it must not be stripped afterwards; a Windows one
# linked with debug information carries a PDB signature hashed from it, build paths included. Both
# are linked without symbols. Linux programs keep theirs in the build folder, where checks read
# them, and are stripped as they are packaged.
# Zig builds its runtime libraries without symbols for a link with -s and with them for one
# without. CMake identifies the compiler by linking a program with the compiler flags alone, so
# -s is among those too (a compile ignores it; clang's word about that is silenced): otherwise
# that one link would build the whole runtime a second time, with symbols.
if(CMAKE_SYSTEM_NAME STREQUAL "Darwin" OR CMAKE_SYSTEM_NAME STREQUAL "Windows")
  string(APPEND CMAKE_C_FLAGS_INIT " -s -Wno-unused-command-line-argument")
  string(APPEND CMAKE_CXX_FLAGS_INIT " -s -Wno-unused-command-line-argument")
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-s")
endif()

# Zig builds a target's runtime libraries in the first compile that needs them, and writes into
# their debug information that compile's working folder: for CMake's compiler checks, a folder of
# the build's own. They are first built here instead, from /tmp (a folder every machine has, and
# not one above Zig's own, whose sources Zig would then name relative to it, which makes another
# set of runtimes), so that the debug information a Linux package ships beside its program
# (cmake/debug_symbols.cmake) is the same whichever folder the first build ran in. The flags are
# the compiler checks' own, so the checks and every later build reuse these runtimes; once they are
# in Zig's cache this is a link. Run alone from a scratch folder, as `cmake $(tools/targets.py
# cmake-args TARGET) -P cmake/zig.cmake`, this file builds a target's runtimes and nothing else
# (.ci/run has them built so while apt installs).
get_property(in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
get_property(runtimes_built GLOBAL PROPERTY KESTRAVON_ZIG_RUNTIMES_BUILT)
if(NOT in_try_compile AND NOT runtimes_built)
  set_property(GLOBAL PROPERTY KESTRAVON_ZIG_RUNTIMES_BUILT ON)
  set(first_build ${CMAKE_BINARY_DIR}/CMakeFiles/zig-runtimes)
  file(WRITE ${first_build}/first.cpp "int main() { return 0; }\n")
  separate_arguments(flags UNIX_COMMAND "${CMAKE_CXX_FLAGS_INIT}")
  execute_process(
    COMMAND ${CMAKE_CXX_COMPILER} ${flags} ${first_build}/first.cpp -o ${first_build}/first
    WORKING_DIRECTORY /tmp RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "Zig could not build its runtime libraries for ${KESTRAVON_ZIG_TARGET}:\n${errors}")
  endif()
  # A cache filled by an older build holds Linux runtimes first built elsewhere: they work, but
  # their debug information names that folder. (The other targets' are built without it.) Run
  # alone, this file only builds them, before LLVM's tools may be installed; a build checks.
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT CMAKE_SCRIPT_MODE_FILE)
    find_program(KESTRAVON_DWARFDUMP llvm-dwarfdump REQUIRED)
    execute_process(COMMAND ${KESTRAVON_DWARFDUMP} --debug-info ${first_build}/first
      OUTPUT_VARIABLE dwarf COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCHALL "DW_AT_comp_dir[\t ]*\\(\"[^\"]*\"" entries "${dwarf}")
    get_filename_component(zig_folder ${KESTRAVON_ZIG} DIRECTORY)
    set(elsewhere "")
    foreach(entry IN LISTS entries)
      string(REGEX REPLACE ".*\"(.*)\"$" "\\1" folder "${entry}")
      if(NOT folder STREQUAL "/tmp" AND NOT folder STREQUAL "${zig_folder}/lib")
        list(APPEND elsewhere "${folder}")
      endif()
    endforeach()
    list(REMOVE_DUPLICATES elsewhere)
    if(elsewhere)
      message(WARNING "Zig's cache (ZIG_GLOBAL_CACHE_DIR, ~/.cache/zig by default) holds "
        "${KESTRAVON_ZIG_TARGET} runtime libraries first built in ${elsewhere}: the program's debug "
        "information names that folder, so its debug-symbols package differs from one whose "
        "runtimes were built afresh. Empty the cache to have them built again from /tmp.")
    endif()
  endif()
endif()
