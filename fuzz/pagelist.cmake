# Page-list parser of the settings core.
rx_fuzz_target(pagelist SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pagelist.cpp LIBS rxsettings
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/pagelist)
