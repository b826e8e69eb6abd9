# Installer command line: the Windows splitting rules and the installer's
# switches over random command lines.
rx_fuzz_target(setup_cmdline
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/setup_cmdline.cpp
  LIBS rxsetupapp
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/setup_cmdline)
