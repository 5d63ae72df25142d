# CLI11 and nlohmann-json: header-only libraries of the host (Debian's
# libcli11-dev and nlohmann-json3-dev). The cross build must not see the
# host's /usr/include, whose C library headers would shadow MinGW's, so each
# library's own folder is copied into a directory of the build tree that
# holds nothing else, and that directory is the include path of both builds.
set(D73_HEADER_ONLY_ROOT "" CACHE PATH
  "Directory that holds CLI/CLI.hpp and nlohmann/json.hpp (default: the host's include directories)")

set(_d73_header_only_dir ${CMAKE_BINARY_DIR}/header_only)

# d73_header_only_library(target folder header): target is an interface
# library whose include directory holds <folder>/<header> and its siblings.
function(d73_header_only_library target folder header)
  set(_var D73_${target}_INCLUDE_DIR)
  # NO_CMAKE_FIND_ROOT_PATH: the cross toolchain re-roots searches into the
  # MinGW sysroot, where these host packages are not.
  find_path(${_var} NAMES ${folder}/${header}
    HINTS ${D73_HEADER_ONLY_ROOT}
    PATHS /usr/include /usr/local/include
    NO_CMAKE_FIND_ROOT_PATH)
  if(NOT ${_var})
    message(FATAL_ERROR "${folder}/${header} not found: install it or set D73_HEADER_ONLY_ROOT")
  endif()
  file(COPY ${${_var}}/${folder} DESTINATION ${_d73_header_only_dir})
  add_library(${target} INTERFACE)
  target_include_directories(${target} SYSTEM INTERFACE ${_d73_header_only_dir})
endfunction()

d73_header_only_library(cli11 CLI CLI.hpp)
d73_header_only_library(nlohmann_json nlohmann json.hpp)
