# SNMP answers of a loopback agent written by the input, turned into device
# records by every query of the device query library.
rx_fuzz_target(devquery_snmp
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/devquery_snmp.cpp
  LIBS ruvaqbc_objects rxsnmp rxbase
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/devquery_snmp
  # Each input is a few loopback exchanges.
  RUNS 3000)
