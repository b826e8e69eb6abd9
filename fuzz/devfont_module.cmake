# Font resource modules read into the PCL XL renderer's device-font table.
rx_fuzz_target(devfont_module
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/devfont_module.cpp
  LIBS rxxlrender
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/devfont_module)
