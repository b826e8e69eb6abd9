# PCL XL form files read back for pages laid out at a scale: the reader of
# a form made in raster output (pclxl/src/formpage.cpp).
rx_fuzz_target(pclxl_form
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pclxl_form.cpp
  LIBS rxxlrender
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/pclxl_form
  RUNS 2000)
