# The printer selection page (adding, sorting and filling 2,000 found
# printers; a column sort) and the web update's 50 MB download, each beside
# the plain list view, std::sort or libcurl doing the same.
find_package(CURL REQUIRED)
find_package(LibArchive REQUIRED)
rx_benchmark(wizard_select SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/wizard_select_bench.cpp
             LIBS rxsetupdlg rxsetuppages rxwebupdate CURL::libcurl LibArchive::LibArchive)
target_compile_definitions(bench_wizard_select PRIVATE RX_MEDIA_ROOT="${RX_MEDIA_ROOT}"
                           RX_UPDATESERVER_PY="${CMAKE_SOURCE_DIR}/installer/webupdate/tests/updateserver.py")
target_include_directories(bench_wizard_select PRIVATE ${CMAKE_SOURCE_DIR}/installer/webupdate/tests)
set_target_properties(bench_wizard_select PROPERTIES ENABLE_EXPORTS ON)
add_dependencies(bench_wizard_select rx_media)
