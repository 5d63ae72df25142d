# The per-user installer, D73Hid-setup.exe, made by NSIS's makensis (which
# runs on Linux too): `cmake --build <dir> --target installer`.
find_program(D73_MAKENSIS makensis)
if(NOT D73_MAKENSIS)
  message(STATUS "makensis not found: no installer target")
  return()
endif()

set(D73_INSTALLER ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/D73Hid-setup.exe)

# The programs the installer packs are known only once every directory has
# been read: d73ctl is packed whenever the build has it.
function(d73_add_installer)
  set(script ${CMAKE_SOURCE_DIR}/installer/D73Hid.nsi)
  set(strings ${CMAKE_SOURCE_DIR}/installer/String.xml)
  set(defines -DAGENT=$<TARGET_FILE:D73Hid> -DHOOK=$<TARGET_FILE:hidGetKey>
    -DOSD=$<TARGET_FILE:OSD> -DTRAY=$<TARGET_FILE:QvlIcon> -DCONFIG=$<TARGET_FILE:D73Config>
    -DSTRINGS=${strings}
    -DVERSION=${PROJECT_VERSION})
  set(programs D73Hid hidGetKey OSD QvlIcon D73Config)
  if(TARGET d73ctl)
    list(APPEND defines -DCTL=$<TARGET_FILE:d73ctl>)
    list(APPEND programs d73ctl)
  endif()
  add_custom_command(
    OUTPUT ${D73_INSTALLER}
    COMMAND ${D73_MAKENSIS} -V2 -WX ${defines} -DOUTFILE=${D73_INSTALLER} ${script}
    DEPENDS ${script} ${strings} ${programs}
    COMMENT "Making D73Hid-setup.exe"
    VERBATIM)
  add_custom_target(installer DEPENDS ${D73_INSTALLER})
  if(TARGET installer_tests)
    add_dependencies(installer_tests installer)
    if(TARGET d73ctl)
      target_compile_definitions(installer_tests PRIVATE D73_INSTALLER_PACKS_D73CTL)
    endif()
  endif()
endfunction()
cmake_language(DEFER CALL d73_add_installer)
