# The spool-record stream of the renderer framework: the writer
# (Finisher_Control), the interpreter with its page store, replay orders and
# manual duplex (HV_DrvSpl*). Joined to rxpcl5.
target_sources(rxpcl5 PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/spool/src/finctrl.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/spool/src/gsrd.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/spool/src/despool.cpp)
# The manual-duplex prompt's default texts come from the string library.
target_link_libraries(rxpcl5 PUBLIC rxuser)

if(RX_TESTS)
  rx_gtest(pcl5spool_tests
    SOURCES
      ${CMAKE_CURRENT_SOURCE_DIR}/spool/tests/spoolfixture.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/spool/tests/writer_test.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/spool/tests/interpreter_test.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/spool/tests/replay_test.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/spool/tests/mdup_test.cpp
    LIBS ${RXPCL5_WHOLE} rxpcl5raster rxgdi rxprofile rxspooler rxui rxuser rxbase)
  target_include_directories(pcl5spool_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/spool/src)
  # The prompt's texts and the spooler's file port need the string library.
  add_dependencies(pcl5spool_tests RUVA6T2)
endif()
