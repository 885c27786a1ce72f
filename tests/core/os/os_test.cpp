/*
 * Checks the OS base class by running it with its device calls replaced. TestOS supplies a manual
 * clock, recorded sleeps, scripted input lines and a logger that writes into strings, so pacing,
 * dialogs and printing are tested without real waiting or a terminal. Further small subclasses
 * override one group of getters to see whether the base code asks them. The frame tests also need
 * an Engine for the target rate, and the dialog tests a MessageQueue, since answers are delivered
 * only when it is flushed. State that outlives one OS object, such as the pacing target and the
 * audio name callback, is settled or reset by the tests that touch it.
 */
#include "core/os/os.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/config/engine.h"
#include "core/object/message_queue.h"
#include "core/config/project_settings.h"
#include "core/io/resource.h"
#include "core/object/script_language.h"
#include "tests/core/io/memory_files.h"
#include "tests/test_utils/report_counter.h"

namespace {

// The utf8() buffer is a temporary that dies with the return statement, so its bytes are copied
// into a std::string, which gtest can also compare and print.
std::string text(const String &p_string) {
    return p_string.utf8().get_data();
}

// Keeps every ordinary and error text the OS prints.
class CaptureLogger : public Logger {
public:
    // Both strings belong to the TestOS that creates the logger; the logger only appends to them.
    std::string *out;
    std::string *err;
    CaptureLogger(std::string *p_out, std::string *p_err) : out(p_out), err(p_err) {}
    // Text beyond 1023 characters is cut by vsnprintf, so a test expecting longer output in a
    // single print needs a larger buffer.
    void logv(const char *p_format, va_list p_list, bool p_err) override {
        char buffer[1024];
        vsnprintf(buffer, sizeof(buffer), p_format, p_list);
        (p_err ? err : out)->append(buffer);
    }
};

// A headless device with a test clock and a scripted standard input. delay_usec advances the clock
// unless it is frozen; every delay and clock reading is recorded.
class TestOS : public OS {
public:
    Size2 window_size = Size2(640, 480);
    String name = "Server";
    // Mutable because the clock and delay overrides are const yet must advance or count.
    mutable uint64_t ticks = 0;
    bool clock_frozen = false;
    mutable int clock_reads = 0;
    // One entry per delay_usec call, in call order, so a long wait split into steps shows up as
    // several entries.
    mutable std::vector<uint32_t> delays;
    // Consumed from the front, one line per read; a dialog test checks that it is empty to prove
    // that each answer was read.
    std::deque<String> stdin_lines;
    std::string out;
    std::string err;

    // set_logger takes over the composite, and the composite owns the capture logger, so nothing
    // is freed here.
    TestOS() {
        Vector<Logger *> loggers;
        loggers.push_back(memnew(CaptureLogger(&out, &err)));
        set_logger(memnew(CompositeLogger(loggers)));
    }

