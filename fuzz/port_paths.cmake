# Port texts of the print spooler and the mapping of Windows paths into the
# state root.
rx_fuzz_target(port_paths
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/port_paths.cpp ${CMAKE_SOURCE_DIR}/platform/spooler/src/porttext.cpp
  LIBS rxregistry rxbase
  INCLUDE ${CMAKE_SOURCE_DIR}/platform/spooler/src ${CMAKE_SOURCE_DIR}/platform/spooler/include
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/port_paths)
