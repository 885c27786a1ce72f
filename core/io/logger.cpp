#include "core/io/logger.h"

#include <cstdio>

#include "core/print_string.h"

bool Logger::should_log(bool p_err) {
    return (!p_err || _print_error_enabled) && (p_err || _print_line_enabled);
}

void Logger::log_error(const char *p_function, const char *p_file, int p_line, const char *p_code,
                       const char *p_rationale, ErrorType p_type) {
    if (!should_log(true)) {
        return;
    }

    const char *err_type = "ERROR";
    switch (p_type) {
    case ERR_ERROR:
        err_type = "ERROR";
        break;
    case ERR_WARNING:
        err_type = "WARNING";
        break;
    case ERR_SCRIPT:
        err_type = "SCRIPT ERROR";
        break;
    case ERR_SHADER:
        err_type = "SHADER ERROR";
        break;
    default:
        ERR_PRINT("Unknown error type");
        break;
    }

    const char *err_details = (p_rationale && p_rationale[0]) ? p_rationale : p_code;

    logf_error("%s: %s\n", err_type, err_details);
    logf_error("   at: %s (%s:%i) - %s\n", p_function, p_file, p_line, p_code);
}

void Logger::logf(const char *p_format, ...) {
    if (!should_log(false)) {
        return;
    }
    va_list argp;
    va_start(argp, p_format);
    logv(p_format, argp, false);
    va_end(argp);
}

void Logger::logf_error(const char *p_format, ...) {
    if (!should_log(true)) {
        return;
    }
    va_list argp;
    va_start(argp, p_format);
    logv(p_format, argp, true);
    va_end(argp);
}

void StdLogger::logv(const char *p_format, va_list p_list, bool p_err) {
    if (!should_log(p_err)) {
        return;
    }
    if (p_err) {
        vfprintf(stderr, p_format, p_list);
    } else {
        vfprintf(stdout, p_format, p_list);
        if (_flush_stdout_on_print) {
            fflush(stdout);
        }
    }
}

CompositeLogger::CompositeLogger(Vector<Logger *> p_loggers) : loggers(p_loggers) {}

void CompositeLogger::logv(const char *p_format, va_list p_list, bool p_err) {
    if (!should_log(p_err)) {
        return;
    }
    for (int i = 0; i < loggers.size(); ++i) {
        va_list list_copy;
        va_copy(list_copy, p_list);
        loggers[i]->logv(p_format, list_copy, p_err);
        va_end(list_copy);
    }
}

void CompositeLogger::log_error(const char *p_function, const char *p_file, int p_line, const char *p_code,
                                const char *p_rationale, ErrorType p_type) {
    if (!should_log(true)) {
        return;
    }
    for (int i = 0; i < loggers.size(); ++i) {
        loggers[i]->log_error(p_function, p_file, p_line, p_code, p_rationale, p_type);
    }
}

void CompositeLogger::add_logger(Logger *p_logger) {
    loggers.push_back(p_logger);
}

CompositeLogger::~CompositeLogger() {
    for (int i = 0; i < loggers.size(); ++i) {
        memdelete(loggers[i]);
    }
}
