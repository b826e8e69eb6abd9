# Cabinet sources of the setup file queue: a random cabinet that an INF's
# source disk names, copied out by the queue.
rx_fuzz_target(cabinet
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/cabinet.cpp
  LIBS rxsetupapi rxbase
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/cabinet
  RUNS 1500)
