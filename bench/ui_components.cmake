# UI component base: repainting a tree of SmartComponents from its buffered image against painting
# it live (needs a display for the buffer: the program starts its own Xvfb).
if(TARGET juceveltrixlib AND TARGET veltrix_testsupport AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/ui_components_benchmark.cpp)
    veltrix_add_benchmark(ui_components_benchmark SOURCES ui_components_benchmark.cpp LIBS juceveltrixlib veltrix_testsupport)
endif()
