# The fuzz targets of the table of the input formats: the names its rows give
# as .fuzzTarget (src/formats/input_formats.cpp), in table order, as
# MIGRASTAT_FORMAT_FUZZ_TARGETS. The harness (fuzz/formats/formats_fuzz.cpp)
# is told how many were found and stops when the table holds another number.
set(input_formats_table ${PROJECT_SOURCE_DIR}/src/formats/input_formats.cpp)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${input_formats_table})
file(STRINGS ${input_formats_table} fuzz_target_lines REGEX "\\.fuzzTarget = \"[a-z_]+\"")
set(MIGRASTAT_FORMAT_FUZZ_TARGETS)
foreach(line IN LISTS fuzz_target_lines)
  string(REGEX REPLACE ".*\\.fuzzTarget = \"([a-z_]+)\".*" "\\1" fuzz_target "${line}")
  list(APPEND MIGRASTAT_FORMAT_FUZZ_TARGETS ${fuzz_target})
endforeach()
list(LENGTH MIGRASTAT_FORMAT_FUZZ_TARGETS MIGRASTAT_FORMAT_FUZZ_TARGET_COUNT)
