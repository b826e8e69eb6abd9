# The UI parameter block: the parameter table and its accessors, the
# settings-item and registry-entry tables, the block itself and its DEVMODE
# writer with the fax print list, the text and font helpers; and the
# run-time half of the setting library and user lists (ui/setlib), which
# the block's construction calls and which is compiled into this library so
# that the printer-interface and graphics libraries see the same code.
set(RX_SETLIB_DIR ${CMAKE_CURRENT_LIST_DIR}/../ui/setlib)
target_sources(rxsettings PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/uiparam.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/settingtables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/uiblock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/uiblock_devmode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/fontsubst.cpp
  ${RX_SETLIB_DIR}/paramtables.cpp
  ${RX_SETLIB_DIR}/usertypes.cpp
  ${RX_SETLIB_DIR}/regstore.cpp
  ${RX_SETLIB_DIR}/paramvalues.cpp
  ${RX_SETLIB_DIR}/setfiletext.cpp
  ${RX_SETLIB_DIR}/setfile.cpp)
target_include_directories(rxsettings PUBLIC ${RX_SETLIB_DIR}/include)
target_include_directories(rxsettings PRIVATE ${CMAKE_CURRENT_LIST_DIR}/src)

if(RX_TESTS)
  find_package(Python3 COMPONENTS Interpreter)
  rx_gtest(settings3_tests
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/tests3/uiparam_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests3/uiblock_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests3/regstore_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests3/setfile_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests3/fontsubst_test.cpp
    LIBS rxsettings)
  add_dependencies(settings3_tests RUVA6T2)
  if(Python3_Interpreter_FOUND)
    target_compile_definitions(settings3_tests PRIVATE RX_PYTHON3="${Python3_EXECUTABLE}")
  endif()
endif()
