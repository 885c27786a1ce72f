#include "core/os/os.h"

#include <cstdarg>

OS *OS::singleton = nullptr;

void OS::_set_logger(CompositeLogger *p_logger) {
    if (_logger) {
        memdelete(_logger);
    }
    _logger = p_logger;
}

void OS::print_error(const char *p_function, const char *p_file, int p_line, const char *p_code,
                     const char *p_rationale, Logger::ErrorType p_type) {
    _logger->log_error(p_function, p_file, p_line, p_code, p_rationale, p_type);
}

void OS::print(const char *p_format, ...) {
    va_list argp;
    va_start(argp, p_format);
    _logger->logv(p_format, argp, false);
    va_end(argp);
}

void OS::printerr(const char *p_format, ...) {
    va_list argp;
    va_start(argp, p_format);
    _logger->logv(p_format, argp, true);
    va_end(argp);
}

String OS::get_user_data_dir() const {
    return ".";
}

uint64_t OS::get_embedded_pack_offset() const {
    return 0;
}

OS::OS() {
    singleton = this;
    Vector<Logger *> loggers;
    loggers.push_back(memnew(StdLogger));
    _set_logger(memnew(CompositeLogger(loggers)));
}

OS::~OS() {
    // Leave the singleton first so that reports made while tearing down go to stderr.
    if (singleton == this) {
        singleton = nullptr;
    }
    memdelete(_logger);
    _logger = nullptr;
}
