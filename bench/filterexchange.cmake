velmora_add_benchmark(filterexchange SOURCES filterexchange.cpp
    LIBS filtercore filtertesthost integrations filterchannel opencv_core)
