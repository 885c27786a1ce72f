/*
 * Trips the error check macros, calls the report functions under them directly, and compares the
 * exact texts that come out. Small helper functions use one macro apiece; a ReportCounter on the
 * stack gathers the reports, which the tests read back by position. Console output is captured and
 * compared separately, both with no OS object and with the one that the ErrorReporterWithOs
 * fixture holds. The print and error switches and the handler chains are shared by the whole
 * process, so a test that flips a switch or links a handler undoes it before it ends.
 */
#include "core/error/error_macros.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <string>

#include "core/os/os.h"
#include "core/string/print_string.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Each check form in a function of its own, so the reported function name is known.
int fail_cond_v(int p_size) {
    ERR_FAIL_COND_V(p_size < 0, -1);
    return p_size;
}
void fail_cond(int p_size) {
    ERR_FAIL_COND(p_size < 0);
}
void fail_cond_msg(int p_size) {
    ERR_FAIL_COND_MSG(p_size < 0, "Size must not be negative.");
}
Error fail_null_v(const int *p_param) {
    ERR_FAIL_NULL_V(p_param, ERR_INVALID_PARAMETER);
    return OK;
}
void fail_null(const int *p_param) {
    ERR_FAIL_NULL(p_param);
}
Error fail_v() {
    // No return follows, because the macro itself leaves the function with the given value.
    ERR_FAIL_V(ERR_INVALID_PARAMETER);
}
void fail() {
    ERR_FAIL();
}
int loop_continue() {
    int visited = 0;
    for (int i = 0; i < 3; i++) {
        // Only i == 1 is skipped, so 0 and 2 are counted and the result is 2.
        ERR_CONTINUE(i == 1);
        visited++;
    }
    return visited;
}
int loop_break() {
    int visited = 0;
    for (int i = 0; i < 3; i++) {
        // Leaves the loop at i == 1, when only i == 0 has been counted, so the result is 1.
        ERR_BREAK(i == 1);
        visited++;
    }
    return visited;
}
int fail_index_v(int p_index) {
    // A named variable rather than a literal, since the report quotes the expression as well as
    // its value: "size = 3".
    int size = 3;
    ERR_FAIL_INDEX_V(p_index, size, -1);
    return p_index;
}
void print_once() {
    // The test calls this function twice so that both calls pass the same macro line; the second
    // must then stay silent.
    ERR_PRINT_ONCE("only once");
}
void crash_index(int p_index) {
    // The size is a literal here, so its quoted expression and its value look alike and the report
    // reads "3 = 3".
    CRASH_BAD_INDEX(p_index, 3);
}
void crash_cond(int p_value) {
    CRASH_COND(p_value != 0);
}

std::string file_of_this_test() {
    return __FILE__;
}

} // namespace

TEST(ErrorMacros, CheckFormsReportTheirFixedTexts) {
    ReportCounter reports;
    // These calls run in the order of the table below, since reports are matched to its rows by
    // position.
    EXPECT_EQ(fail_cond_v(-1), -1);
    fail_cond(-1);
    fail_cond_msg(-1);
    EXPECT_EQ(fail_null_v(nullptr), ERR_INVALID_PARAMETER);
    fail_null(nullptr);
    EXPECT_EQ(fail_v(), ERR_INVALID_PARAMETER);
    fail();
    EXPECT_EQ(loop_continue(), 2);
    EXPECT_EQ(loop_break(), 1);

    struct Expected {
        const char *function;
        const char *error;
        const char *message;
    };
    const Expected expected[] = {
        {"fail_cond_v", "Condition \"p_size < 0\" is true. Returned: -1", ""},
        {"fail_cond", "Condition \"p_size < 0\" is true.", ""},
        {"fail_cond_msg", "Condition \"p_size < 0\" is true.", "Size must not be negative."},
        {"fail_null_v", "Parameter \"p_param\" is null.", ""},
        {"fail_null", "Parameter \"p_param\" is null.", ""},
        {"fail_v", "Method failed. Returning: ERR_INVALID_PARAMETER", ""},
        {"fail", "Method failed.", ""},
        {"loop_continue", "Condition \"i == 1\" is true. Continuing.", ""},
        {"loop_break", "Condition \"i == 1\" is true. Breaking.", ""},
    };
    // Stops on a wrong count, because the loop below indexes expected by report position and could
    // run past its end.
    ASSERT_EQ(reports.count(), (int)(sizeof(expected) / sizeof(expected[0])));
    for (int i = 0; i < reports.count(); i++) {
        SCOPED_TRACE(expected[i].function);
        const Report &r = reports.reports()[i];
        EXPECT_EQ(r.function, expected[i].function);
        EXPECT_EQ(r.error, expected[i].error);
        EXPECT_EQ(r.message, expected[i].message);
        EXPECT_EQ(r.type, ERR_HANDLER_ERROR);
        // The file is the real location, relative to the repository root.
        EXPECT_EQ(r.file, file_of_this_test());
        // rfind with start 0 can match only at position 0, so this is a prefix test. It rejects an
        // absolute path, which the comparison above would accept if __FILE__ were absolute too.
        EXPECT_EQ(r.file.rfind("tests/core/", 0), 0u);
        // The exact line is not compared, as it moves with each edit above the macro.
        EXPECT_GT(r.line, 0);
    }
}