    Size2 get_window_size() const override { return window_size; }
    String get_name() const override { return name; }
    bool check_platform_feature(const String &p_feature) const override { return p_feature == "pc"; }
    uint64_t get_ticks_usec() const override {
        clock_reads++;
        return ticks;
    }
    // With the clock frozen the request is still recorded but time stands still, which lets a test
    // see what is asked for when sleeping has no effect.
    void delay_usec(uint32_t p_usec) const override {
        delays.push_back(p_usec);
        if (!clock_frozen) {
            ticks += p_usec;
        }
    }
    String get_stdin_string(bool p_block) override {
        EXPECT_TRUE(p_block);
        if (stdin_lines.empty()) {
            // The failure is recorded without stopping the test, so a valid answer must still be
            // returned: a dialog that repeats on bad input would otherwise never finish.
            ADD_FAILURE() << "the dialog read more lines than the test gave";
            return "1"; // ends the dialog
        }
        const String line = stdin_lines.front();
        stdin_lines.pop_front();
        return line;
    }
};

// Holds no OS of its own, so each test can build the subclass it needs and decide when it is
// destroyed.
class OSTest : public testing::Test {};

// -- Construction and defaults ----------------------------------------------------------------------

TEST_F(OSTest, SingletonLivesWithTheObject) {
    {
        // The inner scope ends the object's life before the last check, which expects the
        // singleton pointer to be cleared by the destructor.
        TestOS os;
        EXPECT_EQ(OS::get_singleton(), &os);
        EXPECT_NE(os.get_stack_bottom(), nullptr);
    }
    EXPECT_EQ(OS::get_singleton(), nullptr);
}

TEST_F(OSTest, HeadlessDeviceDefaults) {
    TestOS os;
    // The sizes here equal TestOS::window_size: a device without a screen of its own is expected
    // to report its window as the screen and the safe area.
    EXPECT_EQ(os.get_screen_size(), Size2(640, 480));
    EXPECT_EQ(os.get_real_window_size(), Size2(640, 480));
    EXPECT_EQ(os.get_window_safe_area(), Rect2(0, 0, 640, 480));
    EXPECT_EQ(os.get_screen_dpi(), 72);
    EXPECT_FLOAT_EQ(os.get_screen_scale(), 1.0f);
    EXPECT_FLOAT_EQ(os.get_screen_refresh_rate(), -1.0f);
    EXPECT_TRUE(os.is_window_fullscreen());
    EXPECT_TRUE(os.is_window_maximized());
    EXPECT_TRUE(os.is_window_focused());
    EXPECT_FALSE(os.is_window_resizable());
    EXPECT_EQ(os.get_screen_count(), 1);
    EXPECT_EQ(os.get_locale(), "en");
    EXPECT_EQ(os.get_model_name(), "GenericDevice");
    EXPECT_EQ(os.get_joy_guid(0), "Default Joypad");
    EXPECT_EQ(os.get_user_data_dir(), ".");
    EXPECT_EQ(os.get_vexel_dir_name(), "vexel");
    EXPECT_EQ(os.keyboard_get_current_layout(), -1);
}

TEST_F(OSTest, FieldDefaultsAndSetters) {
    TestOS os;
    EXPECT_TRUE(os.is_keep_screen_on());
    EXPECT_FALSE(os.is_in_low_processor_usage_mode());
    EXPECT_EQ(os.get_low_processor_usage_mode_sleep_usec(), 10000);
    EXPECT_EQ(os.get_render_thread_mode(), 1);
    EXPECT_EQ(os.get_exit_code(), 0);
    EXPECT_FALSE(os.is_custom_exit_code());
    // Setting the default value still counts as a custom code.
    os.set_exit_code(0);
    EXPECT_TRUE(os.is_custom_exit_code());
    os.set_exit_code(3);
    EXPECT_EQ(os.get_exit_code(), 3);

    // The base has no layout to consult, so codes must come back unchanged, including both ends of
    // the 32-bit range.
    for (uint32_t scancode : {0u, 65u, 0xFFFFFFFFu}) {
        EXPECT_EQ(os.keyboard_get_scancode_from_physical(scancode), scancode);
    }
}

TEST_F(OSTest, VideoDriverNames) {
    TestOS os;
    EXPECT_EQ(os.get_video_driver_count(), 2);
    const struct {
        int index;
        // Only index 1 selects GLES2. Indices outside the two drivers, 2 and -1, must fall back to
        // GLES3 instead of reading past a table.
        const char *name;
    } cases[] = {{1, "GLES2"}, {0, "GLES3"}, {2, "GLES3"}, {-1, "GLES3"}};
    for (const auto &c : cases) {
        EXPECT_STREQ(os.get_video_driver_name(c.index), c.name) << c.index;
    }
}

// A platform that only replaces get_clipboard.
class SystemClipboardOS : public TestOS {
public:
    String get_clipboard() const override { return "system"; }
};

TEST_F(OSTest, ClipboardsStayInTheProcess) {
    TestOS os;
    EXPECT_FALSE(os.has_clipboard());
    os.set_clipboard("");
    EXPECT_FALSE(os.has_clipboard());
    os.set_clipboard("x");
    EXPECT_TRUE(os.has_clipboard());
    EXPECT_EQ(os.get_clipboard(), "x");
    // The primary clipboard is separate.
    EXPECT_EQ(os.get_clipboard_primary(), "");
    os.set_clipboard_primary("sel");
    EXPECT_EQ(os.get_clipboard_primary(), "sel");
    EXPECT_EQ(os.get_clipboard(), "x");
}

TEST_F(OSTest, HasClipboardAsksTheOverriddenGetter) {
    SystemClipboardOS os;
    // Nothing was stored through set_clipboard, so true can only come from the overridden
    // get_clipboard. Testing the stored text directly would break platforms that replace the
    // getter alone.
    EXPECT_TRUE(os.has_clipboard());
}

TEST_F(OSTest, SafeDirectoryNames) {
    TestOS os;
    struct Case {
        const char *name;
        bool allow_separators;
        const char *safe;
    };
    // Outer spaces are trimmed and forbidden characters become one dash each. Without separators,
    // slash and backslash are dashes too; with them, a backslash turns into a slash, and the two
    // dots of a parent step collapse into a single dash, so saves/../x cannot climb out of its
    // folder.
    const Case cases[] = {
        {" My:Game/Part ", false, "My-Game-Part"},
        {"saves/../x", true, "saves/-/x"},
        {"a\\b", false, "a-b"},
        {"a\\b", true, "a/b"},
        {"*?\"<>|", false, "------"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(os.get_safe_dir_name(c.name, c.allow_separators), String(c.safe)) << c.name;
    }
}

TEST_F(OSTest, CommandLineIsDecodedAndCopied) {
    TestOS os;
    List<String> args;
    args.push_back("--a");
    os.set_cmdline("/opt/gr\xC3\xBCn/run", args);
    args.push_back("--late"); // the OS keeps its own copy
    // The bytes C3 BC are one character in UTF-8. Reading the path byte by byte would give two
    // characters and fail this comparison.
    EXPECT_EQ(os.get_executable_path(), String::utf8("/opt/gr\xC3\xBCn/run"));
    List<String> stored = os.get_cmdline_args();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.front()->get(), "--a");

    // A second call replaces the list.
    List<String> other;
    other.push_back("x");
    other.push_back("y");
    os.set_cmdline("", other);
    stored = os.get_cmdline_args();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored.front()->get(), "x");
    EXPECT_EQ(os.get_executable_path(), "");
}

