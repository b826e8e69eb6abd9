# The NT 4.0 PCL XL set against the 2000/XP set, side by side: the sample
# document through RUVAXG1 and RUVAXF1 against RUVAXG2 (raster and vector),
# and 500 scaled bitmap glyphs drawn with engine paths into engine bitmaps
# against the 2000/XP outline fill.
rx_benchmark(nt4 SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/nt4_bench.cpp
  LIBS rxsample rxsettings rxrenderfw rxxlkernel rxgdi rxspooler rxbase)
target_include_directories(bench_nt4 PRIVATE ${CMAKE_SOURCE_DIR}/platform/gdi/src)
add_dependencies(bench_nt4 RUVA6U2 RUVA6G2 RUVA5G2 RUVAXG2 RUVA6T2 VEDIZOZ RUVA6G1 RUVA6U1 RUVAXG1 RUVAXF1 RUVA6T1
  rxsys_ntoskrnl)
