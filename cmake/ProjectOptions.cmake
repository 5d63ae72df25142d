# Compiler settings shared by every target of the project.
add_library(project_options INTERFACE)

if(MSVC)
  target_compile_options(project_options INTERFACE /W4 /permissive- /utf-8 /Zc:__cplusplus)
  target_compile_definitions(project_options INTERFACE _CRT_SECURE_NO_WARNINGS)
else()
  target_compile_options(project_options INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
    -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Woverloaded-virtual
    -Wnull-dereference -Wimplicit-fallthrough -Werror)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # GCC 12 reports impossible overlaps inside libstdc++'s own std::string
    # code at -O3 (GCC bug 105651); the warning says nothing about ours.
    target_compile_options(project_options INTERFACE -Wno-restrict)
  endif()
endif()

if(MINGW)
  # The exe ships alone: no libstdc++/libgcc/winpthread DLL beside it.
  target_link_options(project_options INTERFACE -static -static-libgcc -static-libstdc++)
endif()

if(D73_SANITIZE AND NOT WIN32)
  string(REPLACE ";" "," _d73_san "${D73_SANITIZE}")
  target_compile_options(project_options INTERFACE -fsanitize=${_d73_san} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(project_options INTERFACE -fsanitize=${_d73_san})
endif()

if(D73_BUILD_FUZZERS)
  if(WIN32 OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "The fuzz targets need clang and the simulation backend")
  endif()
  # Coverage feedback from every library but the simulation; the fuzz targets
  # link libFuzzer's main.
  set(_d73_ignorelist "${PROJECT_SOURCE_DIR}/fuzz/coverage_ignorelist.txt")
  if(CMAKE_GENERATOR MATCHES "Ninja")
    # Ninja compiles in the build folder: a path from there is the same in
    # every clone, so ccache finds what another clone compiled.
    file(RELATIVE_PATH _d73_ignorelist "${CMAKE_BINARY_DIR}" "${_d73_ignorelist}")
  endif()
  target_compile_options(project_options INTERFACE -fsanitize=fuzzer-no-link
                                                   -fsanitize-coverage-ignorelist=${_d73_ignorelist})
endif()
