#ifndef VEXEL_TIME_H
#define VEXEL_TIME_H

// Time: the calendar and clock service that scripts see as the singleton "Time".
//
// It converts between Unix time (signed 64-bit seconds since 1970-01-01 00:00:00; every day has
// 86400 seconds, leap seconds do not exist), ISO 8601 date-time texts ("2023-07-14T10:20:30", never
// with a zone designator) and date-time dictionaries, on the proleptic Gregorian calendar with
// astronomical year numbers (year 0 is a leap year, -44 is 45 BC). It also reads the system clock,
// the time zone and the tick counters through the OS singleton.
//
// Date-time dictionaries have String keys with int values, in this order: "year", "month" (1-12),
// "day" (from 1), "weekday" (0 = Sunday), "dst" (bool; system readings only), "hour", "minute",
// "second"; each method says which keys it writes. Years, like Unix times, are 64-bit.
//
// Holds no state: every method may be called from any thread. Failures are reported with the
// method's name and return the failure value that the method states.

#include "core/variant/dictionary.h"
#include "core/object/object.h"
#include "core/typedefs.h"
#include "core/string/ustring.h"

class Time : public Object {
    VXCLASS(Time, Object);

    static Time *singleton; // the first live instance; null while there is none

protected:
    static void _bind_methods();

public:
    enum Month {
        MONTH_JANUARY = 1,
        MONTH_FEBRUARY,
        MONTH_MARCH,
        MONTH_APRIL,
        MONTH_MAY,
        MONTH_JUNE,
        MONTH_JULY,
        MONTH_AUGUST,
        MONTH_SEPTEMBER,
        MONTH_OCTOBER,
        MONTH_NOVEMBER,
        MONTH_DECEMBER,
    };

    enum Weekday {
        WEEKDAY_SUNDAY,
        WEEKDAY_MONDAY,
        WEEKDAY_TUESDAY,
        WEEKDAY_WEDNESDAY,
        WEEKDAY_THURSDAY,
        WEEKDAY_FRIDAY,
        WEEKDAY_SATURDAY,
    };

    // The singleton; when there is none, one is made with memnew and the caller's start-up or
    // shut-down code owns it (memdelete clears the singleton again).
    static Time *get_singleton();
    // Whether a singleton lives now (nothing is created).
    static bool singleton_exists();

    // -- From Unix time -------------------------------------------------------------------------------
    // Every Unix time has a date: before 1970 too, and far beyond 2038.

    // year, month, day, weekday, hour, minute, second.
    Dictionary get_datetime_dict_from_unix_time(int64_t p_unix_time_val) const;
    // year, month, day, weekday.
    Dictionary get_date_dict_from_unix_time(int64_t p_unix_time_val) const;
    // hour, minute, second.
    Dictionary get_time_dict_from_unix_time(int64_t p_unix_time_val) const;
    // "2023-07-14T10:20:30", or "2023-07-14 10:20:30" with p_use_space. Years take at least four
    // characters, a sign included: "0007", "-044", "12345".
    String get_datetime_string_from_unix_time(int64_t p_unix_time_val, bool p_use_space = false) const;
    String get_date_string_from_unix_time(int64_t p_unix_time_val) const; // "2023-07-14"
    String get_time_string_from_unix_time(int64_t p_unix_time_val) const; // "10:20:30"

    // -- From texts and dictionaries ------------------------------------------------------------------
    // A text is read as date and time separated by 'T' or a space, or as a date alone ("2023-07-14",
    // midnight) or a time alone ("10:20:30", on 1970-01-01); a leading '-' makes the year negative.
    // Text that splits into too few numbers is reported. Missing dictionary keys read as
    // 1970-01-01 00:00:00 and other keys are ignored; an empty dictionary is reported.

    // year, month, day, weekday (only with p_weekday), hour, minute, second; the values are taken as
    // they are read, not checked. An empty dictionary when the text cannot be read.
    Dictionary get_datetime_dict_from_datetime_string(const String &p_datetime, bool p_weekday) const;
    // The text form of a checked dictionary; "" after a report.
    String get_datetime_string_from_datetime_dict(const Dictionary &p_datetime, bool p_use_space) const;
    // The Unix time of a checked dictionary; 0 after a report.
    int64_t get_unix_time_from_datetime_dict(const Dictionary &p_datetime) const;
    // The Unix time of a checked text; -1 when the text cannot be read, 0 when a field is out of range.
    int64_t get_unix_time_from_datetime_string(const String &p_datetime) const;
    // "+05:30" for 330, "-00:30" for -30, "+00:00" for 0.
    String get_offset_string_from_offset_minutes(int64_t p_offset_minutes) const;

    // -- The system clock -----------------------------------------------------------------------------
    // Local time, or UTC with p_utc. Without an OS singleton these report and return an empty value.

    // year, month, day, weekday, dst, hour, minute, second.
    Dictionary get_datetime_dict_from_system(bool p_utc = false) const;
    // year, month, day, weekday, dst.
    Dictionary get_date_dict_from_system(bool p_utc = false) const;
    // hour, minute, second.
    Dictionary get_time_dict_from_system(bool p_utc = false) const;
    String get_datetime_string_from_system(bool p_utc = false, bool p_use_space = false) const;
    String get_date_string_from_system(bool p_utc = false) const;
    String get_time_string_from_system(bool p_utc = false) const;
    // "bias" (minutes east of UTC), "name".
    Dictionary get_time_zone_from_system() const;
    // Whole seconds since the epoch, as a float without fraction; 0 without an OS singleton.
    double get_unix_time_from_system() const;
    // The OS tick counter (monotonic, from OS start-up); 0 without an OS singleton.
    uint64_t get_ticks_msec() const;
    uint64_t get_ticks_usec() const;

    // Becomes the singleton unless one exists, which is reported; the new object then lives on
    // unpublished. Destroying the singleton clears it.
    Time();
    ~Time() override;
};

#endif // VEXEL_TIME_H
