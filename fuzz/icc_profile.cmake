# Colour profiles: random profile files and profile names handed to the
# colour management calls.
rx_fuzz_target(icc_profile
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/icc_profile.cpp
  LIBS rxicm rxbase
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/icc_profile
  RUNS 2000)
