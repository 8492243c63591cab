# Peak resident memory of an export from the window (dialog, driver and writer, with an engine
# double) for batches of 20 and 200 small images. Run: QT_QPA_PLATFORM=offscreen build/bench/exportbatch
velmora_add_benchmark(exportbatch SOURCES exportbatch.cpp
    LIBS appimageenhance appimageenhanceplugin appcore fennick quillon Qt6::Quick Qt6::Qml)
