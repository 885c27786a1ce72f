/*
 * Pins down how a Time object converts between Unix seconds, date-time texts and dictionaries,
 * what it reports on bad input, and how it reads the OS clock. The conversion tests are tables: a
 * row goes through several methods that must agree, and a ReportCounter shows whether an input was
 * accepted or refused, since a refusal's return value can also be a valid result. The fixture
 * makes a new Time before each test and deletes it afterwards. Tests of system readings declare an
 * OS on the stack, which is enough for Time to read from it, and the last tests cover the
 * singleton and the script binding.
 */
#include "core/os/time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include "core/variant/array.h"
#include "core/object/class_db.h"
#include "core/os/os.h"
#include "core/string/string_name.h"
#include "core/variant/variant.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Gives std::string so that the comparisons below work on plain bytes and print readably on
// failure. The utf8() buffer is a temporary that lives until the return value has been built from
// it, so the text is copied in time.
std::string text(const String &p_string) {
    return p_string.utf8().get_data();
}

// "key:value" entries in iteration order, so a comparison checks keys, order and values at once.
std::string dict_text(const Dictionary &p_dictionary) {
    // For example, keys hour and minute with the values 0 and 5 give "hour:0, minute:5", and a
    // boolean shows as "dst:True". An empty dictionary gives an empty text.
    std::string out;
    const Array keys = p_dictionary.keys();
    for (int i = 0; i < keys.size(); i++) {
        out += (i ? ", " : "") + text(String(keys[i])) + ":" + text(String(p_dictionary.value_or_nil(keys[i])));
    }
    return out;
}

// Fields are 64 bits wide so that values such as month 4294967297 reach the code under test uncut.
// Nothing is checked here, because many callers pass out-of-range fields on purpose. Leaving out
// the time means midnight.
Dictionary make_dict(int64_t p_year, int64_t p_month, int64_t p_day, int64_t p_hour = 0, int64_t p_minute = 0,
                     int64_t p_second = 0) {
    Dictionary d;
    d["year"] = p_year;
    d["month"] = p_month;
    d["day"] = p_day;
    d["hour"] = p_hour;
    d["minute"] = p_minute;
    d["second"] = p_second;
    return d;
}

// An OS whose clock the test sets. With a next date set, the date moves to it after the first
// reading, as at midnight.
class ClockOS : public OS {
public:
    // The reading handed out first. Without date_moves it is handed out every time.
    OS::Date date;
    OS::Time time;
    TimeZoneInfo zone;
    uint64_t unix_time = 0;
    uint64_t ticks_usec = 0;
    // Set this before the first reading, because date readings are counted only while it is true.
    bool date_moves = false;
    OS::Date next_date;
    OS::Time next_time;
    // Mutable because the OS getters that fill it are const.
    mutable std::vector<bool> utc_flags; // of every date and time reading, in order

    Date get_date(bool p_utc) const override {
        utc_flags.push_back(p_utc);
        // The count is compared before it is raised: the first date reading tests 0 > 0 and gives
        // date, the second tests 1 > 0 and gives next_date, as do later ones. With date_moves off
        // the right side is not evaluated and the count stays at 0.
        const bool moved = date_moves && date_readings++ > 0;
        return moved ? next_date : date;
    }
    OS::Time get_time(bool p_utc) const override {
        utc_flags.push_back(p_utc);
        // The time follows the date: it changes after the second date reading, not the first. The
        // sequence date, time, date, time therefore yields date, time, next_date, next_time.
        return date_moves && date_readings > 1 ? next_time : time;
    }
    TimeZoneInfo get_time_zone_info() const override { return zone; }
    uint64_t get_unix_time() const override { return unix_time; }
    uint64_t get_ticks_usec() const override { return ticks_usec; }

private:
    // Never reset, so one ClockOS object can play a single midnight.
    mutable int date_readings = 0;
};

class TimeTest : public testing::Test {
protected:
    // With no earlier instance left, this Time also becomes the singleton, which the singleton
    // test relies on.
    void SetUp() override { time = memnew(Time); }
    void TearDown() override { memdelete(time); }

    // A test may delete the object and put another in its place, as the singleton test does.
    // Whatever is here at the end is freed by TearDown.
    Time *time = nullptr;
};

// -- From Unix time ---------------------------------------------------------------------------------

