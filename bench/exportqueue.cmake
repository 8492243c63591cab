velmora_add_benchmark(exportqueue SOURCES exportqueue.cpp
    LIBS quillon stavro OpenImageIO::OpenImageIO opencv_core)
