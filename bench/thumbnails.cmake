velmora_add_benchmark(thumbnails SOURCES thumbnails.cpp LIBS quillon)
