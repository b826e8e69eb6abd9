# The Setup page over the default block: a full activation and one combo
# change through the constraint engine with the page's refresh.
rx_benchmark(pisetup SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pisetup_bench.cpp LIBS "$<LINK_LIBRARY:WHOLE_ARCHIVE,rxpi>" rxui)