TEST(ErrorMacros, PassingChecksReportNothing) {
    ReportCounter reports;
    EXPECT_EQ(fail_cond_v(2), 2);
    int v = 0;
    EXPECT_EQ(fail_null_v(&v), OK);
    // 2 is the largest index that a size of 3 accepts.
    EXPECT_EQ(fail_index_v(2), 2);
    EXPECT_EQ(reports.count(), 0);
}

TEST(ErrorMacros, IndexReportsNameBothExpressions) {
    ReportCounter reports;
    EXPECT_EQ(fail_index_v(-1), -1);
    // 3 equals the size and is the first index past the end; together with -1 it covers both sides
    // of the range.
    EXPECT_EQ(fail_index_v(3), -1);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Index p_index = -1 is out of bounds (size = 3).");
    EXPECT_EQ(reports.error(1), "Index p_index = 3 is out of bounds (size = 3).");

    reports.clear();
    // The final true only selects the fatal wording: the call returns and the test goes on,
    // whereas the CRASH forms also stop the process.
    _err_print_index_error("get", "core/templates/cowdata.h", 10, 5, 3, "p_index", "size()", "", true);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "FATAL: Index p_index = 5 is out of bounds (size() = 3).");
}

TEST(ErrorMacros, OnceOnlyPrintReportsOnce) {
    ReportCounter reports;
    print_once();
    print_once();
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "only once");
}

TEST(ErrorMacros, WarningIsReportedWithWarningType) {
    ReportCounter reports;
    WARN_PRINT("careful");
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().type, ERR_HANDLER_WARNING);
    EXPECT_EQ(reports.last().error, "careful");
    EXPECT_EQ(reports.last().message, "");
}

TEST(ErrorMacrosDeathTest, FatalFormsReportThenStop) {
    // EXPECT_DEATH runs the call in a child process and matches its stderr against a regular
    // expression. This process therefore survives, and the brackets and full stops in the text
    // need escaping.
    EXPECT_DEATH(crash_index(3), "FATAL: Index p_index = 3 is out of bounds \\(3 = 3\\)\\.");
    EXPECT_DEATH(crash_cond(1), "FATAL: Condition \"p_value != 0\" is true\\.");
}

TEST(ErrorReporter, BeforeTheOsReportsGoToStderrAsErrors) {
    // The short format below belongs to the time before an OS object exists, so a leftover one has
    // to end the test here.
    ASSERT_EQ(OS::get_singleton(), nullptr);
    testing::internal::CaptureStderr();
    // The fifth argument picks the overload: a type here, a message in the next call. Without an
    // OS the type does not show, and even this warning is printed as ERROR.
    _err_print_error("alloc_static", "core/os/memory.cpp", 77, "a warning text", ERR_HANDLER_WARNING);
    // The message takes the place of the condition, which does not appear in this format at all.
    _err_print_error("f", "x.cpp", 5, "the condition", "the message");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR: a warning text\n   at: alloc_static (core/os/memory.cpp:77)\n"
              "ERROR: the message\n   at: f (x.cpp:5)\n");
}

TEST(ErrorReporter, PreOsFormIgnoresTheErrorSwitch) {
    _print_error_enabled = false;
    testing::internal::CaptureStderr();
    _err_print_error("f", "x.cpp", 5, "still shown");
    std::string out = testing::internal::GetCapturedStderr();
    // Restored before the comparison, since the switch is a global that later tests depend on.
    _print_error_enabled = true;
    EXPECT_EQ(out, "ERROR: still shown\n   at: f (x.cpp:5)\n");
}

// googletest builds a new fixture for each TEST_F, so os exists from before the test body until
// after it. With it present, reports go through the logger and use its longer format.
class ErrorReporterWithOs : public testing::Test {
protected:
    OS os; // a standard logger under the composite one
};

