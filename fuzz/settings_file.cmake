rx_fuzz_target(settings_file
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/settings_file.cpp $<TARGET_OBJECTS:rxdrvifsettings>
  LIBS rxsettings rxspooler rxprofile rxbase
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/settings_file)
if(TARGET fuzz_settings_file)
  target_include_directories(fuzz_settings_file PRIVATE ${PROJECT_SOURCE_DIR}/outside/drvifsettings)
endif()
