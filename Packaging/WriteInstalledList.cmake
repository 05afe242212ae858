# Run last by `cmake --install`: the list of what is installed, relative to the prefix, into
# share/tamberlyn/installed-files.txt: the files (TAMBERLYN_FILES, this list among them), then
# the folders the install made (TAMBERLYN_NEW_FOLDERS), each with a trailing "/".
include("${CMAKE_CURRENT_LIST_DIR}/InstalledFile.cmake")
set(text "")
foreach(file IN LISTS TAMBERLYN_FILES)
  string(APPEND text "${file}\n")
endforeach()
foreach(folder IN LISTS TAMBERLYN_NEW_FOLDERS)
  string(APPEND text "${folder}/\n")
endforeach()
tamberlyn_install_text(share/tamberlyn/installed-files.txt "${text}")