struct UnixCase {
    int64_t unix_time;
    const char *datetime; // the date-time text
    // Counts from 0 for Sunday to 6 for Saturday, so the epoch's Thursday is 4.
    int64_t weekday;
};

// The rows sit on the edges of the calendar arithmetic. For -1 the day must be rounded down: -1 /
// 86400 truncates to day 0, which would give 1970-01-01 instead of the last second of 1969. The
// last two rows are the ends of the 64-bit range, where an intermediate sum or product can
// overflow although the result fits.
const UnixCase unix_cases[] = {
    {0, "1970-01-01T00:00:00", 4},
    {-1, "1969-12-31T23:59:59", 3},
    {86399, "1970-01-01T23:59:59", 4},
    {86400, "1970-01-02T00:00:00", 5},
    {951782400, "2000-02-29T00:00:00", 2},  // divisible by 400: a leap year
    {4107456000, "2100-02-28T00:00:00", 0}, // divisible by 100 only: no February 29
    {4107542400, "2100-03-01T00:00:00", 1},
    {2147483647, "2038-01-19T03:14:07", 2}, // the last second of 32-bit time
    {2147483648, "2038-01-19T03:14:08", 2},
    {-2147483649, "1901-12-13T20:45:51", 5},
    {-2208988800, "1900-01-01T00:00:00", 1},
    {253402300800, "10000-01-01T00:00:00", 6},
    {-62162078400, "0000-02-29T12:00:00", 2}, // year 0 is a leap year
    {-63549360000, "-044-03-15T00:00:00", 4}, // as printf's "%04d": the sign counts toward the width
    {std::numeric_limits<int64_t>::max(), "292277026596-12-04T15:30:07", 0},
    {std::numeric_limits<int64_t>::min(), "-292277022657-01-27T08:29:52", 0},
};

TEST_F(TimeTest, UnixTimeGivesDictionariesAndTexts) {
    ReportCounter reports;
    for (const UnixCase &c : unix_cases) {
        SCOPED_TRACE(c.datetime);
        const std::string datetime = c.datetime;
        // The year's width varies from row to row, up to twelve digits and a sign, so the text is
        // split at the 'T' and not at a fixed position.
        const size_t t = datetime.find('T');
        const std::string date = datetime.substr(0, t), clock = datetime.substr(t + 1);

        EXPECT_EQ(text(time->get_datetime_string_from_unix_time(c.unix_time)), datetime);
        // The second argument puts a space where the 'T' would be and changes nothing else.
        EXPECT_EQ(text(time->get_datetime_string_from_unix_time(c.unix_time, true)), date + " " + clock);
        EXPECT_EQ(text(time->get_date_string_from_unix_time(c.unix_time)), date);
        EXPECT_EQ(text(time->get_time_string_from_unix_time(c.unix_time)), clock);

        const Dictionary full = time->get_datetime_dict_from_unix_time(c.unix_time);
        // The weekday does not appear in the texts, so it is compared from the dictionary, here
        // and in the date-only form below.
        EXPECT_EQ((int64_t)full.value_or_nil("weekday"), c.weekday);
        // The text of the dictionary is the same date: the two paths agree field by field.
        EXPECT_EQ(text(time->get_datetime_string_from_datetime_dict(full, false)), datetime);
        const Dictionary date_only = time->get_date_dict_from_unix_time(c.unix_time);
        EXPECT_EQ((int64_t)date_only.value_or_nil("weekday"), c.weekday);
        // Back again: every Unix time, the extremes included, is the time of its own date.
        EXPECT_EQ(time->get_unix_time_from_datetime_dict(full), c.unix_time);
        // The text goes back in exactly as it was printed, so the three-digit "-044" must read as
        // year -44, just like the "-0044" in the table of texts further down.
        EXPECT_EQ(time->get_unix_time_from_datetime_string(String(c.datetime)), c.unix_time);
    }
    // The first row expects 0, which is also what a refused dictionary returns. The absence of
    // reports proves that the row was converted and not refused.
    EXPECT_EQ(reports.count(), 0);
}

