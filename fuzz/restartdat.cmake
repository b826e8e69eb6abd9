# Restart.dat reader: random files split into lines and parsed, each known
# line written again and read back the same; any text field written and
# read back the same.
rx_fuzz_target(restartdat
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/restartdat.cpp
  LIBS rxupdate
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/restartdat)
