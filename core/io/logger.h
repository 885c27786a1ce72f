#ifndef VEXEL_LOGGER_H
#define VEXEL_LOGGER_H

// Log sinks. Every logger prints text (logv) and error reports (log_error); the composite logger
// forwards both to a list of loggers it owns.

#include <cstdarg>

#include "core/string/ustring.h"
#include "core/templates/vector.h"

class FileAccess;

class Logger {
protected:
    bool should_log(bool p_err);

public:
    // Same numbers as ErrorHandlerType.
    enum ErrorType : int { ERR_ERROR, ERR_WARNING, ERR_SCRIPT, ERR_SHADER };

    virtual void logv(const char *p_format, va_list p_list, bool p_err) __attribute__((format(printf, 2, 0))) = 0;
    // Plain two-line form: "<SEVERITY>: <details>" then "   at: <function> (<file>:<line>) - <error>".
    virtual void log_error(const char *p_function, const char *p_file, int p_line, const char *p_code,
                           const char *p_rationale, ErrorType p_type = ERR_ERROR);

    void logf(const char *p_format, ...) __attribute__((format(printf, 2, 3)));
    // Does nothing while error printing is switched off.
    void logf_error(const char *p_format, ...) __attribute__((format(printf, 2, 3)));

    virtual ~Logger() {}
};

// Error text to stderr, other text to stdout, under the print switches.
class StdLogger : public Logger {
public:
    virtual void logv(const char *p_format, va_list p_list, bool p_err) override __attribute__((format(printf, 2, 0)));
    virtual ~StdLogger() {}
};

// Forwards to each owned logger in list order; deletes them when destroyed.
class CompositeLogger : public Logger {
    Vector<Logger *> loggers;

public:
    explicit CompositeLogger(Vector<Logger *> p_loggers);

    virtual void logv(const char *p_format, va_list p_list, bool p_err) override __attribute__((format(printf, 2, 0)));
    virtual void log_error(const char *p_function, const char *p_file, int p_line, const char *p_code,
                           const char *p_rationale, ErrorType p_type = ERR_ERROR) override;

    void add_logger(Logger *p_logger); // takes ownership, appends at the end

    virtual ~CompositeLogger();
};

// The log file. Made once per process start, it first keeps the previous log as a backup beside
// it, named by the local time of the start: for "user://logs/vexel.log",
// "vexel_2024-03-05_14.07.09.log", and "vexel_2024-03-05_14.07.09_1.log", "_2", ... for further
// starts within the same second. At most max_files - 1 backups stay, the oldest go first; only
// names of exactly that form count as backups, so no other file of the folder is ever removed.
// Then the log is emptied and written for the rest of the run. Its own failures print nothing
// (a log that cannot be opened leaves the logger silent). Errors are flushed at once, other text
// only with _flush_stdout_on_print.
class RotatedFileLogger : public Logger {
    String base_path;           // simplified
    int max_files = 1;          // files kept, the current log included; at least 1
    FileAccess *file = nullptr; // null when the log could not be opened

    void close_file();
    void clear_old_backups();
    void rotate_file();

public:
    RotatedFileLogger(const String &p_base_path, int p_max_files);

    virtual void logv(const char *p_format, va_list p_list, bool p_err) override __attribute__((format(printf, 2, 0)));

    virtual ~RotatedFileLogger();
};

#endif // VEXEL_LOGGER_H
