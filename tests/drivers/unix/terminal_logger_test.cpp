/*
 * Pins the exact bytes that UnixTerminalLogger::log_error sends to stderr: plain, coloured and
 * silenced. Colour depends on whether stdout is a terminal, though the text goes to stderr, so the
 * colour test swaps stdout for a pseudo-terminal while gtest captures stderr. The stdout
 * descriptor and the printing switch belong to the whole process, so a test that changes one puts
 * it back.
 */
#include "drivers/unix/terminal_logger.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "core/string/print_string.h"

namespace {

// An empty rationale leaves the condition text as the message; a non-empty one replaces it, so
// "why" prints as "WARNING: why".
void report(UnixTerminalLogger &p_logger, Logger::ErrorType p_type, const char *p_rationale = "") {
    p_logger.log_error("func", "core/x.cpp", 12, "Condition \"a\" is true.", p_rationale, p_type);
}

// Runs p_body with stdout on a pseudo-terminal, so the logger chooses colour; returns what went
// to stderr.
template <class F> std::string with_stdout_on_a_terminal(F p_body) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    // The slave side can be opened only after grantpt and unlockpt.
    EXPECT_EQ(grantpt(master), 0);
    EXPECT_EQ(unlockpt(master), 0);
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    EXPECT_GE(slave, 0);
    // Text still buffered for the real stdout must leave before the descriptor changes, or it
    // would end up in the pseudo-terminal.
    fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    dup2(slave, STDOUT_FILENO);
    testing::internal::CaptureStderr();
    p_body();
    std::string err = testing::internal::GetCapturedStderr();
    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(slave);
    close(master);
    return err;
}

} // namespace

TEST(UnixTerminalLogger, PlainWhenStdoutIsNotATerminal) {
    if (isatty(STDOUT_FILENO)) {
        GTEST_SKIP() << "stdout is a terminal here";
    }
    UnixTerminalLogger logger;
    testing::internal::CaptureStderr();
    report(logger, Logger::ERR_ERROR);
    report(logger, Logger::ERR_WARNING, "why");
    report(logger, Logger::ERR_SCRIPT);
    report(logger, Logger::ERR_SHADER);
    report(logger, (Logger::ErrorType)7);
    // The second line is indented so that both texts start in the same column: "WARNING: " takes 9
    // characters, as do five spaces plus "at: ". Type 7, none of the four before it, is reported
    // as ERROR.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: Condition \"a\" is true.\n"
                                                      "   at: func (core/x.cpp:12)\n"
                                                      "WARNING: why\n"
                                                      "     at: func (core/x.cpp:12)\n"
                                                      "SCRIPT ERROR: Condition \"a\" is true.\n"
                                                      "          at: func (core/x.cpp:12)\n"
                                                      "SHADER ERROR: Condition \"a\" is true.\n"
                                                      "          at: func (core/x.cpp:12)\n"
                                                      "ERROR: Condition \"a\" is true.\n"
                                                      "   at: func (core/x.cpp:12)\n");
}

TEST(UnixTerminalLogger, ColouredWhenStdoutIsATerminal) {
    UnixTerminalLogger logger;
    std::string err = with_stdout_on_a_terminal([&] {
        report(logger, Logger::ERR_ERROR, "msg");
        report(logger, Logger::ERR_WARNING);
    });
    // No reset ends the message line; the 0 in the next line's escape clears its colour, and a
    // final reset ends the report.
    EXPECT_EQ(err, "\x1b[1;31mERROR:\x1b[0;91m msg\n"
                   "\x1b[0;90m   at: func (core/x.cpp:12)\x1b[0m\n"
                   "\x1b[1;33mWARNING:\x1b[0;93m Condition \"a\" is true.\n"
                   "\x1b[0;90m     at: func (core/x.cpp:12)\x1b[0m\n");
}

TEST(UnixTerminalLogger, SilentWhenErrorPrintingIsOff) {
    UnixTerminalLogger logger;
    _print_error_enabled = false;
    testing::internal::CaptureStderr();
    report(logger, Logger::ERR_ERROR);
    std::string err = testing::internal::GetCapturedStderr();
    _print_error_enabled = true;
    EXPECT_EQ(err, "");
}
