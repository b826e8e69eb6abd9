# The installer's BMP reader of the header pictures.
rx_fuzz_target(dib
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/dib.cpp
  LIBS rxwizarddib
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/dib)
