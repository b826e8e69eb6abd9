# The fax print-list file and its ring of recent numbers in the registry.
rx_fuzz_target(fax_printlist
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fax_printlist.cpp
  LIBS rxsettings
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/fax_printlist)
if(TARGET fuzz_fax_printlist)
  # Each input is a file read and written and a few registry writes.
  set_tests_properties(fuzz.fax_printlist PROPERTIES ENVIRONMENT "RX_FUZZ_RUNS=2000")
endif()
