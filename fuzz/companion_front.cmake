# The front of the NT 4.0 spooler-side companions: random writes (lengths,
# record headers, overlay records) handed over by the spooler.
rx_fuzz_target(companion_front
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/companion_front.cpp ${CMAKE_SOURCE_DIR}/nt4/companion/front.cpp
  LIBS rxspoolrec rxrenderfw rxpcl5raster rxgdi rxspooler rxprofile rxui rxuser rxbase
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/companion_front)
