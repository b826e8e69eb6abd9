# Packed DIBs of the device-context calls (StretchDIBits, SetDIBitsToDevice,
# DIB pattern brushes, GetDIBits).
rx_fuzz_target(gdi_dib
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/gdi_dib.cpp
  LIBS rxgdi
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/gdi_dib)
foreach(t fuzz_gdi_dib gdi_dib_libfuzzer)
  if(TARGET ${t})
    target_include_directories(${t} PRIVATE ${CMAKE_SOURCE_DIR}/platform/gdi/src)
  endif()
endforeach()
