# The VST2 fake host of the bridge (the build option that hosts the VST2 form of the
# instrument) and its tests. Included from the bridge's CMakeLists.txt.
#   aaxbridge_vst2   static library: CFakeHostVST2 on the bridge's foundation library and the AAX kit

set(_vst2_dir ${CMAKE_CURRENT_LIST_DIR})
get_filename_component(_vst2_bridge_src ${_vst2_dir} DIRECTORY)

add_library(aaxbridge_vst2 STATIC ${_vst2_dir}/CFakeHostVST2.cpp)
target_include_directories(aaxbridge_vst2 PUBLIC ${_vst2_bridge_src} ${PROJECT_SOURCE_DIR})
target_link_libraries(aaxbridge_vst2 PUBLIC aaxkit basictools_bridge PRIVATE veltrix_warnings)
set_target_properties(aaxbridge_vst2 PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)

if(TARGET test_vst2_instrument)
    find_package(X11 REQUIRED)
    veltrix_add_gtest(aaxbridge_vst2_tests
        SOURCES
            ${_vst2_dir}/tests/Vst2TestSupport.cpp
            ${_vst2_dir}/tests/CFakeHostVST2_test.cpp
            ${_vst2_dir}/tests/CFakeHostVST2_editor_test.cpp
            ${_vst2_dir}/tests/CFakeHostVST2_debian_test.cpp
            ${_vst2_dir}/tests/CFakeHostVST2_log_test.cpp
        LIBS aaxbridge_vst2 veltrix_testsupport X11::X11 ${CMAKE_DL_LIBS}
        LABELS aaxbridge vst2
        TIMEOUT 300)
    add_dependencies(aaxbridge_vst2_tests test_vst2_instrument)
    # Under AddressSanitizer: the leaks of other makers' plug-ins (see the file) are not ours.
    set_tests_properties(aaxbridge_vst2_tests PROPERTIES ENVIRONMENT_MODIFICATION
        "LSAN_OPTIONS=string_append: suppressions=${PROJECT_SOURCE_DIR}/aaxbridge/tests/lsan.supp")
    target_compile_definitions(aaxbridge_vst2_tests PRIVATE
        VST2_TEST_INSTRUMENT="$<TARGET_FILE:test_vst2_instrument>"
        VST2_TEST_INSTRUMENT_DIR="${PROJECT_SOURCE_DIR}/testplugins/vst2instrument")
endif()
