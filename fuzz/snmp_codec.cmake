rx_fuzz_target(snmp_codec
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/snmp_codec.cpp
  LIBS rxsnmp
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/snmp_codec)
