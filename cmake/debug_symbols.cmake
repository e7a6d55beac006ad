# Debug information for the Linux programs that ship in .debs (the Zig Release builds). The
# program keeps it in the build folder; its Debian package holds the program stripped, and a
# debug-symbols package beside it (<name>-dbgsym_<version>_<arch>.ddeb,
# cmake/debian_packages.cmake) holds it under /usr/lib/debug/.build-id/, where gdb looks it
# up by the program's build ID, so that an address from a crash report can be matched to a
# function and a line.
#
# The build ID is the SHA-1 of the stripped program (cmake/set_build_id.py), not the linker's hash,
# which covers the debug information: that names the folders Zig and its cache are in, and the
# package must be the same bytes wherever they are. The source and build folders are written in
# it as ".", so that source names read ./src/..., which a debugger started in a checkout of the
# commit finds.
#
# kestravon_build_id(<target>): gives an executable target that build ID.
set(KESTRAVON_DEBUG_SYMBOLS OFF)
if(KESTRAVON_ZIG AND CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_BUILD_TYPE STREQUAL "Release")
  set(KESTRAVON_DEBUG_SYMBOLS ON)
  # The last map that matches wins: the build folder may lie inside the source folder.
  target_compile_options(kestravon_build_options INTERFACE "-ffile-prefix-map=${PROJECT_SOURCE_DIR}=." "-ffile-prefix-map=${CMAKE_BINARY_DIR}=.")
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  # LLVM's tools read every processor's programs.
  find_program(KESTRAVON_OBJCOPY llvm-objcopy REQUIRED)
  find_program(KESTRAVON_READELF llvm-readelf REQUIRED)
endif()

function(kestravon_build_id target)
  if(NOT KESTRAVON_DEBUG_SYMBOLS)
    return()
  endif()
  # A note of 20 zero bytes, which the script then fills in.
  string(REPEAT 0 40 zero_id)
  target_link_options(${target} PRIVATE LINKER:--build-id=0x${zero_id})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/set_build_id.py ${KESTRAVON_OBJCOPY}
      $<TARGET_FILE:${target}>
    VERBATIM)
endfunction()
