# Page-number entry checks of the pages (printer-interface library): the
# syntax check, the typed-character preview and the page-list expansion.
rx_fuzz_target(page_numbers
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/page_numbers.cpp ${CMAKE_SOURCE_DIR}/ui/pages/inputcheck.cpp
  LIBS rxsettings rxui rxbase
  INCLUDE ${CMAKE_SOURCE_DIR}/ui
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/page_numbers)
