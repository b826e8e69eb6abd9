# Form files a user browses for: the driver-information comment reader of
# the settings core and the comparison with this driver's own values.
rx_fuzz_target(form_driverinfo
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/form_driverinfo.cpp
  LIBS rxsettings
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/form_driverinfo)
