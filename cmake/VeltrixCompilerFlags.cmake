# Warning and sanitizer settings for the project's own code.

add_library(veltrix_warnings INTERFACE)
target_compile_options(veltrix_warnings INTERFACE -Wall -Wextra)
if(VELTRIX_WERROR)
    target_compile_options(veltrix_warnings INTERFACE -Werror)
endif()

if(VELTRIX_SANITIZE)
    string(REPLACE "," ";" _veltrix_sanitizers "${VELTRIX_SANITIZE}")
    foreach(_san IN LISTS _veltrix_sanitizers)
        add_compile_options(-fsanitize=${_san})
        add_link_options(-fsanitize=${_san})
    endforeach()
    add_compile_options(-fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fno-sanitize-recover=all)
endif()

if(VELTRIX_FUZZ)
    # Coverage instrumentation for everything the fuzz targets link; the targets add the driver.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    # juce_core uses __DATE__/__TIME__: without time_macros sloppiness ccache misses every time.
    set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=time_macros CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} ${CCACHE_PROGRAM})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=time_macros CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} ${CCACHE_PROGRAM})
endif()
