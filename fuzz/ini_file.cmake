rx_fuzz_target(ini_file
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ini_file.cpp
  LIBS rxbase
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/ini_file
  # Inputs past 4 KiB make the smoke run long: fewer of them.
  RUNS 5000)
