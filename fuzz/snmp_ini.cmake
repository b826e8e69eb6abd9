# The line parser of "snmp.ini": the SNMP engine's communities from any file.
rx_fuzz_target(snmp_ini
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/snmp_ini.cpp
  LIBS rxsnmp
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/snmp_ini)
