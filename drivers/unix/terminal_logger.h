#ifndef VEXEL_TERMINAL_LOGGER_H
#define VEXEL_TERMINAL_LOGGER_H

// Console sink of the POSIX layer: ordinary text as the standard logger prints it, error reports as
// two lines on stderr, coloured when stdout is a terminal.

#include "core/io/logger.h"

class UnixTerminalLogger : public StdLogger {
public:
    virtual void log_error(const char *p_function, const char *p_file, int p_line, const char *p_code,
                           const char *p_rationale, ErrorType p_type = ERR_ERROR) override;
    virtual ~UnixTerminalLogger() {}
};

#endif // VEXEL_TERMINAL_LOGGER_H