TEST_F(OSTest, LoggerReplacementAndAddition) {
    struct Counted : Logger {
        // Points to a counter in the test body, so deletions can still be counted after the logger
        // and the OS are gone.
        int *deleted;
        std::string *seen;
        Counted(int *p_deleted, std::string *p_seen) : deleted(p_deleted), seen(p_seen) {}
        void logv(const char *p_format, va_list p_list, bool) override {
            char buffer[256];
            vsnprintf(buffer, sizeof(buffer), p_format, p_list);
            seen->append(buffer);
        }
        ~Counted() override { (*deleted)++; }
    };
    int deleted = 0;
    std::string first, second;
    {
        TestOS os;
        Vector<Logger *> loggers;
        loggers.push_back(memnew(Counted(&deleted, &first)));
        os.set_logger(memnew(CompositeLogger(loggers)));
        // Joins the composite installed just before, so one print must reach both loggers and
        // replacing that composite must delete both.
        os.add_logger(memnew(Counted(&deleted, &second)));
        os.print("n=%d\n", 4);
        EXPECT_EQ(first, "n=4\n");
        EXPECT_EQ(second, "n=4\n");
        EXPECT_TRUE(os.out.empty()); // the capture logger went with the replaced composite

        // Replacing the composite deletes it together with both loggers it owns.
        os.set_logger(memnew(CompositeLogger(Vector<Logger *>())));
        EXPECT_EQ(deleted, 2);
        // Added to the empty composite and left there, so only the OS destructor at the end of
        // this scope can raise the count from 2 to 3.
        os.add_logger(memnew(Counted(&deleted, &first)));
    }
    EXPECT_EQ(deleted, 3); // the destructor deletes what the composite owns
}

// -- Reports of unsupported services -----------------------------------------------------------------

TEST_F(OSTest, UnsupportedServicesReport) {
    TestOS os;
    ReportCounter reports;

    os.vibrate_handheld();
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "vibrate_handheld() only works with Android and iOS");
    EXPECT_EQ(reports.last().function, "vibrate_handheld");
    EXPECT_EQ(reports.last().type, ERR_HANDLER_WARNING);

    // Both calls end in the same dump function, which is why the reports at index 1 and 2 carry
    // its name and not those of the OS methods.
    os.dump_resources_to_file("x");
    os.print_resources_in_use(true);
    ASSERT_EQ(reports.count(), 3);
    for (int i = 1; i < 3; i++) {
        EXPECT_EQ(reports.error(i), "ResourceCache::dump only with in debug builds.");
        EXPECT_EQ(reports.reports()[i].function, "dump");
    }

    EXPECT_EQ(os.get_unique_id(), "");
    ASSERT_EQ(reports.count(), 4);
    EXPECT_EQ(reports.last().error, "Method failed. Returning: \"\"");

    // This failure puts the driver text in the message and the failed return in the error. The
    // open and close calls below have nothing to return, so the same text arrives as the error
    // itself.
    EXPECT_EQ(os.get_connected_midi_inputs().size(), 0);
    ASSERT_EQ(reports.count(), 5);
    EXPECT_EQ(reports.last().error, "Method failed. Returning: list");
    EXPECT_EQ(reports.last().message, "MIDI input isn't supported on Server.");
    os.open_midi_inputs();
    os.close_midi_inputs();
    ASSERT_EQ(reports.count(), 7);
    EXPECT_EQ(reports.error(5), "MIDI input isn't supported on Server.");
    EXPECT_EQ(reports.error(6), "MIDI input isn't supported on Server.");
}

