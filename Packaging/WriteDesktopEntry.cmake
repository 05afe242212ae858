# Run by `cmake --install`: writes the launcher entry with the absolute path of the program
# being installed, so that --prefix and PREFIX are followed and no PATH is needed.
# In: TAMBERLYN_ENTRY_TEMPLATE, TAMBERLYN_ENTRY_OUTPUT and the installing CMAKE_INSTALL_PREFIX.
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
configure_file("${TAMBERLYN_ENTRY_TEMPLATE}" "${TAMBERLYN_ENTRY_OUTPUT}" @ONLY)
