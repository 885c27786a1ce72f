# The source revision of the build, as core/version_generated.gen.h in the build tree.
#
# Included from the root list file, it adds a step that runs before vexel_core compiles, at every
# build: this same file in script mode asks git for the revision and rewrites the header only when
# its text changes, so an unchanged revision recompiles nothing. Without git or outside a checkout
# the revision is empty (the engine then reports "unknown").

if(CMAKE_SCRIPT_MODE_FILE)
    # Script mode: -DSOURCE_DIR=... -DOUTPUT=... [-DGIT_EXECUTABLE=...]
    set(revision "")
    if(GIT_EXECUTABLE AND EXISTS "${SOURCE_DIR}/.git")
        execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" rev-parse HEAD
            OUTPUT_VARIABLE revision OUTPUT_STRIP_TRAILING_WHITESPACE
            RESULT_VARIABLE result ERROR_QUIET)
        if(NOT result EQUAL 0 OR NOT revision MATCHES "^[0-9a-f]+$")
            set(revision "")
        endif()
    endif()
    # Writes only on a change, keeping the timestamp otherwise.
    file(CONFIGURE OUTPUT "${OUTPUT}"
        CONTENT "// Generated at build time; do not edit.\n#define VERSION_HASH \"${revision}\"\n")
    return()
endif()

find_package(Git QUIET)

set(VEXEL_VERSION_HEADER "${PROJECT_BINARY_DIR}/core/version_generated.gen.h")
add_custom_target(vexel_version_header
    COMMAND "${CMAKE_COMMAND}" "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}" "-DOUTPUT=${VEXEL_VERSION_HEADER}"
        "-DGIT_EXECUTABLE=${GIT_EXECUTABLE}" -P "${CMAKE_CURRENT_LIST_FILE}"
    BYPRODUCTS "${VEXEL_VERSION_HEADER}"
    VERBATIM)
add_dependencies(vexel_core vexel_version_header)
target_include_directories(vexel_core PUBLIC "${PROJECT_BINARY_DIR}")