TEST_F(ErrorReporterWithOs, PlainFormShowsDetailsThenLocationAndCondition) {
    testing::internal::CaptureStderr();
    // The first output line shows the message if there is one and otherwise the condition; the
    // location line then repeats the condition after a dash. A report without a message therefore
    // shows the same text twice.
    _err_print_error("resize", "core/templates/cowdata.h", 252,
                     "Condition \"p_size < 0\" is true. Returned: ERR_INVALID_PARAMETER");
    _err_print_error("f", "a.cpp", 1, "Condition \"x\" is true.", "Explained.");
    _err_print_error("w", "b.cpp", 2, "watch out", ERR_HANDLER_WARNING);
    _err_print_error("s", "c.vx", 3, "bad script", "", ERR_HANDLER_SCRIPT);
    _err_print_error("h", "d.shader", 4, "bad shader", "", ERR_HANDLER_SHADER);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR: Condition \"p_size < 0\" is true. Returned: ERR_INVALID_PARAMETER\n"
              "   at: resize (core/templates/cowdata.h:252) - Condition \"p_size < 0\" is true. Returned: ERR_INVALID_PARAMETER\n"
              "ERROR: Explained.\n"
              "   at: f (a.cpp:1) - Condition \"x\" is true.\n"
              "WARNING: watch out\n"
              "   at: w (b.cpp:2) - watch out\n"
              "SCRIPT ERROR: bad script\n"
              "   at: s (c.vx:3) - bad script\n"
              "SHADER ERROR: bad shader\n"
              "   at: h (d.shader:4) - bad shader\n");
}

TEST_F(ErrorReporterWithOs, UnknownTypeIsReportedThenWrittenAsError) {
    ReportCounter reports;
    testing::internal::CaptureStderr();
    // The logger does not know type 7. It raises a report of its own about that, then writes the
    // original text under the plain ERROR prefix.
    _err_print_error("f", "a.cpp", 1, "odd", "", (ErrorHandlerType)7);
    std::string out = testing::internal::GetCapturedStderr();
    // The search text stops before the line number, which changes whenever logger.cpp is edited.
    EXPECT_NE(out.find("ERROR: Unknown error type\n   at: log_error (core/io/logger.cpp:"), std::string::npos);
    EXPECT_NE(out.find("ERROR: odd\n   at: f (a.cpp:1) - odd\n"), std::string::npos);
    ASSERT_EQ(reports.count(), 2);
    // The inner report is first in the list, so the logger runs before the handlers get the outer
    // one. Calling handlers first would put "odd" at position 0.
    EXPECT_EQ(reports.error(0), "Unknown error type");
}

TEST_F(ErrorReporterWithOs, DisabledErrorsReachHandlersButNoLogger) {
    ReportCounter reports;
    _print_error_enabled = false;
    testing::internal::CaptureStderr();
    _err_print_error("f", "a.cpp", 1, "hidden");
    print_error("also hidden");
    std::string out = testing::internal::GetCapturedStderr();
    _print_error_enabled = true;
    EXPECT_EQ(out, "");
    // One and not two: print_error is no error report and does not reach the error handlers.
    EXPECT_EQ(reports.count(), 1);
}

namespace {
// Keeps each printed text with its error flag. on_print is static so that it fits a plain function
// pointer and finds its object through the user data; it copies the text, because the buffer from
// utf8() is a temporary.
struct PrintLog {
    std::vector<std::pair<std::string, bool>> lines;
    static void on_print(void *p_self, const String &p_text, bool p_error) {
        static_cast<PrintLog *>(p_self)->lines.push_back({p_text.utf8().get_data(), p_error});
    }
};
} // namespace

TEST_F(ErrorReporterWithOs, PrintFunctionsReachOutputAndHandlers) {
    PrintLog log;
    PrintHandlerList handler;
    handler.printfunc = &PrintLog::on_print;
    handler.userdata = &log;
    // The handler is a local that points to another local, so it has to be unlinked before both go
    // out of scope.
    add_print_handler(&handler);

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    print_line("hello");
    print_error("oops");
    print_verbose("not verbose");
    // This switch silences the handlers as well as the output: "silenced" is missing from the log
    // too. The error switch, by contrast, leaves the error handlers running.
    _print_line_enabled = false;
    print_line("silenced");
    _print_line_enabled = true;
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    remove_print_handler(&handler);

    EXPECT_EQ(out, "hello\n");
    EXPECT_EQ(err, "oops\n");
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0], std::make_pair(std::string("hello"), false));
    EXPECT_EQ(log.lines[1], std::make_pair(std::string("oops"), true));
}

