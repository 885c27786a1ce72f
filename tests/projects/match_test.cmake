# Checks the "{{*}}" marker of the end-to-end runner, so that a broken matcher cannot let every
# case pass. Run as: cmake -P match_test.cmake
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/match.cmake")

set(failures 0)
function(check expected actual want)
    vexel_output_matches("${expected}" "${actual}" got)
    if(NOT got STREQUAL want)
        message("marker check failed: expected [${expected}] against [${actual}] gave ${got}, want ${want}")
        math(EXPR n "${failures} + 1")
        set(failures ${n} PARENT_SCOPE)
    endif()
endfunction()

check("a\n" "a\n" TRUE)
check("a\n" "a" FALSE)                            # a missing final line break is a difference
check("a" "a\n" FALSE)
check("" "" TRUE)
check("{{*}}" "" TRUE)                            # a marker may match nothing
check("{{*}}\n" "anything at all\n" TRUE)
check("{{*}}\n" "two\nlines\n" FALSE)             # never across a line break
check("took {{*}} ms\n" "took 12 ms\n" TRUE)
check("took {{*}} ms\n" "took 12 s\n" FALSE)
check("took {{*}} ms\n" "tool 12 ms\n" FALSE)
check("x{{*}}y{{*}}z\n" "x1y2y3z\n" TRUE)
check("x{{*}}\ny{{*}}\n" "x1\ny2\n" TRUE)
check("x{{*}}\ny{{*}}\n" "x1\nz\ny2\n" FALSE)
check("a{{*}}{{*}}b" "a--b" TRUE)
check("[x];{{*}}\\n" "[x];1\\n" TRUE)             # brackets, semicolons, backslashes are plain text
check("a{{*}}b" "ab\nb" FALSE)

if(failures GREATER 0)
    message(FATAL_ERROR "${failures} marker check(s) failed")
endif()
