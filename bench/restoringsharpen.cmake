velmora_add_benchmark(restoringsharpen SOURCES restoringsharpen.cpp
    LIBS trevane fennick opencv_imgproc opencv_imgcodecs)
