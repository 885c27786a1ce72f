/*
 * Drives CompositeLogger and StdLogger through ordinary lines and error reports and checks the
 * text, the order and the stream of what comes out. CaptureLogger stands in as the sink: the
 * composite formats nothing the tests can see directly, so each expectation is read from the
 * string vector a CaptureLogger fills. log_to supplies the va_list that logv needs. The tests flip
 * process-wide print switches, so the LoggerTest fixture saves them on construction and puts them
 * back in TearDown.
 */
#include "core/io/logger.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/string/print_string.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Keeps what it is given, each message tagged "out:" or "err:".
class CaptureLogger : public Logger {
public:
    std::vector<std::string> *messages;
    int *deleted;
    CaptureLogger(std::vector<std::string> *p_messages, int *p_deleted = nullptr)
        : messages(p_messages), deleted(p_deleted) {}
    // vsnprintf cuts the text to 511 characters plus the terminator, so test messages have to stay
    // shorter than that to compare equal. It also consumes p_list, which can't be read a second
    // time afterwards.
    void logv(const char *p_format, va_list p_list, bool p_err) override {
        char buffer[512];
        vsnprintf(buffer, sizeof(buffer), p_format, p_list);
        messages->push_back(std::string(p_err ? "err:" : "out:") + buffer);
    }
    ~CaptureLogger() override {
        // The counter is optional; with the default null pointer a deletion goes uncounted.
        if (deleted) {
            (*deleted)++;
        }
    }
};

// Calls logv through a varargs entry, as OS::print does.
void log_to(Logger &p_logger, bool p_err, const char *p_format, ...) {
    va_list list;
    va_start(list, p_format);
    p_logger.logv(p_format, list, p_err);
    va_end(list);
}

// Restores the process-wide print switches after each test.
class LoggerTest : public testing::Test {
    // These initialisers run when the fixture is constructed, before the test body can change a
    // switch.
    bool line = _print_line_enabled;
    bool error = _print_error_enabled;
    bool flush = _flush_stdout_on_print;

protected:
    // The capture loggers keep raw pointers to these members, so a composite has to be deleted
    // before the fixture goes away.
    std::vector<std::string> first;
    std::vector<std::string> second;
    int deleted = 0;

    // The caller must memdelete the result, which also deletes the CaptureLogger inside and raises
    // the deleted counter by one.
    CompositeLogger *make_composite() {
        Vector<Logger *> loggers;
        loggers.push_back(memnew(CaptureLogger(&first, &deleted)));
        return memnew(CompositeLogger(loggers));
    }

    // Runs even when a failed ASSERT leaves the test body early, so a muted switch can't affect
    // the next test.
    void TearDown() override {
        _print_line_enabled = line;
        _print_error_enabled = error;
        _flush_stdout_on_print = flush;
    }
};

TEST_F(LoggerTest, CompositeGivesEachLoggerItsOwnArguments) {
    CompositeLogger *composite = make_composite();
    composite->add_logger(memnew(CaptureLogger(&second, &deleted)));
    // A long argument list: a logger that consumed a shared list would hand the next one garbage.
    log_to(*composite, false, "%d %s %d %s\n", 1, "two", 3, "four");
    log_to(*composite, true, "bad %s\n", "thing");
    const std::vector<std::string> expected = {"out:1 two 3 four\n", "err:bad thing\n"};
    EXPECT_EQ(first, expected);
    EXPECT_EQ(second, expected);
    memdelete(composite);
    EXPECT_EQ(deleted, 2); // the composite owns both
}

TEST_F(LoggerTest, ErrorReportForm) {
    CompositeLogger *composite = make_composite();
    const struct {
        Logger::ErrorType type;
        const char *rationale;
        const char *first_line;
    } cases[] = {
        {Logger::ERR_ERROR, "why", "err:ERROR: why\n"},
        {Logger::ERR_WARNING, "why", "err:WARNING: why\n"},
        {Logger::ERR_SCRIPT, "why", "err:SCRIPT ERROR: why\n"},
        {Logger::ERR_SHADER, "why", "err:SHADER ERROR: why\n"},
        {Logger::ERR_ERROR, "", "err:ERROR: Condition \"x\" is true.\n"}, // no rationale: the code
    };
    // One composite serves all the cases, so the vector is emptied first; each report then adds
    // exactly two messages, a headline and a location line.
    for (const auto &c : cases) {
        first.clear();
        composite->log_error("fn", "core/a.cpp", 12, "Condition \"x\" is true.", c.rationale, c.type);
        ASSERT_EQ(first.size(), 2u);
        EXPECT_EQ(first[0], c.first_line);
        EXPECT_EQ(first[1], "err:   at: fn (core/a.cpp:12) - Condition \"x\" is true.\n");
    }
    memdelete(composite);
}

TEST_F(LoggerTest, UnknownSeverityPrintsAsError) {
    CompositeLogger *composite = make_composite();
    ReportCounter reports;
    // 7 matches no named severity, and the report still has to come out, under the ERROR headline.
    composite->log_error("fn", "f.cpp", 1, "code", "why", (Logger::ErrorType)7);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Unknown error type");
    EXPECT_EQ(reports.last().function, "log_error"); // reported as the logger's own, before the line
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0], "err:ERROR: why\n");
    memdelete(composite);
}

TEST_F(LoggerTest, DisabledStderrSilencesErrorsOnly) {
    CompositeLogger *composite = make_composite();
    _print_error_enabled = false;
    log_to(*composite, true, "e\n");
    composite->log_error("fn", "f.cpp", 1, "code", "why");
    log_to(*composite, false, "line\n");
    const std::vector<std::string> expected = {"out:line\n"};
    EXPECT_EQ(first, expected);
    memdelete(composite);
}

TEST_F(LoggerTest, DisabledStdoutSilencesLinesOnly) {
    CompositeLogger *composite = make_composite();
    _print_line_enabled = false;
    log_to(*composite, false, "line\n");
    log_to(*composite, true, "e\n");
    composite->log_error("fn", "f.cpp", 1, "code", "why");
    const std::vector<std::string> expected = {"err:e\n", "err:ERROR: why\n", "err:   at: fn (f.cpp:1) - code\n"};
    EXPECT_EQ(first, expected);
    memdelete(composite);
}

TEST_F(LoggerTest, StdLoggerStreams) {
    StdLogger logger;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    log_to(logger, false, "to out %d\n", 1);
    log_to(logger, true, "to err %d\n", 2);
    // Capturing is still on here, so a line that slipped past the switches would show up in the
    // compared text.
    _print_line_enabled = false;
    _print_error_enabled = false;
    log_to(logger, false, "hidden\n");
    log_to(logger, true, "hidden\n");
    logger.log_error("fn", "f.cpp", 1, "code", "why");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "to err 2\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "to out 1\n");
}

} // namespace
