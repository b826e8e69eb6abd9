# PCL XL page overlays: random overlay requests (escape 0x7FFFFFFA) and
# overlay files through a job of the renderer and the record interpreter.
rx_fuzz_target(xl_overlay
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/xl_overlay.cpp
  LIBS rxxlrender
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/xl_overlay
  RUNS 1000)
