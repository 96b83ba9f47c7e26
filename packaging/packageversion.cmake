# The Debian packages' version of a build: the project's version, "+", and
# the place in the history of the commit built, the number of commits up to
# it (git rev-list --count HEAD). Every later commit has more commits behind
# it, so its packages are a higher version, and every such version lies
# above the plain "1.2.10" of the builds before this numbering:
#
#   1.2.10  <  1.2.10+0  <  1.2.10+0+unknown  <  1.2.10+1  <  ...  <  1.2.10+412
#
# A source without its history (an archive, a shallow clone, whose count
# would be that of the commits fetched, or no git at hand) cannot be
# placed: it is "<version>+0+unknown", above the builds before this
# numbering, so that it takes over from their single package, and below
# every build whose place is known, so that any of those replaces it.
#
# include()d by the project (vestra_package_version), or run as a script
# that prints the version of a source folder:
#
#   cmake -DSOURCE=<folder> -DBASE=<project version> -P packageversion.cmake
#
# or the date of a source folder, for the build's dates:
#
#   cmake -DSOURCE=<folder> -DDATE=ON -P packageversion.cmake

# The first version whose programs' package does not hold the error sound's
# player: the first of this numbering. The first packages, of version
# 1.2.10, held libVestraSound.so in corvanix-vestra itself (those built
# after the player got a package of its own were 1.2.10 too).
set(VESTRA_SOUND_SPLIT_VERSION "1.2.10+0")

