# BMP reader of the fax cover page (printer-interface library).
rx_fuzz_target(cover_image SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/cover_image.cpp
               ${CMAKE_SOURCE_DIR}/ui/entry/cover_image.cpp
               CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/cover_image)
if(TARGET fuzz_cover_image)
  target_include_directories(fuzz_cover_image PRIVATE ${CMAKE_SOURCE_DIR}/ui/entry)
  target_link_libraries(fuzz_cover_image PRIVATE rxbase)
endif()
if(TARGET cover_image_libfuzzer)
  target_include_directories(cover_image_libfuzzer PRIVATE ${CMAKE_SOURCE_DIR}/ui/entry)
  target_link_libraries(cover_image_libfuzzer PRIVATE rxbase)
endif()
