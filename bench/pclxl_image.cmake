# The PCL XL image path against the PCL 5e one: the one-bit Letter page
# raster mode sends, and gray and colour images printed through a printer DC
# in vector mode by each renderer.
rx_benchmark(pclxl_image SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pclxl_image_bench.cpp
  LIBS rxxlwriter rxpcl5raster rxsettings rxgdi rxspooler rxbase)
add_dependencies(bench_pclxl_image RUVA6U2 RUVA6G2 RUVA5G2 RUVA6T2 RUVAXG2 VEDIZOZ)
