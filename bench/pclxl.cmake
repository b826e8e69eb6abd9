# The PCL XL vector writer: a page of paths through the path conversion
# against the PCL 5e renderer's HP-GL/2 polyline encoding of the same
# paths, and the clip cache's check of an unchanged clip path against
# writing it.
rx_benchmark(pclxl SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pclxl_bench.cpp
  ${CMAKE_SOURCE_DIR}/pcl5e/vector/tests/vecfixture.cpp
  LIBS rxxlwriter "$<LINK_LIBRARY:WHOLE_ARCHIVE,rxpcl5>" rxpcl5raster rxgdi rxprofile rxspooler rxui rxbase)
target_include_directories(bench_pclxl PRIVATE
  ${CMAKE_SOURCE_DIR}/pcl5e/vector/tests
  ${CMAKE_SOURCE_DIR}/platform/gdi/src)
# The sample's text through the PCL XL font path (outline and bitmap
# downloads and Text) against the PCL 5e soft-font path (format 15 and
# bitmap soft fonts and text).
rx_benchmark(pclxl_text SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pclxl_text_bench.cpp
  ${CMAKE_SOURCE_DIR}/pcl5e/vector/tests/vecfixture.cpp
  LIBS rxxlrender "$<LINK_LIBRARY:WHOLE_ARCHIVE,rxpcl5>" rxpcl5raster rxgdi rxprofile rxspooler rxui rxbase)
target_include_directories(bench_pclxl_text PRIVATE
  ${CMAKE_SOURCE_DIR}/pcl5e/vector/tests
  ${CMAKE_SOURCE_DIR}/pcl5e/text
  ${CMAKE_SOURCE_DIR}/platform/gdi/src)
