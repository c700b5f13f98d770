# JUCE 7.0.5 from Debian's juce-modules-source, compiled once into `juce_lib`.
#
# The modules are registered from an overlay folder in the build tree, not through
# find_package(JUCE): each module is a symlink to the system copy, except modules that the
# project patches (juce-patches/<module>/*.patch), which are real copies with the patches
# applied. With a single include root every unit sees the same (possibly patched) headers.

set(VELTRIX_JUCE_SYSTEM_MODULES "/usr/share/juce/modules" CACHE PATH "Debian's JUCE module folder")
find_path(JUCE_CMAKE_DIR JUCEModuleSupport.cmake
    PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/cmake/JUCE-7.0.5 /usr/lib/cmake/JUCE-7.0.5
    NO_DEFAULT_PATH REQUIRED)
find_program(JUCE_JUCEAIDE juceaide
    PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/juce NO_DEFAULT_PATH REQUIRED)

if(NOT TARGET juce::juceaide)
    add_executable(juce::juceaide IMPORTED)
    set_target_properties(juce::juceaide PROPERTIES IMPORTED_LOCATION "${JUCE_JUCEAIDE}")
endif()

set(VELTRIX_JUCE_MODULE_NAMES
    juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra juce_opengl
    juce_audio_basics juce_audio_devices juce_audio_formats juce_audio_processors juce_audio_utils)

set(VELTRIX_JUCE_MODULES_DIR "${CMAKE_BINARY_DIR}/juce_modules" CACHE INTERNAL "JUCE overlay module folder")
set(_overlay "${VELTRIX_JUCE_MODULES_DIR}")
file(MAKE_DIRECTORY "${_overlay}")
find_program(PATCH_PROGRAM patch REQUIRED)

foreach(_module IN LISTS VELTRIX_JUCE_MODULE_NAMES)
    file(GLOB _patches CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/juce-patches/${_module}/*.patch")
    list(SORT _patches)
    set(_target_dir "${_overlay}/${_module}")
    if(_patches)
        set(_hash_input "")
        foreach(_p IN LISTS _patches)
            file(SHA256 "${_p}" _h)
            string(APPEND _hash_input "${_p}:${_h};")
        endforeach()
        string(SHA256 _stamp_value "${_hash_input}")
        set(_stamp_file "${_overlay}/.${_module}.stamp")
        set(_old_stamp "")
        if(EXISTS "${_stamp_file}")
            file(READ "${_stamp_file}" _old_stamp)
        endif()
        if(NOT _old_stamp STREQUAL _stamp_value OR IS_SYMLINK "${_target_dir}" OR NOT EXISTS "${_target_dir}")
            file(REMOVE_RECURSE "${_target_dir}")
            file(COPY "${VELTRIX_JUCE_SYSTEM_MODULES}/${_module}" DESTINATION "${_overlay}")
            foreach(_p IN LISTS _patches)
                execute_process(COMMAND ${PATCH_PROGRAM} -p1 --forward --batch -i "${_p}"
                    WORKING_DIRECTORY "${_overlay}" RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
                if(NOT _rc EQUAL 0)
                    message(FATAL_ERROR "Applying ${_p} to ${_module} failed:\n${_out}")
                endif()
            endforeach()
            file(WRITE "${_stamp_file}" "${_stamp_value}")
        endif()
    else()
        if(EXISTS "${_target_dir}" AND NOT IS_SYMLINK "${_target_dir}")
            file(REMOVE_RECURSE "${_target_dir}")
        endif()
        if(NOT EXISTS "${_target_dir}")
            file(CREATE_LINK "${VELTRIX_JUCE_SYSTEM_MODULES}/${_module}" "${_target_dir}" SYMBOLIC)
        endif()
    endif()
endforeach()

include("${JUCE_CMAKE_DIR}/JUCEModuleSupport.cmake")
include("${JUCE_CMAKE_DIR}/JUCEUtils.cmake")

set(_module_paths "")
foreach(_module IN LISTS VELTRIX_JUCE_MODULE_NAMES)
    list(APPEND _module_paths "${_overlay}/${_module}")
endforeach()
juce_add_modules(ALIAS_NAMESPACE juce ${_module_paths})

# One set of JUCE compile definitions for every JUCE user of the project.
set(VELTRIX_JUCE_DEFINITIONS
    JUCE_JACK=1
    JUCE_ALSA=1
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_PLUGINHOST_VST3=0
    JUCE_PLUGINHOST_VST=0
    JUCE_STANDALONE_APPLICATION=1
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1)

add_library(juce_lib STATIC)
target_link_libraries(juce_lib
    PRIVATE
        juce::juce_core juce::juce_events juce::juce_data_structures juce::juce_graphics
        juce::juce_gui_basics juce::juce_gui_extra juce::juce_opengl juce::juce_audio_basics
        juce::juce_audio_devices
    PUBLIC
        juce::juce_recommended_config_flags
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
target_compile_definitions(juce_lib PUBLIC ${VELTRIX_JUCE_DEFINITIONS})
# JUCE's own units warn (GCC 12 -Wdangling-pointer in juce_ListenerList.h); they are not ours.
target_compile_options(juce_lib PRIVATE -w)
set_target_properties(juce_lib PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
# Users include <juce_core/juce_core.h> etc. from the overlay, as system headers.
target_include_directories(juce_lib SYSTEM INTERFACE
    $<TARGET_PROPERTY:juce_lib,INCLUDE_DIRECTORIES>)
target_compile_definitions(juce_lib INTERFACE
    $<TARGET_PROPERTY:juce_lib,COMPILE_DEFINITIONS>)
