# Raster row codecs of the renderer framework (PackBits, delta row, adaptive blocks).
rx_fuzz_target(raster_codec
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/raster_codec.cpp
  LIBS rxpcl5raster
  INCLUDE ${CMAKE_SOURCE_DIR}/pcl5e/raster/tests
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/raster_codec)
