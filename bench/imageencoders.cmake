velmora_add_benchmark(imageencoders SOURCES imageencoders.cpp
    LIBS quillon fennick opencv_core opencv_imgproc opencv_imgcodecs JPEG::JPEG TIFF::TIFF)
