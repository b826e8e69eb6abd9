# Setting files and per-user list values from hostile bytes: read into a UI
# parameter block, the lists keep within their capacities.
rx_fuzz_target(settingfile
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/settingfile.cpp
  LIBS rxsettings
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/settingfile
  # Each input is a file read or a few registry writes and a list load.
  RUNS 600)
