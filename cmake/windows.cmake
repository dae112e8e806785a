# Windows. The cross build from Debian (cmake/mingw-w64.cmake,
# scripts/build-windows) is the engine and the command line only: there is
# no Qt, htslib or GoogleTest library for mingw-w64 in Debian. Its
# header-only libraries come from the build machine's Debian headers (CLI11,
# nlohmann-json, and xxHash compiled in from its header), through a folder
# that holds just them, so that no other header of the build machine is
# seen. A build on Windows itself (MSYS2's MinGW, with Qt 6 for Windows)
# finds its libraries as on Linux.
if(NOT CMAKE_CROSSCOMPILING)
  return()
endif()
set(MIGRASTAT_WITH_GUI OFF)
set(MIGRASTAT_WITH_TESTS OFF)
set(MIGRASTAT_WITH_BENCH OFF)
set(MIGRASTAT_WITH_VCF OFF)
set(MIGRASTAT_HOST_INCLUDE /usr/include CACHE PATH "Where CLI11, nlohmann-json and xxHash's headers are")
set(host_headers ${PROJECT_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${host_headers})
foreach(item CLI nlohmann xxhash.h)
  if(NOT EXISTS ${MIGRASTAT_HOST_INCLUDE}/${item})
    message(FATAL_ERROR "${MIGRASTAT_HOST_INCLUDE}/${item} not found (Debian: libcli11-dev, nlohmann-json3-dev, libxxhash-dev)")
  endif()
  if(NOT EXISTS ${host_headers}/${item})
    file(CREATE_LINK ${MIGRASTAT_HOST_INCLUDE}/${item} ${host_headers}/${item} SYMBOLIC)
  endif()
endforeach()
add_library(CLI11::CLI11 INTERFACE IMPORTED GLOBAL)
target_include_directories(CLI11::CLI11 SYSTEM INTERFACE ${host_headers})
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${host_headers})
add_library(migrastat_xxhash_header INTERFACE IMPORTED GLOBAL)
target_include_directories(migrastat_xxhash_header SYSTEM INTERFACE ${host_headers})
target_compile_definitions(migrastat_xxhash_header INTERFACE XXH_INLINE_ALL)
