# Pictures of the printer-interface library: a bitmap by id loaded, blitted
# and deleted (as every blit of a preview does), a whole preview's thirty
# blits, and the density picture of the image quality page.
rx_string_library(rxbench_pictures FILE rxbench_pictures.so TEXTS ${RX_RUVA6T_DIR}/texts.txt
                  PICTURES ${CMAKE_CURRENT_SOURCE_DIR}/pictures_bench.txt)
rx_benchmark(pictures SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pictures_bench.cpp
             LIBS $<LINK_LIBRARY:WHOLE_ARCHIVE,rxpi> rxsettings rxui rxuser rxgdi rxbase)
add_dependencies(bench_pictures rxbench_pictures RUVA6T2)
