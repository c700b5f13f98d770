# The UI library's image manager against juce::ImageCache on the same files.
if(TARGET juceveltrixlib)
    veltrix_add_benchmark(ui_images_benchmark SOURCES ui_images_benchmark.cpp LIBS juceveltrixlib)
endif()
