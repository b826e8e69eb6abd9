# The checks of web update downloads: a signed Driver.ini's component
# digests, its detached signature and the unpacking of a package archive.
find_package(OpenSSL REQUIRED)
rx_fuzz_target(update_package
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/update_package.cpp
  LIBS rxwebupdate OpenSSL::Crypto
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/update_package
  RUNS 600)
