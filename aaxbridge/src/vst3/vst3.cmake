# The bridge's VST3 side: the VST3 fake host, its loader and the side channel to the editor.
# Included by aaxbridge/CMakeLists.txt.
#   aaxbridge_vst3_core   static library (PIC, hidden symbols): the fake host, the loader, the MIDI
#                         translation, the editor frame
#   aaxbridge_vst3_owner  static library: CVST3OwnerLink, the calls into AAXBridge_Parameters
#   aaxbridge_vst3        both, for the bridge library. The tests link aaxbridge_vst3_core with a
#                         recording owner link of their own, so they drive the fake host without
#                         an AAX instance
#   aaxbridge_vst3_tests  tests through IFakeHost with the real test instrument

set(AAXBRIDGE_VST3_DIR ${CMAKE_CURRENT_LIST_DIR})

add_library(aaxbridge_vst3_core STATIC
    ${AAXBRIDGE_VST3_DIR}/CAAXEventLoop.cpp
    ${AAXBRIDGE_VST3_DIR}/CFakeHostVST3.cpp
    ${AAXBRIDGE_VST3_DIR}/CGuiValueQueue.cpp
    ${AAXBRIDGE_VST3_DIR}/CHandleMidi.cpp
    ${AAXBRIDGE_VST3_DIR}/CPlugFrame.cpp
    ${AAXBRIDGE_VST3_DIR}/CVST3Loader.cpp)
target_include_directories(aaxbridge_vst3_core PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(aaxbridge_vst3_core PUBLIC vst3hosting basictools_bridge aaxkit PRIVATE veltrix_warnings)
set_target_properties(aaxbridge_vst3_core PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)

add_library(aaxbridge_vst3_owner STATIC ${AAXBRIDGE_VST3_DIR}/CVST3OwnerLink.cpp)
target_include_directories(aaxbridge_vst3_owner PUBLIC ${PROJECT_SOURCE_DIR} PRIVATE ${AAXBRIDGE_VST3_DIR}/..)
target_link_libraries(aaxbridge_vst3_owner PUBLIC aaxkit PRIVATE veltrix_warnings)
set_target_properties(aaxbridge_vst3_owner PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)

add_library(aaxbridge_vst3 INTERFACE)
target_link_libraries(aaxbridge_vst3 INTERFACE aaxbridge_vst3_core aaxbridge_vst3_owner)

if(EXISTS ${AAXBRIDGE_VST3_DIR}/tests/vst3tests.cmake)
    include(${AAXBRIDGE_VST3_DIR}/tests/vst3tests.cmake)
endif()
