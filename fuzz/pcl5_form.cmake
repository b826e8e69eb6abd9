# PCL 5e form files read back for pages laid out at a scale: the reader of
# the form's raster and rectangles (pcl5e/src/formlayout.cpp).
rx_fuzz_target(pcl5_form
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pcl5_form.cpp
  LIBS rxpcl5
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/pcl5_form
  RUNS 2000)
