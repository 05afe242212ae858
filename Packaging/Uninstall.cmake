# `make uninstall`: removes exactly the files the last `cmake --install` of a build folder
# wrote, as listed in its install_manifest.txt (MANIFEST). Where this build folder installed
# nothing (the checkout installed from may be gone), the list an installed copy keeps under
# PREFIX says what to remove. Folders stay: they may hold others' files. The user's settings
# and support folder are never touched.
set(kept_list "share/tamberlyn/installed-files.txt")
if(MANIFEST AND EXISTS "${MANIFEST}")
  file(STRINGS "${MANIFEST}" installed)
elseif(PREFIX AND EXISTS "${PREFIX}/${kept_list}")
  file(STRINGS "${PREFIX}/${kept_list}" relative_paths)
  set(installed "")
  foreach(relative IN LISTS relative_paths)
    # Only paths inside the prefix, whatever the list says.
    if(relative STREQUAL "" OR IS_ABSOLUTE "${relative}" OR relative MATCHES "(^|/)\\.\\.(/|$)")
      continue()
    endif()
    list(APPEND installed "${PREFIX}/${relative}")
  endforeach()
else()
  message(STATUS "Nothing to uninstall: no ${MANIFEST}, and nothing installed under ${PREFIX}")
  return()
endif()
foreach(path IN LISTS installed)
  if(EXISTS "${path}" OR IS_SYMLINK "${path}")
    file(REMOVE "${path}")
    message(STATUS "Removed ${path}")
  endif()
  # The folder of that list is Tamberlyn's own: it goes once empty.
  if(path MATCHES "/${kept_list}$")
    get_filename_component(own_folder "${path}" DIRECTORY)
    file(GLOB left "${own_folder}/*")
    if(IS_DIRECTORY "${own_folder}" AND NOT left)
      file(REMOVE_RECURSE "${own_folder}")
    endif()
  endif()
endforeach()
if(MANIFEST AND EXISTS "${MANIFEST}")
  file(REMOVE "${MANIFEST}")
endif()
