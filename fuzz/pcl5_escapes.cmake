# The PCL 5e renderer's escapes (font substitution, overlay path, front
# record, settings image, ...) and the job steps that read what they stored.
rx_fuzz_target(pcl5_escapes
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pcl5_escapes.cpp
  LIBS rxpcl5
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/pcl5_escapes)