// The order of keys is part of what is tested: weekday comes right after day, before the time
// fields.
TEST_F(TimeTest, DictionariesFromUnixTimeHaveTheirKeysInOrder) {
    EXPECT_EQ(dict_text(time->get_datetime_dict_from_unix_time(-1)),
              "year:1969, month:12, day:31, weekday:3, hour:23, minute:59, second:59");
    EXPECT_EQ(dict_text(time->get_date_dict_from_unix_time(951782400)), "year:2000, month:2, day:29, weekday:2");
    // 86399 is 23 * 3600 + 59 * 60 + 59, the last second of a day. One more starts the next day,
    // and the time-only form drops that day and gives zeros.
    EXPECT_EQ(dict_text(time->get_time_dict_from_unix_time(86399)), "hour:23, minute:59, second:59");
    EXPECT_EQ(dict_text(time->get_time_dict_from_unix_time(86400)), "hour:0, minute:0, second:0");
    // The textual comparison above cannot tell the number 1970 from the text "1970", so the stored
    // type is checked separately.
    EXPECT_EQ(time->get_datetime_dict_from_unix_time(0)["year"].get_type(), Variant::INT);
}

// -- From texts -------------------------------------------------------------------------------------

struct TextCase {
    const char *text;
    // The fields are taken as UTC. In the first row, 1689292800 for the date plus 37230 for
    // 10:20:30 makes 1689330030.
    int64_t unix_time;
};

TEST_F(TimeTest, TextsGiveUnixTimes) {
    const TextCase cases[] = {
        {"2023-07-14T10:20:30", 1689330030},
        {"2023-07-14 10:20:30", 1689330030},
        {"2023-07-14", 1689292800},             // a date alone: midnight
        {"10:20:30", 10 * 3600 + 20 * 60 + 30}, // a time alone: on the epoch's day
        {"2023", 0},                            // no separator: the start values stand
        {"T10:00:00", 36000},                   // 'T' first: read as a time, the number skips the 'T'
        {"-0044-03-15", -63549360000},          // a leading '-' makes the year negative
        {"-0044-03-15T00:00:00", -63549360000},
        {"2038-01-19T03:14:08", 2147483648},
        {"5000000000-01-01T00:00:00", 157784697832780800}, // a year beyond 32 bits
        {"2023-07-14T10:20:30.250", 1689330030},           // a fraction is ignored
    };
    ReportCounter reports;
    for (const TextCase &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(time->get_unix_time_from_datetime_string(String(c.text)), c.unix_time);
    }
    // Two of the rows expect small or zero results that could pass for failures, so the test also
    // demands silence, even for the text "2023" without any separator.
    EXPECT_EQ(reports.count(), 0);
}

TEST_F(TimeTest, DictionaryFromTextTakesTheValuesAsRead) {
    ReportCounter reports;
    // The flag adds the weekday, in the same place as in dictionaries made from Unix times. With
    // false the key is absent, not nil.
    EXPECT_EQ(dict_text(time->get_datetime_dict_from_datetime_string("2023-07-14T10:20:30", true)),
              "year:2023, month:7, day:14, weekday:5, hour:10, minute:20, second:30");
    EXPECT_EQ(dict_text(time->get_datetime_dict_from_datetime_string("2023-07-14T10:20:30", false)),
              "year:2023, month:7, day:14, hour:10, minute:20, second:30");
    // A date alone still gets its three time fields, set to midnight. The weekday 4 agrees with
    // the row for the same day among the Unix cases.
    EXPECT_EQ(dict_text(time->get_datetime_dict_from_datetime_string("-0044-03-15", true)),
              "year:-44, month:3, day:15, weekday:4, hour:0, minute:0, second:0");
    // Not checked: out-of-range fields come back as written, with a weekday that counts on
    // (month 13 of 2023 is January 2024, a Monday; the 40th of it a Friday).
    EXPECT_EQ(dict_text(time->get_datetime_dict_from_datetime_string("2023-13-40T25:61:61", true)),
              "year:2023, month:13, day:40, weekday:5, hour:25, minute:61, second:61");
    // Fields beyond 32 bits are neither cut nor overflowed (month 4294967297 of that year is May of
    // year 9000000000357913941, which starts on a Thursday).
    EXPECT_EQ(dict_text(time->get_datetime_dict_from_datetime_string("9000000000000000000-4294967297-1", true)),
              "year:9000000000000000000, month:4294967297, day:1, weekday:4, hour:0, minute:0, second:0");
    // Unlike the conversions to Unix time, this path accepts fields such as month 13 without a
    // report.
    EXPECT_EQ(reports.count(), 0);
}

