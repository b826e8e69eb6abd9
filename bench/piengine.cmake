# Constraint engine: every option of every combo item of a default block,
# and rule-index lookups beside a linear scan of the same table.
rx_benchmark(piengine SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/piengine_bench.cpp LIBS rxpi)
