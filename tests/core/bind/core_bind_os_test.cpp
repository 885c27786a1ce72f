// The script-facing OS object, called by name as scripts call it.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "core/bind/core_bind.h"
#include "core/object/class_db.h"
#include "core/os/keyboard.h"
#include "core/io/logger.h"
#include "core/io/resource.h"
#include "core/os/os.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Copies the bytes while the temporary from utf8() is still alive; keeping its pointer instead
// would leave it dangling.
std::string text(const String &p_string) {
    return p_string.utf8().get_data();
}

// The singleton passes its work on to the current OS, so a ScriptOS has to exist before a call is
// made. The fixture sees to that.
Variant call(const char *p_method, std::initializer_list<Variant> p_args = {}) {
    std::vector<const Variant *> args;
    for (const Variant &arg : p_args) {
        args.push_back(&arg);
    }
    Variant::CallError error;
    const Variant ret = _OS::get_singleton()->call(p_method, args.data(), (int)args.size(), error);
    EXPECT_EQ(error.error, Variant::CallError::CALL_OK) << p_method;
    return ret;
}

// Keeps every ordinary line the OS prints.
class LineLogger : public Logger {
public:
    // Borrowed: the string must outlive every line logged through this object.
    std::string *out;
    explicit LineLogger(std::string *p_out) : out(p_out) {}
    void logv(const char *p_format, va_list p_list, bool p_err) override {
        if (!p_err) {
            // Longer lines are cut to 1023 characters plus the terminator.
            char buffer[1024];
            vsnprintf(buffer, sizeof(buffer), p_format, p_list);
            out->append(buffer);
        }
    }
};

// A fixed clock and locale; records what the forwarding passes on.
class ScriptOS : public OS {
public:
    // A member, so it is already built when the constructor body passes its address to the logger.
    std::string printed;
    ScriptOS() {
        Vector<Logger *> loggers;
        loggers.push_back(memnew(LineLogger(&printed)));
        set_logger(memnew(CompositeLogger(loggers)));
    }
    String locale = "en_US";
    // The start value differs from the -1 a call without an argument passes on, so a test can tell
    // that the call arrived. It is mutable because the override that writes it is const.
    mutable int last_screen = 99;
    std::vector<uint32_t> delays;
    Date get_date(bool p_utc) const override {
        Date d;
        d.year = 2024;
        d.month = 2;
        d.day = 29;
        d.weekday = 4;
        // Follows the flag, so the dictionary shows whether the UTC choice was passed on.
        d.dst = !p_utc;
        return d;
    }
    Time get_time(bool) const override {
        Time t;
        t.hour = 13;
        t.minute = 14;
        t.second = 15;
        return t;
    }
    TimeZoneInfo get_time_zone_info() const override {
        TimeZoneInfo info;
        info.bias = -210;
        info.name = "NST";
        return info;
    }
    String get_locale() const override { return locale; }
    Size2 get_screen_size(int p_screen) const override {
        last_screen = p_screen;
        return Size2(1, 2);
    }
    // Records the delay and returns at once, so the tests don't sleep. The cast is needed because
    // the override is const and the vector is not mutable.
    void delay_usec(uint32_t p_usec) const override { const_cast<ScriptOS *>(this)->delays.push_back(p_usec); }
};

// Each test gets its own ScriptOS, so recorded delays, printed text and a changed locale don't
// leak into the next one.
class CoreBindOSTest : public testing::Test {
protected:
    ScriptOS *os = nullptr;
    void SetUp() override { os = new ScriptOS; }
    void TearDown() override { delete os; }
};

TEST_F(CoreBindOSTest, DateAndTimeDictionariesHaveTheirKeysInOrder) {
    Dictionary datetime = call("get_datetime");
    const Array keys = datetime.keys();
    // Joining the names checks order, spelling and number of the keys in a single comparison.
    std::string order;
    for (int i = 0; i < keys.size(); i++) {
        order += text(keys[i]) + " ";
    }
    EXPECT_EQ(order, "year month day weekday dst hour minute second ");
    EXPECT_EQ((int)datetime["year"], 2024);
    // Without an argument the time is local, which ScriptOS marks with dst set; asking for UTC
    // below clears it.
    EXPECT_TRUE(datetime["dst"].booleanize());
    EXPECT_FALSE(Dictionary(call("get_date", {true}))["dst"].booleanize());
    EXPECT_EQ(Dictionary(call("get_time")).size(), 3);

    Dictionary zone = call("get_time_zone_info");
    EXPECT_EQ(text(zone.keys()[0]), "bias");
    EXPECT_EQ((int)zone["bias"], -210);
    EXPECT_EQ(text(zone["name"]), "NST");
}

