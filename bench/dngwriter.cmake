velmora_add_benchmark(dngwriter SOURCES dngwriter.cpp
    LIBS quillon drumlin metadata OpenImageIO::OpenImageIO opencv_core PkgConfig::LIBRAW)
