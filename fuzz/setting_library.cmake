# The settings library opened over setting files of arbitrary content: the
# loader's acceptance of each file and the clean-up of its working copies.
rx_fuzz_target(setting_library
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/setting_library.cpp
  LIBS $<LINK_LIBRARY:WHOLE_ARCHIVE,rxpi> rxsettings rxui rxuser rxgdi rxbase
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/setting_library
  # Each input opens a whole library (registry index, working copies), so the
  # smoke run takes a few hundred of them; scripts/fuzz.sh runs it unbounded.
  RUNS 300)