TEST_F(CoreBindOSTest, UnixTimesConvertBothWays) {
    struct Case {
        int64_t unix_time;
        int64_t year, month, day, hour, minute, second, weekday;
    };
    // Times before 1970 must round down, not toward zero: -1 is the last second of 1969, -86400 is
    // exactly the start of 31 December, and -86401 falls into the day before. Weekdays count from
    // Sunday as 0, so 1 January 1970, a Thursday, is 4. The last two rows sit on either side of
    // the start of year 1.
    const Case cases[] = {
        {0, 1970, 1, 1, 0, 0, 0, 4},
        {-1, 1969, 12, 31, 23, 59, 59, 3},
        {-86400, 1969, 12, 31, 0, 0, 0, 3},
        {-86401, 1969, 12, 30, 23, 59, 59, 2},
        {951782400, 2000, 2, 29, 0, 0, 0, 2},
        {1000000000, 2001, 9, 9, 1, 46, 40, 0},
        {2147483647, 2038, 1, 19, 3, 14, 7, 2},
        {-62135596800, 1, 1, 1, 0, 0, 0, 1},
        {-62135596801, 0, 12, 31, 23, 59, 59, 0},
    };
    for (const Case &c : cases) {
        Dictionary d = call("get_datetime_from_unix_time", {c.unix_time});
        // Here the time keys come first, unlike in get_datetime, which starts with the year.
        EXPECT_EQ(text(d.keys()[0]), "hour");
        EXPECT_EQ((int64_t)d["year"], c.year) << c.unix_time;
        EXPECT_EQ((int64_t)d["month"], c.month) << c.unix_time;
        EXPECT_EQ((int64_t)d["day"], c.day) << c.unix_time;
        EXPECT_EQ((int64_t)d["hour"], c.hour) << c.unix_time;
        EXPECT_EQ((int64_t)d["minute"], c.minute) << c.unix_time;
        EXPECT_EQ((int64_t)d["second"], c.second) << c.unix_time;
        EXPECT_EQ((int64_t)d["weekday"], c.weekday) << c.unix_time;
        // The way back refuses years before 1, so the year 0 row is checked in one direction only.
        // The weekday in the dictionary does not disturb the conversion.
        if (c.year >= 1) {
            EXPECT_EQ((int64_t)call("get_unix_time_from_datetime", {d}), c.unix_time);
        }
    }
}

TEST_F(CoreBindOSTest, InvalidDatetimesAreReported) {
    ReportCounter reports;
    EXPECT_EQ((int64_t)call("get_unix_time_from_datetime", {Dictionary()}), 0);
    EXPECT_EQ(reports.last().error, "Condition \"p_datetime.empty()\" is true. Returned: 0");
    EXPECT_EQ(reports.last().message, "Invalid datetime Dictionary: Dictionary is empty");

    // 1900 divides by 100 but not by 400, so it is no leap year and February ends at 28.
    Dictionary feb;
    feb["year"] = 1900;
    feb["month"] = 2;
    feb["day"] = 29;
    EXPECT_EQ((int64_t)call("get_unix_time_from_datetime", {feb}), 0);
    EXPECT_EQ(reports.last().error, "Condition \"day == 0 || day > days_in_month\" is true. Returned: 0");
    EXPECT_EQ(reports.last().message, "Invalid day value of: 29. It should be comprised between 1 and 28 for month 2.");

    // The value is read as unsigned, so -1 turns into 4294967295 and fails as too large. The
    // absent keys fall back to defaults and raise no complaint of their own.
    Dictionary bad_second;
    bad_second["second"] = -1;
    call("get_unix_time_from_datetime", {bad_second});
    EXPECT_EQ(reports.last().message, "Invalid second value of: 4294967295.");

    Dictionary year_zero;
    year_zero["year"] = 0;
    call("get_unix_time_from_datetime", {year_zero});
    EXPECT_EQ(reports.last().message, "Years before 1 AD are not supported. Value passed: 0.");

    // Failures return 0 as well, so the report count has to tell them apart. A dictionary with
    // just a weekday is not empty, its other fields default to the start of 1970, and 0 is then a
    // real answer.
    reports.clear();
    Dictionary other;
    other["weekday"] = 3;
    EXPECT_EQ((int64_t)call("get_unix_time_from_datetime", {other}), 0);
    EXPECT_EQ(reports.count(), 0);
}

