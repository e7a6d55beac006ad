# Checks the build attributes of a 32-bit ARM program (readelf -A): built for the floating point FP
# (Tag_FP_arch) of its Debian port's baseline, and with no NEON (Advanced SIMD) at all.
#   cmake -DPROGRAM=<executable> -DFP=<Tag_FP_arch value> -P check_arm_attributes.cmake
find_program(READELF readelf REQUIRED)
execute_process(COMMAND ${READELF} -A ${PROGRAM} OUTPUT_VARIABLE attributes RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "readelf -A failed on ${PROGRAM}")
endif()
string(FIND "${attributes}" "Tag_FP_arch: ${FP}\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${PROGRAM} is not built for ${FP}:\n${attributes}")
endif()
if(attributes MATCHES "Tag_Advanced_SIMD_arch")
  message(FATAL_ERROR "${PROGRAM} uses NEON:\n${attributes}")
endif()
message(STATUS "${PROGRAM}: ${FP}, no NEON")
