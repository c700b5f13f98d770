# Every dependency is a Debian package; nothing is vendored (scripts/install-deps.sh installs them).

find_package(Threads REQUIRED)
find_package(Boost 1.74 REQUIRED COMPONENTS serialization filesystem system)
find_package(tsl-robin-map REQUIRED)
find_package(GTest REQUIRED)
if(VELTRIX_BENCH)
    find_package(benchmark REQUIRED)
endif()

find_path(RAPIDXML_INCLUDE_DIR rapidxml/rapidxml.hpp REQUIRED)
add_library(veltrix_rapidxml INTERFACE)
target_include_directories(veltrix_rapidxml SYSTEM INTERFACE ${RAPIDXML_INCLUDE_DIR})
