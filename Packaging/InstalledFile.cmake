# For the install scripts: writes a text file into the prefix as file(INSTALL) would, readable
# by everyone whatever the umask, said as "Installing:" and listed in CMake's install manifest.
function(tamberlyn_install_text relative text)
  set(path "${CMAKE_INSTALL_PREFIX}/${relative}")
  message(STATUS "Installing: $ENV{DESTDIR}${path}")
  file(WRITE "$ENV{DESTDIR}${path}" "${text}")
  file(CHMOD "$ENV{DESTDIR}${path}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  set(CMAKE_INSTALL_MANIFEST_FILES ${CMAKE_INSTALL_MANIFEST_FILES} "${path}" PARENT_SCOPE)
endfunction()
