# Driver DEVMODE: validation and merge of arbitrary DEVMODEs.
rx_fuzz_target(devmode
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/devmode.cpp
  LIBS rxsettings
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/devmode)
