# The vector half of the PCL 5e renderer: HP-GL/2 graphics state, page
# layout and N-up, drawing operations.
target_sources(rxpcl5 PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/vector/gl2state.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/vector/layout.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/vector/drawops.cpp)
target_include_directories(rxpcl5 PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/vector)

if(RX_TESTS)
  rx_gtest(pcl5vec_tests
    SOURCES
      ${CMAKE_CURRENT_SOURCE_DIR}/vector/tests/gl2state_test.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/vector/tests/layout_test.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/vector/tests/path_test.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/vector/tests/vecfixture.cpp
    LIBS ${RXPCL5_WHOLE} rxpcl5raster rxgdi rxprofile rxspooler rxui rxbase)
  target_include_directories(pcl5vec_tests PRIVATE
    ${CMAKE_CURRENT_SOURCE_DIR}/vector/tests
    ${CMAKE_SOURCE_DIR}/platform/gdi/src)
endif()
