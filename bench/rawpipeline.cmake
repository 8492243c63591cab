velmora_add_benchmark(rawpipeline SOURCES rawpipeline.cpp ${CMAKE_SOURCE_DIR}/rawdata/tests/cfadng.cpp
    LIBS quillon drumlin corwen stavro fennick opencv_core PkgConfig::LIBRAW TIFF::TIFF)
target_include_directories(rawpipeline PRIVATE ${CMAKE_SOURCE_DIR}/rawdata/tests)
