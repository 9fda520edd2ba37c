# Runs at install time, when the prefix is known (it may be given to cmake --install): the
# desktop entry names the installed program by its full path, quoted as desktop entries require,
# and the plan list is laid out unless an operator's list is already there.
set(folder "${CMAKE_INSTALL_PREFIX}/${TOLLVANE_PROGRAM_DIR}")
set(program "${folder}/tollvane")
# Inside the quotes '\', '"', '`' and '$' take a backslash and '%' is doubled; then the
# format's own string escape doubles every backslash.
string(REPLACE "\\" "\\\\" program "${program}")
string(REPLACE "\"" "\\\"" program "${program}")
string(REPLACE "`" "\\`" program "${program}")
string(REPLACE "$" "\\$" program "${program}")
string(REPLACE "%" "%%" program "${program}")
string(REPLACE "\\" "\\\\" program "${program}")
set(TOLLVANE_EXEC "\"${program}\"")
configure_file(${TOLLVANE_DESKTOP_SOURCE}/tollvane.desktop.in ${TOLLVANE_DESKTOP_BINARY}/tollvane.desktop
               @ONLY)
file(INSTALL ${TOLLVANE_DESKTOP_BINARY}/tollvane.desktop
     DESTINATION "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications")

set(plans "$ENV{DESTDIR}${folder}/打铃方案数据")
if(NOT EXISTS "${plans}/edb.ini")
  file(INSTALL ${TOLLVANE_DESKTOP_SOURCE}/edb.ini DESTINATION "${plans}")
endif()
