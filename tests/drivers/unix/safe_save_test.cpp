/*
 * Checks that SafeSave replaces a file as a whole or leaves it as it was. open() hands out a
 * temporary file beside the target, the caller writes and closes it, and commit() renames it over
 * the target. A save that is dropped or fails must remove its temporary file, which the tests
 * verify by comparing the folder's listing before and after.
 */
#include "core/io/safe_save.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/drivers/unix/unix_file_layer.h"
#include "tests/test_utils/report_counter.h"

namespace {

class SafeSaveTest : public UnixFileLayerTest {
protected:
    // The names in the tree's folder, to see that no temporary file is left behind.
    std::set<std::string> listing() const {
        std::set<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(tree.path(""))) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    // Runs one complete save and returns the open's error or the commit's result. The file is
    // closed and its reference released before commit, so the whole text is in the temporary file
    // when it is renamed.
    Error save_text(const std::string &p_rel, const std::string &p_text) {
        SafeSave save(host(p_rel));
        Error err = OK;
        FileAccessRef f = save.open(&err);
        if (!f) {
            return err;
        }
        f->store_string(String::utf8(p_text.c_str()));
        f->close();
        f.reset();
        return save.commit();
    }
};

TEST_F(SafeSaveTest, ReplacesTheTargetAndLeavesNoTemporaryFile) {
    tree.write("a.txt", "old");
    const std::set<std::string> before = listing();
    ASSERT_EQ(save_text("a.txt", "new"), OK);
    EXPECT_EQ(tree.read("a.txt"), "new");
    EXPECT_EQ(listing(), before);
    // The target need not exist beforehand.
    ASSERT_EQ(save_text("fresh.txt", "made"), OK);
    EXPECT_EQ(tree.read("fresh.txt"), "made");
}

TEST_F(SafeSaveTest, AUsersOwnTmpFileIsNeverTouched) {
    tree.write("b.txt", "old");
    tree.write("b.txt.tmp", "the user's own"); // the name a fixed-name save would have used
    ASSERT_EQ(save_text("b.txt", "new"), OK);
    EXPECT_EQ(tree.read("b.txt.tmp"), "the user's own");
    EXPECT_EQ(tree.read("b.txt"), "new");
}

TEST_F(SafeSaveTest, TheTemporaryFileIsCreatedExclusivelyUnderARandomName) {
    SafeSave first(host("c.txt"));
    SafeSave second(host("c.txt"));
    // Both saves are open on one target at the same time, so a shared temporary name would make
    // them collide. Neither is committed; the file references, declared last, are released before
    // the saves.
    FileAccessRef f1 = first.open();
    FileAccessRef f2 = second.open();
    ASSERT_TRUE(f1);
    ASSERT_TRUE(f2);
    EXPECT_NE(first.get_temp_path(), second.get_temp_path());
    EXPECT_TRUE(first.get_temp_path().begins_with(host("c.txt.")));
    EXPECT_TRUE(first.get_temp_path().ends_with(".tmp"));
}

TEST_F(SafeSaveTest, ADroppedSaveRemovesItsTemporaryFileAndKeepsTheTarget) {
    tree.write("d.txt", "old");
    const std::set<std::string> before = listing();
    {
        SafeSave save(host("d.txt"));
        FileAccessRef f = save.open();
        ASSERT_TRUE(f);
        f->store_string("half");
        // an early return: no commit
    }
    // Leaving the block released the file first and then the save, whose destruction removed the
    // half-written file.
    EXPECT_EQ(tree.read("d.txt"), "old");
    EXPECT_EQ(listing(), before);

    ReportCounter reports;
    SafeSave unopened(host("d.txt"));
    // Committing without an open is reported as an error and must not disturb the target.
    EXPECT_EQ(unopened.commit(), ERR_UNCONFIGURED);
    EXPECT_EQ(reports.count(), 1);
    EXPECT_NE(save_text("no/such/dir/e.txt", "x"), OK); // the open fails: nothing written
    EXPECT_EQ(listing(), before);
}

TEST_F(SafeSaveTest, AFailedRenameKeepsTheTargetAndRemovesTheTemporaryFile) {
    std::filesystem::create_directories(tree.path("target/keep")); // a folder cannot be replaced by a file
    const std::set<std::string> before = listing();
    ReportCounter reports;
    // Opening works, since the temporary file lies beside the folder and not in it; only the
    // rename fails.
    EXPECT_EQ(save_text("target", "new"), ERR_FILE_CANT_WRITE);
    EXPECT_EQ(reports.count(), 1);
    // The report names the temporary file it could not rename.
    const std::string target = utf8(host("target"));
    const std::string message = reports.last().message;
    // The middle of the temporary name is random, so the message is checked from both sides of it.
    // rfind with position 0 matches only at the start of the string.
    EXPECT_EQ(message.rfind("Could not rename \"" + target + ".", 0), 0u) << message;
    EXPECT_NE(message.find(".tmp\" over \"" + target + "\"."), std::string::npos) << message;
    EXPECT_TRUE(std::filesystem::is_directory(tree.path("target/keep")));
    EXPECT_EQ(listing(), before);
}

} // namespace
