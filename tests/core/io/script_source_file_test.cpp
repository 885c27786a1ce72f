#include "core/io/script_source_file.h"

#include <gtest/gtest.h>

#include "tests/core/io/memory_files.h"
#include "tests/test_utils/report_counter.h"

namespace {

TEST(ScriptSourceFileTest, ReadsUtf8UpToTheFirstZeroByte) {
    MemoryFileSystem files;
    files.add("res://a.vx", bytes_of(std::string("h\xc3\xa9llo\0rest", 10)));
    files.add("res://empty.vx", Bytes());
    String source = "old";
    ASSERT_EQ(ScriptSourceFile::load_source_code("res://a.vx", source), OK);
    EXPECT_EQ(source, String::utf8("h\xc3\xa9llo"));
    ASSERT_EQ(ScriptSourceFile::load_source_code("res://empty.vx", source), OK);
    EXPECT_EQ(source, "");
}

TEST(ScriptSourceFileTest, FailuresReportAndKeepTheText) {
    MemoryFileSystem files;
    files.add("res://bad.vx", bytes_of("ok \xc3\x28"));
    files.add("res://short.vx", bytes_of("abc"));
    String source = "kept";
    ReportCounter reports;
    EXPECT_EQ(ScriptSourceFile::load_source_code("res://missing.vx", source), ERR_FILE_NOT_FOUND);
    EXPECT_EQ(ScriptSourceFile::load_source_code("res://bad.vx", source), ERR_INVALID_DATA);
    MemoryFile::extra_reported_length() = 2; // the file claims 5 bytes and holds 3
    EXPECT_EQ(ScriptSourceFile::load_source_code("res://short.vx", source), ERR_CANT_OPEN);
    EXPECT_EQ(source, "kept");
    // The file layer may add reports of its own; these are the reader's.
    auto reported = [&](const std::string &p_error, const std::string &p_message) {
        for (const Report &r : reports.reports()) {
            if (r.function == "load_source_code" && r.error == p_error && r.message == p_message) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(reported("Condition \"err\" is true. Returned: err", "Cannot open file 'res://missing.vx'."));
    EXPECT_TRUE(reported("Method failed. Returning: ERR_INVALID_DATA",
                         "Script 'res://bad.vx' contains invalid unicode (UTF-8), so it was not loaded. Please ensure "
                         "that scripts are saved in valid UTF-8 unicode."));
    EXPECT_TRUE(reported("Condition \"r != len\" is true. Returned: ERR_CANT_OPEN", ""));
}

} // namespace
