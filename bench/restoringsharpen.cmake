velmora_add_benchmark(restoringsharpen SOURCES restoringsharpen.cpp
    LIBS trevane fennick velmora_testharness opencv_imgproc opencv_imgcodecs)
