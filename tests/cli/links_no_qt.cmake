# Fails when PROGRAM needs a Qt library at run time: the command line must
# run on a machine without Qt.
#   cmake -DPROGRAM=<file> -P links_no_qt.cmake
file(GET_RUNTIME_DEPENDENCIES EXECUTABLES "${PROGRAM}"
  RESOLVED_DEPENDENCIES_VAR resolved UNRESOLVED_DEPENDENCIES_VAR unresolved)
set(qt "")
foreach(library IN LISTS resolved unresolved)
  if(library MATCHES "libQt")
    list(APPEND qt "${library}")
  endif()
endforeach()
if(qt)
  message(FATAL_ERROR "${PROGRAM} needs Qt: ${qt}")
endif()
list(LENGTH resolved count)
message(STATUS "${PROGRAM}: ${count} libraries, none of Qt")
