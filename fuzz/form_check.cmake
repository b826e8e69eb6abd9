# Form files checked before they are listed, chosen or sent: the reading of
# a form's commands, its images' blocks and its maker's digest
# (settings/formcheck.h).
rx_fuzz_target(form_check
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/form_check.cpp
  LIBS rxsettings
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/form_check)
