# Raster row codecs of the renderer framework (PackBits, delta row, adaptive blocks).
rx_fuzz_target(raster_codec SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/raster_codec.cpp LIBS rxpcl5raster
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/raster_codec)
foreach(t fuzz_raster_codec raster_codec_libfuzzer)
  if(TARGET ${t})
    target_include_directories(${t} PRIVATE ${CMAKE_SOURCE_DIR}/pcl5e/raster/tests)
  endif()
endforeach()
