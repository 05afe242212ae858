# `make uninstall`: removes what is installed under PREFIX, as the list installed there says
# (share/tamberlyn/installed-files.txt): its files, then the folders the install made, each
# once it is empty, as they may hold others' files by now. Says what it removed, or that nothing
# is installed there. The user's settings, support folder and login item are never touched.
if(NOT PREFIX)
  message(FATAL_ERROR "Give the prefix to uninstall from: -DPREFIX=<prefix>")
endif()
set(own_folder "share/tamberlyn")
set(list_file "${PREFIX}/${own_folder}/installed-files.txt")
if(NOT EXISTS "${list_file}")
  message("Nothing of Tamberlyn is installed under ${PREFIX}.")
  return()
endif()

file(STRINGS "${list_file}" entries)
set(files "")
# The list's own folder is Tamberlyn's, also when an older list does not name it.
set(folders "${own_folder}")
foreach(entry IN LISTS entries)
  # Only paths inside the prefix, whatever the list says.
  if(entry STREQUAL "" OR IS_ABSOLUTE "${entry}" OR entry MATCHES "(^|/)\\.\\.(/|$)")
    continue()
  endif()
  string(REGEX REPLACE "/+$" "" folder "${entry}")
  if(folder STREQUAL entry)
    list(APPEND files "${entry}")
  elseif(NOT folder STREQUAL "")
    list(APPEND folders "${folder}")
  endif()
endforeach()

foreach(file IN LISTS files)
  set(path "${PREFIX}/${file}")
  if(EXISTS "${path}" OR IS_SYMLINK "${path}")
    file(REMOVE "${path}")
    if(EXISTS "${path}" OR IS_SYMLINK "${path}")
      message(FATAL_ERROR "Could not remove ${path}: installed by another user? (sudo make uninstall)")
    endif()
    message(STATUS "Removed ${path}")
  endif()
endforeach()
# A folder sorts before everything inside it: in descending order the deepest come first, and
# the prefix itself (".") last.
list(REMOVE_DUPLICATES folders)
list(SORT folders ORDER DESCENDING)
foreach(folder IN LISTS folders)
  set(path "${PREFIX}/${folder}")
  if(folder STREQUAL ".")
    set(path "${PREFIX}")
  endif()
  if(IS_DIRECTORY "${path}" AND NOT IS_SYMLINK "${path}")
    # rmdir removes only an empty folder.
    execute_process(COMMAND rmdir "${path}" RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
    if(NOT failed)
      message(STATUS "Removed ${path}/")
    endif()
  endif()
endforeach()

# A GTK icon cache lists what the theme held at install time; it is refreshed, never made.
set(hicolor "${PREFIX}/share/icons/hicolor")
find_program(GTK_UPDATE_ICON_CACHE gtk-update-icon-cache)
if(EXISTS "${hicolor}/icon-theme.cache" AND GTK_UPDATE_ICON_CACHE)
  execute_process(COMMAND "${GTK_UPDATE_ICON_CACHE}" -q -t -f "${hicolor}")
endif()
message("Tamberlyn is uninstalled from ${PREFIX}. Your settings, the support folder ~/.tamberlyn "
        "and the login item stay: the README's \"Remove everything\" says how to remove them.")
