# Runs one end-to-end case (see README.md beside this file) and compares what the server printed
# and returned with the case's expected files.
#
#   cmake -DSERVER=<vexel_server> -DCASE_DIR=<case folder> -DWORK_DIR=<scratch folder> -P run_case.cmake
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/match.cmake")

foreach(var IN ITEMS SERVER CASE_DIR WORK_DIR)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "run_case.cmake needs -D${var}=...")
    endif()
endforeach()
if(NOT EXISTS "${CASE_DIR}/expected_stdout")
    message(FATAL_ERROR "${CASE_DIR} has no expected_stdout (write an empty file for no output)")
endif()

# A fresh home for every run: nothing the server writes lands in a real user folder, and nothing
# left from an earlier run is seen.
file(REMOVE_RECURSE "${WORK_DIR}")
set(home "${WORK_DIR}/home")
file(MAKE_DIRECTORY "${home}/.config" "${home}/.local/share" "${home}/.cache")
set(ENV{HOME} "${home}")
set(ENV{XDG_CONFIG_HOME} "${home}/.config")
set(ENV{XDG_DATA_HOME} "${home}/.local/share")
set(ENV{XDG_CACHE_HOME} "${home}/.cache")

# The arguments, with {project} resolved, one a line. The shell reads them back line by line so
# that any character but a line break can stand in an argument.
set(args "")
if(EXISTS "${CASE_DIR}/args")
    file(READ "${CASE_DIR}/args" args)
    string(REPLACE "{project}" "${CASE_DIR}/project" args "${args}")
endif()
file(WRITE "${WORK_DIR}/args" "${args}")

execute_process(
    COMMAND sh -c [[server=$1; args=$2; set --
while IFS= read -r arg || [ -n "$arg" ]; do set -- "$@" "$arg"; done < "$args"
exec "$server" "$@"]] sh "${SERVER}" "${WORK_DIR}/args"
    WORKING_DIRECTORY "${CASE_DIR}"
    INPUT_FILE /dev/null
    OUTPUT_VARIABLE actual_stdout
    ERROR_VARIABLE actual_stderr
    RESULT_VARIABLE actual_status
    TIMEOUT 100)
file(WRITE "${WORK_DIR}/stdout" "${actual_stdout}")
file(WRITE "${WORK_DIR}/stderr" "${actual_stderr}")

set(failed FALSE)
foreach(stream IN ITEMS stdout stderr)
    set(expected_file "${CASE_DIR}/expected_${stream}")
    set(expected "")
    if(EXISTS "${expected_file}")
        file(READ "${expected_file}" expected)
    else()
        set(expected_file /dev/null)
    endif()
    vexel_output_matches("${expected}" "${actual_${stream}}" same)
    if(NOT same)
        set(failed TRUE)
        message("${stream} differs from ${expected_file}:")
        execute_process(COMMAND diff -u --label "expected ${stream}" --label "actual ${stream}"
            "${expected_file}" "${WORK_DIR}/${stream}")
    endif()
endforeach()

set(expected_status 0)
if(EXISTS "${CASE_DIR}/expected_status")
    file(READ "${CASE_DIR}/expected_status" expected_status)
    string(STRIP "${expected_status}" expected_status)
endif()
if(NOT "${actual_status}" STREQUAL "${expected_status}")
    set(failed TRUE)
    message("exit status: expected ${expected_status}, got ${actual_status}")
endif()

if(failed)
    message(FATAL_ERROR "case ${CASE_DIR} failed; its output is in ${WORK_DIR}")
endif()
