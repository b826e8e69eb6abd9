# The USB device view: random IEEE 1284 ids and serial numbers of a printer
# in a sysfs tree, through the port names and the device nodes.
rx_fuzz_target(usb_device_id
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/usb_device_id.cpp
  LIBS rxsetupapi rxusb rxbase
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/usb_device_id
  RUNS 800)
