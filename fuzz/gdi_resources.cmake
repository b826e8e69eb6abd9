# Engine modules: resource tables and ELF sections of EngFindResource.
rx_fuzz_target(gdi_resources
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/gdi_resources.cpp
  LIBS rxgdi
  INCLUDE ${CMAKE_SOURCE_DIR}/platform/gdi/src
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/gdi_resources)
