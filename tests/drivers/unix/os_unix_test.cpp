/*
 * Calls OS_Unix directly and compares its answers with the C library, the shell or fixed texts:
 * clocks, time zones, child processes, environment, symbols and the interrupt handler. The fixture
 * makes a new OS_Unix for each test, but environment variables and signal handlers belong to the
 * whole process; ScopedEnv restores the former and the interrupt test the latter. execute takes
 * the program, its arguments and whether to wait, then optional places for the process id, the
 * output and the exit code, and last whether standard error joins the output.
 */
#include "drivers/unix/os_unix.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "core/object/script_debugger_local.h"
#include "tests/test_utils/report_counter.h"

namespace {

std::string utf8(const String &p_text) {
    return std::string(p_text.utf8().get_data());
}

// Sets an environment variable for its scope and puts the old state back.
class ScopedEnv {
    std::string name;
    // Tells an unset variable from an empty one, which old alone can't do.
    bool had = false;
    std::string old;

public:
    // A null p_value removes the variable for the scope.
    ScopedEnv(const char *p_name, const char *p_value) : name(p_name) {
        const char *current = getenv(p_name);
        had = current != nullptr;
        // Copied, because the text getenv points to may change with the setenv below.
        old = current ? current : "";
        if (p_value) {
            setenv(p_name, p_value, 1);
        } else {
            unsetenv(p_name);
        }
    }
    ~ScopedEnv() {
        if (had) {
            setenv(name.c_str(), old.c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
};

List<String> args(std::initializer_list<const char *> p_args) {
    List<String> list;
    for (const char *arg : p_args) {
        list.push_back(String::utf8(arg));
    }
    return list;
}

class OSUnixTest : public testing::Test {
protected:
    OS_Unix os;
};

TEST_F(OSUnixTest, TicksStartNearZeroAndNeverDecrease) {
    uint64_t previous = os.get_ticks_usec();
    // A new OS_Unix counts from about its own creation, so the first reading is under a second.
    EXPECT_LT(previous, 1000000u);
    for (int i = 0; i < 1000; i++) {
        const uint64_t now = os.get_ticks_usec();
        ASSERT_GE(now, previous);
        previous = now;
    }
    os.delay_usec(2000);
    EXPECT_GE(os.get_ticks_usec() - previous, 2000u);
}

TEST_F(OSUnixTest, TimeZoneBiasComesFromTheOffsetText) {
    // TZ counts hours west of UTC as positive, the bias counts minutes east. So +3:30 becomes
    // "-0330" and -(3 * 60 + 30) = -210, with the sign applied to the minutes too; -5:30 becomes 5
    // * 60 + 30 = 330.
    struct Case {
        const char *tz;
        int bias;
        const char *name;
    } cases[] = {
        {"XYZ+3:30", -210, "XYZ"}, // 3:30 west of UTC: "-0330"
        {"IST-5:30", 330, "IST"},
        {"UTC0", 0, "UTC"},
    };
    for (const Case &c : cases) {
        ScopedEnv tz("TZ", c.tz);
        // Makes the C library read the changed TZ.
        tzset();
        const OS::TimeZoneInfo info = os.get_time_zone_info();
        EXPECT_EQ(info.bias, c.bias) << c.tz;
        EXPECT_EQ(utf8(info.name), c.name) << c.tz;
    }
    // The last ScopedEnv has ended, so this brings back the zone from before the test.
    tzset();
}

TEST_F(OSUnixTest, DatesCountMonthsFromOneAndWeekdaysFromSunday) {
    ScopedEnv tz("TZ", "UTC0");
    tzset();
    const OS::Date date = os.get_date(true);
    const time_t now = time(nullptr);
    struct tm expected = {};
    gmtime_r(&now, &expected);
    // struct tm counts years from 1900 and months from 0: January is 0 there and 1 in the date.
    // Weekdays start with Sunday as 0 in both.
    EXPECT_EQ(date.year, expected.tm_year + 1900);
    EXPECT_EQ(date.month, expected.tm_mon + 1);
    EXPECT_EQ(date.day, expected.tm_mday);
    EXPECT_EQ(date.weekday, expected.tm_wday);
    const OS::Time t = os.get_time(true);
    EXPECT_GE(t.hour, 0);
    EXPECT_LE(t.hour, 23);
    tzset();
}

TEST_F(OSUnixTest, ExitCodesInBothModes) {
    int code = -1;
    EXPECT_EQ(os.execute("sh", args({"-c", "exit 3"}), true, nullptr, nullptr, &code), OK);
    EXPECT_EQ(code, 3);

    String pipe;
    code = -1;
    // Asking for the output takes the other mode, which must give the same exit code. The raw wait
    // status for exit 3 would be 3 * 256 = 768.
    EXPECT_EQ(os.execute("sh", args({"-c", "exit 3"}), true, nullptr, &pipe, &code), OK);
    EXPECT_EQ(code, 3);

    // A child ended by a signal gives the raw status, the signal's number.
    code = -1;
    // $$ is the shell's own process id, so it ends itself; SIGTERM is 15.
    EXPECT_EQ(os.execute("sh", args({"-c", "kill -TERM $$"}), true, nullptr, nullptr, &code), OK);
    EXPECT_EQ(code, 15);
}

TEST_F(OSUnixTest, AProgramThatCannotStartIsAnError) {
    // The child reports on stderr; the caller gets an error instead of a success.
    int code = -1;
    EXPECT_EQ(os.execute("/nonexistent/vexel-program", List<String>(), true, nullptr, nullptr, &code), ERR_CANT_OPEN);
    // A failed start leaves the caller's value as it was.
    EXPECT_EQ(code, -1);
    String pipe;
    EXPECT_EQ(os.execute("/nonexistent/vexel-program", List<String>(), true, nullptr, &pipe), ERR_CANT_OPEN);
    OS::ProcessID pid = 0;
    // Even without waiting for the program, the failed start is noticed and no process id is
    // handed out.
    EXPECT_EQ(os.execute("/nonexistent/vexel-program", List<String>(), false, &pid), ERR_CANT_OPEN);
    EXPECT_EQ(pid, 0);
}

TEST_F(OSUnixTest, ArgumentsArriveUnchanged) {
    const char *tricky = "two words 'quoted' \"double\" $HOME `date` ; | & * \\";
    // Output is added to what the string holds already, so the prefix must survive.
    String pipe = "kept:";
    // A shell on the way would expand $HOME and `date` and split the text at the spaces; printf
    // must get it as one argument.
    EXPECT_EQ(os.execute("printf", args({"%s|%s", tricky, ""}), true, nullptr, &pipe), OK);
    EXPECT_EQ(utf8(pipe), std::string("kept:") + tricky + "|");
}

TEST_F(OSUnixTest, StandardErrorIsJoinedOrDiscarded) {
    String joined;
    EXPECT_EQ(os.execute("sh", args({"-c", "echo out; echo err >&2"}), true, nullptr, &joined, nullptr, true), OK);
    // Both streams end in one pipe, so the lines keep the order in which they were written.
    EXPECT_EQ(utf8(joined), "out\nerr\n");
    String only_out;
    EXPECT_EQ(os.execute("sh", args({"-c", "echo out; echo err >&2"}), true, nullptr, &only_out, nullptr, false), OK);
    EXPECT_EQ(utf8(only_out), "out\n");
}

TEST_F(OSUnixTest, ChildrenRunKillAndReap) {
    OS::ProcessID pid = 0;
    // 30 seconds keep the child alive well past the checks; the test doesn't wait for it to
    // finish.
    ASSERT_EQ(os.execute("sleep", args({"30"}), false, &pid), OK);
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(os.is_process_running(pid));
    EXPECT_EQ(os.kill(pid), OK);
    // Checked right after the kill, with no wait between, so an ended child must not linger as
    // running.
    EXPECT_FALSE(os.is_process_running(pid));
    // Far above the process ids that Linux gives out.
    EXPECT_EQ(os.kill(2147483000), ERR_INVALID_PARAMETER);
    EXPECT_FALSE(os.is_process_running(getpid())); // not a child
}

TEST_F(OSUnixTest, LocaleFromLang) {
    struct Case {
        const char *lang; // null: unset
        const char *locale;
    } cases[] = {{nullptr, "en"}, {"de_DE.UTF-8", "de_DE"}, {"POSIX", "POSIX"}, {"", ""}};
    for (const Case &c : cases) {
        ScopedEnv lang("LANG", c.lang);
        EXPECT_EQ(utf8(os.get_locale()), c.locale) << (c.lang ? c.lang : "(unset)");
    }
}

TEST_F(OSUnixTest, EnvironmentValuesAreTakenByteByByte) {
    ScopedEnv value("VEXEL_TEST_VALUE", "\xc3\xa9");
    EXPECT_TRUE(os.has_environment("VEXEL_TEST_VALUE"));
    // The two bytes are the UTF-8 form of one letter; a length of 2 shows that they aren't
    // decoded.
    EXPECT_EQ(os.get_environment("VEXEL_TEST_VALUE").length(), 2);
    ScopedEnv empty("VEXEL_TEST_EMPTY", "");
    EXPECT_TRUE(os.has_environment("VEXEL_TEST_EMPTY"));
    EXPECT_TRUE(os.set_environment("VEXEL_TEST_EMPTY", "set"));
    EXPECT_EQ(utf8(os.get_environment("VEXEL_TEST_EMPTY")), "set");
    // Removes the variable for the scope, even if the test was started with it set.
    ScopedEnv missing("VEXEL_TEST_MISSING", nullptr);
    EXPECT_FALSE(os.has_environment("VEXEL_TEST_MISSING"));
    EXPECT_EQ(utf8(os.get_environment("VEXEL_TEST_MISSING")), "");
}

TEST_F(OSUnixTest, ExecutablePathIsTheRunningProgram) {
    char expected[4096] = {};
    // readlink writes no end mark, so the string below is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", expected, sizeof(expected) - 1);
    ASSERT_GT(length, 0);
    EXPECT_EQ(utf8(os.get_executable_path()), std::string(expected, (size_t)length));
}

TEST_F(OSUnixTest, SymbolLookup) {
    // A null name opens the running program with the libraries loaded for it, which is where
    // malloc is found.
    void *self = dlopen(nullptr, RTLD_NOW);
    ASSERT_NE(self, nullptr);
    void *symbol = nullptr;
    EXPECT_EQ(os.get_dynamic_library_symbol_handle(self, "malloc", symbol), OK);
    EXPECT_NE(symbol, nullptr);
    {
        ReportCounter reports;
        // With true as the last argument a missing symbol is an expected case: same error, but no
        // report.
        EXPECT_EQ(os.get_dynamic_library_symbol_handle(self, "vexel_no_such_symbol", symbol, true), ERR_CANT_RESOLVE);
        EXPECT_EQ(reports.count(), 0);
        EXPECT_EQ(os.get_dynamic_library_symbol_handle(self, "vexel_no_such_symbol", symbol, false), ERR_CANT_RESOLVE);
        EXPECT_EQ(reports.count(), 1);
    }
    dlclose(self);
}

TEST_F(OSUnixTest, StandardInputNotBlockingReadsNothing) {
    // Must return at once even if nothing is ever typed.
    EXPECT_EQ(utf8(os.get_stdin_string(false)), "");
    EXPECT_GE(os.get_processor_count(), 1);
    EXPECT_EQ(utf8(os.get_name()), "Unix");
}

} // namespace

TEST_F(OSUnixTest, AnInterruptStopsTheScriptAtItsNextLineUnderADebugger) {
    struct sigaction before;
    // A null new action only reads the current one, here to compare with and to restore at the
    // end.
    sigaction(SIGINT, nullptr, &before);

    os.initialize_debugging(); // no debugger: nothing installed
    struct sigaction now;
    sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, before.sa_handler);

    {
        ScriptDebuggerLocal debugger;
        os.initialize_debugging();
        // Start values that differ from those expected below, so the checks show that the handler
        // set both.
        debugger.set_lines_left(-1);
        debugger.set_depth(3);
        // raise returns only after the handler has run in this thread, so the values can be
        // checked directly.
        raise(SIGINT);
        EXPECT_EQ(debugger.get_lines_left(), 1);
        EXPECT_EQ(debugger.get_depth(), -1);
    }
    // The handler stays installed after the debugger has gone, so it has to look for one each time
    // it runs.
    raise(SIGINT); // with the debugger gone the handler does nothing
    sigaction(SIGINT, &before, nullptr);
}
