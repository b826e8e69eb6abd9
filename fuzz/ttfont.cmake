# The framework's TrueType reader, the PCL 5e soft-font builders over it and
# the PCL XL renderer's outline download (header and characters).
rx_fuzz_target(ttfont
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ttfont.cpp ${CMAKE_SOURCE_DIR}/pcl5e/text/ttfont.cpp
  LIBS rxxlrender rxrenderfw rxbase
  INCLUDE ${CMAKE_SOURCE_DIR}/pcl5e/text ${CMAKE_SOURCE_DIR}/pcl5e/framework/include
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/ttfont)
