# SetupAPI stand-in: committing file queues against std::filesystem::copy_file,
# and reading a large INF against reading and splitting its lines.
rx_benchmark(setupapi SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/setupapi_bench.cpp LIBS rxsetupapi rxbase)
target_compile_definitions(bench_setupapi PRIVATE RX_MEDIA_DIR="${RX_MEDIA_DRIVER_DIR}")
add_dependencies(bench_setupapi rx_media)