# Reads the history of the source in `source`: sets `count` to the number
# of commits up to the one checked out (git rev-list --count HEAD), empty
# when the source cannot be placed in its history; `why` to the reason it
# cannot, in words for the configure step (empty when it can); `depends` to
# the files of the history whose change (a commit, a checkout) calls for
# the version to be decided again (empty without history).
# Read once per source and configure step (the version and the date both
# ask), so that a warning is given once.
function(vestra_source_history count why depends source)
  get_filename_component(_key "${source}" REALPATH)
  string(MAKE_C_IDENTIFIER "${_key}" _key)
  get_property(_known GLOBAL PROPERTY VESTRA_HISTORY_${_key} SET)
  if(_known)
    foreach(_part count why depends)
      get_property(_value GLOBAL PROPERTY VESTRA_HISTORY_${_key}_${_part})
      set(${${_part}} "${_value}" PARENT_SCOPE)
    endforeach()
    return()
  endif()
  set(_count "")
  set(_why "")
  set(_files)
  find_program(VESTRA_GIT git)
  if(NOT VESTRA_GIT)
    set(_why "git is not installed, so the source's history cannot be read (apt-get install git)")
  else()
    # The history is read whoever owns the checkout: root builds an
    # operator's clone as it is ("Everything is done as root"), and git
    # refuses a repository of another account unless told that this one
    # folder is safe, for these calls alone.
    get_filename_component(_source_real "${source}" REALPATH)
    set(_git ${VESTRA_GIT} -c "safe.directory=${_source_real}")
    execute_process(COMMAND ${_git} rev-parse --is-shallow-repository
      WORKING_DIRECTORY "${source}" RESULT_VARIABLE _shallow_status
      OUTPUT_VARIABLE _shallow OUTPUT_STRIP_TRAILING_WHITESPACE
      ERROR_VARIABLE _shallow_error ERROR_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND ${_git} rev-parse --show-toplevel
      WORKING_DIRECTORY "${source}" RESULT_VARIABLE _top_status
      OUTPUT_VARIABLE _top OUTPUT_STRIP_TRAILING_WHITESPACE
      ERROR_VARIABLE _top_error ERROR_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND ${_git} rev-list --count HEAD
      WORKING_DIRECTORY "${source}" RESULT_VARIABLE _count_status
      OUTPUT_VARIABLE _git_count OUTPUT_STRIP_TRAILING_WHITESPACE
      ERROR_VARIABLE _count_error ERROR_STRIP_TRAILING_WHITESPACE)
    # Only the source's own history counts: a source folder unpacked inside
    # another repository's tree is not that repository's commit.
    get_filename_component(_top_real "${_top}" REALPATH)
    if(_shallow_status EQUAL 0 AND _shallow STREQUAL "false" AND _top_status EQUAL 0
       AND _top_real STREQUAL _source_real AND _count_status EQUAL 0 AND _git_count MATCHES "^[1-9][0-9]*$")
      set(_count "${_git_count}")
      foreach(_name HEAD logs/HEAD)
        execute_process(COMMAND ${_git} rev-parse --git-path ${_name}
          WORKING_DIRECTORY "${source}" OUTPUT_VARIABLE _path OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        get_filename_component(_path "${_path}" ABSOLUTE BASE_DIR "${source}")
        if(_path AND EXISTS "${_path}")
          list(APPEND _files "${_path}")
        endif()
      endforeach()
    elseif(EXISTS "${source}/.git" AND NOT (_shallow_status EQUAL 0 AND _top_status EQUAL 0 AND _count_status EQUAL 0))
      # A source with a history of its own that git cannot read (a broken
      # .git, a git too old for it) is not a source without history: say
      # why, in git's words, rather than number it as an archive.
      set(_words)
      foreach(_error _shallow_error _top_error _count_error)
        if(${_error} AND NOT _words)
          set(_words "${${_error}}")
        endif()
      endforeach()
      set(_why "git cannot read the source's history")
      # git's words on lines of their own, as git wrote them (a line that
      # starts with a space is not refilled).
      string(REPLACE "\n" "\n  " _words "${_words}")
      message(WARNING "The packages' version is unknown: git cannot read the source's history:\n  ${source}: ${_words}")
    elseif(_shallow_status EQUAL 0 AND _shallow STREQUAL "true" AND _top_real STREQUAL _source_real)
      set(_why "the source is a shallow clone, whose history is cut, so its commits cannot be counted (git fetch --unshallow gives it its place)")
    elseif(_top_status EQUAL 0 AND NOT _top_real STREQUAL _source_real)
      set(_why "the source folder has no history of its own: it lies inside the repository ${_top_real}, whose commits are not its own")
    else()
      set(_why "the source has no history (no .git: an archive or a copy of the files)")
    endif()
  endif()
  set_property(GLOBAL PROPERTY VESTRA_HISTORY_${_key} ON)
  set_property(GLOBAL PROPERTY VESTRA_HISTORY_${_key}_count "${_count}")
  set_property(GLOBAL PROPERTY VESTRA_HISTORY_${_key}_why "${_why}")
  set_property(GLOBAL PROPERTY VESTRA_HISTORY_${_key}_depends "${_files}")
  set(${count} "${_count}" PARENT_SCOPE)
  set(${why} "${_why}" PARENT_SCOPE)
  set(${depends} "${_files}" PARENT_SCOPE)
endfunction()

# Sets `out` to the package version of the source in `source` for the
# project version `base`, `depends` to the files of the history whose
# change calls for the version to be decided again, and `why` to the reason
# a version is "<base>+0+unknown" (empty for a placed one).
function(vestra_package_version out depends why source base)
  vestra_source_history(_count _why _files "${source}")
  if(_count)
    set(${out} "${base}+${_count}" PARENT_SCOPE)
  else()
    set(${out} "${base}+0+unknown" PARENT_SCOPE)
  endif()
  set(${depends} "${_files}" PARENT_SCOPE)
  set(${why} "${_why}" PARENT_SCOPE)
endfunction()

# The date of every source that cannot be placed in its history (an
# archive, a shallow clone, no git at hand): 1 January 2026, 00:00 UTC.
# Such a source's version is "<base>+0+unknown" whichever way it came, so
# it takes one date too: one version, one package.
set(VESTRA_SOURCE_DATE_FIXED 1767225600)

# Sets `out` to the time, in seconds since the epoch, that every date of a
# build comes from (the programs' build date, the manual pages' and the
# changelog's dates, the resources' and files' times in the packages), so
# that two builds of one commit are the same: SOURCE_DATE_EPOCH where the
# environment gives it, else the date of the commit for a source placed in
# its history (git log -1 --format=%ct), else, for a source whose version
# is "+0+unknown", VESTRA_SOURCE_DATE_FIXED. `how` says which of the three.
function(vestra_source_date_epoch out how source)
  if(DEFINED ENV{SOURCE_DATE_EPOCH} AND "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
    set(${out} "$ENV{SOURCE_DATE_EPOCH}" PARENT_SCOPE)
    set(${how} "given" PARENT_SCOPE)
    return()
  endif()
  set(_epoch "${VESTRA_SOURCE_DATE_FIXED}")
  set(_how "fixed")
  vestra_source_history(_count _why _files "${source}")
  if(_count)
    get_filename_component(_source_real "${source}" REALPATH)
    execute_process(COMMAND ${VESTRA_GIT} -c "safe.directory=${_source_real}" log -1 --format=%ct
      WORKING_DIRECTORY "${source}" RESULT_VARIABLE _log_status
      OUTPUT_VARIABLE _log OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(_log_status EQUAL 0 AND _log MATCHES "^[0-9]+$")
      set(_epoch "${_log}")
      set(_how "commit")
    endif()
  endif()
  set(${out} "${_epoch}" PARENT_SCOPE)
  set(${how} "${_how}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(DEFINED SOURCE AND DATE)
    # cmake -DSOURCE=<folder> -DDATE=ON -P packageversion.cmake: the source's
    # date in seconds since the epoch.
    vestra_source_date_epoch(_epoch _how "${SOURCE}")
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${_epoch}")
    return()
  endif()
  if(NOT DEFINED SOURCE OR NOT DEFINED BASE)
    message(FATAL_ERROR "usage: cmake -DSOURCE=<folder> -DBASE=<version> -P packageversion.cmake")
  endif()
  vestra_package_version(_version _depends _why "${SOURCE}" "${BASE}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${_version}")
endif()
