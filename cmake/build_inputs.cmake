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
