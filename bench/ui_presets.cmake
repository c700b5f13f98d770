# Saving and loading a bank of preset records through the text and the portable binary archives.
if(TARGET juceveltrixlib AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/ui_presets_benchmark.cpp)
    veltrix_add_benchmark(ui_presets_benchmark SOURCES ui_presets_benchmark.cpp LIBS juceveltrixlib)
endif()