TEST_F(TimeTest, UnreadableTextsAreReported) {
    struct BadText {
        const char *text;
        const char *message;
    };
    // A date needs three parts and a time needs three parts. The first two rows fall short in the
    // date, the others in the time, and the message says which half was at fault. In "2023-07-14T"
    // the separator promises a time, so its absence is an error, while "2023-07-14" alone is
    // accepted.
    const BadText cases[] = {
        {"2023-07", "Invalid ISO 8601 date string."},
        {"2023-07T10:20:30", "Invalid ISO 8601 date string."},
        {"2023-07-14T10:20", "Invalid ISO 8601 time string."},
        {"2023-07-14T", "Invalid ISO 8601 time string."},
        {"10:20", "Invalid ISO 8601 time string."},
    };
    for (const BadText &c : cases) {
        SCOPED_TRACE(c.text);
        // A counter for each row, so the counts of 1 and 2 below belong to this text alone.
        ReportCounter reports;
        // -1 is also the valid Unix time of 1969-12-31T23:59:59, so the return value alone cannot
        // signal an error. The report is what distinguishes the two.
        EXPECT_EQ(time->get_unix_time_from_datetime_string(String(c.text)), -1);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().function, "get_unix_time_from_datetime_string");
        EXPECT_EQ(reports.last().message, c.message);
        // The same text through the other entry point: an empty dictionary and a second report,
        // with the same message but under that method's own name.
        EXPECT_EQ(time->get_datetime_dict_from_datetime_string(String(c.text), true).size(), 0);
        ASSERT_EQ(reports.count(), 2);
        EXPECT_EQ(reports.last().function, "get_datetime_dict_from_datetime_string");
        EXPECT_EQ(reports.last().message, c.message);
        EXPECT_EQ(reports.last().file, "core/os/time.cpp");
    }
}

// -- From dictionaries and their checks -------------------------------------------------------------

TEST_F(TimeTest, DictionariesGiveUnixTimesAndTexts) {
    ReportCounter reports;
    Dictionary year_only;
    year_only["year"] = 2023;
    // A key that is not a date-time field must neither change the result nor cause a report.
    year_only["note"] = "ignored";
    EXPECT_EQ(time->get_unix_time_from_datetime_dict(year_only), 1672531200); // absent keys: January 1, 00:00:00
    EXPECT_EQ(text(time->get_datetime_string_from_datetime_dict(year_only, true)), "2023-01-01 00:00:00");

    Dictionary as_text = make_dict(2023, 7, 14, 10, 20, 30);
    // The stored value is a text, not a number, and must still count as month 7, giving the same
    // Unix time as the text "2023-07-14T10:20:30".
    as_text["month"] = "7"; // converted as a script value would be
    EXPECT_EQ(time->get_unix_time_from_datetime_dict(as_text), 1689330030);

    // The year lies beyond 32 bits on the negative side. Both the arithmetic here and the text
    // below must carry it in full.
    EXPECT_EQ(time->get_unix_time_from_datetime_dict(make_dict(-5000000000, 12, 31, 23, 59, 59)), -157784822135596801);
    EXPECT_EQ(text(time->get_datetime_string_from_datetime_dict(make_dict(-5000000000, 12, 31), false)),
              "-5000000000-12-31T00:00:00");
    EXPECT_EQ(text(time->get_datetime_string_from_datetime_dict(make_dict(7, 1, 2, 3, 4, 5), false)),
              "0007-01-02T03:04:05");
    EXPECT_EQ(text(time->get_datetime_string_from_datetime_dict(make_dict(-7, 1, 2), false)), "-007-01-02T00:00:00");
    EXPECT_EQ(reports.count(), 0);
}

struct FieldCase {
    Dictionary dict;
    // The tested expression as it appears in the report, so renaming a variable in the checks
    // changes what these rows must contain.
    const char *condition;
    const char *message;
};

