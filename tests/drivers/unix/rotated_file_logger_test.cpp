/*
 * Drives RotatedFileLogger against a real folder tree with a clock the tests control, so that the
 * time-stamped backup names can be predicted. Building a logger does the rotation: the log left by
 * the previous start is renamed with the current date and time, surplus backups are removed, and a
 * fresh log is opened. The tests set the clock, start one or more loggers, then compare the
 * folder's sorted listing and the files' contents. The later cases cover which names count as
 * backups, buffering and flushing, and a log that cannot be opened.
 */
#include "core/io/logger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/string/print_string.h"
#include "tests/drivers/unix/unix_file_layer.h"

namespace {

// An OS whose clock the test sets.
class ClockOS : public TreeOS {
public:
    Date date;
    Time time;
    Date get_date(bool /*p_utc*/) const override { return date; }
    Time get_time(bool /*p_utc*/) const override { return time; }
};

// Each test starts at 2024-03-05 14:07:09, and the clock stands still until set_clock moves it.
// Two starts without a move between them therefore fall in the same second.
class RotatedFileLoggerTest : public UnixFileLayerTest {
protected:
    ClockOS clock; // built after the fixture's own OS, so it is the singleton during the test

    void SetUp() override {
        UnixFileLayerTest::SetUp();
        clock.user_dir = os.user_dir;
        set_clock(2024, 3, 5, 14, 7, 9);
    }

    void set_clock(int p_year, int p_month, int p_day, int p_hour, int p_minute, int p_second) {
        clock.date.year = p_year;
        clock.date.month = p_month;
        clock.date.day = p_day;
        clock.time.hour = p_hour;
        clock.time.minute = p_minute;
        clock.time.second = p_second;
    }

    // One process start: the logger rotates, then the run logs p_text.
    void start(int p_max_files, const std::string &p_text) {
        // The logger lives only for this call. Its destruction closes the file, so the text is on
        // disk when a test reads it afterwards.
        RotatedFileLogger logger("user://logs/vexel.log", p_max_files);
        logger.logf("%s", p_text.c_str());
    }

