#ifndef VEXEL_OS_H
#define VEXEL_OS_H

// The OS layer. Only what the core needs so far: the singleton, its logger and the print paths.
// Platform layers derive from it and replace the logger.

#include "core/io/logger.h"
#include "core/ustring.h"

class OS {
    static OS *singleton;

protected:
    CompositeLogger *_logger = nullptr;
    bool _verbose_stdout = false;
    uint64_t _ticks_start = 0; // the raw monotonic clock at construction, in microseconds

    // Replaces the logger; takes ownership of the new one.
    void _set_logger(CompositeLogger *p_logger);

public:
    static OS *get_singleton() { return singleton; }

    struct Date {
        int32_t year = 0;
        int32_t month = 0;   // 1 to 12
        int32_t day = 0;     // 1 to 31
        int32_t weekday = 0; // 0 = Sunday
        bool dst = false;    // daylight saving time in force
    };
    struct Time {
        int32_t hour = 0;
        int32_t minute = 0;
        int32_t second = 0;
    };
    struct TimeZoneInfo {
        int32_t bias = 0; // minutes east of UTC (330 for UTC+05:30, -300 for UTC-05:00)
        String name;      // the zone's abbreviation ("CET"); empty when unknown
    };

    void print_error(const char *p_function, const char *p_file, int p_line, const char *p_code,
                     const char *p_rationale, Logger::ErrorType p_type = Logger::ERR_ERROR);
    void print(const char *p_format, ...) __attribute__((format(printf, 2, 3)));
    void printerr(const char *p_format, ...) __attribute__((format(printf, 2, 3)));

    // Folder that "user://" stands for; the base answers ".", platform layers name the real one.
    virtual String get_user_data_dir() const;
    // Today's date and the time of day, in local time or in UTC. The base reads the C library's
    // clock; all fields are 0 when the clock cannot be read.
    virtual Date get_date(bool p_utc = false) const;
    virtual Time get_time(bool p_utc = false) const;
    // The local time zone now; the base asks the C library (bias 0 and no name when it cannot).
    virtual TimeZoneInfo get_time_zone_info() const;
    // Whole seconds since 1970-01-01 00:00:00 UTC, leap seconds not counted; 0 when the clock cannot
    // be read or reads before 1970.
    virtual uint64_t get_unix_time() const;
    // Microseconds of the raw monotonic clock since this OS object was made; never decreases.
    virtual uint64_t get_ticks_usec() const;
    uint64_t get_ticks_msec() const { return get_ticks_usec() / 1000; }
    // Position of a pack section inside the executable; 0 when the platform embeds none.
    virtual uint64_t get_embedded_pack_offset() const;

    bool is_stdout_verbose() const { return _verbose_stdout; }
    void set_stdout_verbose(bool p_verbose) { _verbose_stdout = p_verbose; }

    // Installs a composite logger over a standard logger and becomes the singleton.
    OS();
    virtual ~OS();
};

#endif // VEXEL_OS_H
