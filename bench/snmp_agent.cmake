rx_benchmark(snmp_agent SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/snmp_agent_bench.cpp LIBS rxsnmp)
