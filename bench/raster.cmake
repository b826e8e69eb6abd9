# Raster compression and halftoning of the renderer framework on a full
# 600-dpi Letter page, against memcpy and a plain threshold pass.
rx_benchmark(raster SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/raster_bench.cpp LIBS rxpcl5raster)
# The floors read the encoders' mask helpers and the diffusion filter.
target_include_directories(bench_raster PRIVATE ${CMAKE_SOURCE_DIR}/pcl5e/raster/src)
