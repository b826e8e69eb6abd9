# Graphics engine: page-size fills, blits, halftone stretch and text.
rx_benchmark(gdi SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/gdi_bench.cpp LIBS rxgdi)
target_include_directories(bench_gdi PRIVATE ${CMAKE_SOURCE_DIR}/platform/gdi/src)
