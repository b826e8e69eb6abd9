rx_fuzz_target(nt4ini
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/nt4ini.cpp
  LIBS rxztfile rxbase
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/nt4ini)
