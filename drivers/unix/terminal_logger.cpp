/*
 * Writes each report through logf_error as a label with the message, then a gray line with the
 * source location, indented so that the colon of "at:" falls under the colon of the label.
 */
#include "drivers/unix/terminal_logger.h"

#include <unistd.h>

#include <cstdio>

void UnixTerminalLogger::log_error(const char *p_function, const char *p_file, int p_line, const char *p_code,
                                   const char *p_rationale, ErrorType p_type) {
    if (!should_log(true)) {
        return;
    }

    // A null or empty rationale falls back to the code text.
    const char *err_details = (p_rationale && p_rationale[0]) ? p_rationale : p_code;

    // Colour follows stdout even though the lines go to stderr: redirected output stays plain.
    const bool color = isatty(fileno(stdout));
    const char *gray = color ? "\E[0;90m" : "";
    const char *reset = color ? "\E[0m" : "";

    // The message colour runs on past its newline until the gray of the second line replaces it;
    // reset then ends the report.
    switch (p_type) {
    case ERR_WARNING:
        logf_error("%sWARNING:%s %s\n", color ? "\E[1;33m" : "", color ? "\E[0;93m" : "", err_details);
        logf_error("%s     at: %s (%s:%i)%s\n", gray, p_function, p_file, p_line, reset);
        break;
    case ERR_SCRIPT:
        logf_error("%sSCRIPT ERROR:%s %s\n", color ? "\E[1;35m" : "", color ? "\E[0;95m" : "", err_details);
        logf_error("%s          at: %s (%s:%i)%s\n", gray, p_function, p_file, p_line, reset);
        break;
    case ERR_SHADER:
        logf_error("%sSHADER ERROR:%s %s\n", color ? "\E[1;36m" : "", color ? "\E[0;96m" : "", err_details);
        logf_error("%s          at: %s (%s:%i)%s\n", gray, p_function, p_file, p_line, reset);
        break;
    // A type without a case of its own is reported as a plain error rather than dropped.
    case ERR_ERROR:
    default:
        logf_error("%sERROR:%s %s\n", color ? "\E[1;31m" : "", color ? "\E[0;91m" : "", err_details);
        logf_error("%s   at: %s (%s:%i)%s\n", gray, p_function, p_file, p_line, reset);
        break;
    }
}
