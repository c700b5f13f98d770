# The VST2 build of the bridge end to end: release-form bridge libraries (the real VST2 fake
# host, no test hooks) whose identity constants match one VST2 instrument each, driven through
# the test AAX host by the tests below. Included at the end of the bridge's CMakeLists.txt.
#
#   aaxbridge_vst2_testinstrument  the project's test VST2 instrument ("Veltrix", 'ZTv2')
#   aaxbridge_vst2_kars            Debian's Kars (dpf-plugins-vst)
#   aaxbridge_vst2_nekobi          Debian's Nekobi (dpf-plugins-vst)
#   aaxbridge_vst2_zynaddsubfx     Debian's ZynAddSubFX (zynaddsubfx-vst)
#   aaxbridge_vst2_e2e_tests       the tests of these libraries
#   aaxbridge_juce_view_tests      the test host's JUCE view container under Xvfb

if(NOT TARGET aaxbridge_vst2 OR NOT TARGET test_vst2_instrument)
    return()
endif()

# Identity constants as the plug-ins report them (vendor in lower case, unique id).
set(_e2e_libraries
    "aaxbridge_vst2_testinstrument|veltrix|0x5A547632"
    "aaxbridge_vst2_kars|falktx|0x444b7273"
    "aaxbridge_vst2_nekobi|sean bolton, falktx|0x444e656b"
    "aaxbridge_vst2_zynaddsubfx|zynaddsubfx team|0x5a415346")
foreach(_entry IN LISTS _e2e_libraries)
    string(REPLACE "|" ";" _fields "${_entry}")
    list(GET _fields 0 _target)
    list(GET _fields 1 _vendor)
    list(GET _fields 2 _uid)
    aaxbridge_add_library(${_target} FORMAT vst VENDOR "${_vendor}" UNIQUE_ID "${_uid}")
endforeach()

find_package(X11 REQUIRED)
veltrix_add_gtest(aaxbridge_vst2_e2e_tests
    SOURCES
        ${CMAKE_CURRENT_SOURCE_DIR}/tests/vst2_e2e_test.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/tests/vst2_hostile_e2e_test.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/src/vst2/tests/Vst2TestSupport.cpp
    LIBS aaxtesthost veltrix_testsupport X11::X11 ${CMAKE_DL_LIBS}
    LABELS aaxbridge vst2
    TIMEOUT 600)
target_include_directories(aaxbridge_vst2_e2e_tests PRIVATE
    ${CMAKE_CURRENT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_compile_definitions(aaxbridge_vst2_e2e_tests PRIVATE
    AAXBRIDGE_VST2_TESTINSTRUMENT_LIBRARY="$<TARGET_FILE:aaxbridge_vst2_testinstrument>"
    AAXBRIDGE_VST2_KARS_LIBRARY="$<TARGET_FILE:aaxbridge_vst2_kars>"
    AAXBRIDGE_VST2_NEKOBI_LIBRARY="$<TARGET_FILE:aaxbridge_vst2_nekobi>"
    AAXBRIDGE_VST2_ZYNADDSUBFX_LIBRARY="$<TARGET_FILE:aaxbridge_vst2_zynaddsubfx>"
    VST2_TEST_INSTRUMENT="$<TARGET_FILE:test_vst2_instrument>"
    AAX_TESTHOST_PROGRAM="$<TARGET_FILE:aax_testhost>")
add_dependencies(aaxbridge_vst2_e2e_tests
    aaxbridge_vst2_testinstrument aaxbridge_vst2_kars aaxbridge_vst2_nekobi aaxbridge_vst2_zynaddsubfx
    test_vst2_instrument aax_testhost)
# Under AddressSanitizer: the leaks of other makers' plug-ins (see the file) are not ours.
set_tests_properties(aaxbridge_vst2_e2e_tests PROPERTIES ENVIRONMENT_MODIFICATION
    "LSAN_OPTIONS=string_append: suppressions=${CMAKE_CURRENT_SOURCE_DIR}/tests/lsan.supp")

if(TARGET aaxtesthost_juce)
    veltrix_add_gtest(aaxbridge_juce_view_tests
        SOURCES
            ${CMAKE_CURRENT_SOURCE_DIR}/tests/juce_view_test.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/src/vst2/tests/Vst2TestSupport.cpp
        LIBS aaxtesthost_juce aaxtesthost juce_lib veltrix_testsupport X11::X11 ${CMAKE_DL_LIBS}
        LABELS aaxbridge vst2
        TIMEOUT 300)
    target_include_directories(aaxbridge_juce_view_tests PRIVATE
        ${CMAKE_CURRENT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_compile_definitions(aaxbridge_juce_view_tests PRIVATE
        AAXBRIDGE_VST2_TESTINSTRUMENT_LIBRARY="$<TARGET_FILE:aaxbridge_vst2_testinstrument>"
        VST2_TEST_INSTRUMENT="$<TARGET_FILE:test_vst2_instrument>")
    add_dependencies(aaxbridge_juce_view_tests aaxbridge_vst2_testinstrument test_vst2_instrument)
endif()