TEST_F(OSTest, AudioDriverNameComesFromTheAudioLayer) {
    TestOS os;
    {
        ReportCounter reports;
        // No callback is installed yet, so the lookup finds no driver: the result is an empty
        // string, not null, plus one report naming the index.
        EXPECT_STREQ(os.get_audio_driver_name(3), "");
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().error, "Condition \"!driver\" is true. Returned: \"\"");
        EXPECT_EQ(reports.last().message, "Cannot get audio driver at index '3'.");
    }
    OS::set_audio_driver_name_callback([](int p_driver) -> const char * { return p_driver == 0 ? "Dummy" : nullptr; });
    EXPECT_STREQ(os.get_audio_driver_name(0), "Dummy");
    // The callback is static and would outlive this OS, so it is removed for the tests that
    // follow.
    OS::set_audio_driver_name_callback(nullptr);
}

// -- Feature tags -------------------------------------------------------------------------------------

TEST_F(OSTest, FeatureTags) {
    TestOS os;
    // The first two tags come from TestOS, through check_platform_feature and get_name. The others
    // describe the build, so this list holds for a 64-bit x86 release build and must change with
    // the target.
    for (const char *feature : {"pc", "Server", "x86_64", "release", "standalone", "64"}) {
        EXPECT_TRUE(os.has_feature(feature)) << feature;
    }
    for (const char *feature : {"debug", "editor", "32", "mobile", ""}) {
        EXPECT_FALSE(os.has_feature(feature)) << feature;
    }

    // Asked for tags the OS does not know itself. Clearing it must make the tag vanish again, so
    // an answer may not be remembered between calls.
    os.set_has_server_feature_callback([](const String &p_feature) { return p_feature == "server_tag"; });
    EXPECT_TRUE(os.has_feature("server_tag"));
    os.set_has_server_feature_callback(nullptr);
    EXPECT_FALSE(os.has_feature("server_tag"));
}

TEST_F(OSTest, ProjectCustomFeaturesCount) {
    TestOS os;
    ProjectSettings *settings = memnew(ProjectSettings);
    EXPECT_FALSE(os.has_feature("my_feature"));
    // The setting is a comma-separated list. It can even switch on debug, which the plain OS
    // refuses in the test above.
    settings->set_setting("_custom_features", "my_feature,debug");
    EXPECT_TRUE(os.has_feature("my_feature"));
    EXPECT_TRUE(os.has_feature("debug"));
    // Removed by hand so that the custom tags do not leak into later tests.
    memdelete(settings);
}

// -- Dates ---------------------------------------------------------------------------------------------

class ZoneOS : public TestOS {
public:
    // Minutes east of UTC, negative to the west.
    int32_t bias = 0;
    // The flag for UTC is ignored here and in get_time, so local and UTC texts share the same
    // digits and differ only in their suffix.
    Date get_date(bool) const override {
        Date date;
        date.year = 2024;
        date.month = 3;
        date.day = 5;
        return date;
    }
    Time get_time(bool) const override {
        Time time;
        time.hour = 4;
        time.minute = 7;
        time.second = 9;
        return time;
    }
    TimeZoneInfo get_time_zone_info() const override {
        TimeZoneInfo info;
        info.bias = bias;
        return info;
    }
};

