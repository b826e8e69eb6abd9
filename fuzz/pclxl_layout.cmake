# The PCL XL renderer's layouts: random settings images through the
# renderer's check and layout set-up, then one page of a job.
rx_fuzz_target(pclxl_layout
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pclxl_layout.cpp
  LIBS rxxlrender
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/pclxl_layout)
