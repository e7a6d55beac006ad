# Checks the build attributes of a 32-bit ARM program (readelf -A): built for VFPv3-D16, the
# floating point of Debian's armhf baseline, and with no NEON (Advanced SIMD) at all.
#   cmake -DPROGRAM=<executable> -P check_arm_attributes.cmake
find_program(READELF readelf REQUIRED)
execute_process(COMMAND ${READELF} -A ${PROGRAM} OUTPUT_VARIABLE attributes RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "readelf -A failed on ${PROGRAM}")
endif()
if(NOT attributes MATCHES "Tag_FP_arch: VFPv3-D16\n")
  message(FATAL_ERROR "${PROGRAM} is not built for VFPv3-D16:\n${attributes}")
endif()
if(attributes MATCHES "Tag_Advanced_SIMD_arch")
  message(FATAL_ERROR "${PROGRAM} uses NEON:\n${attributes}")
endif()
message(STATUS "${PROGRAM}: VFPv3-D16, no NEON")
