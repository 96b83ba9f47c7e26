# Run by cpack once the files are installed into its staging folder and
# stripped (CPACK_PRE_BUILD_SCRIPTS), before it makes the packages: every
# program and library loses its .comment section (the compilers' version
# texts, which nothing reads at run time), as Debian's own packaging tools
# strip it.
file(GLOB_RECURSE _files LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(_file ${_files})
  if(IS_SYMLINK "${_file}")
    continue()
  endif()
  file(READ "${_file}" _magic LIMIT 4 HEX)
  if(NOT _magic STREQUAL "7f454c46")
    continue()
  endif()
  execute_process(COMMAND "${CPACK_VESTRA_OBJCOPY}" --remove-section=.comment "${_file}"
    RESULT_VARIABLE _status ERROR_VARIABLE _error)
  if(NOT _status EQUAL 0)
    message(FATAL_ERROR "objcopy --remove-section=.comment ${_file} failed: ${_error}")
  endif()
endforeach()
