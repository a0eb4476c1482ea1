# The build inputs of a finished image, in one place. The launcher is compiled
# with the constants and the image is written with the same values.
set(ONEFILE_COMPANY "Pellucraft" CACHE STRING "Company name: {COMPANY} and the version block")
set(ONEFILE_PRODUCT "Sablewick" CACHE STRING "Product name: {PRODUCT} and the version block")
set(ONEFILE_VERSION "1.1.0" CACHE STRING "Version: {VERSION}; the version block adds a fourth number")
set(ONEFILE_TARGET_DIRECTORY_SPEC "{TEMP}\\onefile_{PID}_{TIME}" CACHE STRING
    "Path spec of the folder each launch unpacks into")

# Text for a C++ wide literal: backslashes and quotes escaped.
function(onefile_c_literal variable value)
    string(REPLACE "\\" "\\\\" value "${value}")
    string(REPLACE "\"" "\\\"" value "${value}")
    set(${variable} "${value}" PARENT_SCOPE)
endfunction()

onefile_c_literal(ONEFILE_COMPANY_C "${ONEFILE_COMPANY}")
onefile_c_literal(ONEFILE_PRODUCT_C "${ONEFILE_PRODUCT}")
onefile_c_literal(ONEFILE_VERSION_C "${ONEFILE_VERSION}")
onefile_c_literal(ONEFILE_TARGET_DIRECTORY_SPEC_C "${ONEFILE_TARGET_DIRECTORY_SPEC}")
configure_file(${PROJECT_SOURCE_DIR}/resources/build_constants.h.in
               ${PROJECT_BINARY_DIR}/generated/resources/build_constants.h @ONLY)

# What the finished image carries besides the launcher; the host tool writes
# it from these (cmake/finished_image.cmake).
set(ONEFILE_DESCRIPTION_CREDIT "the Sablewick authors" CACHE STRING
    "Credit that ends FileDescription: \"<product> by <company> & <credit>\"")
set(ONEFILE_LEGAL_COPYRIGHT "Copyright (C) 2024-2026 Pellucraft and authors" CACHE STRING
    "LegalCopyright of the version block")
set(ONEFILE_ICON_PICTURE "" CACHE FILEPATH
    "PNG picture for the icon, fitted into 175x256 pixels; empty for our own picture")
set(ONEFILE_PAYLOAD_DIR "" CACHE PATH
    "The application folder to pack; empty for the demo application")
set(ONEFILE_APPLICATION_DLL "" CACHE STRING
    "The application DLL, relative to the payload folder: the first entry")
set(ONEFILE_OUTPUT_NAME "Sablewick.exe" CACHE STRING "File name of the finished image")
