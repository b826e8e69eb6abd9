# The graphics front end's private escape receiver: random codes, sizes and
# data through the body of DrvEscape.
rx_fuzz_target(escapes
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/escapes.cpp
  LIBS rxvqcmn
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/escapes)
