rx_fuzz_target(inf_file
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/inf_file.cpp
  LIBS rxltlib rxsetupapi rxbase
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/inf_file)
