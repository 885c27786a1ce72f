#ifndef VEXEL_PRINT_STRING_H
#define VEXEL_PRINT_STRING_H

// Ordinary output lines and the print-handler chain that sees every printed line.

#include "core/string/ustring.h"

typedef void (*PrintHandlerFunc)(void *p_userdata, const String &p_string, bool p_error);

// One registration record of the print-handler chain; owned by the registering component.
struct PrintHandlerList {
    PrintHandlerFunc printfunc = nullptr;
    void *userdata = nullptr;
    PrintHandlerList *next = nullptr;
};

void add_print_handler(PrintHandlerList *p_handler);
void remove_print_handler(PrintHandlerList *p_handler);

// Process-wide switches, set at start-up from the command line and the project settings.
extern bool _print_line_enabled;    // false: print_line is silent and loggers drop non-error output
extern bool _print_error_enabled;   // false: print_error is silent and loggers drop error output and reports
extern bool _flush_stdout_on_print; // true: flush stdout after every line, the log file after every line

void print_line(String p_string);
void print_error(String p_string);
void print_verbose(String p_string);

#endif // VEXEL_PRINT_STRING_H
