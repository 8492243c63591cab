velmora_add_benchmark(imagereader SOURCES imagereader.cpp
    LIBS quillon stavro OpenImageIO::OpenImageIO opencv_core)
