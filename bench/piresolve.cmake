# Setting-change resolution on the default block: a full pass over every
# item, a cascading user change, and the evaluation of every combo beside.
rx_benchmark(piresolve SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/piresolve_bench.cpp LIBS rxpi rxui)
