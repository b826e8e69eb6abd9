# Mailslot frames (the raw stream of writers) and the print-notification
# messages of the device query library's receiver.
rx_fuzz_target(mailslot
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/mailslot.cpp
  LIBS ruvaqbc_objects rxipc rxbase
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/mailslot)
