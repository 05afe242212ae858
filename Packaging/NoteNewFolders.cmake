# Run by `cmake --install` before anything is copied: which folders of TAMBERLYN_FOLDERS
# (relative to the prefix, "." being the prefix itself) this install makes, together with those
# an earlier install there made, into TAMBERLYN_NEW_FOLDERS. `make uninstall` removes them again
# once they are empty; a folder that was there before stays (/usr/local/bin, ~/.local/share).
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(TAMBERLYN_NEW_FOLDERS "")
foreach(folder IN LISTS TAMBERLYN_FOLDERS)
  if(NOT IS_DIRECTORY "${root}/${folder}")
    list(APPEND TAMBERLYN_NEW_FOLDERS "${folder}")
  endif()
endforeach()
set(previous_list "${root}/share/tamberlyn/installed-files.txt")
if(EXISTS "${previous_list}")
  file(STRINGS "${previous_list}" previous_entries)
  foreach(entry IN LISTS previous_entries)
    string(REGEX REPLACE "/$" "" folder "${entry}")
    list(FIND TAMBERLYN_FOLDERS "${folder}" known)
    if(NOT folder STREQUAL entry AND known GREATER -1)
      list(APPEND TAMBERLYN_NEW_FOLDERS "${folder}")
    endif()
  endforeach()
endif()
list(REMOVE_DUPLICATES TAMBERLYN_NEW_FOLDERS)
