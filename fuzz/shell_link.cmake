# Shell links: random link files read, loaded, saved and read back.
rx_fuzz_target(shell_link
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/shell_link.cpp
  LIBS rxshell rxbase
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/shell_link
  # Every input is written, loaded, saved and read back: fewer runs.
  RUNS 2000)
