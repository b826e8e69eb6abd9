# Soft-font download, text output and text stamp of the PCL 5e renderer.
# Joined to rxpcl5.
set(RXPCL5_TEXT_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/text/ttfont.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/text/softfont.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/text/textout.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/text/stamp.cpp)
target_sources(rxpcl5 PRIVATE ${RXPCL5_TEXT_SOURCES})
# The stamp rasterises its text with the engine's font interface.
target_include_directories(rxpcl5 PRIVATE ${CMAKE_SOURCE_DIR}/platform/gdi/src)

if(RX_TESTS)
  # The text sources with a small stand-in of the renderer's output path
  # (tests/texthost.cpp), so that the written bytes can be read back.
  find_package(Freetype REQUIRED)
  rx_gtest(pcl5text_tests
    SOURCES
      ${RXPCL5_TEXT_SOURCES}
      ${CMAKE_CURRENT_SOURCE_DIR}/text/tests/texthost.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/text/tests/ttfont_test.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/text/tests/softfont_test.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/text/tests/textout_test.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/text/tests/stamp_test.cpp
    LIBS rxpcl5raster rxgdi rxbase Freetype::Freetype)
  target_include_directories(pcl5text_tests PRIVATE
    ${CMAKE_CURRENT_SOURCE_DIR}/include
    ${CMAKE_CURRENT_SOURCE_DIR}/text
    ${CMAKE_SOURCE_DIR}/pdl/vqcmn/include
    ${CMAKE_SOURCE_DIR}/platform/gdi/src
    $<TARGET_PROPERTY:rxsettings,INTERFACE_INCLUDE_DIRECTORIES>)

  # The stamp through the renderer library as the driver links it, with the
  # spool-record interpreter; text output on the real vector half.
  rx_gtest(pcl5text_e2e_tests
    SOURCES
      ${CMAKE_CURRENT_SOURCE_DIR}/text/tests/e2e_test.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/text/tests/textout_e2e_test.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/vector/tests/vecfixture.cpp
    LIBS ${RXPCL5_WHOLE} rxpcl5raster rxgdi rxprofile rxspooler rxui rxuser rxbase)
  target_include_directories(pcl5text_e2e_tests PRIVATE
    ${CMAKE_CURRENT_SOURCE_DIR}/text
    ${CMAKE_CURRENT_SOURCE_DIR}/vector
    ${CMAKE_CURRENT_SOURCE_DIR}/vector/tests
    ${CMAKE_SOURCE_DIR}/platform/gdi/src)
endif()
