# Panning, zooming and result latency of the split and side-by-side views on a 24-megapixel
# picture, rendered for real. Run under a virtual X server of full-HD size:
#   QSG_RHI_BACKEND=opengl xvfb-run -s "-screen 0 1920x1080x24" build/bench/previewviews
velmora_add_benchmark(previewviews SOURCES previewviews.cpp
    LIBS appimageenhance appimageenhanceplugin appcore fennick Qt6::Quick Qt6::Qml)
