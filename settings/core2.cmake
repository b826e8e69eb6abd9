# The driver DEVMODE (layout, defaults, stored default), its merge and
# validation with the paper geometry, the feature data blocks (user papers,
# fax cover data), the driver information and host checks, and the per-user
# list store the driver-version stamp needs.
target_sources(rxsettings PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/devmode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/envextra.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/devmode_merge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/feature_data.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/driver_info.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/userlists_min.cpp)
target_link_libraries(rxsettings PUBLIC rxprofile)

if(RX_TESTS)
  rx_gtest(settings2_tests
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/tests2/devmode_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests2/devmode_merge_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests2/feature_data_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests2/driver_info_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests2/userlists_test.cpp
    LIBS rxsettings)
  add_dependencies(settings2_tests RUVA6T2)
endif()
