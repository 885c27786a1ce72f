/*
 * Exercises plain file access on real files: opening, reading, writing, saving through a temporary
 * file, permissions and the release of descriptors. Handles come from FileAccess::open or from
 * create followed by reopen, and letting the reference go out of scope closes the file, so tests
 * use inner blocks to finish a write before reading the result. With save-and-swap on, a write
 * goes to a randomly named file beside the target and replaces the target at close. Two tests make
 * that last step fail and check what remains on disk. Helpers scan the folder for such files and
 * /proc for open descriptors.
 */
#include "drivers/unix/file_access_unix.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/drivers/unix/unix_file_layer.h"
#include "tests/test_utils/report_counter.h"

namespace {

class FileAccessUnixTest : public UnixFileLayerTest {
protected:
    // The temporary files of saves to p_name ("<name>.<random>.tmp") in the tree's folder.
    std::vector<std::string> temp_files(const std::string &p_name) const {
        std::vector<std::string> found;
        for (const auto &entry : std::filesystem::directory_iterator(tree.path(""))) {
            const std::string name = entry.path().filename().string();
            // The 13 extra characters are a dot, 8 random ones and ".tmp". For save.cfg a match
            // has 21 characters, so the fixed name save.cfg.tmp with 12 is not taken for one. The
            // length test comes first and keeps size() - 4 from wrapping.
            if (name.size() == p_name.size() + 13 && name.rfind(p_name + ".", 0) == 0 &&
                name.compare(name.size() - 4, 4, ".tmp") == 0) {
                found.push_back(name);
            }
        }
        return found;
    }
};

// Counts directory entries, which include ".", ".." and the descriptor opendir itself uses. The
// number is therefore only good for comparing with another call. Returns -1 when /proc can't be
// opened.
int count_open_descriptors() {
    int count = 0;
    DIR *d = opendir("/proc/self/fd");
    if (!d) {
        return -1;
    }
    while (readdir(d)) {
        count++;
    }
    closedir(d);
    return count;
}

// The descriptor flags of the descriptor open on p_path, or -1 when there is none.
int descriptor_flags_of(const std::string &p_path) {
    DIR *d = opendir("/proc/self/fd");
    if (!d) {
        return -1;
    }
    int flags = -1;
    while (dirent *e = readdir(d)) {
        // readlink does not end its result with a zero, so the buffer is cleared and one byte is
        // held back for it.
        char target[4096] = {};
        std::string link = std::string("/proc/self/fd/") + e->d_name;
        ssize_t n = readlink(link.c_str(), target, sizeof(target) - 1);
        if (n > 0 && p_path == target) {
            // The entry's name is the descriptor number in text, and F_GETFD returns the flags
            // that include FD_CLOEXEC.
            flags = fcntl(atoi(e->d_name), F_GETFD);
            break;
        }
    }
    closedir(d);
    return flags;
}

// One handle goes through several failed opens before a good one. A failure must leave it closed,
// and the later success must clear the error it recorded.
TEST_F(FileAccessUnixTest, OpenAcceptsOnlyRegularFilesAndKnownModes) {
    tree.mkdir("folder");
    tree.write("file.txt", "x");
    FileAccessRef f = FileAccess::create(FileAccess::ACCESS_FILESYSTEM);
    ASSERT_TRUE(f);

    EXPECT_EQ(f->reopen(host("folder"), FileAccess::READ), ERR_FILE_CANT_OPEN);
    EXPECT_FALSE(f->is_open());
    EXPECT_EQ(f->reopen(host("missing.txt"), FileAccess::READ), ERR_FILE_NOT_FOUND);
    EXPECT_EQ(f->get_error(), ERR_FILE_NOT_FOUND);
    EXPECT_EQ(f->reopen(host("file.txt"), 4), ERR_INVALID_PARAMETER);
    EXPECT_FALSE(f->is_open());

    // Starts with a value that is not the expected one, so the check below proves that open wrote
    // to it.
    Error err = ERR_BUG;
    EXPECT_EQ(FileAccess::open(host("folder"), FileAccess::WRITE, &err), nullptr);
    EXPECT_EQ(err, ERR_FILE_CANT_OPEN);

    ASSERT_EQ(f->reopen(host("file.txt"), FileAccess::READ), OK);
    EXPECT_EQ(f->get_error(), OK);
    EXPECT_EQ(utf8(f->get_path()), tree.path("file.txt"));
    EXPECT_TRUE(f->file_exists(host("file.txt")));
    EXPECT_FALSE(f->file_exists(host("folder")));
    EXPECT_FALSE(f->file_exists(host("missing.txt")));
}

TEST_F(FileAccessUnixTest, RootedPathsLandInTheirFolders) {
    // The system resolves "saves/.." on disk, so the saves folder has to exist even though the
    // file lands beside it.
    tree.mkdir("user/saves");
    {
        FileAccessRef f = FileAccess::open("user://saves/../note.txt", FileAccess::WRITE);
        ASSERT_TRUE(f);
        // get_path gives the path as it was passed in, while get_path_absolute replaces the prefix
        // with the real folder and keeps the ".." part.
        EXPECT_EQ(utf8(f->get_path()), "user://saves/../note.txt");
        EXPECT_EQ(utf8(f->get_path_absolute()), tree.path("user") + "/saves/../note.txt");
        f->store_line("in user");
    }
    EXPECT_EQ(tree.read("user/note.txt"), "in user\n");

    tree.write("project/icon.txt", "res");
    FileAccessRef r = FileAccess::open("res://icon.txt", FileAccess::READ);
    ASSERT_TRUE(r);
    EXPECT_EQ(utf8(r->get_line()), "res");
}

TEST_F(FileAccessUnixTest, EndStateFollowsReadsAndSeeks) {
    tree.write("abc.txt", "abc");
    FileAccessRef f = FileAccess::open(host("abc.txt"), FileAccess::READ);
    ASSERT_TRUE(f);

    f->seek(1);
    EXPECT_EQ(f->get_len(), 3u);
    EXPECT_EQ(f->get_position(), 1u); // get_len does not move it
    f->seek(0);
    EXPECT_EQ(f->get_8(), 'a');
    EXPECT_EQ(f->get_8(), 'b');
    EXPECT_EQ(f->get_8(), 'c');
    // Reading the last byte does not set the end state; only the read after it does, returning 0.
    EXPECT_FALSE(f->eof_reached());
    EXPECT_EQ(f->get_8(), 0);
    EXPECT_TRUE(f->eof_reached());
    EXPECT_EQ(f->get_error(), ERR_FILE_EOF);

    f->seek_end(0);
    EXPECT_TRUE(f->eof_reached()); // seek_end keeps the end state
    f->seek(0);
    EXPECT_FALSE(f->eof_reached());

    uint8_t out[8] = {};
    // Asking for 8 bytes when 3 are left returns those 3 and sets the end state in the same call.
    EXPECT_EQ(f->get_buffer(out, 8), 3u);
    EXPECT_EQ(out[2], 'c');
    EXPECT_TRUE(f->eof_reached());
}

// The file holds no type marks, so the values must be read in the order they were stored. The
// inner block closes the writer before the reader opens.
TEST_F(FileAccessUnixTest, TypedValuesRoundTripThroughARealFile) {
    {
        FileAccessRef f = FileAccess::open(host("typed.bin"), FileAccess::WRITE);
        ASSERT_TRUE(f);
        f->store_32(0xA1B2C3D4);
        f->set_endian_swap(true);
        // Stored with its bytes swapped and read back without swapping, so 0x0102 returns as
        // 0x0201. The swap is turned off again before the values that follow.
        f->store_16(0x0102);
        f->set_endian_swap(false);
        f->store_pascal_string(String::utf8("\xC3\xA9t\xC3\xA9"));
        f->store_double(0.125);
        Vector<String> row;
        row.push_back("a,b");
        row.push_back("c");
        f->store_csv_line(row);
    }
    FileAccessRef f = FileAccess::open(host("typed.bin"), FileAccess::READ);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->get_32(), 0xA1B2C3D4u);
    EXPECT_EQ(f->get_16(), 0x0201);
    EXPECT_EQ(f->get_pascal_string(), String::utf8("\xC3\xA9t\xC3\xA9"));
    EXPECT_EQ(f->get_double(), 0.125);
    Vector<String> row = f->get_csv_line();
    // Two fields and not three: the comma inside "a,b" must be protected when the line is written,
    // or it would split the field.
    ASSERT_EQ(row.size(), 2);
    EXPECT_EQ(utf8(row[0]), "a,b");
    EXPECT_EQ(f->get_csv_line().size(), 1); // the end of the file: one empty field
}

