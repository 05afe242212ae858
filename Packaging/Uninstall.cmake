# `make uninstall`: removes exactly the files the last `cmake --install` of a build folder
# wrote, as listed in its install_manifest.txt (MANIFEST). Folders stay: they may hold others'
# files. The user's settings and support folder are never touched.
if(NOT MANIFEST OR NOT EXISTS "${MANIFEST}")
  message(STATUS "Nothing to uninstall: no ${MANIFEST} (nothing installed from this build folder)")
  return()
endif()
file(STRINGS "${MANIFEST}" installed)
foreach(path IN LISTS installed)
  if(EXISTS "${path}" OR IS_SYMLINK "${path}")
    file(REMOVE "${path}")
    message(STATUS "Removed ${path}")
  endif()
endforeach()
file(REMOVE "${MANIFEST}")
