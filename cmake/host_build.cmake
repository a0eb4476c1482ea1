# Native build: the host tool and native tests of the shared, portable code.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)

# Code shared with the launcher: no Windows API in it.
add_library(onefile_portable STATIC
    attached_data/archive_format.cpp
    launch/argument_quoting.cpp
)
target_include_directories(onefile_portable PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_options(onefile_portable PRIVATE ${ONEFILE_WARNING_FLAGS})

enable_testing()
if(EXISTS ${PROJECT_SOURCE_DIR}/tools/CMakeLists.txt)
    add_subdirectory(tools)
endif()
add_subdirectory(tests/native)
# The damaged-payload table through the tool's listing.
add_subdirectory(tests/reliability_native)
