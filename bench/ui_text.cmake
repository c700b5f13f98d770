# UI library text: the fitted (shrink-to-fit) layout of the text drawable against one plain
# juce::Graphics::drawFittedText of the same text and box, and against a one-step-at-a-time search.
if(TARGET juceveltrixlib AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/ui_text_benchmark.cpp)
    veltrix_add_benchmark(ui_text_benchmark SOURCES ui_text_benchmark.cpp LIBS juceveltrixlib)
endif()
