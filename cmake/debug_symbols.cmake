# Debug information for the Linux Release programs. A program keeps it in the build folder; its
# Debian package ships the program without it, and a debug-symbols package beside it
# (<name>-dbgsym_<version>_<arch>.ddeb, cmake/install_and_package.cmake) holds it under
# /usr/lib/debug/.build-id/, where gdb looks it up by the program's build ID, so that an address
# from a crash report can be matched to a function and a line.
#
# Two builds of one commit ship the same bytes only if the debug information names no folder the
# build ran in: the source and build folders are both written as ".", so source names read
# ./src/..., which a debugger started in a checkout of the commit finds. (Zig's runtime libraries
# name Zig's own library folder; cmake/zig.cmake sees to that.) The build ID is a hash of the whole
# program, debug information included, and so the same for the same bytes.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux" OR NOT CMAKE_BUILD_TYPE STREQUAL "Release")
  return()
endif()

# The last map that matches wins: the build folder may lie inside the source folder.
add_compile_options("-ffile-prefix-map=${PROJECT_SOURCE_DIR}=." "-ffile-prefix-map=${CMAKE_BINARY_DIR}=.")
add_link_options(LINKER:--build-id=sha1)