TEST_F(FileAccessUnixTest, ReadersStopWhenTheStreamCannotBeRead) {
    FileAccessRef f = FileAccess::open(host("write_only.txt"), FileAccess::WRITE);
    ASSERT_TRUE(f);
    f->store_string("data");
    f->seek(0);
    EXPECT_EQ(utf8(f->get_token()), ""); // returns instead of reading zeros for ever
    // A failed read also counts as the end, so loops that wait for eof_reached finish. get_error
    // then tells the failure from a real end of file.
    EXPECT_TRUE(f->eof_reached());
    EXPECT_EQ(f->get_error(), ERR_FILE_CANT_READ);
    EXPECT_EQ(f->get_csv_line().size(), 1);
}

TEST_F(FileAccessUnixTest, SaveAndSwapReplacesTheTargetOnlyAtClose) {
    tree.write("save.cfg", "old");
    tree.write("save.cfg.tmp", "the user's own"); // the name a fixed-name save would have taken
    // Has to be set before the file is opened, because the temporary file already exists as soon
    // as open returns.
    FileAccess::set_save_and_swap(true);
    {
        FileAccessRef f = FileAccess::open(host("save.cfg"), FileAccess::WRITE);
        ASSERT_TRUE(f);
        const std::vector<std::string> pending = temp_files("save.cfg");
        ASSERT_EQ(pending.size(), 1u);
        EXPECT_EQ(utf8(f->get_path_absolute()), tree.path(pending[0]));
        f->store_string("new content");
        f->flush();
        // flush pushes the data to the temporary file only; the target does not change before the
        // handle goes away.
        EXPECT_EQ(tree.read("save.cfg"), "old");
    }
    EXPECT_EQ(tree.read("save.cfg"), "new content");
    EXPECT_TRUE(temp_files("save.cfg").empty());
    EXPECT_EQ(tree.read("save.cfg.tmp"), "the user's own");

    // The setting is still on, but WRITE_READ works on the target itself and makes no temporary
    // file.
    FileAccessRef direct = FileAccess::open(host("save.cfg"), FileAccess::WRITE_READ);
    ASSERT_TRUE(direct);
    EXPECT_EQ(utf8(direct->get_path_absolute()), tree.path("save.cfg"));
    EXPECT_TRUE(temp_files("save.cfg").empty());
}

