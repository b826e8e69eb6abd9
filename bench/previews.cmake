# Previews of the printer-interface library: a full paint of the paper view
# (control 166) and of the output strip (control 167) with the shipped
# pictures of RUVA6T2, every blit loading its bitmap.
rx_benchmark(previews SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/previews_bench.cpp
             LIBS $<LINK_LIBRARY:WHOLE_ARCHIVE,rxpi> rxsettings rxui rxuser rxgdi rxbase)
add_dependencies(bench_previews RUVA6T2)
