rx_fuzz_target(snmp_agent
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/snmp_agent.cpp
  LIBS rxdiscovery rxsnmp
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/snmp_agent)
