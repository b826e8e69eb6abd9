rx_fuzz_target(installer_config
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/installer_config.cpp
  LIBS rxltconfig
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/installer_config
  # Every input is written to a file and read by four loaders: fewer runs.
  RUNS 2000)
