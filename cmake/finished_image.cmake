# The finished image: the bare launcher with its manifest, version block, icon
# and the packed application folder, written by the host tool (a native
# program, given as ONEFILE_HOST_TOOL) from the same build inputs that the
# launcher was compiled with.
set(ONEFILE_HOST_TOOL "" CACHE FILEPATH "The host tool onefile, from the native build")

# The arguments that give an image the build's names, version and icon.
set(ONEFILE_IMAGE_ARGUMENTS
    --company "${ONEFILE_COMPANY}"
    --product "${ONEFILE_PRODUCT}"
    --version "${ONEFILE_VERSION}"
    --credit "${ONEFILE_DESCRIPTION_CREDIT}"
    --copyright "${ONEFILE_LEGAL_COPYRIGHT}"
    --original-filename "${ONEFILE_OUTPUT_NAME}")
if(ONEFILE_ICON_PICTURE)
    list(APPEND ONEFILE_IMAGE_ARGUMENTS --icon "${ONEFILE_ICON_PICTURE}")
endif()
set(ONEFILE_CHECK_ARGUMENTS
    --company "${ONEFILE_COMPANY}"
    --product "${ONEFILE_PRODUCT}"
    --version "${ONEFILE_VERSION}"
    --original-filename "${ONEFILE_OUTPUT_NAME}")

# onefile_add_finished_image(<target> OUTPUT <image> PAYLOAD_DIR <folder>
#     APPLICATION_DLL <name> [ATTACHED_DATA <file>] [DEPENDS <targets>...])
# Packs the folder (into ATTACHED_DATA when given, to keep the packed bytes),
# writes the image and checks it. The target runs at every build: the payload
# may be any folder, and the tool leaves an unchanged image untouched.
function(onefile_add_finished_image target)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "OUTPUT;PAYLOAD_DIR;APPLICATION_DLL;ATTACHED_DATA" "DEPENDS")
    if(ARG_ATTACHED_DATA)
        set(pack_step COMMAND ${ONEFILE_HOST_TOOL} pack --dll ${ARG_APPLICATION_DLL}
                      --output ${ARG_ATTACHED_DATA} ${ARG_PAYLOAD_DIR})
        set(payload --attached-data ${ARG_ATTACHED_DATA})
    else()
        set(pack_step "")
        set(payload --dll ${ARG_APPLICATION_DLL} ${ARG_PAYLOAD_DIR})
    endif()
    add_custom_target(${target} ALL
        ${pack_step}
        COMMAND ${ONEFILE_HOST_TOOL} build --stub $<TARGET_FILE:launcher_stub> --output ${ARG_OUTPUT}
                ${ONEFILE_IMAGE_ARGUMENTS} ${payload}
        COMMAND ${ONEFILE_HOST_TOOL} check --quiet ${ONEFILE_CHECK_ARGUMENTS} ${ARG_OUTPUT}
        DEPENDS launcher_stub ${ARG_DEPENDS}
        COMMENT "Writing ${ARG_OUTPUT}"
        VERBATIM)
endfunction()

if(NOT ONEFILE_HOST_TOOL)
    message(STATUS "ONEFILE_HOST_TOOL not set: no finished image (build the host tool natively "
                   "and pass -DONEFILE_HOST_TOOL=<native build>/bin/onefile)")
    return()
endif()

if(ONEFILE_PAYLOAD_DIR)
    set(onefile_payload_dir "${ONEFILE_PAYLOAD_DIR}")
    set(onefile_application_dll "${ONEFILE_APPLICATION_DLL}")
    set(onefile_payload_depends "")
    if(NOT onefile_application_dll)
        message(FATAL_ERROR "ONEFILE_PAYLOAD_DIR is set: set ONEFILE_APPLICATION_DLL to its application DLL too")
    endif()
elseif(TARGET demo_payload)
    set(onefile_payload_dir "${PROJECT_BINARY_DIR}/demo_payload")
    set(onefile_application_dll "demo_application.dll")
    set(onefile_payload_depends demo_payload)
else()
    message(STATUS "No payload folder (ONEFILE_PAYLOAD_DIR) and no demo: no finished image")
    return()
endif()

onefile_add_finished_image(finished_image
    OUTPUT "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${ONEFILE_OUTPUT_NAME}"
    PAYLOAD_DIR "${onefile_payload_dir}"
    APPLICATION_DLL "${onefile_application_dll}"
    DEPENDS ${onefile_payload_depends})
