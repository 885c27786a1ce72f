#include "core/object/script_debugger_local.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "core/string/print_string.h"

namespace {

// Three stack levels: level i runs function names[i] of res://l<i>.vx at line 10 + i.
class StoppedLanguage : public ScriptLanguage {
public:
    // The length of this list is the stack depth, so a test returns from a function by assigning a
    // shorter list. Line and source depend on the level number alone, not on the name.
    std::vector<std::string> functions = {"inner", "middle", "outer"};
    std::vector<ProfileRecord> frame_records, total_records;
    int starts = 0, stops = 0;

    String get_name() const override { return "Stopped"; }
    String debug_get_error() const override { return "Breakpoint"; }
    int debug_get_stack_level_count() const override { return int(functions.size()); }
    int debug_get_stack_level_line(int p_level) const override { return 10 + p_level; }
    String debug_get_stack_level_function(int p_level) const override {
        return String::utf8(functions.at(p_level).c_str());
    }
    String debug_get_stack_level_source(int p_level) const override { return "res://l" + itos(p_level) + ".vx"; }
    void debug_get_stack_level_locals(int p_level, List<String> *p_locals, List<Variant> *p_values, int,
                                      int) override {
        // Names carry the level, so the output shows which frame the debugger asked about. The
        // value spans two lines to show how printing treats a line break with and without a
        // prefix.
        p_locals->push_back("local_of_" + itos(p_level));
        p_values->push_back("two\nlines");
    }
    void debug_get_stack_level_members(int p_level, List<String> *p_members, List<Variant> *p_values, int,
                                       int) override {
        p_members->push_back("member_of_" + itos(p_level));
        p_values->push_back(p_level);
    }
    void debug_get_globals(List<String> *p_globals, List<Variant> *p_values, int, int) override {
        // An empty name is printed like any other, so `gv` gives ": 7".
        p_globals->push_back("");
        p_values->push_back(7);
    }
    String debug_parse_stack_level_expression(int p_level, const String &p_expression, int, int) override {
        // Echoes the level and the exact expression text, which lets a test see how the command
        // line was cut before evaluation.
        return "level " + itos(p_level) + " says " + p_expression;
    }
    void profiling_start() override { starts++; }
    void profiling_stop() override { stops++; }
    // Fills at most p_max entries of the caller's array and returns how many were written, so a
    // longer list is cut short rather than written past the end.
    static int copy(const std::vector<ProfileRecord> &p_from, ProfileRecord *p_to, int p_max) {
        int n = 0;
        for (; n < int(p_from.size()) && n < p_max; n++) {
            p_to[n] = p_from[n];
        }
        return n;
    }
    int profiling_get_accumulated_data(ProfileRecord *p_info, int p_max) override {
        return copy(total_records, p_info, p_max);
    }
    int profiling_get_frame_data(ProfileRecord *p_info, int p_max) override {
        return copy(frame_records, p_info, p_max);
    }
};

// Reads its commands from a list, keeps time by hand.
class ScriptedDebugger : public ScriptDebuggerLocal {
public:
    std::deque<std::string> input;
    uint64_t now = 0;

protected:
    String read_console_line() override {
        if (input.empty()) {
            return String(); // end of input
        }
        // The newline keeps an empty command apart from the end of input: "" in the queue arrives
        // as "\n", while an exhausted queue gives an empty String.
        const std::string line = input.front() + "\n";
        input.pop_front();
        return String::utf8(line.c_str());
    }
    // Counted in microseconds, so 1000000 is one second; it moves only when a test assigns `now`.
    uint64_t ticks_usec() const override { return now; }
};

// Each test gets its own language and debugger, so breakpoints, step counters and a pending finish
// can't leak from one test into the next.
class ScriptDebuggerLocalTest : public ::testing::Test {
    PrintHandlerList handler;

    // The handler takes a plain function pointer, so this is static and finds the fixture through
    // userdata. One print call becomes one entry, even when its text contains line breaks.
    static void _on_print(void *p_self, const String &p_text, bool) {
        static_cast<ScriptDebuggerLocalTest *>(p_self)->printed.push_back(p_text.utf8().get_data());
    }

protected:
    std::vector<std::string> printed;
    StoppedLanguage lang;
    ScriptedDebugger debugger;

    void SetUp() override {
        handler.printfunc = &ScriptDebuggerLocalTest::_on_print;
        handler.userdata = this;
        add_print_handler(&handler);
    }
    // The handler is a member of the fixture, so it must leave the print list before the fixture
    // is destroyed.
    void TearDown() override { remove_print_handler(&handler); }

