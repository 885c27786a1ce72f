/*
 * Exercises TextFile against real files on disk: the tests write chosen bytes to a scratch file,
 * load them into the resource and compare the decoded text and the reported errors. The suite
 * swaps the default filesystem access for FileAccessUnix and puts the earlier one back afterwards.
 * The scratch name carries the process id and the file is unlinked after each test, so parallel
 * runs do not meet in the same file.
 */
#include "scene/resources/text_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

#include "core/object/class_db.h"
#include "drivers/unix/file_access_unix.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

class TextFileTest : public ::testing::Test {
protected:
    static FileAccess::CreateFunc saved_file_func;
    std::string file = "/tmp/vexel_text_file_test_" + std::to_string(getpid()) + ".txt";

    // The creation function has to be read before make_default replaces it, or TearDownTestSuite
    // would have nothing to hand back to the suites that follow.
    static void SetUpTestSuite() {
        saved_file_func = FileAccess::get_create_func(FileAccess::ACCESS_FILESYSTEM);
        FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_FILESYSTEM);
    }
    static void TearDownTestSuite() { FileAccess::set_create_func(FileAccess::ACCESS_FILESYSTEM, saved_file_func); }
    void TearDown() override { unlink(file.c_str()); }

    void write(const std::string &p_bytes) {
        FILE *f = fopen(file.c_str(), "wb");
        // A fatal assertion here leaves write() alone, not the test that called it.
        ASSERT_NE(f, nullptr);
        fwrite(p_bytes.data(), 1, p_bytes.size(), f);
        fclose(f);
    }
};

FileAccess::CreateFunc TextFileTest::saved_file_func = nullptr;

TEST_F(TextFileTest, MadeByNameItIsEmptyAndCannotReloadWithoutAPath) {
    Ref<TextFile> tf(Object::cast_to<TextFile>(ClassDB::instance("TextFile")));
    ASSERT_TRUE(tf.is_valid());
    EXPECT_FALSE(tf->has_text());
    ReportCounter reports;
    tf->reload_from_path();
    EXPECT_GE(reports.count(), 1);
    EXPECT_NE(reports.last().message.find("Cannot open TextFile ''."), std::string::npos);
    tf->set_text("x");
    EXPECT_TRUE(tf->has_text());
    tf->set_text("");
    EXPECT_FALSE(tf->has_text());
}

TEST_F(TextFileTest, LoadsUtf8AndKeepsItsTextWhenTheFileTurnsBad) {
    write("caf\xc3\xa9\nline two\n");
    Ref<TextFile> tf;
    tf.instance();
    ASSERT_EQ(tf->load_text(String(file.c_str())), OK);
    EXPECT_EQ(tf->get_text(), String::utf8("café\nline two\n"));

    // 0xC0 0xAF spells '/' in two bytes although it fits in one, a form that UTF-8 forbids.
    write("bad \xc0\xaf overlong");
    ReportCounter reports;
    testing::internal::CaptureStderr();
    tf->reload_from_path();
    testing::internal::GetCapturedStderr();
    EXPECT_GE(reports.count(), 1);
    EXPECT_NE(reports.last().message.find("contains invalid unicode (UTF-8)"), std::string::npos);
    EXPECT_EQ(tf->get_text(), String::utf8("café\nline two\n"));
}

TEST_F(TextFileTest, ReadingStopsAtTheFirstZeroByteAndFailuresReportTheirConditions) {
    const struct {
        // A std::string can carry a zero byte: "abc\0def" goes to disk as 7 bytes and 3 come back.
        std::string bytes;
        const char *text;
    } cases[] = {
            {"", ""},
            {std::string("abc\0def", 7), "abc"},
            {"plain", "plain"},
    };
    Ref<TextFile> tf;
    tf.instance();
    for (const auto &c : cases) {
        write(c.bytes);
        // With "old" in place, the empty file has to replace the text, not merely leave it empty.
        tf->set_text("old");
        EXPECT_EQ(tf->load_text(String(file.c_str())), OK);
        EXPECT_EQ(tf->get_text(), String(c.text));
    }

    ReportCounter reports;
    testing::internal::CaptureStderr();
    write("bad \xff");
    tf->reload_from_path();
    unlink(file.c_str());
    tf->reload_from_path();
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0),
              "Condition \"s.parse_utf8((const char *)w.ptr())\" is true. Returned: ERR_INVALID_DATA");
    EXPECT_EQ(reports.error(1), "Condition \"err\" is true. Returned: err");
    EXPECT_EQ(reports.last().message, "Cannot open TextFile '" + file + "'.");
    // The last pass of the loop loaded "plain"; neither failed reload may touch it.
    EXPECT_EQ(tf->get_text(), String("plain"));
}

} // namespace
