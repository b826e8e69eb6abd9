# The settings library: opening a library of 25 entries with their settings
# loaded (the recall and organize dialogs do this each time), and a save.
rx_benchmark(setting_library SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/setting_library_bench.cpp
             LIBS $<LINK_LIBRARY:WHOLE_ARCHIVE,rxpi> rxsettings rxui rxuser rxgdi rxbase)
add_dependencies(bench_setting_library RUVA6T2)
