# The installer wizard: starting every page and bar of the page table against
# creating the same templates bare, and the language change against reading
# the same Lang.ini texts alone.
rx_benchmark(wizard SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/wizard_bench.cpp LIBS rxsetuppages rxwizard rxsetupapp)
target_compile_definitions(bench_wizard PRIVATE RX_MEDIA_ROOT="${RX_MEDIA_ROOT}")
set_target_properties(bench_wizard PROPERTIES ENABLE_EXPORTS ON)
# The pages load "user32.dll" (device notices) as the program does.
add_dependencies(bench_wizard rx_media rxsys_user32)
