# project_version: an interface target whose users include "project_version.h".
configure_file(${CMAKE_CURRENT_LIST_DIR}/templates/project_version.h.in
               ${CMAKE_BINARY_DIR}/generated/project_version.h @ONLY)
add_library(project_version INTERFACE)
target_include_directories(project_version INTERFACE ${CMAKE_BINARY_DIR}/generated)
