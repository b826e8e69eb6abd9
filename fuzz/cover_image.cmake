# BMP reader of the fax cover page (printer-interface library).
rx_fuzz_target(cover_image
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/cover_image.cpp ${CMAKE_SOURCE_DIR}/ui/entry/cover_image.cpp
  LIBS rxbase
  INCLUDE ${CMAKE_SOURCE_DIR}/ui/entry
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/cover_image)
