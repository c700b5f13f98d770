# The look-and-feel: loading the shipped UI file at start-up (with its share spent parsing XML),
# and painting popup menus and sliders against juce::LookAndFeel_V4 in the same run.
if(TARGET juceveltrixlib AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/ui_lookandfeel_benchmark.cpp)
    veltrix_add_benchmark(ui_lookandfeel_benchmark SOURCES ui_lookandfeel_benchmark.cpp LIBS juceveltrixlib)
    target_compile_definitions(ui_lookandfeel_benchmark PRIVATE
        VELTRIX_SHIPPED_GUI_FILE="${PROJECT_SOURCE_DIR}/standalonevst3/resources/Sylvandor ZEPHORINS_gui.xml")
endif()
