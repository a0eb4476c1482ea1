# The launcher is plain procedural C++ on mingw-w64's CRT over msvcrt.dll:
# no exceptions, no RTTI, the runtime's own formatted output (not mingw's), and
# a static link so that the image imports only KERNEL32, msvcrt and SHELL32.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)

add_library(launcher_core STATIC
    attached_data/archive_format.cpp
    attached_data/archive_reader.cpp
    attached_data/directory_creation.cpp
    attached_data/private_directory_security.cpp
    attached_data/unpack.cpp
    launch/application_dll.cpp
    launch/argument_quoting.cpp
    launch/child_process.cpp
    launch/cleanup.cpp
    launch/diagnostics.cpp
    launch/entry.cpp
    launch/handshake_variables.cpp
    launch/launch_state.cpp
    launch/role_selection.cpp
    launch/role_sequences.cpp
    paths/environment.cpp
    paths/executable_path.cpp
    paths/path_spec.cpp
)
target_include_directories(launcher_core PUBLIC
    ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
target_compile_definitions(launcher_core PUBLIC
    UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
    _WIN32_WINNT=0x0601 __USE_MINGW_ANSI_STDIO=0)
target_compile_options(launcher_core PRIVATE
    -fno-exceptions -fno-rtti -municode ${ONEFILE_WARNING_FLAGS})
target_link_libraries(launcher_core PUBLIC shell32)

# The bare launcher: no resources yet. The finished image adds them.
add_executable(launcher_stub WIN32 launch/main.cpp)
target_compile_options(launcher_stub PRIVATE
    -fno-exceptions -fno-rtti -municode ${ONEFILE_WARNING_FLAGS})
# The image header the launcher relies on. Most of it is the linker's default;
# it is spelled out so that a toolchain change cannot move it silently.
target_link_options(launcher_stub PRIVATE -municode -static -s
    -Wl,--image-base,0x140000000
    -Wl,--section-alignment,0x1000 -Wl,--file-alignment,0x200
    -Wl,--major-os-version,4 -Wl,--minor-os-version,0
    -Wl,--major-subsystem-version,5 -Wl,--minor-subsystem-version,2
    -Wl,--major-image-version,0 -Wl,--minor-image-version,0
    "SHELL:-Xlinker --stack -Xlinker 0x200000,0x1000"
    "SHELL:-Xlinker --heap -Xlinker 0x100000,0x1000"
    -Wl,--dynamicbase -Wl,--nxcompat -Wl,--high-entropy-va
    -Wl,--no-insert-timestamp)
target_link_libraries(launcher_stub PRIVATE launcher_core)

# The demo application, as a user's app folder.
add_subdirectory(demo)

# The finished image around the payload, written by the host tool.
include(cmake/finished_image.cmake)

enable_testing()
add_subdirectory(tests/windows)
