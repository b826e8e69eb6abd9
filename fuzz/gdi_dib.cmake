# Packed DIBs of the device-context calls (StretchDIBits, SetDIBitsToDevice,
# DIB pattern brushes, GetDIBits).
rx_fuzz_target(gdi_dib
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/gdi_dib.cpp
  LIBS rxgdi
  INCLUDE ${CMAKE_SOURCE_DIR}/platform/gdi/src
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/gdi_dib)
