# The whole job: the sample document printed in-process in raster and in
# vector mode (milliseconds per page, peak memory); bench/compare-gs.sh sets
# it beside Ghostscript.
rx_benchmark(job SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/job_bench.cpp LIBS rxsample rxsettings rxgdi rxspooler rxbase)
add_dependencies(bench_job RUVA6U2 RUVA6G2 RUVA5G2 RUVAXG2 RUVA6T2 VEDIZOZ)
# The job process: the same set-up and jobs in a process of their own,
# without the benchmark library (bench_job reports its peak as job_peak_MB).
add_executable(bench_job_process ${CMAKE_CURRENT_SOURCE_DIR}/job_process.cpp)
target_link_libraries(bench_job_process PRIVATE rxsample rxsettings rxgdi rxspooler rxbase)
add_dependencies(bench_job_process RUVA6U2 RUVA6G2 RUVA5G2 RUVAXG2 RUVA6T2 VEDIZOZ)
add_dependencies(bench_job bench_job_process)
