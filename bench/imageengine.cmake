velmora_add_benchmark(imageengine SOURCES imageengine.cpp
    LIBS trevane fennick quillon opencv_imgproc opencv_imgcodecs opencv_photo)
