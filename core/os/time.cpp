#include "core/os/time.h"

// Sections: calendar arithmetic; text forms; reading dictionaries and texts; the checks of a
// calendar value; conversions from Unix time; conversions from texts and dictionaries; the system
// clock; script interface; the singleton.

#include "core/object/class_db.h"
#include "core/error/error_macros.h"
#include "core/os/mutex.h"
#include "core/os/os.h"
#include "core/variant/variant.h"
#include "core/templates/vector.h"

Time *Time::singleton = nullptr;

namespace {

// -- Calendar arithmetic ------------------------------------------------------------------------------
//
// Closed forms on the proleptic Gregorian calendar, exact for every 64-bit Unix time: walking year
// by year gives the same dates but takes time in proportion to the distance from 1970. Day 0 is
// 1970-01-01, a Thursday.

constexpr int64_t SECONDS_PER_DAY = 86400;
constexpr int64_t DAYS_PER_400_YEARS = 146097;
constexpr int64_t DAYS_FROM_0000_03_01_TO_EPOCH = 719468;
// Past this many years from year 0 the seconds of January 1 no longer fit in 64 bits (the limit is
// near year 292277026596); the exact check follows, this bound only keeps the day count in range.
constexpr int64_t YEAR_MAGNITUDE_LIMIT = 300000000000LL;

const uint8_t MONTH_DAYS_TABLE[2][12] = {
    {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
    {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
};

bool _is_leap_year(int64_t p_year) {
    return p_year % 4 == 0 && (p_year % 100 != 0 || p_year % 400 == 0);
}

// p_month is 1 to 12.
int64_t _days_in_month(int64_t p_year, int64_t p_month) {
    return MONTH_DAYS_TABLE[_is_leap_year(p_year) ? 1 : 0][p_month - 1];
}

// Quotient and remainder rounded toward minus infinity; p_divisor > 0.
int64_t _floor_div(int64_t p_value, int64_t p_divisor) {
    const int64_t quotient = p_value / p_divisor;
    return (p_value % p_divisor < 0) ? quotient - 1 : quotient;
}

int64_t _floor_mod(int64_t p_value, int64_t p_divisor) {
    const int64_t remainder = p_value % p_divisor;
    return remainder < 0 ? remainder + p_divisor : remainder;
}

// Days from 1970-01-01 to the given date; p_month is 1 to 12, p_day counts on past the month's end,
// |p_year| <= YEAR_MAGNITUDE_LIMIT. Years are counted from March so that February 29 ends them.
int64_t _days_from_civil(int64_t p_year, int64_t p_month, int64_t p_day) {
    const int64_t year = p_month <= 2 ? p_year - 1 : p_year;
    const int64_t era = _floor_div(year, 400);
    const int64_t year_of_era = year - era * 400;                             // 0 to 399
    const int64_t month_from_march = p_month > 2 ? p_month - 3 : p_month + 9; // 0 to 11
    const int64_t day_of_year = (153 * month_from_march + 2) / 5 + p_day - 1;
    const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * DAYS_PER_400_YEARS + day_of_era - DAYS_FROM_0000_03_01_TO_EPOCH;
}

// The date of a day number (any value of a 64-bit Unix time divided by 86400).
void _civil_from_days(int64_t p_day_number, int64_t &r_year, int64_t &r_month, int64_t &r_day) {
    const int64_t days = p_day_number + DAYS_FROM_0000_03_01_TO_EPOCH;
    const int64_t era = _floor_div(days, DAYS_PER_400_YEARS);
    const int64_t day_of_era = days - era * DAYS_PER_400_YEARS; // 0 to 146096
    const int64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / (DAYS_PER_400_YEARS - 1)) / 365;
    const int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const int64_t month_from_march = (5 * day_of_year + 2) / 153;
    r_day = day_of_year - (153 * month_from_march + 2) / 5 + 1;
    r_month = month_from_march < 10 ? month_from_march + 3 : month_from_march - 9;
    r_year = year_of_era + era * 400 + (r_month <= 2 ? 1 : 0);
}

// The weekday of any unchecked date, without overflow: 400 Gregorian years are exactly 20871 weeks
// and a day count only matters modulo 7. Months past December run on into the following years;
// before January nothing is added, so the days count from January 1.
int64_t _weekday_of(int64_t p_year, int64_t p_month, int64_t p_day) {
    int64_t year = _floor_mod(p_year, 400);
    int64_t month = p_month < 1 ? 1 : p_month;
    if (month > 12) {
        year = (year + (month - 1) / 12 % 400) % 400;
        month = (month - 1) % 12 + 1;
    }
    const int64_t days = _days_from_civil(year, month, 1) + _floor_mod(p_day, 7) - 1;
    return _floor_mod(days + 4, 7);
}

// The Unix time of a checked calendar value; false when it does not fit in 64 bits.
bool _unix_time_from_fields(int64_t p_year, int64_t p_month, int64_t p_day, int64_t p_hour, int64_t p_minute,
                            int64_t p_second, int64_t &r_unix_time) {
    if (p_year > YEAR_MAGNITUDE_LIMIT || p_year < -YEAR_MAGNITUDE_LIMIT) {
        return false;
    }
    int64_t days = _days_from_civil(p_year, p_month, p_day);
    int64_t second_of_day = p_hour * 3600 + p_minute * 60 + p_second;
    if (days < 0) {
        // The same instant from the end of the day: the start of the lowest day lies below the
        // 64-bit range although some of its seconds are inside it.
        days++;
        second_of_day -= SECONDS_PER_DAY;
    }
    int64_t day_seconds = 0;
    return !__builtin_mul_overflow(days, SECONDS_PER_DAY, &day_seconds) &&
           !__builtin_add_overflow(day_seconds, second_of_day, &r_unix_time);
}

// A calendar value: checked where a method says so, else as read.
struct DateTime {
    int64_t year = 1970;
    int64_t month = 1;
    int64_t day = 1;
    int64_t weekday = 4;
    int64_t hour = 0;
    int64_t minute = 0;
    int64_t second = 0;
};

DateTime _datetime_from_unix_time(int64_t p_unix_time) {
    DateTime dt;
    const int64_t day_number = _floor_div(p_unix_time, SECONDS_PER_DAY);
    _civil_from_days(day_number, dt.year, dt.month, dt.day);
    dt.weekday = _floor_mod(day_number + 4, 7);
    const int64_t second_of_day = _floor_mod(p_unix_time, SECONDS_PER_DAY);
    dt.hour = second_of_day / 3600;
    dt.minute = second_of_day / 60 % 60;
    dt.second = second_of_day % 60;
    return dt;
}

// -- Text forms ---------------------------------------------------------------------------------------

// printf's "%0<width>d": the sign, then the digits padded with zeros so that both take at least
// p_width characters.
String _zero_padded(int64_t p_value, int p_width) {
    const bool negative = p_value < 0;
    const uint64_t magnitude = negative ? 0 - (uint64_t)p_value : (uint64_t)p_value;
    const String digits = String::num_uint64(magnitude);
    String text = negative ? "-" : "";
    for (int i = (negative ? 1 : 0) + digits.length(); i < p_width; i++) {
        text += "0";
    }
    return text + digits;
}

String _date_text(int64_t p_year, int64_t p_month, int64_t p_day) {
    return _zero_padded(p_year, 4) + "-" + _zero_padded(p_month, 2) + "-" + _zero_padded(p_day, 2);
}

String _time_text(int64_t p_hour, int64_t p_minute, int64_t p_second) {
    return _zero_padded(p_hour, 2) + ":" + _zero_padded(p_minute, 2) + ":" + _zero_padded(p_second, 2);
}

String _datetime_text(const String &p_date, const String &p_time, bool p_use_space) {
    return p_date + (p_use_space ? " " : "T") + p_time;
}

// -- Reading dictionaries and texts -------------------------------------------------------------------

// Absent keys keep 1970-01-01 00:00:00. Every value is read as a 64-bit integer, so that a value
// beyond 32 bits is refused by the checks rather than cut to its low bits.
DateTime _datetime_from_dict(const Dictionary &p_datetime) {
    DateTime dt;
    dt.year = (int64_t)p_datetime.get("year", dt.year);
    dt.month = (int64_t)p_datetime.get("month", dt.month);
    dt.day = (int64_t)p_datetime.get("day", dt.day);
    dt.hour = (int64_t)p_datetime.get("hour", dt.hour);
    dt.minute = (int64_t)p_datetime.get("minute", dt.minute);
    dt.second = (int64_t)p_datetime.get("second", dt.second);
    return dt;
}

// The non-empty parts of p_text between separators, each read as a number (text before the number
// is skipped: "T10" reads 10).
Vector<int64_t> _numbers_between(const String &p_text, const char *p_separator) {
    const Vector<String> parts = p_text.split(p_separator, false);
    Vector<int64_t> numbers;
    for (int i = 0; i < parts.size(); i++) {
        numbers.push_back(String::to_int(parts[i].c_str(), parts[i].length()));
    }
    return numbers;
}

enum ParseResult {
    PARSE_OK,
    PARSE_BAD_DATETIME, // a date-time text without its two parts
    PARSE_BAD_DATE,     // a date part with fewer than three numbers
    PARSE_BAD_TIME,     // a time part with fewer than three numbers
};

// Reads an ISO 8601 text into r_dt, which starts at 1970-01-01 00:00:00. The parts are found by
// the first rule that applies: 'T' or else a space after the first character separates date and
// time; else a '-' after the first character makes it a date alone, a ':' there a time alone;
// else nothing is read.
ParseResult _parse_datetime_string(const String &p_datetime, DateTime &r_dt) {
    String date;
    String time;
    bool has_date = false;
    bool has_time = false;
    const char *separators[] = {"T", " "};
    bool split = false;
    for (const char *separator : separators) {
        if (p_datetime.find(separator) <= 0) {
            continue;
        }
        const Vector<String> parts = p_datetime.split(separator);
        if (parts.size() < 2) {
            return PARSE_BAD_DATETIME;
        }
        date = parts[0];
        time = parts[1];
        has_date = has_time = split = true;
        break;
    }
    if (!split) {
        if (p_datetime.find("-", 1) > 0) {
            date = p_datetime;
            has_date = true;
        } else if (p_datetime.find(":", 1) > 0) {
            time = p_datetime;
            has_time = true;
        }
    }
    if (has_date) {
        const Vector<int64_t> numbers = _numbers_between(date, "-");
        if (numbers.size() < 3) {
            return PARSE_BAD_DATE;
        }
        // The parts hold no '-', so the year is not negative yet and negating it cannot overflow.
        r_dt.year = p_datetime.find("-") == 0 ? -numbers[0] : numbers[0];
        r_dt.month = numbers[1];
        r_dt.day = numbers[2];
    }
    if (has_time) {
        const Vector<int64_t> numbers = _numbers_between(time, ":");
        if (numbers.size() < 3) {
            return PARSE_BAD_TIME;
        }
        r_dt.hour = numbers[0];
        r_dt.minute = numbers[1];
        r_dt.second = numbers[2];
    }
    return PARSE_OK;
}

// The system's date and time of day as one reading: when the date moved while they were read, the
// time is read again, so that midnight does not give the new time on the old date.
void _read_system_clock(const OS *p_os, bool p_utc, OS::Date &r_date, OS::Time &r_time) {
    r_date = p_os->get_date(p_utc);
    r_time = p_os->get_time(p_utc);
    const OS::Date date_after = p_os->get_date(p_utc);
    if (date_after.day != r_date.day || date_after.month != r_date.month || date_after.year != r_date.year) {
        r_date = date_after;
        r_time = p_os->get_time(p_utc);
    }
}

Mutex &_singleton_mutex() {
    static Mutex mutex;
    return mutex;
}

} // namespace

// -- The checks of a calendar value -------------------------------------------------------------------

// Make the calling method report the first field of (year, month, day, hour, minute, second) that
// is out of range and return m_ret. Macros, so that each report names the method that was called.
#define ERR_FAIL_DATETIME_FIELDS_V(m_ret)                                                                              \
    ERR_FAIL_COND_V_MSG(month == 0, m_ret,                                                                             \
                        "Invalid month value of: " + itos(month) +                                                     \
                            ", months are 1-indexed and cannot be 0. See the Time.Month enum for valid values.");      \
    ERR_FAIL_COND_V_MSG(month < 0, m_ret, "Invalid month value of: " + itos(month) + ".");                             \
    ERR_FAIL_COND_V_MSG(month > 12, m_ret,                                                                             \
                        "Invalid month value of: " + itos(month) + ". See the Time.Month enum for valid values.");     \
    ERR_FAIL_COND_V_MSG(hour > 23, m_ret, "Invalid hour value of: " + itos(hour) + ".");                               \
    ERR_FAIL_COND_V_MSG(hour < 0, m_ret, "Invalid hour value of: " + itos(hour) + ".");                                \
    ERR_FAIL_COND_V_MSG(minute > 59, m_ret, "Invalid minute value of: " + itos(minute) + ".");                         \
    ERR_FAIL_COND_V_MSG(minute < 0, m_ret, "Invalid minute value of: " + itos(minute) + ".");                          \
    ERR_FAIL_COND_V_MSG(second > 59, m_ret,                                                                            \
                        "Invalid second value of: " + itos(second) + " (leap seconds are not supported).");            \
    ERR_FAIL_COND_V_MSG(second < 0, m_ret, "Invalid second value of: " + itos(second) + ".");                          \
    ERR_FAIL_COND_V_MSG(day == 0, m_ret,                                                                               \
                        "Invalid day value of: " + itos(day) + ", days are 1-indexed and cannot be 0.");               \
    ERR_FAIL_COND_V_MSG(day < 0, m_ret, "Invalid day value of: " + itos(day) + ".");                                   \
    const int64_t days_in_this_month = _days_in_month(year, month);                                                    \
    ERR_FAIL_COND_V_MSG(day > days_in_this_month, m_ret,                                                               \
                        "Invalid day value of: " + itos(day) + " which is larger than the maximum for this month, " +  \
                            itos(days_in_this_month) + ".")

#define ERR_FAIL_PARSE_RESULT_V(m_parsed, m_ret)                                                                       \
    ERR_FAIL_COND_V_MSG(m_parsed == PARSE_BAD_DATETIME, m_ret, "Invalid ISO 8601 date/time string.");                  \
    ERR_FAIL_COND_V_MSG(m_parsed == PARSE_BAD_DATE, m_ret, "Invalid ISO 8601 date string.");                           \
    ERR_FAIL_COND_V_MSG(m_parsed == PARSE_BAD_TIME, m_ret, "Invalid ISO 8601 time string.")

// -- Conversions from Unix time -----------------------------------------------------------------------

Dictionary Time::get_datetime_dict_from_unix_time(int64_t p_unix_time_val) const {
    const DateTime dt = _datetime_from_unix_time(p_unix_time_val);
    Dictionary datetime;
    datetime["year"] = dt.year;
    datetime["month"] = dt.month;
    datetime["day"] = dt.day;
    datetime["weekday"] = dt.weekday;
    datetime["hour"] = dt.hour;
    datetime["minute"] = dt.minute;
    datetime["second"] = dt.second;
    return datetime;
}

Dictionary Time::get_date_dict_from_unix_time(int64_t p_unix_time_val) const {
    const DateTime dt = _datetime_from_unix_time(p_unix_time_val);
    Dictionary date;
    date["year"] = dt.year;
    date["month"] = dt.month;
    date["day"] = dt.day;
    date["weekday"] = dt.weekday;
    return date;
}

Dictionary Time::get_time_dict_from_unix_time(int64_t p_unix_time_val) const {
    const DateTime dt = _datetime_from_unix_time(p_unix_time_val);
    Dictionary time;
    time["hour"] = dt.hour;
    time["minute"] = dt.minute;
    time["second"] = dt.second;
    return time;
}

String Time::get_datetime_string_from_unix_time(int64_t p_unix_time_val, bool p_use_space) const {
    const DateTime dt = _datetime_from_unix_time(p_unix_time_val);
    return _datetime_text(_date_text(dt.year, dt.month, dt.day), _time_text(dt.hour, dt.minute, dt.second),
                          p_use_space);
}

String Time::get_date_string_from_unix_time(int64_t p_unix_time_val) const {
    const DateTime dt = _datetime_from_unix_time(p_unix_time_val);
    return _date_text(dt.year, dt.month, dt.day);
}

String Time::get_time_string_from_unix_time(int64_t p_unix_time_val) const {
    const DateTime dt = _datetime_from_unix_time(p_unix_time_val);
    return _time_text(dt.hour, dt.minute, dt.second);
}

// -- Conversions from texts and dictionaries ----------------------------------------------------------

Dictionary Time::get_datetime_dict_from_datetime_string(const String &p_datetime, bool p_weekday) const {
    DateTime dt;
    const ParseResult parsed = _parse_datetime_string(p_datetime, dt);
    ERR_FAIL_PARSE_RESULT_V(parsed, Dictionary());
    Dictionary datetime;
    datetime["year"] = dt.year;
    datetime["month"] = dt.month;
    datetime["day"] = dt.day;
    if (p_weekday) {
        datetime["weekday"] = _weekday_of(dt.year, dt.month, dt.day);
    }
    datetime["hour"] = dt.hour;
    datetime["minute"] = dt.minute;
    datetime["second"] = dt.second;
    return datetime;
}

String Time::get_datetime_string_from_datetime_dict(const Dictionary &p_datetime, bool p_use_space) const {
    ERR_FAIL_COND_V_MSG(p_datetime.empty(), "", "Invalid datetime Dictionary: Dictionary is empty.");
    const DateTime dt = _datetime_from_dict(p_datetime);
    const int64_t year = dt.year, month = dt.month, day = dt.day;
    const int64_t hour = dt.hour, minute = dt.minute, second = dt.second;
    ERR_FAIL_DATETIME_FIELDS_V("");
    return _datetime_text(_date_text(year, month, day), _time_text(hour, minute, second), p_use_space);
}

int64_t Time::get_unix_time_from_datetime_dict(const Dictionary &p_datetime) const {
    ERR_FAIL_COND_V_MSG(p_datetime.empty(), 0, "Invalid datetime Dictionary: Dictionary is empty");
    const DateTime dt = _datetime_from_dict(p_datetime);
    const int64_t year = dt.year, month = dt.month, day = dt.day;
    const int64_t hour = dt.hour, minute = dt.minute, second = dt.second;
    ERR_FAIL_DATETIME_FIELDS_V(0);
    int64_t unix_time = 0;
    const bool fits = _unix_time_from_fields(year, month, day, hour, minute, second, unix_time);
    ERR_FAIL_COND_V_MSG(!fits, 0, "Invalid year value of: " + itos(year) + ", its Unix time does not fit in 64 bits.");
    return unix_time;
}

int64_t Time::get_unix_time_from_datetime_string(const String &p_datetime) const {
    DateTime dt;
    const ParseResult parsed = _parse_datetime_string(p_datetime, dt);
    ERR_FAIL_PARSE_RESULT_V(parsed, -1);
    const int64_t year = dt.year, month = dt.month, day = dt.day;
    const int64_t hour = dt.hour, minute = dt.minute, second = dt.second;
    ERR_FAIL_DATETIME_FIELDS_V(0);
    int64_t unix_time = 0;
    const bool fits = _unix_time_from_fields(year, month, day, hour, minute, second, unix_time);
    ERR_FAIL_COND_V_MSG(!fits, 0, "Invalid year value of: " + itos(year) + ", its Unix time does not fit in 64 bits.");
    return unix_time;
}

String Time::get_offset_string_from_offset_minutes(int64_t p_offset_minutes) const {
    // The sign is written on its own: the hours of -30 minutes are 0, which has no sign to carry.
    // Unsigned, so that the lowest offset has a magnitude too.
    const bool negative = p_offset_minutes < 0;
    const uint64_t magnitude = negative ? 0 - (uint64_t)p_offset_minutes : (uint64_t)p_offset_minutes;
    String hours = String::num_uint64(magnitude / 60);
    if (hours.length() < 2) {
        hours = "0" + hours;
    }
    const uint64_t minutes = magnitude % 60;
    return String(negative ? "-" : "+") + hours + ":" + (minutes < 10 ? "0" : "") + String::num_uint64(minutes);
}

// -- The system clock ---------------------------------------------------------------------------------

Dictionary Time::get_datetime_dict_from_system(bool p_utc) const {
    const OS *os = OS::get_singleton();
    ERR_FAIL_NULL_V(os, Dictionary());
    OS::Date date;
    OS::Time time;
    _read_system_clock(os, p_utc, date, time);
    Dictionary datetime;
    datetime["year"] = date.year;
    datetime["month"] = date.month;
    datetime["day"] = date.day;
    datetime["weekday"] = date.weekday;
    datetime["dst"] = date.dst;
    datetime["hour"] = time.hour;
    datetime["minute"] = time.minute;
    datetime["second"] = time.second;
    return datetime;
}

Dictionary Time::get_date_dict_from_system(bool p_utc) const {
    const OS *os = OS::get_singleton();
    ERR_FAIL_NULL_V(os, Dictionary());
    const OS::Date date = os->get_date(p_utc);
    Dictionary date_dict;
    date_dict["year"] = date.year;
    date_dict["month"] = date.month;
    date_dict["day"] = date.day;
    date_dict["weekday"] = date.weekday;
    date_dict["dst"] = date.dst;
    return date_dict;
}

Dictionary Time::get_time_dict_from_system(bool p_utc) const {
    const OS *os = OS::get_singleton();
    ERR_FAIL_NULL_V(os, Dictionary());
    const OS::Time time = os->get_time(p_utc);
    Dictionary time_dict;
    time_dict["hour"] = time.hour;
    time_dict["minute"] = time.minute;
    time_dict["second"] = time.second;
    return time_dict;
}

String Time::get_datetime_string_from_system(bool p_utc, bool p_use_space) const {
    const OS *os = OS::get_singleton();
    ERR_FAIL_NULL_V(os, "");
    OS::Date date;
    OS::Time time;
    _read_system_clock(os, p_utc, date, time);
    return _datetime_text(_date_text(date.year, date.month, date.day), _time_text(time.hour, time.minute, time.second),
                          p_use_space);
}

String Time::get_date_string_from_system(bool p_utc) const {
    const OS *os = OS::get_singleton();
    ERR_FAIL_NULL_V(os, "");
    const OS::Date date = os->get_date(p_utc);
    return _date_text(date.year, date.month, date.day);
}

String Time::get_time_string_from_system(bool p_utc) const {
    const OS *os = OS::get_singleton();
    ERR_FAIL_NULL_V(os, "");
    const OS::Time time = os->get_time(p_utc);
    return _time_text(time.hour, time.minute, time.second);
}

Dictionary Time::get_time_zone_from_system() const {
    const OS *os = OS::get_singleton();
    ERR_FAIL_NULL_V(os, Dictionary());
    const OS::TimeZoneInfo info = os->get_time_zone_info();
    Dictionary time_zone;
    time_zone["bias"] = info.bias;
    time_zone["name"] = info.name;
    return time_zone;
}

double Time::get_unix_time_from_system() const {
    const OS *os = OS::get_singleton();
    ERR_FAIL_NULL_V(os, 0);
    return (double)os->get_unix_time();
}

uint64_t Time::get_ticks_msec() const {
    const OS *os = OS::get_singleton();
    ERR_FAIL_NULL_V(os, 0);
    return os->get_ticks_usec() / 1000;
}

uint64_t Time::get_ticks_usec() const {
    const OS *os = OS::get_singleton();
    ERR_FAIL_NULL_V(os, 0);
    return os->get_ticks_usec();
}

// -- Script interface ---------------------------------------------------------------------------------

#define BIND_TIME_CONSTANT(m_constant)                                                                                 \
    ClassDB::bind_integer_constant(get_class_static(), StringName(), #m_constant, m_constant)

void Time::_bind_methods() {
    ClassDB::bind_method("get_datetime_dict_from_unix_time", &Time::get_datetime_dict_from_unix_time);
    ClassDB::bind_method("get_date_dict_from_unix_time", &Time::get_date_dict_from_unix_time);
    ClassDB::bind_method("get_time_dict_from_unix_time", &Time::get_time_dict_from_unix_time);
    ClassDB::bind_method("get_datetime_string_from_unix_time", &Time::get_datetime_string_from_unix_time, false);
    ClassDB::bind_method("get_date_string_from_unix_time", &Time::get_date_string_from_unix_time);
    ClassDB::bind_method("get_time_string_from_unix_time", &Time::get_time_string_from_unix_time);
    ClassDB::bind_method("get_datetime_dict_from_datetime_string", &Time::get_datetime_dict_from_datetime_string);
    ClassDB::bind_method("get_datetime_string_from_datetime_dict", &Time::get_datetime_string_from_datetime_dict);
    ClassDB::bind_method("get_unix_time_from_datetime_dict", &Time::get_unix_time_from_datetime_dict);
    ClassDB::bind_method("get_unix_time_from_datetime_string", &Time::get_unix_time_from_datetime_string);
    ClassDB::bind_method("get_offset_string_from_offset_minutes", &Time::get_offset_string_from_offset_minutes);

    ClassDB::bind_method("get_datetime_dict_from_system", &Time::get_datetime_dict_from_system, false);
    ClassDB::bind_method("get_date_dict_from_system", &Time::get_date_dict_from_system, false);
    ClassDB::bind_method("get_time_dict_from_system", &Time::get_time_dict_from_system, false);
    ClassDB::bind_method("get_datetime_string_from_system", &Time::get_datetime_string_from_system, false, false);
    ClassDB::bind_method("get_date_string_from_system", &Time::get_date_string_from_system, false);
    ClassDB::bind_method("get_time_string_from_system", &Time::get_time_string_from_system, false);
    ClassDB::bind_method("get_time_zone_from_system", &Time::get_time_zone_from_system);
    ClassDB::bind_method("get_unix_time_from_system", &Time::get_unix_time_from_system);
    ClassDB::bind_method("get_ticks_msec", &Time::get_ticks_msec);
    ClassDB::bind_method("get_ticks_usec", &Time::get_ticks_usec);

    BIND_TIME_CONSTANT(MONTH_JANUARY);
    BIND_TIME_CONSTANT(MONTH_FEBRUARY);
    BIND_TIME_CONSTANT(MONTH_MARCH);
    BIND_TIME_CONSTANT(MONTH_APRIL);
    BIND_TIME_CONSTANT(MONTH_MAY);
    BIND_TIME_CONSTANT(MONTH_JUNE);
    BIND_TIME_CONSTANT(MONTH_JULY);
    BIND_TIME_CONSTANT(MONTH_AUGUST);
    BIND_TIME_CONSTANT(MONTH_SEPTEMBER);
    BIND_TIME_CONSTANT(MONTH_OCTOBER);
    BIND_TIME_CONSTANT(MONTH_NOVEMBER);
    BIND_TIME_CONSTANT(MONTH_DECEMBER);

    BIND_TIME_CONSTANT(WEEKDAY_SUNDAY);
    BIND_TIME_CONSTANT(WEEKDAY_MONDAY);
    BIND_TIME_CONSTANT(WEEKDAY_TUESDAY);
    BIND_TIME_CONSTANT(WEEKDAY_WEDNESDAY);
    BIND_TIME_CONSTANT(WEEKDAY_THURSDAY);
    BIND_TIME_CONSTANT(WEEKDAY_FRIDAY);
    BIND_TIME_CONSTANT(WEEKDAY_SATURDAY);
}

// -- The singleton ------------------------------------------------------------------------------------

Time *Time::get_singleton() {
    MutexLock lock(_singleton_mutex());
    if (!singleton) {
        // The constructor makes it the singleton.
        memnew(Time);
    }
    return singleton;
}

bool Time::singleton_exists() {
    MutexLock lock(_singleton_mutex());
    return singleton != nullptr;
}

Time::Time() {
    MutexLock lock(_singleton_mutex());
    ERR_FAIL_COND_MSG(singleton, "Singleton for Time already exists.");
    singleton = this;
}

Time::~Time() {
    // Only the singleton clears it: a second, unpublished instance leaves the first one in place.
    MutexLock lock(_singleton_mutex());
    if (singleton == this) {
        singleton = nullptr;
    }
}
