velmora_add_benchmark(bench_engine SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_engine.cpp
    LIBS trevane fennick opencv_imgproc opencv_imgcodecs opencv_photo)
