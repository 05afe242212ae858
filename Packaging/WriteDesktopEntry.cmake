# Run by `cmake --install`: writes the launcher entry straight into the prefix, with the absolute
# path of the program being installed, so that --prefix and PREFIX are followed and no PATH is
# needed. In: TAMBERLYN_ENTRY_TEMPLATE and the installing CMAKE_INSTALL_PREFIX.
include("${CMAKE_CURRENT_LIST_DIR}/InstalledFile.cmake")
set(program "${CMAKE_INSTALL_PREFIX}/bin/tamberlyn")
# A quoted Exec argument escapes ", `, $ and \ with a backslash, the entry's string rules
# double every backslash again, and % starts a field code.
string(REPLACE "\\" "\\\\" quoted "${program}")
foreach(special "\"" "`" "$")
  string(REPLACE "${special}" "\\${special}" quoted "${quoted}")
endforeach()
string(REPLACE "\\" "\\\\" quoted "${quoted}")
string(REPLACE "%" "%%" quoted "${quoted}")
set(TAMBERLYN_EXEC "\"${quoted}\"")
file(READ "${TAMBERLYN_ENTRY_TEMPLATE}" template)
string(CONFIGURE "${template}" entry @ONLY)
tamberlyn_install_text(share/applications/tamberlyn.desktop "${entry}")