TEST_F(OSTest, IsoDateTimeZoneText) {
    ZoneOS os;
    // Hours and minutes come from the size of the bias and the sign from the bias itself: -330 is
    // 5 hours 30 minutes with a minus. For -30 the hour part is 0, which carries no sign, so
    // formatting a signed hour would wrongly print a plus.
    const struct {
        int32_t bias;
        const char *zone;
    } cases[] = {
        {330, "+0530"}, {-300, "-0500"}, {-330, "-0530"}, {0, "+0000"},
        {-30, "-0030"}, // less than an hour west: the sign stays
        {-1, "-0001"},  {59, "+0059"},   {-720, "-1200"}, {840, "+1400"},
    };
    for (const auto &c : cases) {
        os.bias = c.bias;
        EXPECT_EQ(text(os.get_iso_date_time(false)), std::string("2024-03-05T04:07:09") + c.zone) << c.bias;
    }
    // The bias is still 840 from the last case, yet UTC text must end in Z and ignore it.
    EXPECT_EQ(text(os.get_iso_date_time(true)), "2024-03-05T04:07:09Z");
}

TEST_F(OSTest, ClockBasics) {
    OS os; // the C library's clock
    const uint64_t before = os.get_ticks_usec();
    os.delay_usec(2000);
    // Only a lower bound, because a real sleep may last longer than requested.
    EXPECT_GE(os.get_ticks_usec() - before, 2000u);
    EXPECT_EQ(os.get_ticks_msec(), os.get_ticks_usec() / 1000);
}

// -- Frame pacing --------------------------------------------------------------------------------------

class FrameDelayTest : public OSTest {
protected:
    // Declared before os, so it is built first and destroyed last; add_frame_delay takes the
    // target rate and the fixed delay from it.
    Engine engine;
    TestOS os;

    // Starts far above the dynamic delays used here, so subtracting one from the clock does not
    // wrap below zero. The early-clock test sets its own value to reach that case.
    void SetUp() override { os.ticks = 10000000000ull; }
    // Two frames bring the process-wide target to the clock, whatever earlier frames left.
    void settle(bool p_can_draw) {
        os.add_frame_delay(p_can_draw);
        os.add_frame_delay(p_can_draw);
        os.delays.clear();
    }
    // One frame whose own work took p_work microseconds; the sleeps it asked for, summed.
    uint64_t frame(uint64_t p_work, bool p_can_draw = true) {
        // Work is added before the call, so the pacing code sees it as time already spent and
        // sleeps only for the remainder.
        os.ticks += p_work;
        os.delays.clear();
        os.add_frame_delay(p_can_draw);
        uint64_t slept = 0;
        for (uint32_t d : os.delays) {
            slept += d;
        }
        return slept;
    }
};

TEST_F(FrameDelayTest, NothingToPaceReadsNoClock) {
    // The reset isolates the next frame: with no target rate, no low-processor mode and drawing
    // on, the function must return before asking for the time.
    os.clock_reads = 0;
    EXPECT_EQ(frame(0, true), 0u);
    EXPECT_EQ(os.clock_reads, 0);
    EXPECT_TRUE(os.delays.empty());
}

TEST_F(FrameDelayTest, DynamicDelayIsTheLargerOfSleepAndFrameRate) {
    // A frame rate gives 1000000 / fps in whole microseconds, so 60 becomes 16666. The
    // low-processor sleep counts only in that mode or when nothing can be drawn, and the larger
    // value wins. That is why 10000 is ignored in the first row although it is set.
    const struct {
        int target_fps;
        int sleep_usec;
        bool low_processor;
        bool can_draw;
        uint64_t delay;
    } cases[] = {
        {60, 10000, false, true, 16666},  // frame rate only
        {60, 20000, false, false, 20000}, // no drawing: the low-processor sleep, larger
        {10, 6900, false, false, 100000}, // the frame rate's delay, larger
        {0, 6900, true, true, 6900},      // low-processor mode while drawing
        {0, 0, true, true, 0},            // a zero sleep paces nothing
    };
    for (const auto &c : cases) {
        engine.set_target_fps(c.target_fps);
        os.set_low_processor_usage_mode_sleep_usec(c.sleep_usec);
        os.set_low_processor_usage_mode(c.low_processor);
        // The pacing target survives from the previous case, so without settling, the first
        // measured frame would mix the old pace with the new one.
        settle(c.can_draw);
        // A frame without work sleeps the whole delay; one that took 1000 us, the rest.
        EXPECT_EQ(frame(0, c.can_draw), c.delay) << c.target_fps << " " << c.sleep_usec;
        // A zero delay has no remainder to check, and 0 - 1000 would wrap in unsigned arithmetic.
        if (c.delay) {
            EXPECT_EQ(frame(1000, c.can_draw), c.delay - 1000) << c.target_fps << " " << c.sleep_usec;
        }
    }
}