TEST_F(TimeTest, OutOfRangeFieldsAreReportedInOrder) {
    // Rows with two bad fields fix the order of the checks: month, hour, minute, second, then day.
    // Month 13 with hour 24 reports the month, but day 0 with hour 24 reports the hour. The day
    // comes last and its upper limit depends on month and year: February has 29 days in 2000 but
    // 28 in 2100 and in -100, which are divisible by 100 and not by 400.
    const FieldCase cases[] = {
        {make_dict(2023, 0, 1), "month == 0",
         "Invalid month value of: 0, months are 1-indexed and cannot be 0. See the Time.Month enum for valid values."},
        {make_dict(2023, -1, 1), "month < 0", "Invalid month value of: -1."},
        {make_dict(2023, 13, 1, 24), "month > 12",
         "Invalid month value of: 13. See the Time.Month enum for valid values."},
        // Beyond 32 bits: refused, not cut to its low bits (which would read as January).
        {make_dict(2023, 4294967297, 1), "month > 12",
         "Invalid month value of: 4294967297. See the Time.Month enum for valid values."},
        {make_dict(2023, 1, 0, 24), "hour > 23", "Invalid hour value of: 24."},
        {make_dict(2023, 1, 1, -1), "hour < 0", "Invalid hour value of: -1."},
        {make_dict(2023, 1, 1, 0, 60, 60), "minute > 59", "Invalid minute value of: 60."},
        {make_dict(2023, 1, 1, 0, -1), "minute < 0", "Invalid minute value of: -1."},
        {make_dict(2023, 1, 0, 0, 0, 60), "second > 59",
         "Invalid second value of: 60 (leap seconds are not supported)."},
        {make_dict(2023, 1, 1, 0, 0, -1), "second < 0", "Invalid second value of: -1."},
        {make_dict(2023, 1, 0), "day == 0", "Invalid day value of: 0, days are 1-indexed and cannot be 0."},
        {make_dict(2023, 1, -1), "day < 0", "Invalid day value of: -1."},
        {make_dict(2100, 2, 29), "day > days_in_this_month",
         "Invalid day value of: 29 which is larger than the maximum for this month, 28."},
        {make_dict(2000, 2, 30), "day > days_in_this_month",
         "Invalid day value of: 30 which is larger than the maximum for this month, 29."},
        {make_dict(-100, 2, 29), "day > days_in_this_month",
         "Invalid day value of: 29 which is larger than the maximum for this month, 28."},
        {make_dict(2023, 4, 31), "day > days_in_this_month",
         "Invalid day value of: 31 which is larger than the maximum for this month, 30."},
    };
    for (const FieldCase &c : cases) {
        SCOPED_TRACE(c.message);
        ReportCounter reports;
        // Both conversions run on the same dictionary and must refuse it with one report each, in
        // this order. The indexes 0 and 1 below depend on that.
        EXPECT_EQ(time->get_unix_time_from_datetime_dict(c.dict), 0);
        EXPECT_EQ(text(time->get_datetime_string_from_datetime_dict(c.dict, false)), "");
        ASSERT_EQ(reports.count(), 2);
        // The report quotes the value handed back, so the two differ in their endings: 0 for the
        // Unix time, a pair of quotes for the empty text.
        EXPECT_EQ(reports.error(0), std::string("Condition \"") + c.condition + "\" is true. Returned: 0");
        EXPECT_EQ(reports.reports()[0].message, c.message);
        EXPECT_EQ(reports.reports()[0].function, "get_unix_time_from_datetime_dict");
        EXPECT_EQ(reports.error(1), std::string("Condition \"") + c.condition + "\" is true. Returned: \"\"");
        EXPECT_EQ(reports.reports()[1].message, c.message);
        EXPECT_EQ(reports.reports()[1].function, "get_datetime_string_from_datetime_dict");
    }

    // The text path runs the same checks, returning 0 rather than the -1 of unreadable text.
    ReportCounter reports;
    // The text is well formed and splits without trouble. It fails on the day, since 2100 has no
    // February 29.
    EXPECT_EQ(time->get_unix_time_from_datetime_string("2100-02-29T00:00:00"), 0);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().function, "get_unix_time_from_datetime_string");
    EXPECT_EQ(reports.last().message, "Invalid day value of: 29 which is larger than the maximum for this month, 28.");
}

