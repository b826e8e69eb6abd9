# The PCL XL image path against the PCL 5e band output on the one-bit
# Letter page raster mode sends.
rx_benchmark(pclxl_image SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pclxl_image_bench.cpp
  LIBS rxxlwriter rxpcl5raster rxgdi rxbase)
