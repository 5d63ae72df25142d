# Debug information of the shipped Windows binaries goes into a file of its
# own beside each one (<file>.debug, found by debuggers through the
# .gnu_debuglink section), as MSVC keeps it in a .pdb. MinGW otherwise puts
# the DWARF sections inside the image; Windows maps them from the file and
# never touches them, but Wine reads every section of an image into private
# memory: several MiB of the agent's private bytes that hold nothing it runs.
function(d73_separate_debug_info target)
  if(NOT (WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_OBJCOPY))
    return()
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}>
            $<TARGET_FILE:${target}>.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-debug
            --add-gnu-debuglink=$<TARGET_FILE:${target}>.debug $<TARGET_FILE:${target}>
    VERBATIM)
endfunction()
