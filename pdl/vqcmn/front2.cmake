# The PJL job header writer with its option table and writers, the secret
# cipher, the page program, the page setup record and the private escape
# receiver of the graphics library's front end.
target_sources(rxvqcmn PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/cipher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/pjltable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/pjlvalues.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/pjlheader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/pjlwriters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/pageprog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/pagesetup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/escapes.cpp)
target_link_libraries(rxvqcmn PUBLIC rxregistry)

if(RX_TESTS)
  rx_gtest(vqcmn2_tests
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/tests2/front2fixture.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests2/cipher_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests2/pjlheader_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests2/pageprog_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests2/pagesetup_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests2/escapes_test.cpp
    LIBS rxvqcmn)
endif()

# The private escapes through ExtEscape on a printer DC of the GDI stand-in,
# with the graphics library and the PCL 5e renderer installed.
if(RX_TESTS)
  rx_gtest(vqcmn_extescape_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests2/extescape_test.cpp
    LIBS rxgdi rxsettings rxspooler rxbase)
  add_dependencies(vqcmn_extescape_tests RUVA6G2 RUVA5G2 RUVA6T2 VEDIZOZ)
endif()
