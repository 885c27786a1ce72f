#include "core/os/os.h"

#include <cstdarg>
#include <ctime>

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

namespace {

bool _now(bool p_utc, struct tm &r_tm) {
    const time_t now = time(nullptr);
    return now != (time_t)-1 && (p_utc ? gmtime_r(&now, &r_tm) : localtime_r(&now, &r_tm)) != nullptr;
}

} // namespace

OS::Date OS::get_date(bool p_utc) const {
    Date date;
    struct tm lt = {};
    if (_now(p_utc, lt)) {
        date.year = lt.tm_year + 1900;
        date.month = lt.tm_mon + 1;
        date.day = lt.tm_mday;
        date.weekday = lt.tm_wday;
        date.dst = lt.tm_isdst > 0;
    }
    return date;
}

OS::Time OS::get_time(bool p_utc) const {
    Time t;
    struct tm lt = {};
    if (_now(p_utc, lt)) {
        t.hour = lt.tm_hour;
        t.minute = lt.tm_min;
        t.second = lt.tm_sec;
    }
    return t;
}

OS::TimeZoneInfo OS::get_time_zone_info() const {
    TimeZoneInfo info;
    struct tm lt = {};
    if (_now(false, lt)) {
        // tm_gmtoff is seconds east of UTC, the sign the bias keeps.
        info.bias = (int32_t)(lt.tm_gmtoff / 60);
        if (lt.tm_zone) {
            info.name = String::utf8(lt.tm_zone);
        }
    }
    return info;
}

uint64_t OS::get_unix_time() const {
    const time_t now = time(nullptr);
    // (time_t)-1 is also the failure answer.
    return now < 0 ? 0 : (uint64_t)now;
}

namespace {

uint64_t _monotonic_raw_usec() {
    struct timespec ts = {};
    if (clock_gettime(CLOCK_MONOTONIC_RAW, &ts) != 0) {
        return 0;
    }
    return (uint64_t)ts.tv_sec * 1000000u + (uint64_t)ts.tv_nsec / 1000u;
}

} // namespace

uint64_t OS::get_ticks_usec() const {
    const uint64_t now = _monotonic_raw_usec();
    return now > _ticks_start ? now - _ticks_start : 0;
}

uint64_t OS::get_embedded_pack_offset() const {
    return 0;
}

OS::OS() {
    singleton = this;
    _ticks_start = _monotonic_raw_usec();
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
