# The whole job: the sample document printed in-process in raster and in
# vector mode (milliseconds per page, peak memory); bench/compare-gs.sh sets
# it beside Ghostscript.
rx_benchmark(job SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/job_bench.cpp LIBS rxsample rxsettings rxgdi rxspooler rxbase)
add_dependencies(bench_job RUVA6U2 RUVA6G2 RUVA5G2 RUVAXG2 RUVA6T2 VEDIZOZ)
