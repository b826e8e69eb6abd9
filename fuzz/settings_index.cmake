rx_fuzz_target(settings_index
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/settings_index.cpp
  LIBS rxdrvmang
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/settings_index
  # Every input is written to a file and read through the profile calls.
  RUNS 2000)
