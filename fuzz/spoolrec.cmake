# The spool-record interpreter of the renderer framework: arbitrary record
# streams (lengths, header fields, payload sizes, record orders).
rx_fuzz_target(spoolrec
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/spoolrec.cpp
  LIBS rxpcl5
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/spoolrec)
