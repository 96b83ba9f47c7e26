# Run by cpack after it made the packages (CPACK_POST_BUILD_SCRIPTS): sets
# each package's Installed-Size as dpkg-gencontrol counts it for Debian's
# own packages. dpkg-gencontrol walks the whole package tree it is given,
# DEBIAN/ too, at the point where that folder holds the maintainer scripts
# (and any other control files) but not yet the control file it writes nor
# the md5sums made after it: each regular file and symbolic link its size
# rounded up to a KiB (a file linked twice counted once), every other entry
# (each folder, the top one and DEBIAN/ included) 1 KiB. CPack's DEB
# generator adds up the files' lengths through the links (the programs'
# links in bin/ counted as the programs) and the folders at their block
# size (4 KiB each), and leaves the maintainer scripts out. The package is
# then made again from its own contents with dpkg-deb, dated by
# SOURCE_DATE_EPOCH (the cpack project file sets it), so that two builds of
# one commit still give the same bytes.
cmake_policy(SET CMP0009 NEW)
find_program(_dpkg_deb dpkg-deb)
if(NOT _dpkg_deb)
  message(FATAL_ERROR "dpkg-deb is needed to set the packages' Installed-Size")
endif()
foreach(_deb ${CPACK_PACKAGE_FILES})
  if(NOT _deb MATCHES "\\.deb$")
    continue()
  endif()
  get_filename_component(_name "${_deb}" NAME)
  get_filename_component(_dir "${_deb}" DIRECTORY)
  set(_work "${_dir}/installed-size-${_name}")
  file(REMOVE_RECURSE "${_work}")
  execute_process(COMMAND ${_dpkg_deb} -R "${_deb}" "${_work}"
    RESULT_VARIABLE _status ERROR_VARIABLE _error)
  if(NOT _status EQUAL 0)
    message(FATAL_ERROR "dpkg-deb -R ${_deb} failed: ${_error}")
  endif()
  # The tree as dpkg-gencontrol sees it: the top folder, the installed
  # files and DEBIAN/ with the maintainer scripts, without the control
  # file and md5sums that come after the count. (cpack makes no hard
  # links, and dpkg-deb -R would keep them: a file's inode is counted once.)
  file(GLOB_RECURSE _entries LIST_DIRECTORIES true "${_work}/*")
  set(_kib 1)
  set(_inodes "")
  foreach(_entry ${_entries})
    if(_entry STREQUAL "${_work}/DEBIAN/control" OR _entry STREQUAL "${_work}/DEBIAN/md5sums")
      continue()
    endif()
    if(IS_SYMLINK "${_entry}")
      # A link's size is the length of what it names.
      file(READ_SYMLINK "${_entry}" _target)
      string(LENGTH "${_target}" _bytes)
      math(EXPR _kib "${_kib} + (${_bytes} + 1023) / 1024")
    elseif(IS_DIRECTORY "${_entry}")
      math(EXPR _kib "${_kib} + 1")
    else()
      execute_process(COMMAND stat -c "%d:%i:%h" "${_entry}" OUTPUT_VARIABLE _inode OUTPUT_STRIP_TRAILING_WHITESPACE)
      if(NOT _inode MATCHES ":1$")
        if(_inode IN_LIST _inodes)
          continue()
        endif()
        list(APPEND _inodes "${_inode}")
      endif()
      file(SIZE "${_entry}" _bytes)
      math(EXPR _kib "${_kib} + (${_bytes} + 1023) / 1024")
    endif()
  endforeach()
  file(READ "${_work}/DEBIAN/control" _control)
  string(REGEX REPLACE "(^|\n)Installed-Size: [0-9]*\n" "\\1Installed-Size: ${_kib}\n" _control "${_control}")
  file(WRITE "${_work}/DEBIAN/control" "${_control}")
  # The archives compressed as cpack compressed them.
  execute_process(COMMAND ar t "${_deb}" OUTPUT_VARIABLE _members)
  set(_compression gzip)
  if(_members MATCHES "data\\.tar\\.xz")
    set(_compression xz)
  elseif(_members MATCHES "data\\.tar\\.zst")
    set(_compression zstd)
  elseif(_members MATCHES "data\\.tar\n")
    set(_compression none)
  endif()
  execute_process(COMMAND ${_dpkg_deb} --root-owner-group -Z${_compression} -b "${_work}" "${_deb}"
    RESULT_VARIABLE _status OUTPUT_QUIET ERROR_VARIABLE _error)
  file(REMOVE_RECURSE "${_work}")
  if(NOT _status EQUAL 0)
    message(FATAL_ERROR "dpkg-deb -b ${_deb} failed: ${_error}")
  endif()
endforeach()
