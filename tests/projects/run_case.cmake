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
# Who runs the case must not change what it prints: CI runs as root, which the server warns about.
set(ENV{USER} "vexel-test")
# The locale the server starts in comes from LANG: fixed, for the same reason.
set(ENV{LANG} "en_US.UTF-8")
unset(ENV{VEXEL_SILENCE_ROOT_WARNING})
if(IS_DIRECTORY "${CASE_DIR}/home")
    file(COPY "${CASE_DIR}/home/" DESTINATION "${home}")
endif()
# NAME=VALUE sets a variable ({home} and {work} resolved; the value may be empty), -NAME removes
# it. Applied by `env` when the server starts, so an empty value stays set.
set(env_args "")
if(EXISTS "${CASE_DIR}/env")
    file(STRINGS "${CASE_DIR}/env" env_lines)
    foreach(line IN LISTS env_lines)
        string(REPLACE "{home}" "${home}" line "${line}")
        string(REPLACE "{work}" "${WORK_DIR}" line "${line}")
        if(line MATCHES "^-(.+)$")
            string(APPEND env_args "-u\n${CMAKE_MATCH_1}\n")
        elseif(line MATCHES "^[^=]+=")
            string(APPEND env_args "${line}\n")
        endif()
    endforeach()
endif()
file(WRITE "${WORK_DIR}/env_args" "${env_args}")

# The arguments, with {project} resolved, one a line. The shell reads them back line by line so
# that any character but a line break can stand in an argument.
set(args "")
if(EXISTS "${CASE_DIR}/args")
    file(READ "${CASE_DIR}/args" args)
    string(REPLACE "{project}" "${CASE_DIR}/project" args "${args}")
endif()
file(WRITE "${WORK_DIR}/args" "${args}")

# An optional preparation script (sh) may build files, start helpers, rewrite $WORK_DIR/args or
# name another executable in $WORK_DIR/server.
set(server "${SERVER}")
set(ENV{SERVER} "${SERVER}")
set(ENV{CASE_DIR} "${CASE_DIR}")
set(ENV{WORK_DIR} "${WORK_DIR}")
if(EXISTS "${CASE_DIR}/prepare")
    execute_process(
        COMMAND sh "${CASE_DIR}/prepare"
        WORKING_DIRECTORY "${CASE_DIR}"
        RESULT_VARIABLE prepare_status
        TIMEOUT 60)
    if(NOT prepare_status EQUAL 0)
        message(FATAL_ERROR "prepare of ${CASE_DIR} failed: ${prepare_status}")
    endif()
    if(EXISTS "${WORK_DIR}/server")
        file(READ "${WORK_DIR}/server" server)
        string(STRIP "${server}" server)
    endif()
endif()

# run_seconds: the server is stopped after that many seconds (status 124 then).
set(run_limit "")
if(EXISTS "${CASE_DIR}/run_seconds")
    file(READ "${CASE_DIR}/run_seconds" run_limit)
    string(STRIP "${run_limit}" run_limit)
endif()

# stdin: what the server reads on standard input (nothing when missing).
set(input_file /dev/null)
if(EXISTS "${CASE_DIR}/stdin")
    set(input_file "${CASE_DIR}/stdin")
endif()

execute_process(
    COMMAND sh -c [[server=$1; args=$2; limit=$3; envs=$4; set --
while IFS= read -r arg || [ -n "$arg" ]; do set -- "$@" "$arg"; done < "$envs"
set -- "$@" "$server"
while IFS= read -r arg || [ -n "$arg" ]; do set -- "$@" "$arg"; done < "$args"
if [ -n "$limit" ]; then exec timeout "$limit" env "$@"; fi
exec env "$@"]] sh "${server}" "${WORK_DIR}/args" "${run_limit}" "${WORK_DIR}/env_args"
    WORKING_DIRECTORY "${CASE_DIR}"
    INPUT_FILE "${input_file}"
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

# expected_home_files: every file under the home folder after the run, one per line, sorted.
if(EXISTS "${CASE_DIR}/expected_home_files")
    file(GLOB_RECURSE home_files RELATIVE "${home}" "${home}/*")
    list(SORT home_files)
    list(JOIN home_files "\n" home_listing)
    if(home_files)
        string(APPEND home_listing "\n")
    endif()
    file(WRITE "${WORK_DIR}/home_files" "${home_listing}")
    file(READ "${CASE_DIR}/expected_home_files" expected_listing)
    vexel_output_matches("${expected_listing}" "${home_listing}" same)
    if(NOT same)
        set(failed TRUE)
        message("files under home differ from ${CASE_DIR}/expected_home_files:")
        execute_process(COMMAND diff -u --label "expected files" --label "actual files"
            "${CASE_DIR}/expected_home_files" "${WORK_DIR}/home_files")
    endif()
endif()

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
