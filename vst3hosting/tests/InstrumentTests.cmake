# Tests that host the project's test instrument (built by testplugins/vst3instrument).
if(EXISTS ${PROJECT_SOURCE_DIR}/testplugins/vst3instrument/CMakeLists.txt)
    set(TEST_INSTRUMENT_BUNDLE ${CMAKE_BINARY_DIR}/testplugins/vst3instrument/ZephorinsTestInstrument.vst3)

    if(TARGET juce_vst3_reference)
        veltrix_add_gtest(vst3hosting_differential_test
            SOURCES DifferentialTest.cpp
            LIBS vst3hosting)
        add_dependencies(vst3hosting_differential_test test_instrument juce_vst3_reference)
        target_compile_definitions(vst3hosting_differential_test PRIVATE
            TEST_INSTRUMENT_BUNDLE="${TEST_INSTRUMENT_BUNDLE}"
            JUCE_REFERENCE_MODULE="$<TARGET_FILE:juce_vst3_reference>")
    endif()

    veltrix_add_gtest(vst3hosting_plugin_instance_test
        SOURCES PluginInstanceTest.cpp
        LIBS vst3hosting)
    add_dependencies(vst3hosting_plugin_instance_test test_instrument test_instrument_single)
    target_compile_definitions(vst3hosting_plugin_instance_test PRIVATE
        TEST_INSTRUMENT_BUNDLE="${TEST_INSTRUMENT_BUNDLE}"
        TEST_INSTRUMENT_SINGLE_BUNDLE="${CMAKE_BINARY_DIR}/testplugins/vst3instrument/ZephorinsTestInstrumentSingle.vst3")

    veltrix_add_gtest(vst3hosting_instrument_test
        SOURCES InstrumentTest.cpp
        LIBS vst3hosting)
    add_dependencies(vst3hosting_instrument_test test_instrument)
    target_compile_definitions(vst3hosting_instrument_test PRIVATE
        TEST_INSTRUMENT_BUNDLE="${CMAKE_BINARY_DIR}/testplugins/vst3instrument/ZephorinsTestInstrument.vst3")
endif()

# The same scenarios under valgrind: no leak, no invalid access, on the kit's side and the module's.
find_program(VALGRIND_PROGRAM valgrind)
if(VALGRIND_PROGRAM AND NOT VELTRIX_SANITIZE AND EXISTS ${PROJECT_SOURCE_DIR}/testplugins/vst3instrument/CMakeLists.txt)
    add_test(NAME vst3hosting_instrument_valgrind
        COMMAND ${VALGRIND_PROGRAM} --leak-check=full --errors-for-leak-kinds=definite,indirect
                --error-exitcode=3 $<TARGET_FILE:vst3hosting_instrument_test> --gtest_color=no)
    set_tests_properties(vst3hosting_instrument_valgrind PROPERTIES TIMEOUT 600)
    add_test(NAME vst3hosting_wrapper_valgrind
        COMMAND ${VALGRIND_PROGRAM} --leak-check=full --errors-for-leak-kinds=definite,indirect
                --error-exitcode=3 $<TARGET_FILE:vst3hosting_wrapper_test> --gtest_color=no)
    set_tests_properties(vst3hosting_wrapper_valgrind PROPERTIES TIMEOUT 600)
endif()
