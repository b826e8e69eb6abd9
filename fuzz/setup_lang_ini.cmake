# The installer's Setup.ini, Lang.ini and Readme.ini readers: every key of
# the tables read from random files, by the parsed-file reader and by the
# profile calls.
rx_fuzz_target(setup_lang_ini
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/setup_lang_ini.cpp
  LIBS rxltconfig
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/setup_lang_ini
  # Every input is read some hundred times, by the profile calls parsing
  # the file at every read: few runs.
  RUNS 60)