TEST_F(TimeTest, EmptyDictionariesAndUnrepresentableYearsAreReported) {
    ReportCounter reports;
    EXPECT_EQ(time->get_unix_time_from_datetime_dict(Dictionary()), 0);
    EXPECT_EQ(text(time->get_datetime_string_from_datetime_dict(Dictionary(), true)), "");
    ASSERT_EQ(reports.count(), 2);
    // The two messages differ in the final full stop, and the exact texts are compared.
    EXPECT_EQ(reports.reports()[0].message, "Invalid datetime Dictionary: Dictionary is empty");
    EXPECT_EQ(reports.reports()[1].message, "Invalid datetime Dictionary: Dictionary is empty.");

    // One second past the last 64-bit Unix time, and a year far beyond it: refused, not wrapped.
    reports.clear();
    // The largest 64-bit Unix time falls on 15:30:07 of this day, as the Unix cases show, so
    // second 8 is the first that does not fit.
    EXPECT_EQ(time->get_unix_time_from_datetime_dict(make_dict(292277026596, 12, 4, 15, 30, 8)), 0);
    EXPECT_EQ(time->get_unix_time_from_datetime_string("-9000000000000000000-01-01"), 0);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.reports()[0].message,
              "Invalid year value of: 292277026596, its Unix time does not fit in 64 bits.");
    EXPECT_EQ(reports.reports()[1].message,
              "Invalid year value of: -9000000000000000000, its Unix time does not fit in 64 bits.");
    // Its text needs no Unix time.
    EXPECT_EQ(text(time->get_datetime_string_from_datetime_dict(make_dict(292277026596, 12, 4, 15, 30, 8), false)),
              "292277026596-12-04T15:30:08");
}

// -- Offsets ----------------------------------------------------------------------------------------

TEST_F(TimeTest, OffsetTextsKeepTheSignUnderAnHour) {
    struct OffsetCase {
        int64_t minutes;
        const char *text;
    };
    // The sign has to be worked out apart from the hours: -30 / 60 is 0, which carries no sign,
    // yet the text must be "-00:30". Two digits are a minimum, so 6000 minutes give "+100:00". The
    // smallest 64-bit number has no positive counterpart in 64 bits, and its size
    // 9223372036854775808 splits into 153722867280912930 hours and 8 minutes.
    const OffsetCase cases[] = {
        {0, "+00:00"},     {330, "+05:30"},    {-90, "-01:30"},
        {-30, "-00:30"},   {-1, "-00:01"},     {-59, "-00:59"},
        {-60, "-01:00"},   {-300, "-05:00"},   {59, "+00:59"},
        {6000, "+100:00"}, {-6001, "-100:01"}, {std::numeric_limits<int64_t>::min(), "-153722867280912930:08"},
    };
    for (const OffsetCase &c : cases) {
        EXPECT_EQ(text(time->get_offset_string_from_offset_minutes(c.minutes)), c.text) << c.minutes;
    }
}

// -- The system clock -------------------------------------------------------------------------------

TEST_F(TimeTest, SystemReadingsComeFromTheOS) {
    // Declaring it makes it the OS that Time reads from, and it stops being so at the end of the
    // test.
    ClockOS os;
    os.date = {2023, 7, 14, 5, true};
    os.time = {9, 5, 7};
    os.zone = {-30, "NST"};
    // The same moment as the date and time above: 1689292800 for the day plus 32707 seconds for
    // 09:05:07.
    os.unix_time = 1689325507;
    os.ticks_usec = 123456789;

    EXPECT_EQ(dict_text(time->get_datetime_dict_from_system()),
              "year:2023, month:7, day:14, weekday:5, dst:True, hour:9, minute:5, second:7");
    EXPECT_EQ(dict_text(time->get_date_dict_from_system(true)), "year:2023, month:7, day:14, weekday:5, dst:True");
    EXPECT_EQ(dict_text(time->get_time_dict_from_system(true)), "hour:9, minute:5, second:7");
    EXPECT_EQ(text(time->get_datetime_string_from_system()), "2023-07-14T09:05:07");
    // The first flag asks for UTC, the second for the space in place of the 'T'.
    EXPECT_EQ(text(time->get_datetime_string_from_system(true, true)), "2023-07-14 09:05:07");
    EXPECT_EQ(text(time->get_date_string_from_system(true)), "2023-07-14");
    EXPECT_EQ(text(time->get_time_string_from_system()), "09:05:07");
    EXPECT_EQ(dict_text(time->get_time_zone_from_system()), "bias:-30, name:NST");
    EXPECT_EQ(time->get_unix_time_from_system(), 1689325507.0);
    EXPECT_EQ(time->get_ticks_usec(), 123456789u);
    // Milliseconds are the microseconds divided by 1000 with the rest dropped: 123456789 gives
    // 123456, not 123457.
    EXPECT_EQ(time->get_ticks_msec(), 123456u);

    // The UTC flag reaches every reading: the combined forms read the date, the time, and the date
    // again to see that it did not move.
    const std::vector<bool> flags = {false, false, false, true, true, false, false,
                                     false, true,  true,  true, true, false};
    // In call order: three readings for the dictionary, one each for the date and time
    // dictionaries, three for each of the two date-time texts, then one for the date text and one
    // for the time text, 13 in all. A new date or time call above needs its flags added here.
    EXPECT_EQ(os.utc_flags, flags);
}

