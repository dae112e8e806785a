# Fails when a file of src/ includes a header of a layer it may not use.
# The layers share one include root (src/), so an upward include of a header
# would otherwise compile; this check is what makes it fail the build.
#   cmake -DSOURCE_DIR=<src> -DSTAMP=<file> -P check_layers.cmake
cmake_minimum_required(VERSION 3.22)
# Each folder may include its own headers and those of the folders listed.
set(uses_numeric numeric)
set(uses_data numeric data)
set(uses_model numeric data model)
set(uses_sampler numeric data model sampler)
set(uses_report numeric data model sampler report)
set(uses_checkpoint numeric data model sampler report checkpoint)
set(uses_run numeric data model sampler report checkpoint run)
set(uses_simulate numeric simulate)
# Beside the engine: how names are written outside the report.
set(uses_text text)
# Beside the engine: reads and writes traces and summarises chains.
set(uses_diagnose text diagnose)
# Beside the engine: the field's genotype formats into the program's own text,
# and a VCF straight into the genotype reader's tables (data).
set(uses_formats numeric data formats)
# Front-end layers: the results file (JSON) and its plots (Qt painting).
set(uses_results numeric data model sampler report checkpoint run text diagnose results)
set(uses_plot numeric data model sampler report checkpoint run text diagnose results plot)
set(uses_cli numeric data model sampler report checkpoint run simulate text diagnose formats results plot cli)
set(uses_app numeric data model sampler report checkpoint run text diagnose formats results plot app)
# Layers below the front ends: no widget, command-line or JSON library.
set(engine_layers numeric data model sampler report checkpoint run simulate text diagnose formats)

# platform, the system calls on files with their Windows forms, is below
# every layer: each may use it.
get_cmake_property(variables VARIABLES)
foreach(variable IN LISTS variables)
  if(variable MATCHES "^uses_")
    list(APPEND ${variable} platform)
  endif()
endforeach()
set(uses_platform platform)
list(APPEND engine_layers platform)

file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
set(violations 0)
foreach(file IN LISTS files)
  string(REGEX MATCH "^[^/]+" layer "${file}")
  if(NOT DEFINED uses_${layer})
    message(SEND_ERROR "src/${file}: folder '${layer}' is not a known layer (add it to cmake/check_layers.cmake)")
    math(EXPR violations "${violations} + 1")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${file}" lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    if(line MATCHES "#[ \t]*include[ \t]*\"([^\"/]+)/")
      set(used "${CMAKE_MATCH_1}")
      if(NOT used IN_LIST uses_${layer})
        string(REPLACE ";" ", " allowed "${uses_${layer}}")
        message(SEND_ERROR "src/${file}: '${line}' reaches up into '${used}'; ${layer} may use only: ${allowed}")
        math(EXPR violations "${violations} + 1")
      endif()
    elseif(NOT layer STREQUAL "formats" AND line MATCHES "#[ \t]*include[ \t]*<htslib/")
      message(SEND_ERROR "src/${file}: '${line}': htslib is used by formats only, which reads VCF and BCF with it")
      math(EXPR violations "${violations} + 1")
    elseif(layer IN_LIST engine_layers AND line MATCHES "#[ \t]*include[ \t]*<(Q[A-Za-z]*|CLI/|nlohmann/)")
      message(SEND_ERROR "src/${file}: '${line}': the engine includes no widget, command-line or JSON header")
      math(EXPR violations "${violations} + 1")
    endif()
  endforeach()
endforeach()
if(violations GREATER 0)
  message(FATAL_ERROR "${violations} include(s) against the layer order; see docs/architecture.md, Layout")
endif()
if(STAMP)
  file(WRITE "${STAMP}" "layers ok\n")
endif()
