# vexel_output_matches(<expected> <actual> <result-var>)
#
# Sets <result-var> to TRUE when <actual> equals <expected> byte for byte, except that each "{{*}}"
# in <expected> matches any run of characters (possibly none) that contains no line break.
#
# Works on plain substrings rather than regular expressions, so no text needs escaping and output
# of any length can be compared. Each literal run is searched leftmost from where the last one
# ended; that choice never loses a match that a later occurrence would allow.
function(vexel_output_matches expected actual result_var)
    set(marker "{{*}}")
    set(${result_var} FALSE PARENT_SCOPE)

    string(FIND "${expected}" "${marker}" at)
    if(at EQUAL -1)
        if("${expected}" STREQUAL "${actual}")
            set(${result_var} TRUE PARENT_SCOPE)
        endif()
        return()
    endif()

    # The text before the first marker is a prefix of the output.
    string(SUBSTRING "${expected}" 0 ${at} literal)
    string(LENGTH "${literal}" literal_length)
    string(SUBSTRING "${actual}" 0 ${literal_length} head)
    if(NOT "${head}" STREQUAL "${literal}")
        return()
    endif()
    string(SUBSTRING "${actual}" ${literal_length} -1 rest)
    math(EXPR after "${at} + 5")
    string(SUBSTRING "${expected}" ${after} -1 pattern)

    while(TRUE)
        string(FIND "${pattern}" "${marker}" at)
        if(at EQUAL -1)
            # The text after the last marker is a suffix, and the marker spans what lies between.
            string(LENGTH "${pattern}" literal_length)
            string(LENGTH "${rest}" rest_length)
            if(rest_length LESS literal_length)
                return()
            endif()
            math(EXPR skipped_length "${rest_length} - ${literal_length}")
            string(SUBSTRING "${rest}" ${skipped_length} -1 tail)
            string(SUBSTRING "${rest}" 0 ${skipped_length} skipped)
            string(FIND "${skipped}" "\n" line_break)
            if("${tail}" STREQUAL "${pattern}" AND line_break EQUAL -1)
                set(${result_var} TRUE PARENT_SCOPE)
            endif()
            return()
        endif()

        string(SUBSTRING "${pattern}" 0 ${at} literal)
        math(EXPR after "${at} + 5")
        string(SUBSTRING "${pattern}" ${after} -1 pattern)
        if("${literal}" STREQUAL "")
            continue() # two markers in a row match what one does
        endif()
        string(FIND "${rest}" "${literal}" found)
        if(found EQUAL -1)
            return()
        endif()
        string(SUBSTRING "${rest}" 0 ${found} skipped)
        string(FIND "${skipped}" "\n" line_break)
        if(NOT line_break EQUAL -1)
            return()
        endif()
        string(LENGTH "${literal}" literal_length)
        math(EXPR after "${found} + ${literal_length}")
        string(SUBSTRING "${rest}" ${after} -1 rest)
    endwhile()
endfunction()