TEST_F(FrameDelayTest, LongFrameCatchesUpOneDelayAtMost) {
    engine.set_target_fps(10); // 100000 us
    settle(true);
    // Starting at clock t with the target there too, the target moves to t + 100000 while the
    // frame ends at t + 500000. It is then raised to t + 400000, one delay behind. The next frame
    // brings it level with the clock, and the one after sleeps the full 100000.
    EXPECT_EQ(frame(500000), 0u); // far behind: no sleep
    EXPECT_EQ(frame(0), 0u);      // the target lags by one delay only: one frame without pause
    EXPECT_EQ(frame(0), 100000u); // then the pace is back
}

TEST_F(FrameDelayTest, TargetNeverRunsAheadByMoreThanOneDelay) {
    engine.set_target_fps(10);
    settle(true);
    // A clock that does not move while sleeping: the target stays within one delay ahead, so each
    // frame asks for two delays at most.
    os.clock_frozen = true;
    // The first frame puts the target one delay ahead. The next adds another, sleeps for two, and
    // is pulled back to one, so the requests stop growing at 200000.
    for (int i = 0; i < 5; i++) {
        EXPECT_LE(frame(0), 200000u);
    }
}

TEST_F(FrameDelayTest, EarlyClockClampsToNowPlusDelay) {
    engine.set_target_fps(60);
    os.clock_frozen = true;
    // 50 - 16666 in unsigned arithmetic is a huge number, so the lower limit for the target lands
    // far in the future. The upper limit, now + d, has to be applied after it to bring the target
    // back.
    os.ticks = 50; // before one delay has passed since start: now - d wraps
    // The result is not checked because it depends on the target left by earlier frames.
    frame(0);
    // The clamp left the target at now + d, so the next frame waits d + d.
    EXPECT_EQ(frame(0), 2u * 16666u);
}

TEST_F(FrameDelayTest, FixedFrameDelayDoesNotWrap) {
    // Turns the frame rate off so that the fixed delay, given in milliseconds, is the only sleep
    // measured: 5 ms is 5000 us.
    engine.set_target_fps(0);
    engine.set_frame_delay(5);
    EXPECT_EQ(frame(0), 5000u);

    // 5,000,000 ms is beyond one 32-bit microsecond count: slept in steps, all of it.
    engine.set_frame_delay(5000000);
    EXPECT_EQ(frame(0), 5000000000ull);
    // 5000000000 exceeds the 32-bit limit of 4294967295, so a single call could not have carried
    // it.
    EXPECT_GT(os.delays.size(), 1u);
}

TEST_F(FrameDelayTest, DelayMsecSplitsLongDelays) {
    os.delays.clear();
    // 4294967 ms is the most that fits in one 32-bit count of microseconds. One more gives
    // 4294968000, which would wrap to a sleep of only 704 us.
    os.delay_msec(4294968); // one millisecond beyond a single count
    uint64_t total = 0;
    for (uint32_t d : os.delays) {
        total += d;
    }
    EXPECT_EQ(total, 4294968000ull);
    os.delays.clear();
    os.delay_msec(0);
    // Zero must make no call at all, not a call with zero.
    EXPECT_TRUE(os.delays.empty());
}

// -- Window centring ------------------------------------------------------------------------------------

class WindowedOS : public TestOS {
public:
    // Starts at a value that centring on this screen cannot produce, so an untouched position is
    // noticed.
    Point2 position = Point2(-1, -1);
    // The base class reports fullscreen, and center_window does nothing in that state, so this has
    // to be overridden before any position is set.
    bool is_window_fullscreen() const override { return false; }
    Point2 get_screen_position(int) const override { return Point2(100, 50); }
    Size2 get_screen_size(int) const override { return Size2(1921, 1080); }
    Size2 get_real_window_size() const override { return Size2(800, 600); }
    void set_window_position(const Point2 &p_position) override { position = p_position; }
};

TEST_F(OSTest, CenterWindow) {
    WindowedOS os;
    os.center_window();
    // Vertically, 50 + (1080 - 600) / 2 gives 290. The screen's own offset must be included, or
    // the window would land on another screen.
    EXPECT_EQ(os.position, Point2(660, 290)); // 100 + 1121 / 2 truncated

    TestOS fullscreen; // the base answers fullscreen: nothing moves
    fullscreen.center_window();
}

// -- Console dialogs ------------------------------------------------------------------------------------