TEST_F(FileAccessUnixTest, FailedSaveLeavesTheOldFileAndSaysSo) {
    tree.write("big.dat", "old");
    FileAccess::set_save_and_swap(true);
    FileAccessRef f = FileAccess::open(host("big.dat"), FileAccess::WRITE);
    ASSERT_TRUE(f);
    {
        // The limit covers both the write and the close, since buffered data may not reach the
        // disk until close. 100000 bytes against 4096 is sure to fail.
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.is_active());
        std::string chunk(100000, 'n');
        ReportCounter reports;
        f->store_buffer((const uint8_t *)chunk.data(), chunk.size());
        f->close();
        EXPECT_GE(reports.count(), 2); // the short write, then the save that did not land
        EXPECT_EQ(f->get_error(), ERR_FILE_CANT_WRITE);
    }
    // Dropping the handle after the failed close must not try the swap again, so the disk is
    // checked only after this.
    f.reset();
    EXPECT_EQ(tree.read("big.dat"), "old");
    EXPECT_TRUE(temp_files("big.dat").empty());
}

TEST_F(FileAccessUnixTest, FailedRenameIsReported) {
    tree.write("target", "old");
    FileAccess::set_save_and_swap(true);
    FileAccessRef f = FileAccess::open(host("target"), FileAccess::WRITE);
    ASSERT_TRUE(f);
    f->store_string("new");
    // Swapping the target for a folder with a file in it makes the final rename fail although the
    // data itself was written in full.
    std::filesystem::remove(tree.path("target"));
    tree.write("target/keep", "x"); // a non-empty directory cannot be replaced by a file

    ReportCounter reports;
    f->close();
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"rename_error != 0\" is true.");
    EXPECT_EQ(f->get_error(), ERR_FILE_CANT_WRITE);
    // Unlike a save whose write failed, where the temporary file is removed, this one holds the
    // complete new content.
    const std::vector<std::string> left = temp_files("target"); // the new content is kept
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(tree.read(left[0]), "new");
}

