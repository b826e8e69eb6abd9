# The IPP delivery of the spooler: a printer on loopback that answers a
# Print-Job with random bytes. The delivery is internal to the spooler
# library, so the target compiles the spooler's sources itself.
find_package(CURL REQUIRED)
file(GLOB rx_fuzz_spooler_sources ${CMAKE_SOURCE_DIR}/platform/spooler/src/*.cpp)
rx_fuzz_target(ipp_answer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ipp_answer.cpp ${rx_fuzz_spooler_sources}
  LIBS rxbase rxregistry rxinfmodel rxusb ${CMAKE_DL_LIBS}
  INCLUDE ${CMAKE_SOURCE_DIR}/platform/spooler/src ${CMAKE_SOURCE_DIR}/platform/spooler/include
          ${CMAKE_SOURCE_DIR}/platform/usb/include
          $<TARGET_PROPERTY:CURL::libcurl,INTERFACE_INCLUDE_DIRECTORIES>
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/ipp_answer
  # A loopback connection per input: fewer runs.
  RUNS 1000)