    // What one break printed after its header, for these commands.
    std::vector<std::string> session(std::vector<std::string> p_commands) {
        debugger.input.assign(p_commands.begin(), p_commands.end());
        printed.clear();
        debugger.debug(&lang);
        EXPECT_GE(printed.size(), 3u);
        // The header is three entries: the reason, frame 0 and the help hint. With fewer entries
        // the check above fails, and the min() keeps the start of the range within the vector.
        return std::vector<std::string>(printed.begin() + std::min<size_t>(3, printed.size()), printed.end());
    }
};

using Lines = std::vector<std::string>;

} // namespace

TEST_F(ScriptDebuggerLocalTest, ABreakPrintsItsHeaderAndAnswersCommands) {
    debugger.input = {"c"};
    debugger.debug(&lang);
    EXPECT_EQ(printed, (Lines{"\nDebugger Break, Reason: 'Breakpoint'", "*Frame 0 - res://l0.vx:10 in function 'inner'",
                              "Enter \"help\" for assistance."}));

    struct Case {
        const char *name;
        std::vector<std::string> commands; // "c" ends each session
        Lines printed;
    };
    // One debugger serves all cases in order, so the breakpoints case relies on the earlier ones
    // leaving none behind. The selected frame does not carry over: the variables case ends on
    // frame 2, yet the options case prints local_of_0. "fr x" selects frame 0, since text without
    // digits reads as zero, while 3 and -1 fall outside the three levels. The typed backslash and
    // t in the prefix become a real tab. A bare "delete" removes every breakpoint and prints
    // nothing.
    const Case cases[] = {
            {"frames", {"fr", "fr 2", "fr 3", "fr -1", "fr x", "bt", "c"},
             {"*Frame 0 - res://l0.vx:10 in function 'inner'", "*Frame 2 - res://l2.vx:12 in function 'outer'",
              "Error: Invalid frame.", "Error: Invalid frame.", "*Frame 0 - res://l0.vx:10 in function 'inner'",
              "*Frame 0 - res://l0.vx:10 in function 'inner'", " Frame 1 - res://l1.vx:11 in function 'middle'",
              " Frame 2 - res://l2.vx:12 in function 'outer'"}},
            {"the list marks the current frame", {"frame 1", "breakpoint", "backtrace", "c"},
             {"*Frame 1 - res://l1.vx:11 in function 'middle'", " Frame 0 - res://l0.vx:10 in function 'inner'",
              "*Frame 1 - res://l1.vx:11 in function 'middle'", " Frame 2 - res://l2.vx:12 in function 'outer'",
              "Error: Invalid command, enter \"help\" for assistance."}},
            {"an empty line repeats the header for the current frame", {"fr 1", "", "c"},
             {"*Frame 1 - res://l1.vx:11 in function 'middle'", "\nDebugger Break, Reason: 'Breakpoint'",
              "*Frame 1 - res://l1.vx:11 in function 'middle'", "Enter \"help\" for assistance."}},
            {"variables of the current frame", {"fr 2", "lv", "mv", "gv", "c"},
             {"*Frame 2 - res://l2.vx:12 in function 'outer'", "local_of_2: two\nlines", "member_of_2: 2", ": 7"}},
            {"options", {"set", "set x=1", "set variable_prefix", "set variable_prefix=\\t", "set", "lv", "c"},
             {"\tvariable_prefix=", "Error: Unknown option x", "Error: Invalid set format. Use: set key=value",
              "\tvariable_prefix=\t", "local_of_0:", "\ttwo", "\tlines"}},
            {"print", {"p", "pfoo", "print a+b", "p  x", "c"},
             {"Usage: print <expre>", "Usage: print <expre>", "level 0 says a+b", "level 0 says "}},
            {"breakpoints", {"br", "br res://a.vx:12", "break C:\\game\\b.vx:7", "br nocolon", "br", "delete res://z.vx:3",
                             "delete", "br", "c"},
             {"No Breakpoints.", "Added breakpoint at res://a.vx:12", "Added breakpoint at C:\\game\\b.vx:7",
              "Error: Invalid breakpoint format. Expected [source:line]", "Breakpoint(s): 2", "\tC:\\game\\b.vx:7",
              "\tres://a.vx:12", "Removed breakpoint at res://z.vx:3", "No Breakpoints."}},
            {"unknown words", {"hello", "c"}, {"Error: Invalid command, enter \"help\" for assistance."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(session(c.commands), c.printed);
    }
}

TEST_F(ScriptDebuggerLocalTest, SteppingCommandsSetTheCountersAndReturn) {
    struct Case {
        const char *command;
        int lines_left, depth;
    };
    // Both stepping commands stop after one more line; the depth tells them apart, -1 for "s" and
    // 0 for "next". "c" leaves both counters alone, so the preset 7 and 3 survive.
    const Case cases[] = {{"s", 1, -1}, {"next", 1, 0}, {"c", 7, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        debugger.set_lines_left(7);
        debugger.set_depth(3);
        EXPECT_TRUE(session({c.command, "never read"}).empty());
        // The second command is still queued, which shows that the break ended at the first one.
        EXPECT_EQ(debugger.input.size(), 1u);
        EXPECT_EQ(debugger.get_lines_left(), c.lines_left);
        EXPECT_EQ(debugger.get_depth(), c.depth);
    }
}

TEST_F(ScriptDebuggerLocalTest, QuitClearsBreakpointsAndStopsStepping) {
    debugger.add_breakpoint(3, "res://a.vx");
    debugger.set_lines_left(1);
    // Starts with a breakpoint and a pending step so that the checks below can see both being
    // cleared.
    session({"q"});
    EXPECT_TRUE(debugger.get_breakpoints().empty());
    EXPECT_EQ(debugger.get_lines_left(), -1);
    EXPECT_EQ(debugger.get_depth(), -1);
}

TEST_F(ScriptDebuggerLocalTest, EndOfInputContinues) {
    debugger.set_lines_left(-1);
    // With no commands at all the break prints one empty line and returns instead of waiting,
    // leaving the step counter as it was.
    EXPECT_EQ(session({}), (Lines{""}));
    EXPECT_EQ(debugger.get_lines_left(), -1);
}

TEST_F(ScriptDebuggerLocalTest, FinishStepsOutOfTheFunction) {
    EXPECT_TRUE(session({"fin"}).empty());
    // "fin" arms the same counters as "next"; the difference is the remembered caller, which
    // decides whether the next stop is shown.
    EXPECT_EQ(debugger.get_lines_left(), 1);
    EXPECT_EQ(debugger.get_depth(), 0);

    // Later stops in the same function step on silently until the caller is level 0.
    printed.clear();
    // Imitates the step having run out while "inner" is still level 0. The value 1 afterwards
    // shows that the silent stop armed another step.
    debugger.set_lines_left(0);
    debugger.debug(&lang);
    EXPECT_TRUE(printed.empty());
    EXPECT_EQ(debugger.get_lines_left(), 1);
    // "inner" has returned and its caller "middle" is now level 0, so this stop prints its header
    // and reads commands again.
    lang.functions = {"middle", "outer"};
    debugger.input = {"c"};
    debugger.debug(&lang);
    ASSERT_EQ(printed.size(), 3u);
    EXPECT_EQ(printed[1], "*Frame 0 - res://l0.vx:10 in function 'middle'");

    // A stack of one function has nothing to finish into.
    lang.functions = {"f", "f"};
    // Both levels carry the same name, so they count as one function and no different caller is
    // found.
    EXPECT_EQ(session({"finish", "c"}), (Lines{"Error: Reached last frame."}));
    EXPECT_EQ(session({"c"}).size(), 0u); // no pending finish left behind
}

TEST_F(ScriptDebuggerLocalTest, HelpListsTheCommands) {
    const Lines help = session({"help", "c"});
    // Entries are print calls, not screen lines: the title's own trailing newline does not add
    // one.
    ASSERT_EQ(help.size(), 15u);
    EXPECT_EQ(help[0], "Built-In Debugger command list:\n");
    EXPECT_EQ(help[14], "\tq,quit\t\t\t Quit application.");
}

TEST(ScriptDebuggerLocalParseTest, BreakpointArgumentsSplitAtTheLastColon) {
    struct Case {
        const char *line;
        const char *source;
        int number;
    };
    // Splitting at the last colon keeps the drive letter in "C:\x.vx:7". Non-digits in the number
    // are skipped, so "1x2" gives 12. A missing colon, a missing argument or a second space after
    // the command gives an empty source and 0.
    const Case cases[] = {
            {"br res://a.vx:12", "res://a.vx", 12}, {"br C:\\x.vx:7", "C:\\x.vx", 7}, {"br a.vx:1x2", "a.vx", 12},
            {"br nocolon", "", 0},                  {"br", "", 0},                    {"br  a.vx:3", "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // Starting values that no case expects prove that both outputs are overwritten even when
        // parsing fails.
        String source = "unchanged";
        int number = -5;
        ScriptDebuggerLocal::parse_breakpoint_argument(c.line, source, number);
        EXPECT_EQ(std::string(source.utf8().get_data()), c.source);
        EXPECT_EQ(number, c.number);
    }
}

TEST_F(ScriptDebuggerLocalTest, ProfileReportsOncePerSecondAndSumsUpAtTheEnd) {
    // begin_profiling() is given no language and reaches this one through the registry, so it has
    // to be registered first and removed before the fixture goes away.
    ScriptRegistry::register_language(&lang);
    EXPECT_FALSE(debugger.is_profiler_active());
    debugger.begin_profiling();
    EXPECT_TRUE(debugger.is_profiler_active());
    EXPECT_EQ(lang.starts, 1);
    EXPECT_EQ(printed, (Lines{"BEGIN PROFILING"}));

    ProfileRecord small{"small", 3, 100000, 50000};
    ProfileRecord big{"big", 1, 400000, 300000};
    // The smaller record comes first here, while the reports list "big" first, which shows that
    // they sort by time.
    lang.frame_records = {small, big};
    // Shares are taken of this frame time: self times 0.3 + 0.05 give 0.35 for scripts, and 0.35 /
    // 0.5 is 70 %. For "big", 0.4 / 0.5 is 80 % and 0.3 / 0.5 is 60 %.
    debugger.set_profiler_frame_times(0.5f, 0, 0, 0);
    printed.clear();
    debugger.now = 999999;
    debugger.poll_frame(); // not a whole second yet
    EXPECT_TRUE(printed.empty());
    debugger.now = 1000000;
    debugger.poll_frame();
    EXPECT_EQ(printed, (Lines{"FRAME: total: 0.5 script: 0.35/70 %", "0:big",
                              "\ttotal: 0.4/80 % \tself: 0.3/60 % tcalls: 1", "1:small",
                              "\ttotal: 0.1/20 % \tself: 0.05/10 % tcalls: 3"}));
    printed.clear();
    // Only half a second has passed since the report at 1000000, so this poll stays silent; the
    // one at 2500000 is due again.
    debugger.now = 1500000;
    debugger.poll_frame();
    EXPECT_TRUE(printed.empty());
    // No frame time to share yet: the shares print as 0 instead of dividing by zero.
    debugger.set_profiler_frame_times(0, 0, 0, 0);
    debugger.now = 2500000;
    debugger.poll_frame();
    ASSERT_EQ(printed.size(), 5u);
    EXPECT_EQ(printed[0], "FRAME: total: 0 script: 0.35/0 %");
    EXPECT_EQ(printed[2], "\ttotal: 0.4/0 % \tself: 0.3/0 % tcalls: 1");
    printed.clear();

    // The final shares are of the summed self times, 300000 + 50000 = 350000, and are cut to whole
    // numbers: 300000 / 350000 gives 85 and 50000 / 350000 gives 14. A total includes time outside
    // the function's own, so 400000 / 350000 gives 114, above 100.
    lang.total_records = {small, big};
    debugger.end_profiling();
    EXPECT_EQ(printed, (Lines{"0:big", "\ttotal_ms: 0.4\tself_ms: 0.3total%: 114\tself%: 85\tcalls: 1", "1:small",
                              "\ttotal_ms: 0.1\tself_ms: 0.05total%: 28\tself%: 14\tcalls: 3"}));
    EXPECT_EQ(lang.stops, 1);
    EXPECT_FALSE(debugger.is_profiler_active());
    ScriptRegistry::remove_language(&lang);
}

TEST(ScriptDebuggerLocalVariablesTest, APrefixPutsEachLineOfAValueOnItsOwn) {
    std::vector<std::string> printed;
    PrintHandlerList handler;
    // Without captures the lambda converts to a plain function pointer, so the vector has to
    // travel through userdata.
    handler.printfunc = [](void *p_self, const String &p_text, bool) {
        static_cast<std::vector<std::string> *>(p_self)->push_back(p_text.utf8().get_data());
    };
    handler.userdata = &printed;
    add_print_handler(&handler);
    List<String> names;
    List<Variant> values;
    names.push_back("text");
    // The trailing newline leaves an empty last piece, which is printed as the bare prefix.
    values.push_back("a\nb\n");
    ScriptDebuggerLocal::print_variables(names, values, "  ");
    remove_print_handler(&handler);
    EXPECT_EQ(printed, (Lines{"text:", "  a", "  b", "  "}));
}
