# Engine modules: resource tables and ELF sections of EngFindResource.
rx_fuzz_target(gdi_resources
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/gdi_resources.cpp
  LIBS rxgdi
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/gdi_resources)
if(TARGET fuzz_gdi_resources)
  target_include_directories(fuzz_gdi_resources PRIVATE ${CMAKE_SOURCE_DIR}/platform/gdi/src)
endif()
if(TARGET gdi_resources_libfuzzer)
  target_include_directories(gdi_resources_libfuzzer PRIVATE ${CMAKE_SOURCE_DIR}/platform/gdi/src)
endif()
