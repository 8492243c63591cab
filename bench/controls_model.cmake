velmora_add_benchmark(controls_model SOURCES controls_model.cpp LIBS appcore)
