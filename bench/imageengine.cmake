velmora_add_benchmark(imageengine SOURCES imageengine.cpp
    LIBS trevane fennick opencv_imgproc opencv_imgcodecs opencv_photo)
