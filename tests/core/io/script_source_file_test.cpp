/*
 * Checks how script text is loaded, with an in-memory file system in place of a disk. One test
 * covers successful reads; the other runs three kinds of failure under both wordings and compares
 * the returned code, the untouched output string and the reported messages. The ReportCounter has
 * to exist before the loads whose reports it is to collect.
 */
#include "core/io/script_source_file.h"

#include <gtest/gtest.h>

#include "tests/core/io/memory_files.h"
#include "tests/test_utils/report_counter.h"

namespace {

TEST(ScriptSourceFileTest, ReadsUtf8UpToTheFirstZeroByte) {
    MemoryFileSystem files;
    // The explicit length of 10 keeps the zero byte and the "res" behind it. Built from the
    // literal alone, the string would end at the zero and leave nothing to cut off.
    files.add("res://a.vx", bytes_of(std::string("h\xc3\xa9llo\0rest", 10)));
    files.add("res://empty.vx", Bytes());
    // Starting from old text shows that a successful load replaces the string, even when the file
    // is empty.
    String source = "old";
    ASSERT_EQ(ScriptSourceFile::load_source_code("res://a.vx", source), OK);
    EXPECT_EQ(source, String::utf8("h\xc3\xa9llo"));
    ASSERT_EQ(ScriptSourceFile::load_source_code("res://empty.vx", source), OK);
    EXPECT_EQ(source, "");
}

TEST(ScriptSourceFileTest, FailuresReportInTheWordsOfTheReaderAndKeepTheText) {
    const std::string invalid = "Script 'res://bad.vx' contains invalid unicode (UTF-8), so it was not loaded. Please "
                                "ensure that scripts are saved in valid UTF-8 unicode.";
    const struct {
        ScriptSourceFile::Wording wording;
        const char *open_message;
        const char *invalid_error;
    } cases[] = {
        {ScriptSourceFile::Wording::SCRIPT, "Cannot open file 'res://missing.vx'.",
         "Method failed. Returning: ERR_INVALID_DATA"},
        {ScriptSourceFile::Wording::TEXT_FILE, "Cannot open TextFile 'res://missing.vx'.",
         "Condition \"s.parse_utf8((const char *)w.ptr())\" is true. Returned: ERR_INVALID_DATA"},
    };
    for (const auto &c : cases) {
        MemoryFileSystem files;
        // 0xC3 opens a two-byte sequence that 0x28 cannot continue, so the file reads in full and
        // fails only in decoding.
        files.add("res://bad.vx", bytes_of("ok \xc3\x28"));
        files.add("res://short.vx", bytes_of("abc"));
        String source = "kept";
        ReportCounter reports;
        EXPECT_EQ(ScriptSourceFile::load_source_code("res://missing.vx", source, c.wording), ERR_FILE_NOT_FOUND);
        EXPECT_EQ(ScriptSourceFile::load_source_code("res://bad.vx", source, c.wording), ERR_INVALID_DATA);
        MemoryFile::extra_reported_length() = 2; // the file claims 5 bytes and holds 3
        EXPECT_EQ(ScriptSourceFile::load_source_code("res://short.vx", source, c.wording), ERR_CANT_OPEN);
        EXPECT_EQ(source, "kept");
        // The file layer may add reports of its own; these are the reader's.
        auto reported = [&](const std::string &p_error, const std::string &p_message) {
            // Function, error and message must match in the same report; the order of the reports
            // does not matter.
            for (const Report &r : reports.reports()) {
                if (r.function == "load_source_code" && r.error == p_error && r.message == p_message) {
                    return true;
                }
            }
            return false;
        };
        EXPECT_TRUE(reported("Condition \"err\" is true. Returned: err", c.open_message)) << c.open_message;
        EXPECT_TRUE(reported(c.invalid_error, invalid)) << c.invalid_error;
        // The short read carries no message, so both wordings expect the same report.
        EXPECT_TRUE(reported("Condition \"r != len\" is true. Returned: ERR_CANT_OPEN", "")) << c.open_message;
    }
}

} // namespace