// Records the calls that reach its object.
class RecordingInstance : public ScriptInstance {
public:
    // Owned by the fixture, so the record can be read after the call has returned.
    std::vector<std::string> *calls;
    explicit RecordingInstance(std::vector<std::string> *p_calls) : calls(p_calls) {}
    bool set(const StringName &, const Variant &) override { return false; }
    bool get(const StringName &, Variant &) const override { return false; }
    void get_property_list(List<PropertyInfo> *) const override {}
    void get_method_list(List<MethodInfo> *) const override {}
    // Accepts any name, so that a callback is not dropped for lack of a real script method.
    bool has_method(const StringName &) const override { return true; }
    // Stores the method name followed by its arguments, separated by spaces, so one string
    // comparison checks the name, the number of arguments and their order.
    Variant call(const StringName &p_method, const Variant **p_args, int p_argcount,
                 Variant::CallError &r_error) override {
        std::string entry = text(String(p_method));
        for (int i = 0; i < p_argcount; i++) {
            entry += " " + text(p_args[i]->operator String());
        }
        calls->push_back(entry);
        r_error.error = Variant::CallError::CALL_OK;
        return Variant();
    }
    void notification(int) override {}
    Ref<Script> get_script() const override { return Ref<Script>(); }
    ScriptLanguage *get_language() override { return nullptr; }
};

class DialogTest : public OSTest {
protected:
    // Built before the OS and the target, so it exists when a dialog queues its callback, and
    // destroyed after both.
    MessageQueue queue;
    TestOS os;
    Object *target = nullptr;
    std::vector<std::string> calls;

    void SetUp() override {
        target = memnew(Object);
        target->set_script_instance(new_instance());
    }
    void TearDown() override { memdelete(target); }
    ScriptInstance *new_instance() { return memnew(RecordingInstance(&calls)); }
};

TEST_F(DialogTest, ShowAsksUntilAShownNumber) {
    Vector<String> buttons;
    buttons.push_back("OK");
    buttons.push_back("Cancel");
    // Empty text, a word, a lone dash and the numbers 0 and 3 are refused, since only 1 and 2 are
    // shown. The last line passes once its spaces and line break are stripped. Six reads therefore
    // mean six full prompts.
    os.stdin_lines = {"", "text", "0", "3", "-", " 2 \n"};
    EXPECT_EQ(os.dialog_show("Title", "Text", buttons, target, "_on_button"), OK);
    EXPECT_TRUE(os.stdin_lines.empty());

    const std::string prompt = "Title\n--------\nText\n1=OK, 2=Cancel\n";
    std::string expected;
    for (int i = 0; i < 6; i++) {
        expected += prompt;
    }
    EXPECT_EQ(os.out, expected);

    EXPECT_TRUE(calls.empty()); // deferred
    queue.flush();
    ASSERT_EQ(calls.size(), 1u);
    // The callback receives the number as shown, counted from 1, not the index into the button
    // list.
    EXPECT_EQ(calls[0], "_on_button 2");
}

TEST_F(DialogTest, ShowWithoutTargetQueuesNothing) {
    Vector<String> buttons;
    buttons.push_back("OK");
    os.stdin_lines = {"1"};
    EXPECT_EQ(os.dialog_show("T", "D", buttons, nullptr, "_cb"), OK);
    // The first dialog consumed its line, so the second needs its own: an answer is read even when
    // nobody will receive it.
    os.stdin_lines = {"1"};
    EXPECT_EQ(os.dialog_show("T", "D", buttons, target, ""), OK);
    // Without the flush, an empty record would prove nothing, because a queued call would still be
    // waiting.
    queue.flush();
    EXPECT_TRUE(calls.empty());
}

// The real standard input, closed: the dialog gives up instead of asking for ever.
class RealStdinOS : public OS {};

// Standard input reads an empty file for the life of the object; the process's own comes back after,
// not at its end, so later dialogs still ask.
class EmptyStdin {
public:
    // The descriptor is duplicated first because freopen closes the one in use. If duplication
    // fails, standard input is left alone, as it could not be put back, and opened stays false.
    EmptyStdin() : saved(dup(fileno(stdin))) { opened = saved >= 0 && freopen("/dev/null", "r", stdin) != nullptr; }
    ~EmptyStdin() {
        if (saved >= 0) {
            // Puts the saved input back under the descriptor the stream now uses; the duplicate is
            // then no longer needed.
            dup2(saved, fileno(stdin));
            close(saved);
        }
        // Reading the empty file left the end-of-file mark on the stream. It belongs to the stream
        // and not to the descriptor, so dup2 does not clear it.
        clearerr(stdin);
    }
    // A copy would restore and close the same saved descriptor twice.
    EmptyStdin(const EmptyStdin &) = delete;
    EmptyStdin &operator=(const EmptyStdin &) = delete;