    // Lists user/logs in sorted order, because directory iteration has no fixed order. A folder's
    // name gets a trailing slash to tell it from a file. With the error code passed in, a missing
    // folder gives an empty list instead of an exception.
    std::vector<std::string> logs() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto &entry : std::filesystem::directory_iterator(tree.path("user/logs"), ec)) {
            names.push_back(entry.path().filename().string() + (entry.is_directory() ? "/" : ""));
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Names({...}) keeps a brace list inside parentheses; the commas of a bare one would split the
// arguments of EXPECT_EQ.
typedef std::vector<std::string> Names;

} // namespace

TEST_F(RotatedFileLoggerTest, FirstStartMakesTheFolderAndAnEmptyLog) {
    ASSERT_FALSE(tree.exists("user/logs"));
    {
        // The path runs through logs/.. while that folder does not exist yet, and must still end
        // up at user/logs/vexel.log.
        RotatedFileLogger logger("user://logs/../logs/vexel.log", 5);
        EXPECT_EQ(logs(), Names({"vexel.log"}));
        EXPECT_EQ(tree.read("user/logs/vexel.log"), "");
        logger.logf("hello %d\n", 5);
    }
    // Read after the block, since the logger's destruction is what writes out the buffered line.
    EXPECT_EQ(tree.read("user/logs/vexel.log"), "hello 5\n");
}

// The limit counts the current log too: 3 files are vexel.log and two backups. A backup bears the
// time of the start that moved it aside, not of the run that wrote it. So "one", logged at
// 14:07:09, is kept under 14.07.10, and the fourth start removes it as the oldest.
TEST_F(RotatedFileLoggerTest, KeepsTheNewestBackups) {
    start(3, "one");
    set_clock(2024, 3, 5, 14, 7, 10);
    start(3, "two");
    set_clock(2024, 3, 6, 9, 0, 0);
    start(3, "three");
    EXPECT_EQ(logs(), Names({"vexel.log", "vexel_2024-03-05_14.07.10.log", "vexel_2024-03-06_09.00.00.log"}));

    set_clock(2025, 1, 1, 0, 0, 1);
    start(3, "four");
    EXPECT_EQ(logs(), Names({"vexel.log", "vexel_2024-03-06_09.00.00.log", "vexel_2025-01-01_00.00.01.log"}));
    EXPECT_EQ(tree.read("user/logs/vexel_2024-03-06_09.00.00.log"), "two");
    EXPECT_EQ(tree.read("user/logs/vexel_2025-01-01_00.00.01.log"), "three");
    EXPECT_EQ(tree.read("user/logs/vexel.log"), "four");
}

TEST_F(RotatedFileLoggerTest, StartsWithinOneSecondKeepEveryBackup) {
    for (const char *text : {"1", "2", "3", "4"}) {
        start(10, text);
    }
    // The first backup of a second takes the plain stamp, later ones add _1, _2 and so on. In byte
    // order '.' sorts before '_', so the plain name comes first in the list.
    EXPECT_EQ(logs(), Names({"vexel.log", "vexel_2024-03-05_14.07.09.log", "vexel_2024-03-05_14.07.09_1.log",
                             "vexel_2024-03-05_14.07.09_2.log"}));
    EXPECT_EQ(tree.read("user/logs/vexel_2024-03-05_14.07.09.log"), "1");
    EXPECT_EQ(tree.read("user/logs/vexel_2024-03-05_14.07.09_1.log"), "2");
    EXPECT_EQ(tree.read("user/logs/vexel_2024-03-05_14.07.09_2.log"), "3");

    // With room for one backup, the one kept is always the latest.
    std::filesystem::remove_all(tree.path("user/logs"));
    for (const char *text : {"a", "b", "c", "d"}) {
        start(2, text);
    }
    // The number goes on past the newest backup present instead of filling a freed name. "a" takes
    // the plain stamp, "b" takes _1 and "c" takes _2, each pushing out the one before. If a freed
    // plain name were reused, the newest backup would sort as the oldest and be removed.
    EXPECT_EQ(logs(), Names({"vexel.log", "vexel_2024-03-05_14.07.09_2.log"}));
    EXPECT_EQ(tree.read("user/logs/vexel_2024-03-05_14.07.09_2.log"), "c");
}

TEST_F(RotatedFileLoggerTest, RemovesOnlyNamesOfTheBackupForm) {
    // Near misses that have to survive: another extension, a number with a leading zero, a letter
    // in the stamp, an underscore without a number, and text after the stamp or the extension.
    const Names others = {"other.log",
                          "vexel_2020-01-01_00.00.00.txt",
                          "vexel_2020-01-01_00.00.00_01.log",
                          "vexel_2020-01-01_00.00.0x.log",
                          "vexel_2020-01-01_00.00.00_.log",
                          "vexel_2020-01-01_00.00.00.log.old",
                          "vexel_2020-01-01_00.00.00x.log",
                          "vexel_old.log",
                          "vexelfoo.log"};
    for (const std::string &name : others) {
        tree.write("user/logs/" + name, "keep");
    }
    tree.mkdir("user/logs/vexel_2019-01-01_00.00.00.log"); // a folder is never a backup
    tree.write("user/logs/vexel_2020-01-01_00.00.00.log", "old backup");
    tree.write("user/logs/vexel_2020-01-01_00.00.00_3.log", "old backup");
    tree.write("user/logs/vexel.log", "previous run");

    // Two files leave room for one backup. The previous run's log takes it, so both 2020 backups
    // go, the numbered one included.
    start(2, "now");

    Names expected = others;
    expected.push_back("vexel.log");
    expected.push_back("vexel_2019-01-01_00.00.00.log/");
    expected.push_back("vexel_2024-03-05_14.07.09.log");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(logs(), expected);
    EXPECT_EQ(tree.read("user/logs/vexel_2024-03-05_14.07.09.log"), "previous run");
}

// Without an extension, a backup is the log's name and the stamp with nothing after them. The name
// ending in .log is then a foreign file and stays, while the bare 2020 one is removed.
TEST_F(RotatedFileLoggerTest, LogWithoutExtension) {
    tree.write("user/logs/server", "previous run");
    tree.write("user/logs/server_2020-01-01_00.00.00", "old");
    tree.write("user/logs/server_2020-01-01_00.00.00.log", "not ours");
    { RotatedFileLogger logger("user://logs/server", 2); }
    EXPECT_EQ(logs(), Names({"server", "server_2020-01-01_00.00.00.log", "server_2024-03-05_14.07.09"}));
    EXPECT_EQ(tree.read("user/logs/server_2024-03-05_14.07.09"), "previous run");
}

// With a limit of 1 or less nothing is renamed or pruned: the previous run's text is overwritten,
// and a backup that already exists is left alone.
TEST_F(RotatedFileLoggerTest, OneFileOrFewerMeansNoBackups) {
    for (int max_files : {1, 0, -3}) {
        SCOPED_TRACE(max_files);
        std::filesystem::remove_all(tree.path("user/logs"));
        tree.write("user/logs/vexel_2020-01-01_00.00.00.log", "old backup");
        tree.write("user/logs/vexel.log", "previous run");
        start(max_files, "now");
        EXPECT_EQ(logs(), Names({"vexel.log", "vexel_2020-01-01_00.00.00.log"}));
        EXPECT_EQ(tree.read("user/logs/vexel.log"), "now");
    }
}

TEST_F(RotatedFileLoggerTest, WritesWholeMessagesAndFlushesErrors) {
    RotatedFileLogger logger("user://logs/vexel.log", 1);
    // With "|42" and the newline the message is 604 characters long, and all of them must arrive.
    const std::string long_line(600, 'x');
    logger.logf("%s|%d\n", long_line.c_str(), 42);
    EXPECT_EQ(tree.read("user/logs/vexel.log"), ""); // ordinary lines wait for the stream

    // An error is flushed at once and takes the waiting line with it, so both appear in the file
    // in the order they were logged.
    logger.log_error("load", "core/io/thing.cpp", 12, "Condition \"!f\" is true.", "No file.");
    const std::string report = "ERROR: No file.\n   at: load (core/io/thing.cpp:12) - Condition \"!f\" is true.\n";
    EXPECT_EQ(tree.read("user/logs/vexel.log"), long_line + "|42\n" + report);

    // The flag is global to the process, so its old value is put back for the tests that follow.
    const bool saved = _flush_stdout_on_print;
    _flush_stdout_on_print = true;
    logger.logf("flushed\n");
    _flush_stdout_on_print = saved;
    EXPECT_EQ(tree.read("user/logs/vexel.log"), long_line + "|42\n" + report + "flushed\n");
}

TEST_F(RotatedFileLoggerTest, UnopenableLogLeavesTheLoggerSilent) {
    tree.mkdir("user/logs/vexel.log"); // a folder where the log should be
    // The limit of 1 rules out rotation, so the folder is not moved aside and the open fails. Both
    // log calls must then return without a file to write to.
    RotatedFileLogger logger("user://logs/vexel.log", 1);
    logger.logf("nothing\n");
    logger.logf_error("nothing either\n");
    EXPECT_EQ(logs(), Names({"vexel.log/"}));
}
