# Registry values and printer data the system parses: the cipher key table,
# the stored country code, user papers and decimal texts, the one-value
# helpers of the per-user lists and the owner of a cut printer key.
rx_fuzz_target(registry_values
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/registry_values.cpp
  LIBS rxvqcmn rxsettings
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/registry_values
  # Each input is a handful of registry and spooler writes.
  RUNS 2000)