    bool opened = false;

private:
    int saved;
};

TEST_F(OSTest, DialogShowStopsAtTheEndOfInput) {
    EmptyStdin empty;
    // Stops here if the swap failed; otherwise the dialog could wait on the real terminal.
    ASSERT_TRUE(empty.opened);
    RealStdinOS os;
    Vector<String> buttons;
    buttons.push_back("OK");
    ReportCounter reports;
    // This test has no message queue, so the dialog gets neither target nor callback name. The
    // closed input must end it with one report instead of another prompt.
    EXPECT_EQ(os.dialog_show("T", "D", buttons, nullptr, ""), ERR_FILE_EOF);
    ASSERT_EQ(reports.count(), 1);
}

TEST_F(DialogTest, InputTextUsesTheDefaultForAnEmptyAnswer) {
    // Spaces alone count as an empty answer after stripping, so the first dialog takes the default
    // and the second keeps the typed text.
    os.stdin_lines = {"   ", "typed"};
    EXPECT_EQ(os.dialog_input_text("Name", "Who?", "anon", target, "_on_text"), OK);
    // Compared before the second dialog runs, because the captured output keeps growing.
    EXPECT_EQ(os.out, "Name\n---------\nWho?\n[anon]:\n");
    EXPECT_EQ(os.dialog_input_text("Name", "Who?", "anon", target, "_on_text"), OK);
    queue.flush();
    ASSERT_EQ(calls.size(), 2u);
    // The callback gets two arguments, a success flag and then the text.
    EXPECT_EQ(calls[0], "_on_text True anon");
    EXPECT_EQ(calls[1], "_on_text True typed");
}

TEST_F(DialogTest, InputTextRefusesMissingTarget) {
    ReportCounter reports;
    // Unlike dialog_show, a text dialog without a receiver is an error. Both checks must come
    // before the prompt, so no input line is prepared here.
    EXPECT_EQ(os.dialog_input_text("T", "D", "", nullptr, "_cb"), FAILED);
    EXPECT_EQ(os.dialog_input_text("T", "D", "", target, ""), FAILED);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Condition \"!p_obj\" is true. Returned: FAILED");
    EXPECT_EQ(reports.error(1), "Condition \"p_callback == \"\"\" is true. Returned: FAILED");
    EXPECT_TRUE(os.out.empty()); // nothing asked
}

// -- Resource listing -----------------------------------------------------------------------------------

TEST_F(OSTest, ResourceListingToAFileThatCannotOpen) {
    TestOS os;
    MemoryFileSystem fs; // refuses files opened for writing
    ReportCounter reports;
    os.print_all_resources("/list.txt");
    // Opening the file may add reports of its own, so only a minimum is required and the listing's
    // report is looked for last.
    ASSERT_GE(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Method failed.");
    EXPECT_EQ(reports.last().message, "Can't print all resources to file: /list.txt.");

    // No listing was left running: the next one starts (and fails the same way).
    reports.clear();
    os.print_all_resources("/list.txt");
    ASSERT_GE(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "Can't print all resources to file: /list.txt.");
    for (const Report &report : reports.reports()) {
        // A failed condition quotes its source expression in the report, as the dialog tests show.
        // One naming _OSPRF would mean the second call stopped at another check than the file it
        // could not open.
        EXPECT_EQ(report.error.find("_OSPRF"), std::string::npos);
    }
}

TEST_F(OSTest, ResourceListingPrintsOnlyResources) {
    TestOS os;
    // A live object that is not a resource, present only to show that the listing skips it.
    Object *plain = memnew(Object);
    Ref<Resource> resource;
    resource.instance();
    resource->set_name("tiles");
    resource->set_path("res://tiles.tres");
    os.print_all_resources();
    // The whole output is compared, so the test also relies on no other resource being alive in
    // the process at this point.
    EXPECT_EQ(os.out, text(resource->to_string()) + " - tiles - res://tiles.tres\n");
    // A plain Object is not reference counted and must be freed by hand, while the Ref releases
    // the resource at the end of the test.
    memdelete(plain);
}

} // namespace
