velmora_add_benchmark(metadataaccess SOURCES metadataaccess.cpp LIBS stavro Qt6::Core)