TEST_F(CoreBindOSTest, ChecksWarningsAndConversions) {
    ReportCounter reports;
    // Both ends of the allowed range pass without a warning.
    call("set_exit_code", {0});
    call("set_exit_code", {125});
    EXPECT_EQ(reports.count(), 0);
    call("set_exit_code", {126});
    EXPECT_EQ(reports.last().type, ERR_HANDLER_WARNING);
    // A warning carries its text in the error field, while a failed condition with an explanation
    // has it in message.
    EXPECT_EQ(reports.last().error,
              "For portability reasons, the exit code should be set between 0 and 125 (inclusive).");
    call("set_exit_code", {-1});
    // Outside the range there is a warning, but the code is stored all the same.
    EXPECT_EQ((int)call("get_exit_code"), -1);

    reports.clear();
    call("delay_msec", {-5});
    EXPECT_EQ(reports.last().message,
              "Can't sleep for -5 milliseconds. The delay provided must be greater than or equal to 0 milliseconds.");
    call("delay_usec", {0});
    call("delay_msec", {3});
    // The negative delay was refused before it got to the OS, so just two entries arrive: 0 is
    // allowed, and 3 milliseconds become 3000 microseconds.
    EXPECT_EQ(os->delays, (std::vector<uint32_t>{0, 3000}));

    reports.clear();
    EXPECT_EQ((int)call("shell_open", {"res://a.txt"}), (int)ERR_UNAVAILABLE);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_NE(reports.last().error.find("\"res://\" protocol"), std::string::npos);

    Array output;
    (void)output.push_back("old");
    // The argument is a copy of the Variant, but an Array shares its contents, so the result shows
    // up in output. The old entry is gone and one empty text has taken its place, even though the
    // call returns -1.
    EXPECT_EQ((int)call("execute", {"/nonexistent", PoolStringArray(), false, output}), -1);
    ASSERT_EQ(output.size(), 1);
    EXPECT_EQ(text(output[0]), "");

    EXPECT_EQ(Vector2(call("get_screen_size")), Vector2(1, 2));
    // Leaving out the screen passes -1 to the OS.
    EXPECT_EQ(os->last_screen, -1);

    // The language is the part before the underscore; a locale without one, such as the
    // three-letter code below, comes back whole.
    os->locale = "pt_BR";
    EXPECT_EQ(text(call("get_locale_language")), "pt");
    os->locale = "ast";
    EXPECT_EQ(text(call("get_locale_language")), "ast");
    EXPECT_EQ(text(call("get_latin_keyboard_variant")), "QWERTY");
    EXPECT_FALSE(call("is_debug_build").booleanize());

    // The checks sit on the edges of a block that holds no characters: 0x1000000 and 0x1000068 are
    // accepted, their inner neighbours are not. 0x1000034 lies within the block and is accepted
    // nonetheless.
    EXPECT_TRUE(call("is_scancode_unicode", {0x1000000}).booleanize());
    EXPECT_FALSE(call("is_scancode_unicode", {0x1000001}).booleanize());
    EXPECT_TRUE(call("is_scancode_unicode", {0x1000034}).booleanize());
    EXPECT_FALSE(call("is_scancode_unicode", {0x1000067}).booleanize());
    EXPECT_TRUE(call("is_scancode_unicode", {0x1000068}).booleanize());
    // The lookup ignores case.
    EXPECT_EQ((int)call("find_scancode_from_string", {"eSCAPE"}), KEY_ESCAPE);
    // Modifiers are bits on top of the key code and are written before the key name.
    EXPECT_EQ(text(call("get_scancode_string", {KEY_MASK_CTRL | KEY_S})), "Control+S");

    bool valid = false;
    EXPECT_EQ(ClassDB::get_integer_constant("_OS", "VIDEO_DRIVER_GLES2", &valid), 1);
    // The flag pointer may be left out.
    EXPECT_EQ(ClassDB::get_integer_constant("_OS", "POWERSTATE_CHARGED"), 4);
    EXPECT_EQ((int)ClassDB::get_property_default("_OS", "low_processor_usage_mode_sleep_usec"), 6900);
}

TEST_F(CoreBindOSTest, ResourcesByTypeAreListedWithTheirMetadataAndCounts) {
    ReportCounter reports;
    call("print_resources_by_type", {PoolStringArray()});
    EXPECT_EQ(reports.last().message, "At least one type should be provided to print resources by type.");

    // Both references must stay held until after the print, since it lists resources that are in
    // use.
    Ref<Resource> first;
    first.instance();
    first->set_path("res://first.res");
    first->set_meta("note", 3);
    Ref<Resource> second;
    second.instance();
    second->set_path("res://second.res");
    Ref<JSONParseResult> other; // not a Resource: never listed
    other.instance();

    PoolStringArray types;
    types.push_back("Resource");
    // Drops what was printed so far, so the heading can be expected at the very start.
    os->printed.clear();
    call("print_resources_by_type", {types});
    // With 0 as the last argument, rfind looks at position 0 alone, which makes this a starts-with
    // check.
    EXPECT_EQ(os->printed.rfind("Resources currently in use for the following types: [Resource]\n", 0), 0u)
        << os->printed;
    // The metadata must follow directly under its resource. The second resource is searched for
    // separately, so the order of the two is free.
    EXPECT_NE(os->printed.find("Resource: res://first.res\n  note: 3\n"), std::string::npos) << os->printed;
    EXPECT_NE(os->printed.find("Resource: res://second.res\n"), std::string::npos);
    // Exactly the two made here: one more listed Resource still held from elsewhere would change
    // this number.
    EXPECT_NE(os->printed.find("Resource count: 2\n"), std::string::npos) << os->printed;
}

} // namespace
