# The printer-interface library's document events: the sample document
# printed with and without RUVA6U2.DLL as the printer's configuration file.
rx_benchmark(pientry SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pientry_bench.cpp LIBS rxsample rxsettings rxgdi rxspooler rxbase)
add_dependencies(bench_pientry RUVA6U2 RUVA6G2 RUVA5G2 RUVAXG2 RUVA6T2 VEDIZOZ)
