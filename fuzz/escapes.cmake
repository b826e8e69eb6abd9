# The graphics front end's private escape receiver: random codes, sizes and
# data through the body of DrvEscape; the PCL XL renderer's codes to a live
# device record of that renderer.
rx_fuzz_target(escapes
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/escapes.cpp
  LIBS rxvqcmn rxxlrender
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/escapes)
