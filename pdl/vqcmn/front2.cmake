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
