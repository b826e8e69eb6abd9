# Brushes, patterns and raster output of the PCL 5e renderer: the
# downloaded-pattern cache and pattern selection, bit-block transfers and
# stretches as PCL raster, the scanline converters, ROP and clip helpers,
# brush realisation, colour dithering and the hatch surfaces. Joined to rxpcl5.
set(RXPCL5_BRUSH_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/brush/pattern.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/brush/ropclip.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/brush/convert.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/brush/rasterout.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/brush/realize.cpp)
target_sources(rxpcl5 PRIVATE ${RXPCL5_BRUSH_SOURCES})

if(RX_TESTS)
  # The tests build the brush sources with a recording stand-in of the
  # command writer and output path (tests/peers.cpp), so they check the
  # bytes these sources produce on their own.
  rx_gtest(pcl5brush_tests
    SOURCES
      ${RXPCL5_BRUSH_SOURCES}
      ${CMAKE_CURRENT_SOURCE_DIR}/brush/tests/peers.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/brush/tests/pattern_test.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/brush/tests/raster_test.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/brush/tests/realize_test.cpp
    LIBS rxpcl5raster rxgdi rxbase)
  target_include_directories(pcl5brush_tests PRIVATE
    ${CMAKE_CURRENT_SOURCE_DIR}/brush
    ${CMAKE_CURRENT_SOURCE_DIR}/brush/tests
    ${CMAKE_CURRENT_SOURCE_DIR}/raster/tests
    ${CMAKE_SOURCE_DIR}/platform/gdi/src
    $<TARGET_PROPERTY:rxpcl5,INTERFACE_INCLUDE_DIRECTORIES>)
endif()
