# Installer INI reading: a key of a 300-key Lang.ini through the NT 4.0 INI
# cache against the platform's GetPrivateProfileStringW.
rx_benchmark(installer_ini SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/installer_ini_bench.cpp LIBS rxsetupapp rxprofile rxbase)