TEST_F(FileAccessUnixTest, PermissionsAndModificationTime) {
    tree.write("p.txt", "p");
    chmod(tree.path("p.txt").c_str(), 0644);

    // Reached through a handle whose protected hooks the layer calls.
    struct Probe : FileAccessUnix {
        using FileAccessUnix::_get_unix_permissions;
    };
    Probe probe;
    // 0x1A4 is octal 0644. For mode 04755 below the result is 0x1ED, octal 0755, so the
    // set-user-ID bit is left out.
    EXPECT_EQ(probe._get_unix_permissions(host("p.txt")), 0x1A4u);
    chmod(tree.path("p.txt").c_str(), 04755);
    EXPECT_EQ(probe._get_unix_permissions(host("p.txt")), 0x1EDu);

    EXPECT_EQ(FileAccess::set_unix_permissions(host("p.txt"), 0600), OK);
    struct stat st = {};
    ASSERT_EQ(stat(tree.path("p.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(FileAccess::set_unix_permissions(host("none"), 0600), FAILED);

    EXPECT_EQ(FileAccess::get_modified_time(host("p.txt")), (uint64_t)st.st_mtime);
    ReportCounter reports;
    EXPECT_EQ(FileAccess::get_modified_time(host("none")), 0u);
    EXPECT_EQ(probe._get_unix_permissions(host("none")), 0u);
    // Two lookups failed but only the permission one reports; the missing modification time is a
    // silent 0.
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "Failed to get unix permissions for: " + tree.path("none") + ".");
}

TEST_F(FileAccessUnixTest, DescriptorsAreCloseOnExecAndReleasedWithTheHandle) {
    tree.write("fd.txt", "fd");
    // Taken before the open as a baseline: one more descriptor while the handle lives, and the
    // same number once it is gone.
    const int before = count_open_descriptors();
    {
        FileAccessRef f = FileAccess::open(host("fd.txt"), FileAccess::READ);
        ASSERT_TRUE(f);
        const int flags = descriptor_flags_of(tree.path("fd.txt"));
        ASSERT_NE(flags, -1);
        // With this flag set the descriptor is closed on exec, so a program started by the process
        // does not inherit it.
        EXPECT_TRUE(flags & FD_CLOEXEC);
        EXPECT_EQ(count_open_descriptors(), before + 1);
    }
    EXPECT_EQ(count_open_descriptors(), before);
}

TEST_F(FileAccessUnixTest, ClosedHandleRefusesStreamOperations) {
    FileAccessRef f = FileAccess::create(FileAccess::ACCESS_FILESYSTEM);
    ReportCounter reports;
    f->seek(1);
    EXPECT_EQ(f->get_len(), 0u);
    EXPECT_EQ(f->get_8(), 0);
    uint8_t b = 0;
    EXPECT_EQ(f->get_buffer(&b, 1), (uint64_t)-1);
    f->store_8(1);
    // Five calls, five reports: seek, get_len, get_8, get_buffer and store_8 each check for an
    // open file on their own.
    ASSERT_EQ(reports.count(), 5);
    EXPECT_EQ(reports.error(0), "Condition \"!f\" is true.");
    EXPECT_EQ(reports.last().message, "File must be opened before use.");
    EXPECT_EQ(reports.error(1), "Condition \"!f\" is true. Returned: 0");
}

TEST_F(FileAccessUnixTest, WholeFileOperationsOnHostFiles) {
    tree.write("empty", "");
    // The length is passed because the data starts with a zero byte, which would otherwise end the
    // string at once.
    tree.write("data.bin", std::string("\x00\x01\x02\xFF", 4));

    Vector<uint8_t> data = FileAccess::get_file_as_array(host("data.bin"));
    ASSERT_EQ(data.size(), 4);
    EXPECT_EQ(data[3], 0xFF);
    EXPECT_EQ(FileAccess::get_file_as_array(host("empty")).size(), 0);
    // This is the well-known MD5 of no input. An empty file therefore has a digest, while a
    // missing one gives an empty string.
    EXPECT_EQ(utf8(FileAccess::get_md5(host("empty"))), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(utf8(FileAccess::get_md5(host("missing"))), "");
    EXPECT_TRUE(FileAccess::exists(host("empty")));
    EXPECT_FALSE(FileAccess::exists(host("missing")));
}

} // namespace
