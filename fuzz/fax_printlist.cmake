# The fax print-list file and its ring of recent numbers in the registry.
rx_fuzz_target(fax_printlist
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fax_printlist.cpp
  LIBS rxsettings
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/fax_printlist
  # Each input is a file read and written and a few registry writes.
  RUNS 2000)
