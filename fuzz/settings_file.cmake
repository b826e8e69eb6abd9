# The settings file of the driver-interface library's export.
rx_fuzz_target(settings_file
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/settings_file.cpp
  LIBS rxdrvifsettings rxsettings rxspooler rxprofile rxbase
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/settings_file)
