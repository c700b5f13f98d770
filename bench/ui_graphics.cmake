# UI library drawables: painting fills and strokes against juce::DrawablePath, attribute lookup.
if(TARGET juceveltrixlib AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/ui_drawables_benchmark.cpp)
    veltrix_add_benchmark(ui_drawables_benchmark SOURCES ui_drawables_benchmark.cpp LIBS juceveltrixlib)
endif()
