# Tests of the VST3 fake host through IFakeHost, with the real test instrument bundle.
if(NOT TARGET test_instrument)
    return()
endif()

find_package(X11 REQUIRED)
set(_vst3_tests_dir ${CMAKE_CURRENT_LIST_DIR})

# The recording owner link is compiled into each test program (it defines the fake host's calls
# into its owner, which the support library's users need whether or not they reference it).
add_library(aaxbridge_vst3_testsupport STATIC
    ${_vst3_tests_dir}/TestHostSide.cpp
    ${_vst3_tests_dir}/Vst3TestSupport.cpp)
target_link_libraries(aaxbridge_vst3_testsupport PUBLIC aaxbridge_vst3_core GTest::gtest PRIVATE veltrix_warnings)
target_compile_definitions(aaxbridge_vst3_testsupport PUBLIC
    VST3_TEST_INSTRUMENT_BUNDLE="${VELTRIX_TEST_INSTRUMENT_BUNDLE}"
    VST3_TEST_INSTRUMENT_SINGLE_BUNDLE="${VELTRIX_TEST_INSTRUMENT_SINGLE_BUNDLE}"
    VST3_TEST_INSTRUMENT_VENDOR="${VELTRIX_TEST_INSTRUMENT_VENDOR}")

veltrix_add_gtest(aaxbridge_vst3_tests
    SOURCES
        ${_vst3_tests_dir}/RecordingOwnerLink.cpp
        ${_vst3_tests_dir}/CFakeHostVST3_test.cpp
        ${_vst3_tests_dir}/CFakeHostVST3_state_test.cpp
        ${_vst3_tests_dir}/CFakeHostVST3_threads_test.cpp
        ${_vst3_tests_dir}/CFakeHostVST3_editor_test.cpp
        ${_vst3_tests_dir}/CFakeHostVST3_values_test.cpp
        ${_vst3_tests_dir}/CFakeHostVST3_ids_test.cpp
    LIBS aaxbridge_vst3_testsupport veltrix_testsupport X11::X11
    LABELS aaxbridge vst3 tsan
    TIMEOUT 300)
add_dependencies(aaxbridge_vst3_tests test_instrument test_instrument_single)

# End to end through the test AAX host and the release bridge library (with the AAX run-loop
# adapter's tests on the test host's loop, which only this program links). The identity check must
# pass: the bridge's expected vendor has to be the test instrument's (in lower case). Deferred to
# the end of the bridge's folder, where the library and the test host exist.
function(_vst3_add_e2e_tests)
if(TARGET aaxbridge AND TARGET aaxtesthost AND TARGET aax_testhost)
    string(TOLOWER "${VELTRIX_TEST_INSTRUMENT_VENDOR}" _vst3_instrument_vendor)
    if(_vst3_instrument_vendor STREQUAL AAXBRIDGE_EXPECTED_VENDOR AND AAXBRIDGE_PLUGIN_FORMAT STREQUAL "vst3")
        set(_vst3_vendor_matches 1)
    else()
        set(_vst3_vendor_matches 0)
    endif()
    veltrix_add_gtest(aaxbridge_vst3_e2e_tests
        SOURCES ${_vst3_tests_dir}/AAXBridgeVST3_e2e_test.cpp ${_vst3_tests_dir}/AAXBridgeVST3_hostile_e2e_test.cpp
            ${_vst3_tests_dir}/CAAXEventLoop_test.cpp
            ${_vst3_tests_dir}/RecordingOwnerLink.cpp
        LIBS aaxbridge_vst3_testsupport aaxtesthost veltrix_testsupport X11::X11
        LABELS aaxbridge vst3 tsan
        TIMEOUT 300)
    add_dependencies(aaxbridge_vst3_e2e_tests aaxbridge aax_testhost test_instrument)
    target_compile_definitions(aaxbridge_vst3_e2e_tests PRIVATE
        AAXBRIDGE_LIBRARY="$<TARGET_FILE:aaxbridge>"
        AAX_TESTHOST_PROGRAM="$<TARGET_FILE:aax_testhost>"
        VST3_TEST_INSTRUMENT_SO="$<TARGET_FILE:test_instrument>"
        AAXBRIDGE_VENDOR_MATCHES=${_vst3_vendor_matches})
endif()
endfunction()
cmake_language(DEFER CALL _vst3_add_e2e_tests)

# The benchmark of the process path, beside the kit's bare wrapper (a Google Benchmark program in
# the build's bench folder).
if(VELTRIX_BENCH AND TARGET benchmark::benchmark)
    add_executable(vst3bridge_process_benchmark
        ${PROJECT_SOURCE_DIR}/bench/vst3bridge_process_benchmark.cpp
        ${_vst3_tests_dir}/RecordingOwnerLink.cpp
        ${_vst3_tests_dir}/TestHostSide.cpp)
    target_link_libraries(vst3bridge_process_benchmark PRIVATE aaxbridge_vst3_core benchmark::benchmark veltrix_warnings)
    target_include_directories(vst3bridge_process_benchmark PRIVATE ${PROJECT_SOURCE_DIR})
    target_compile_definitions(vst3bridge_process_benchmark PRIVATE
        VST3_TEST_INSTRUMENT_BUNDLE="${VELTRIX_TEST_INSTRUMENT_BUNDLE}")
    set_target_properties(vst3bridge_process_benchmark PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
    add_dependencies(vst3bridge_process_benchmark test_instrument)
endif()
