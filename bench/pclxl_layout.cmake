# The PCL XL layouts: a 64-page job of sample pages printed 16-up against
# the same pages 1-up, and a 50-page job with a page overlay run under
# every page against the same job without it.
rx_benchmark(pclxl_layout SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pclxl_layout_bench.cpp
  LIBS rxsample rxsettings rxgdi rxspooler rxbase)
add_dependencies(bench_pclxl_layout RUVA6U2 RUVA6G2 RUVA5G2 RUVAXG2 RUVA6T2 VEDIZOZ)