TEST_F(TimeTest, DateTimeOverMidnightIsOneReading) {
    ClockOS os;
    os.date = {2023, 7, 14, 5, false};
    os.time = {0, 0, 0}; // already the next day's time, read before the date was seen to move
    // From here on the second date reading differs from the first, which tells Time that its time
    // reading may belong to either day.
    os.date_moves = true;
    os.next_date = {2023, 7, 15, 6, false};
    os.next_time = {0, 0, 1};
    // Date 14, time 00:00:00, then date 15: the readings disagree, so the time is read again and
    // gives 00:00:01. Joining the first two readings would give 2023-07-14T00:00:00, almost a day
    // too early.
    EXPECT_EQ(text(time->get_datetime_string_from_system()), "2023-07-15T00:00:01");
}

TEST_F(TimeTest, TheBaseOSReadsTheHostClockAndZone) {
    OS os;
    // A zone half an hour west of UTC: the bias keeps its sign under an hour.
    const char *old_tz = getenv("TZ");
    // Copied at once, because setenv may overwrite or release the storage that getenv returned.
    const std::string saved = old_tz ? old_tz : "";
    // In this notation a positive offset lies west of UTC, the opposite of the bias, so "+0:30"
    // must come out as -30.
    setenv("TZ", "VXT+0:30", 1);
    // Makes the C library take up the changed variable before any local time is read.
    tzset();
    const Dictionary zone = time->get_time_zone_from_system();
    const std::string zone_text = dict_text(zone);
    const String offset = time->get_offset_string_from_offset_minutes((int64_t)zone.value_or_nil("bias"));
    // The leading :: reaches the C library function, since plain time names the fixture's member
    // here.
    const int64_t before_local = (int64_t)::time(nullptr);
    const std::string local = text(time->get_datetime_string_from_system(false));
    const int64_t after_local = (int64_t)::time(nullptr);
    // The zone belongs to the whole process, so it is put back before the results are checked. The
    // values read under the test zone are kept in locals until then.
    if (old_tz) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        // Removing the variable is not the same as setting it to an empty text: without it the
        // host's default zone applies.
        unsetenv("TZ");
    }
    tzset();
    EXPECT_EQ(zone_text, "bias:-30, name:VXT");
    EXPECT_EQ(text(offset), "-00:30");
    // The local reading is the host's time half an hour back, taken between the host's two
    // readings around it (however long that took).
    const int64_t local_time = time->get_unix_time_from_datetime_string(String(local.c_str()));
    // The local text names no zone and is read back as if it were UTC, so it lies 30 * 60 = 1800
    // seconds below the host's Unix time.
    EXPECT_GE(local_time, before_local - 30 * 60);
    EXPECT_LE(local_time, after_local - 30 * 60);

    const int64_t before_now = (int64_t)::time(nullptr);
    const double now = time->get_unix_time_from_system();
    const int64_t after_now = (int64_t)::time(nullptr);
    EXPECT_EQ(now, (double)(uint64_t)now); // whole seconds
    EXPECT_GE(now, (double)before_now);
    EXPECT_LE(now, (double)after_now);
    // The UTC reading of the base OS is the date of the Unix time.
    const int64_t before = (int64_t)::time(nullptr);
    const int64_t utc = time->get_unix_time_from_datetime_string(time->get_datetime_string_from_system(true));
    const int64_t after = (int64_t)::time(nullptr);
    // The two host readings enclose the tested one, so the check holds even if a second ends in
    // between or the thread is held up.
    EXPECT_GE(utc, before);
    EXPECT_LE(utc, after);

    const uint64_t usec = time->get_ticks_usec();
    const uint64_t msec = time->get_ticks_msec();
    const uint64_t usec_after = time->get_ticks_usec();
    EXPECT_LE(usec, usec_after);
    // The milliseconds were read between the two microsecond readings, so they lie between those
    // values divided by 1000. Changing the order of the three calls breaks these bounds.
    EXPECT_GE(msec, usec / 1000);
    EXPECT_LE(msec, usec_after / 1000);
}

