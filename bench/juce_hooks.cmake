# The cost the paint hooks add to painting ordinary JUCE components: the same scenes painted by
# the project's patched JUCE and by Debian's unpatched JUCE, each in its scene library
# (juce-patches/tests), loaded side by side.
if(TARGET juce_hooks_scene_patched AND TARGET juce_hooks_scene_stock)
    veltrix_add_benchmark(juce_hooks_benchmark SOURCES juce_hooks_benchmark.cpp LIBS veltrix_testsupport dl)
    add_dependencies(juce_hooks_benchmark juce_hooks_scene_patched juce_hooks_scene_stock)
    target_compile_definitions(juce_hooks_benchmark PRIVATE
        JUCE_HOOKS_PATCHED_SCENE="$<TARGET_FILE:juce_hooks_scene_patched>"
        JUCE_HOOKS_STOCK_SCENE="$<TARGET_FILE:juce_hooks_scene_stock>")
    set_target_properties(juce_hooks_benchmark PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endif()