TEST_F(ErrorReporterWithOs, VerbosePrintNeedsTheVerboseFlag) {
    os.set_stdout_verbose(true);
    testing::internal::CaptureStdout();
    print_verbose("chatty");
    std::string out = testing::internal::GetCapturedStdout();
    os.set_stdout_verbose(false);
    EXPECT_EQ(out, "chatty\n");
}

namespace {
// Both handlers write to the same vector, 1 for handler_a and 2 for handler_b, so it shows the
// order of calls between them.
struct Calls {
    std::vector<int> order;
};
void handler_a(void *p_calls, const char *, const char *, int, const char *, const char *, ErrorHandlerType) {
    static_cast<Calls *>(p_calls)->order.push_back(1);
}
void handler_b(void *p_calls, const char *, const char *, int, const char *, const char *, ErrorHandlerType) {
    static_cast<Calls *>(p_calls)->order.push_back(2);
}
} // namespace

TEST(ErrorHandlers, NewestHandlerRunsFirstAndRemovalUnlinks) {
    Calls calls;
    ErrorHandlerList a, b;
    a.errfunc = handler_a;
    a.userdata = &calls;
    b.errfunc = handler_b;
    b.userdata = &calls;
    add_error_handler(&a);
    // b is added last and runs first, so "one" records 2, 1. With a removed, "two" records 2, and
    // "three" finds neither handler.
    add_error_handler(&b);
    testing::internal::CaptureStderr();
    ERR_PRINT("one");
    remove_error_handler(&a);
    ERR_PRINT("two");
    remove_error_handler(&b);
    remove_error_handler(&b); // not in the chain: ignored
    ERR_PRINT("three");
    // The captured text is dropped; the capture just keeps the three reports out of the test
    // output.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(calls.order, (std::vector<int>{2, 1, 2}));
}

TEST(PrintHandlers, RemovingAnUnknownHandlerIsReported) {
    ReportCounter reports;
    PrintHandlerList never_added;
    testing::internal::CaptureStderr();
    // Unlike remove_error_handler, which ignores a handler that is not linked, this function
    // reports it.
    remove_print_handler(&never_added);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Condition \"l == nullptr\" is true.");
    EXPECT_EQ(reports.last().function, "remove_print_handler");
    EXPECT_EQ(reports.last().file, "core/string/print_string.cpp");
}

namespace {

// Eight threads report while others add and remove handlers: every report reaches the handlers
// present for its whole duration, and no handler is called after its removal returned.
TEST(ErrorHandlersUnderLoad, ReportsWhileHandlersChangeFromEightThreads) {
    const bool print_was = _print_error_enabled;
    _print_error_enabled = false; // eight threads of reports would flood the output
    // The fields are atomic because several threads may call the handler at once while another
    // sets removed.
    struct Counting {
        ErrorHandlerList handler;
        std::atomic<int> calls{0};
        std::atomic<bool> removed{false};
        std::atomic<int> late_calls{0};
    };
    Counting steady;
    steady.handler.userdata = &steady;
    // A lambda without captures converts to a plain function pointer, so the object has to come in
    // through the user data.
    steady.handler.errfunc = [](void *p_self, const char *, const char *, int, const char *, const char *,
                                ErrorHandlerType) {
        Counting *self = static_cast<Counting *>(p_self);
        self->calls++;
        if (self->removed) {
            self->late_calls++;
        }
    };
    add_error_handler(&steady.handler);

    std::vector<std::thread> threads;
    for (int t = 0; t < 8; t++) {
        threads.emplace_back([] {
            for (int i = 0; i < 500; i++) {
                _err_print_error("stress", __FILE__, __LINE__, "stress report");
            }
        });
    }
    for (int t = 0; t < 2; t++) {
        threads.emplace_back([&steady] {
            for (int i = 0; i < 200; i++) {
                Counting churn;
                churn.handler.userdata = &churn;
                // The function is shared but the user data is not, so calls for churn land in its
                // own counters and leave the total of steady alone.
                churn.handler.errfunc = steady.handler.errfunc;
                add_error_handler(&churn.handler);
                remove_error_handler(&churn.handler);
                churn.removed = true; // any call from now on would touch a handler being destroyed
                EXPECT_EQ(churn.late_calls.load(), 0);
            }
        });
    }
    // Joining comes before steady is unlinked, so all 8 x 500 = 4000 reports find it in the chain.
    for (std::thread &thread : threads) {
        thread.join();
    }
    remove_error_handler(&steady.handler);
    _print_error_enabled = print_was;
    EXPECT_EQ(steady.calls.load(), 8 * 500);
}

} // namespace