TEST_F(TimeTest, SystemReadingsWithoutAnOSAreReported) {
    // An OS left over from another test would answer the readings below and no report would come,
    // so the test stops here if there is one.
    ASSERT_EQ(OS::get_singleton(), nullptr);
    ReportCounter reports;
    EXPECT_EQ(time->get_datetime_dict_from_system().size(), 0);
    EXPECT_EQ(text(time->get_date_string_from_system()), "");
    EXPECT_EQ(time->get_ticks_usec(), 0u);
    // One report for each of the three calls, and each returns the empty value of its type: no
    // keys, no text, zero.
    EXPECT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.error(0), "Parameter \"os\" is null.");
}

// -- The singleton and the script interface ---------------------------------------------------------

TEST_F(TimeTest, OnlyTheFirstInstanceIsTheSingleton) {
    EXPECT_EQ(Time::get_singleton(), time);
    ReportCounter reports;
    // The object is still created and usable as an instance. It reports the clash and does not
    // take over as the singleton, so it has to be deleted like any other.
    Time *second = memnew(Time);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().function, "Time");
    EXPECT_EQ(reports.last().error, "Condition \"singleton\" is true.");
    EXPECT_EQ(reports.last().message, "Singleton for Time already exists.");
    memdelete(second);
    EXPECT_EQ(Time::get_singleton(), time); // the second one leaves it alone

    memdelete(time);
    // Cleared so that the fixture does not hold a deleted object while the next steps run.
    time = nullptr;
    Time *made = Time::get_singleton(); // none left: one is made
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(Time::get_singleton(), made);
    time = made; // freed by TearDown
    // Still the one report from the second instance: making a new singleton when none exists is
    // normal use.
    EXPECT_EQ(reports.count(), 1);
}

TEST_F(TimeTest, ScriptsSeeTheMethodsAndConstants) {
    EXPECT_TRUE(time->is_class("Time"));
    EXPECT_TRUE(time->is_class("Object"));
    EXPECT_EQ(ClassDB::get_parent_class("Time"), StringName("Object"));

    List<MethodInfo> methods;
    ClassDB::get_method_list("Time", &methods, true);
    // Adding or removing a bound method means changing this number.
    EXPECT_EQ(methods.size(), 21);
    EXPECT_EQ(ClassDB::get_integer_constant("Time", "MONTH_JANUARY"), 1);
    EXPECT_EQ(ClassDB::get_integer_constant("Time", "MONTH_DECEMBER"), 12);
    EXPECT_EQ(ClassDB::get_integer_constant("Time", "WEEKDAY_SUNDAY"), 0);
    EXPECT_EQ(ClassDB::get_integer_constant("Time", "WEEKDAY_SATURDAY"), 6);
    List<String> constants;
    ClassDB::get_integer_constant_list("Time", &constants, true);
    // Twelve months, 1 to 12, and seven weekdays, 0 to 6.
    EXPECT_EQ(constants.size(), 19);

    // Trailing flags default to false.
    MethodBind *to_text = ClassDB::get_method("Time", "get_datetime_string_from_unix_time");
    ASSERT_NE(to_text, nullptr);
    EXPECT_EQ(to_text->get_default_argument_count(), 1);
    // Given as int64_t because the value does not fit in 32 bits. The argument array below holds a
    // pointer to this Variant, so it must outlive the call.
    const Variant unix_time = int64_t(4107542400);
    const Variant *args[] = {&unix_time};
    Variant::CallError error;
    // One argument is passed and the flag is left to its default. The 'T' in the result shows that
    // the default is false.
    EXPECT_EQ(text(String(to_text->call(time, args, 1, error))), "2100-03-01T00:00:00");
    EXPECT_EQ(error.error, Variant::CallError::CALL_OK);

    MethodBind *from_text = ClassDB::get_method("Time", "get_datetime_dict_from_datetime_string");
    ASSERT_NE(from_text, nullptr);
    // Here the weekday flag has no default, so scripts must pass both arguments.
    EXPECT_EQ(from_text->get_default_argument_count(), 0);
    // Both flags, UTC and the space, can be left out.
    EXPECT_EQ(ClassDB::get_method("Time", "get_datetime_string_from_system")->get_default_argument_count(), 2);
}

} // namespace
