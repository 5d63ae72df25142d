# d73_add_version_resource(target DESCRIPTION text [MANIFEST file]
#                          [RESOURCES file]): gives a shipped program or
# library the project's version resource and icon, a program its manifest,
# and compiles the program's own resources (an .rc fragment) with them: the
# icons of two resource files would clash at link time. Windows builds only.
set(D73_APP_ICON ${CMAKE_SOURCE_DIR}/shipped/resources/d73.ico)
set(D73_APP_MANIFEST ${CMAKE_SOURCE_DIR}/shipped/resources/app.manifest)

function(d73_add_version_resource target)
  cmake_parse_arguments(V "" "DESCRIPTION;MANIFEST;RESOURCES" "" ${ARGN})
  get_target_property(type ${target} TYPE)
  get_target_property(output ${target} OUTPUT_NAME)
  if(NOT output)
    set(output ${target})
  endif()
  set(D73_RC_NAME ${output})
  set(D73_RC_DESCRIPTION "${V_DESCRIPTION}")
  set(D73_RC_ICON ${D73_APP_ICON})
  if(type STREQUAL "SHARED_LIBRARY")
    set(D73_RC_FILENAME ${output}.dll)
    set(D73_RC_FILETYPE VFT_DLL)
  else()
    set(D73_RC_FILENAME ${output}.exe)
    set(D73_RC_FILETYPE VFT_APP)
  endif()
  set(D73_RC_MANIFEST "${V_MANIFEST}")
  set(D73_RC_RESOURCES "")
  if(V_RESOURCES)
    set(D73_RC_RESOURCES "#include \"${V_RESOURCES}\"")
  endif()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/templates/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${D73_APP_ICON};${V_MANIFEST};${V_RESOURCES}")
  if(V_MANIFEST)
    if(MSVC)
      # The MSVC linker embeds a manifest source itself; a second one in the
      # resource would clash with it.
      target_sources(${target} PRIVATE ${V_MANIFEST})
    else()
      set_source_files_properties(${rc} PROPERTIES COMPILE_DEFINITIONS D73_RC_MANIFEST)
    endif()
  endif()
endfunction()
