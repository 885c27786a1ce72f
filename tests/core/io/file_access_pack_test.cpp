/*
 * Builds pack files in memory, mounts them in a PackedData registry and checks what FileAccess and
 * DirAccessPack then serve. The helpers at the top assemble a pack byte by byte, so that a test
 * can place it inside another file or damage a chosen field. PackTest puts these images in a
 * memory file system and mounts them with add_pack, while PackedDirTest registers paths directly
 * and needs no pack file. The static FileAccess calls name no registry: they reach the mounted
 * entries through the PackedData singleton, so a registry must live for as long as its files are
 * used.
 */
#include "core/io/file_access_pack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/os/os.h"
#include "tests/core/io/memory_files.h"
#include "tests/test_utils/report_counter.h"

namespace {

// -- Building packs -------------------------------------------------------------------------------

void put_32(Bytes &r_out, uint32_t p_value) {
    // Shifting writes the lowest byte first on any host: 0x43505856 becomes 56 58 50 43, the
    // letters V, X, P, C.
    for (int i = 0; i < 4; i++) {
        r_out.push_back((uint8_t)(p_value >> (8 * i)));
    }
}

void put_64(Bytes &r_out, uint64_t p_value) {
    for (int i = 0; i < 8; i++) {
        r_out.push_back((uint8_t)(p_value >> (8 * i)));
    }
}

// Overwrites in place, so all other offsets in the pack stay valid. The four bytes from p_at must
// already exist, because the index is not checked.
void patch_32(Bytes &r_out, size_t p_at, uint32_t p_value) {
    for (int i = 0; i < 4; i++) {
        r_out[p_at + i] = (uint8_t)(p_value >> (8 * i));
    }
}

struct Entry {
    std::string path;
    Bytes data;
};

struct PackOptions {
    uint64_t base = 0; // where the pack's first byte lies in the file that will hold it
    uint32_t version = 1;
    // The versions test expects 3.5 to be the newest version that mounts, so these defaults give a
    // pack that is accepted.
    uint32_t major = 3;
    uint32_t minor = 5;
    bool zero_offsets = false; // store offset 0 for every entry ("no data")
};

// Header, directory, then the data of each entry in order; stored offsets count from the start of
// the file that holds the pack (base).
Bytes build_pack(const std::vector<Entry> &p_entries, const PackOptions &p_options = PackOptions()) {
    // The header has a fixed size: 5 words, 16 zero words and the entry count make 22 words, or 88
    // bytes. The count therefore lies at offset 84 and the first directory entry at 88; the tests
    // that patch a pack rely on both numbers.
    Bytes out;
    put_32(out, 0x43505856); // "VXPC"
    put_32(out, p_options.version);
    put_32(out, p_options.major);
    put_32(out, p_options.minor);
    put_32(out, 0);
    for (int i = 0; i < 16; i++) {
        put_32(out, 0);
    }
    put_32(out, (uint32_t)p_entries.size());

    uint64_t dir_size = 0;
    for (const Entry &e : p_entries) {
        dir_size += 4 + e.path.size() + 8 + 8 + 16;
    }
    // Must be computed before the directory is appended, while out holds just the 88-byte header.
    // With the fixture's sample the directory takes 47 + 51 + 55 = 153 bytes, so the data starts
    // at 241 and the whole pack is 550 bytes long.
    uint64_t data_at = out.size() + dir_size;
    for (const Entry &e : p_entries) {
        put_32(out, (uint32_t)e.path.size());
        out.insert(out.end(), e.path.begin(), e.path.end());
        put_64(out, p_options.zero_offsets ? 0 : p_options.base + data_at);
        put_64(out, e.data.size());
        out.insert(out.end(), 16, 0);
        // Moves on by the entry's size, which is right only because the loop below writes the data
        // in the same order and without padding.
        data_at += e.data.size();
    }
    for (const Entry &e : p_entries) {
        out.insert(out.end(), e.data.begin(), e.data.end());
    }
    return out;
}

// Because 7 is odd, the values repeat only after 256 bytes, so a read that starts a few bytes off
// gives different data. Seed 1 gives 1, 8, 15 and so on.
Bytes pattern(size_t p_size, uint8_t p_seed) {
    Bytes out(p_size);
    for (size_t i = 0; i < p_size; i++) {
        out[i] = (uint8_t)(p_seed + i * 7);
    }
    return out;
}

std::string utf8(const String &p_string) {
    // The std::string copies the characters before the temporary returned by utf8() goes away at
    // the end of the statement.
    return p_string.utf8().get_data();
}

// Reads through the static FileAccess interface, so the path is resolved as it would be for any
// caller and may come from a pack or from the host file system.
Bytes read_all(const char *p_path) {
    Vector<uint8_t> data = FileAccess::get_file_as_array(p_path);
    return Bytes(data.ptr(), data.ptr() + data.size());
}

// An OS whose embedded pack offset a test can choose; set section before mounting, since it starts
// at 0.
class EmbeddingOS : public OS {
public:
    uint64_t section = 0;
    uint64_t get_embedded_pack_offset() const override { return section; }
};

// A memory file system and a registry with the ".pck" reader, as start-up makes it.
class PackTest : public ::testing::Test {
protected:
    MemoryFileSystem fs;
    PackedData *packs = nullptr;

    void SetUp() override {
        packs = memnew(PackedData);
        packs->add_pack_source(memnew(PackedSourcePCK));
    }
    void TearDown() override {
        memdelete(packs);
        EXPECT_EQ(PackedData::get_singleton(), nullptr);
        // Catches a handle left open by a mount or a read. The FileAccessRef variables of a test
        // body are already gone when TearDown runs.
        EXPECT_EQ(MemoryFile::live_count(), 0);
    }

    // The order matters: the damage test patches the first entry and the offset test reads the
    // second by index. The 300 bytes of b.bin go past one full cycle of pattern().
    const std::vector<Entry> sample = {
        {"res://a.txt", bytes_of("hello")},
        {"res://dir/b.bin", pattern(300, 1)},
        {"res://dir/sub/c.txt", bytes_of("deep")},
    };
};

// -- Mounting -------------------------------------------------------------------------------------

TEST_F(PackTest, MountedPackServesEveryFileByteForByte) {
    fs.add("/p.pck", build_pack(sample));
    ReportCounter reports;
    ASSERT_TRUE(packs->add_pack("/p.pck", true, 0));
    for (const Entry &e : sample) {
        EXPECT_EQ(read_all(e.path.c_str()), e.data) << e.path;
    }
    EXPECT_EQ(reports.count(), 0);
}

TEST_F(PackTest, PackInsideALargerFileMountsAtItsOffset) {
    // The pack as written on its own: the mount offset is added to every stored offset.
    Bytes file = pattern(1000, 9);
    // Built with base 0, so b.bin is stored with offset 246 and its bytes are found at 1000 + 246
    // = 1246 in the larger file.
    Bytes pack = build_pack(sample);
    file.insert(file.end(), pack.begin(), pack.end());
    fs.add("/game.bin", file);

    ASSERT_TRUE(packs->add_pack("/game.bin", true, 1000));
    EXPECT_EQ(read_all("res://dir/b.bin"), sample[1].data);
}

TEST_F(PackTest, PackAttachedToAnExecutableIsFoundFromItsTrailer) {
    const uint64_t exe_size = 517;
    PackOptions options;
    options.base = exe_size; // offsets count from the start of the executable
    Bytes file = pattern(exe_size, 3);
    Bytes pack = build_pack(sample, options);
    file.insert(file.end(), pack.begin(), pack.end());
    // The trailer is the pack's size and then the magic number, so it can be read backwards from
    // the end of the file. Here the file has 517 + 550 + 12 = 1079 bytes, and 1079 - 12 - 550
    // leads back to the header at 517.
    put_64(file, pack.size());
    put_32(file, 0x43505856);
    fs.add("/game.exe", file);

    ReportCounter reports;
    ASSERT_TRUE(packs->add_pack("/game.exe", true, 0));
    EXPECT_EQ(read_all("res://dir/sub/c.txt"), bytes_of("deep"));
    EXPECT_EQ(reports.count(), 0);
}

TEST_F(PackTest, PackInAnExecutableSectionIsFoundNearItsStart) {
    EmbeddingOS os;
    // The section starts three bytes before the header and no trailer is written, so the mount
    // succeeds only if the reader searches forward from the offset the OS gives. Stored offsets
    // still count from the start of the file: a.txt lies at 603 + 241 = 844.
    os.section = 600;
    PackOptions options;
    options.base = 603; // the header lies a few bytes into the section
    Bytes file = pattern(603, 5);
    Bytes pack = build_pack(sample, options);
    file.insert(file.end(), pack.begin(), pack.end());
    fs.add("/game.exe", file);

    ASSERT_TRUE(packs->add_pack("/game.exe", true, 0));
    EXPECT_EQ(read_all("res://a.txt"), bytes_of("hello"));
}

TEST_F(PackTest, VersionsAreCheckedBeforeTheDirectory) {
    // The format version must match, while the engine version may be older but not newer, with the
    // major number deciding first: 2.1 mounts and 4.0 does not. A null message means that the
    // mount must be silent.
    const struct {
        uint32_t version, major, minor;
        bool mounts;
        const char *message;
    } cases[] = {
        {2, 3, 5, false, "Pack version unsupported: 2."},
        {1, 3, 6, false, "Pack created with a newer version of the engine: 3.6."},
        {1, 4, 0, false, "Pack created with a newer version of the engine: 4.0."},
        {1, 3, 4, true, nullptr},
        {1, 2, 1, true, nullptr},
    };
    for (const auto &c : cases) {
        PackOptions options;
        options.version = c.version;
        options.major = c.major;
        options.minor = c.minor;
        fs.add("/v.pck",
               build_pack({{"res://v" + std::to_string(c.version) + std::to_string(c.major) + std::to_string(c.minor),
                            bytes_of("x")}},
                          options));
        ReportCounter reports;
        EXPECT_EQ(packs->add_pack("/v.pck", true, 0), c.mounts);
        if (c.message) {
            ASSERT_EQ(reports.count(), 1);
            EXPECT_EQ(reports.error(0), "Method failed. Returning: false");
            EXPECT_EQ(reports.last().message, c.message);
        } else {
            EXPECT_EQ(reports.count(), 0);
        }
    }
}

TEST_F(PackTest, ForeignFilesAreDeclinedQuietlyExceptAtAnOffset) {
    fs.add("/plain.txt", bytes_of("just some text that is not a pack at all"));
    ReportCounter reports;
    // With offset 0, a file that is no pack, or no file at all, is an ordinary "no" without a
    // report. Naming an offset, as further down, turns the same refusal into a reported error.
    EXPECT_FALSE(packs->add_pack("/plain.txt", true, 0));
    EXPECT_FALSE(packs->add_pack("/missing.pck", true, 0));
    EXPECT_EQ(reports.count(), 0);

    EXPECT_FALSE(packs->add_pack("/plain.txt", true, 5));
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Method failed. Returning: false");
    EXPECT_EQ(reports.last().message, "Loading self-contained executable with offset not supported.");
}

TEST_F(PackTest, ReplaceFlagDecidesWhichPackKeepsAPath) {
    fs.add("/a.pck", build_pack({{"res://x.txt", bytes_of("from A")}}));
    fs.add("/b.pck", build_pack({{"res://x.txt", bytes_of("from B")}, {"res://y.txt", bytes_of("y")}}));

    ASSERT_TRUE(packs->add_pack("/a.pck", true, 0));
    // The flag works path by path: x.txt stays with the first pack, but y.txt, which is new, is
    // still added from the second.
    ASSERT_TRUE(packs->add_pack("/b.pck", false, 0));
    EXPECT_EQ(read_all("res://x.txt"), bytes_of("from A"));
    EXPECT_EQ(read_all("res://y.txt"), bytes_of("y"));
    ASSERT_TRUE(packs->add_pack("/b.pck", true, 0));
    EXPECT_EQ(read_all("res://x.txt"), bytes_of("from B"));
}

TEST_F(PackTest, NegativeOrZeroCountMountsNothing) {
    Bytes pack = build_pack({});
    fs.add("/empty.pck", pack);
    EXPECT_TRUE(packs->add_pack("/empty.pck", true, 0));
    // The count is read as a signed number, so this is -2147483647. Like a count of 0 it gives no
    // entries, and the mount still succeeds.
    patch_32(pack, 84, 0x80000001u);
    fs.add("/negative.pck", pack);
    EXPECT_TRUE(packs->add_pack("/negative.pck", true, 0));
}

// A damaged pack is refused with a report and registers none of its entries; nothing is read
// past the end of the file and nothing is allocated from a count it gives.
TEST_F(PackTest, DamagedPacksAreRefusedWhole) {
    const Bytes good = build_pack(sample);
    const size_t first_entry = 88;
    const size_t first_path_len = sample[0].path.size();
    const size_t first_offset_at = first_entry + 4 + first_path_len;
    const size_t first_size_at = first_offset_at + 8;

    struct Damage {
        const char *name;
        Bytes bytes;
    };
    std::vector<Damage> damages;
    // The cut at byte 148 falls inside the second entry's path, after a complete first entry that
    // ends at 135. The checks below therefore show that an entry which was read correctly is not
    // registered when a later one fails.
    damages.push_back({"directory cut short", Bytes(good.begin(), good.begin() + first_entry + 60)});
    {
        Bytes b = good;
        // The largest positive signed count, in a file of 550 bytes.
        patch_32(b, 84, 0x7FFFFFFF);
        damages.push_back({"huge count", b});
    }
    {
        Bytes b = good;
        patch_32(b, first_entry, 0xFFFFFFFF);
        damages.push_back({"huge path length", b});
    }
    {
        Bytes b = good;
        // Only the low half needs patching, as the high half is already 0. The offset becomes 560
        // in a file of 550 bytes.
        patch_32(b, first_offset_at, (uint32_t)good.size() + 10);
        damages.push_back({"data offset past the end", b});
    }
    {
        Bytes b = good;
        // The offset of 241 stays valid; it is offset plus size, 241 + 65536, that runs past the
        // end.
        patch_32(b, first_size_at, 0x10000);
        damages.push_back({"data size past the end", b});
    }
    {
        Bytes b = good;
        // Both halves together make the largest 64-bit value. Adding the size of 5 wraps round to
        // 4, so a plain test of offset + size against the file length would let it through.
        patch_32(b, first_offset_at, 0xFFFFFFFF);
        patch_32(b, first_offset_at + 4, 0xFFFFFFFF);
        damages.push_back({"data offset wrapping around", b});
    }
    {
        Bytes b = good;
        b[first_entry + 4 + 6] = 0xC0; // an overlong form inside "res://a.txt"
        b[first_entry + 4 + 7] = 0xAF;
        damages.push_back({"path not UTF-8", b});
    }
    // The cut falls among the 16 zero words, before the entry count at 84.
    damages.push_back({"header cut short", Bytes(good.begin(), good.begin() + 40)});
    {
        Bytes b = pattern(64, 2);
        // The trailer claims 2^40 bytes in a file of 76, so stepping back by that length would
        // land before the start of the file.
        put_64(b, 1ull << 40);
        put_32(b, 0x43505856);
        damages.push_back({"trailer length larger than the file", b});
    }

    for (const Damage &d : damages) {
        fs.add("/bad.pck", d.bytes);
        ReportCounter reports;
        EXPECT_FALSE(packs->add_pack("/bad.pck", true, 0)) << d.name;
        // The number of reports may differ from one kind of damage to another, so only a minimum
        // is required.
        EXPECT_GE(reports.count(), 1) << d.name;
        EXPECT_FALSE(packs->has_path("res://a.txt")) << d.name;
        EXPECT_FALSE(packs->has_directory("res://dir")) << d.name;
        // A refused mount must also close the file it opened.
        EXPECT_EQ(MemoryFile::live_count(), 0) << d.name;
    }
}

// -- Opening packed files -------------------------------------------------------------------------

TEST_F(PackTest, ReadingPrefersThePackWritingUsesTheHostFile) {
    fs.add("/p.pck", build_pack(sample));
    fs.add("res://a.txt", bytes_of("host"));
    ASSERT_TRUE(packs->add_pack("/p.pck", true, 0));

    FileAccessRef packed = FileAccess::open("res://a.txt", FileAccess::READ);
    ASSERT_TRUE(packed);
    EXPECT_EQ(utf8(packed->get_as_utf8_string()), "hello");

    // Starts as an error so that the check for OK proves open() wrote to it.
    Error err = ERR_BUG;
    FileAccessRef host = FileAccess::open("res://a.txt", FileAccess::READ_WRITE, &err);
    ASSERT_TRUE(host);
    EXPECT_EQ(err, OK);
    EXPECT_EQ(utf8(host->get_as_utf8_string()), "host");

    // Keys hash the text as it stands.
    EXPECT_FALSE(packs->has_path("res://./a.txt"));
    // The "./" is not resolved on the way to the host file either, so open finds neither of the
    // two files named a.txt.
    EXPECT_EQ(FileAccess::open("res://./a.txt", FileAccess::READ), nullptr);
}

TEST_F(PackTest, EntryWithoutDataIsSkippedByOpenButExists) {
    PackOptions options;
    options.zero_offsets = true;
    fs.add("/p.pck", build_pack({{"res://z.txt", Bytes()}}, options));
    ASSERT_TRUE(packs->add_pack("/p.pck", true, 0));

    // An offset of 0 keeps the path known but without contents: has_path says yes and
    // try_open_path gives null. FileAccess::open then goes on to the host file.
    EXPECT_TRUE(packs->has_path("res://z.txt"));
    EXPECT_EQ(packs->try_open_path("res://z.txt"), nullptr);
    // Asked before the host file is added, so the answer can come only from the pack.
    EXPECT_TRUE(FileAccess::exists("res://z.txt"));

    fs.add("res://z.txt", bytes_of("on disk"));
    FileAccessRef f = FileAccess::open("res://z.txt", FileAccess::READ);
    ASSERT_TRUE(f);
    EXPECT_EQ(utf8(f->get_as_utf8_string()), "on disk");
}

TEST_F(PackTest, VanishedPackFallsBackToTheHostFile) {
    fs.add("/p.pck", build_pack(sample));
    ASSERT_TRUE(packs->add_pack("/p.pck", true, 0));
    // Mounting keeps the pack's path, not an open handle, so the loss shows only when an entry is
    // opened. That is reported once, and open falls back to the host file.
    fs.remove("/p.pck");
    fs.add("res://a.txt", bytes_of("host"));

    ReportCounter reports;
    FileAccessRef f = FileAccess::open("res://a.txt", FileAccess::READ);
    ASSERT_TRUE(f);
    EXPECT_EQ(utf8(f->get_as_utf8_string()), "host");
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"!f\" is true.");
    EXPECT_EQ(reports.last().message, "Can't open pack-referenced file '/p.pck'.");
}

TEST_F(PackTest, PackedFileReadsStopAtItsEnd) {
    // The data of the second entry follows directly, so a read beyond the eighth byte would bring
    // in the "n" of "next".
    fs.add("/p.pck", build_pack({{"res://f.bin", Bytes{1, 2, 3, 4, 5, 6, 7, 8}}, {"res://g", bytes_of("next")}}));
    ASSERT_TRUE(packs->add_pack("/p.pck", true, 0));
    FileAccessRef f = FileAccess::open("res://f.bin", FileAccess::READ);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->get_len(), 8u);

    f->seek(4);
    uint8_t out[10] = {};
    // From position 4 only 4 of the 10 bytes exist, yet the position moves by the full request, to
    // 14.
    EXPECT_EQ(f->get_buffer(out, 10), 4u);
    EXPECT_EQ(out[0], 5);
    EXPECT_EQ(out[4], 0); // nothing of the next entry
    EXPECT_TRUE(f->eof_reached());
    EXPECT_EQ(f->get_position(), 14u);
    EXPECT_EQ(f->get_error(), ERR_FILE_EOF);
    EXPECT_EQ(f->get_buffer(out, 1), 0u);

    // Seeking back inside the file clears the end flag. Reading the last byte leaves it clear, and
    // only the next read sets it.
    f->seek(7);
    EXPECT_FALSE(f->eof_reached());
    EXPECT_EQ(f->get_8(), 8);
    EXPECT_EQ(f->get_8(), 0);
    EXPECT_TRUE(f->eof_reached());
    // Seeking beyond the length of 8 sets the flag at once, without a read.
    f->seek(9);
    EXPECT_TRUE(f->eof_reached());
    f->seek_end(-2);
    EXPECT_FALSE(f->eof_reached());
    f->set_endian_swap(true);
    // The position is 6, where the bytes are 7 and 8. With swapping on, the first byte is the high
    // one; without it the result would be 0x0807.
    EXPECT_EQ(f->get_16(), 0x0708);
    // The position is now exactly the length, but no read went past it, so there is no error.
    // FileAccessMemory differs here and gives ERR_FILE_EOF at its length.
    EXPECT_EQ(f->get_error(), OK);
}

TEST_F(PackTest, PackedFilesAreReadOnly) {
    fs.add("/p.pck", build_pack(sample));
    ASSERT_TRUE(packs->add_pack("/p.pck", true, 0));
    FileAccessRef f = FileAccess::open("res://a.txt", FileAccess::READ);
    ASSERT_TRUE(f);

    ReportCounter reports;
    f->store_8(1);
    f->store_string("more");
    f->flush();
    EXPECT_EQ(f->reopen("res://a.txt", FileAccess::READ), ERR_UNAVAILABLE);
    // One report for each refused call; store_string makes only one, however long its text.
    ASSERT_EQ(reports.count(), 4);
    EXPECT_EQ(reports.error(0), "Method failed.");
    EXPECT_EQ(reports.error(3), "Method failed. Returning: ERR_UNAVAILABLE");
    EXPECT_EQ(utf8(f->get_as_utf8_string()), "hello");
    EXPECT_TRUE(f->get_path().empty());
    // An open packed handle does not look paths up in the registry, so it denies even its own
    // path.
    EXPECT_FALSE(f->file_exists("res://a.txt"));

    // Packed paths have no modification time, which shows as 0, and permissions are refused for
    // files and directories alike.
    EXPECT_EQ(FileAccess::get_modified_time("res://a.txt"), 0u);
    EXPECT_EQ(FileAccess::set_unix_permissions("res://a.txt", 0644), ERR_UNAVAILABLE);
    EXPECT_EQ(FileAccess::set_unix_permissions("res://dir/sub", 0755), ERR_UNAVAILABLE);
}

// -- The registry's tree and the pack directories -------------------------------------------------

class PackedDirTest : public ::testing::Test {
protected:
    PackedData *packs = nullptr;

    void SetUp() override {
        packs = memnew(PackedData);
        const char *paths[] = {"res://icon.png", "res://a/b/c.txt", "res://folder/", "res://a/x.txt",
                               "res://a/b",      "res://a/x.txt",   "res://a/.hid",  "res://a/B.txt"};
        for (const char *p : paths) {
            // Only the tree is built: "/p.pck" does not exist, and the offset and size are never
            // used because no test of this fixture opens a file.
            packs->add_path("/p.pck", p, 100, 1, nullptr, nullptr, false);
        }
    }
    void TearDown() override { memdelete(packs); }

    static std::vector<std::string> list(DirAccess *p_dir) {
        std::vector<std::string> names;
        EXPECT_EQ(p_dir->list_dir_begin(), OK);
        // An empty name ends the listing. current_is_dir describes the name returned last, so it
        // has to be asked before the next get_next.
        for (String n = p_dir->get_next(); !n.empty(); n = p_dir->get_next()) {
            names.push_back(utf8(n) + (p_dir->current_is_dir() ? "/" : ""));
        }
        p_dir->list_dir_end();
        return names;
    }
};

TEST_F(PackedDirTest, ListingGivesDirectoriesThenFilesInOrder) {
    DirAccessPack d;
    // Directories come first, and each group is sorted by character code rather than by order of
    // registration. This is why ".hid" and "B.txt" stand before "b" in the listing below.
    EXPECT_EQ(list(&d), (std::vector<std::string>{"a/", "folder/", "icon.png"}));
    ASSERT_EQ(d.change_dir("a"), OK);
    // "b" is a directory and, registered as a path of its own, a file too; x.txt once.
    EXPECT_EQ(list(&d), (std::vector<std::string>{"b/", ".hid", "B.txt", "b", "x.txt"}));
    ASSERT_EQ(d.change_dir("res://folder"), OK);
    EXPECT_TRUE(list(&d).empty());
    // After list_dir_end there is no current entry, so both calls give an empty answer instead of
    // the last one.
    EXPECT_EQ(d.get_next(), String());
    EXPECT_FALSE(d.current_is_hidden());
    EXPECT_TRUE(packs->has_path("res://folder/"));
}

TEST_F(PackedDirTest, ChangeDirResolvesRelativeAndAbsolutePaths) {
    DirAccessPack d;
    const struct {
        const char *path;
        Error result;
        const char *after;
    } steps[] = {
        {"..", ERR_INVALID_PARAMETER, "res://"},
        {"res://..", OK, "res://"},
        {"a", OK, "res://a"},
        {"..", OK, "res://"},
        {"a/..", OK, "res://"},
        {"", OK, "res://"},
        {".", OK, "res://"},
        {"a\\b", OK, "res://a/b"},
        {"missing", ERR_INVALID_PARAMETER, "res://a/b"},
        {"res://a", OK, "res://a"},
        {"b", OK, "res://a/b"},
        {"/folder", OK, "res://folder"},
        {"res://a/b/c.txt", ERR_INVALID_PARAMETER, "res://folder"},
    };
    for (const auto &s : steps) {
        EXPECT_EQ(d.change_dir(s.path), s.result) << s.path;
        EXPECT_EQ(utf8(d.get_current_dir()), s.after) << s.path;
    }
}

TEST_F(PackedDirTest, ExistenceTestsTellFilesFromDirectories) {
    DirAccessPack d;
    EXPECT_TRUE(d.file_exists("res://a/b/c.txt"));
    EXPECT_TRUE(d.file_exists("icon.png"));
    EXPECT_FALSE(d.file_exists("res://a/b/"));
    EXPECT_FALSE(d.file_exists("res://folder"));
    EXPECT_TRUE(d.dir_exists("res://a/b"));
    EXPECT_FALSE(d.dir_exists("res://icon.png"));
    EXPECT_TRUE(packs->has_directory("res://a/b"));
    EXPECT_FALSE(packs->has_directory("res://a/x.txt"));
    DirAccessRef opened(packs->try_open_directory("res://a"));
    ASSERT_TRUE(opened);
    EXPECT_EQ(utf8(opened->get_current_dir()), "res://a");
}

TEST_F(PackedDirTest, WritingOperationsAreUnavailable) {
    DirAccessPack d;
    EXPECT_EQ(d.make_dir("new"), ERR_UNAVAILABLE);
    EXPECT_EQ(d.remove("icon.png"), ERR_UNAVAILABLE);
    EXPECT_EQ(d.rename("icon.png", "i.png"), ERR_UNAVAILABLE);
    // Links fail with FAILED, not with ERR_UNAVAILABLE like the other operations.
    EXPECT_EQ(d.create_link("a", "l"), FAILED);
    EXPECT_FALSE(d.dir_exists("new"));
    EXPECT_TRUE(d.file_exists("icon.png"));
    EXPECT_EQ(utf8(d.get_filesystem_type()), "PCK");
    EXPECT_EQ(d.get_drive_count(), 0);
    EXPECT_EQ(d.get_current_drive(), 0);
}

TEST_F(PackedDirTest, ResourceDirectoriesServedFromPacksOnceRegistered) {
    // The create function is static and shared with every other test in the process, so it is kept
    // here and put back at the end.
    DirAccess::CreateFunc saved = DirAccess::get_create_func(DirAccess::ACCESS_RESOURCES);
    DirAccess::make_default<DirAccessPack>(DirAccess::ACCESS_RESOURCES);
    {
        Error err = ERR_BUG;
        DirAccessRef d = DirAccess::open("res://a/b", &err);
        ASSERT_TRUE(d);
        EXPECT_EQ(err, OK);
        EXPECT_EQ(list(d), (std::vector<std::string>{"c.txt"}));
    }
    DirAccess::set_create_func(DirAccess::ACCESS_RESOURCES, saved);
}

TEST(PackedData, RegistryFreesItsWholeTreeEvenWhenVeryDeep) {
    // Taken before the inner block and compared after it, so that the registry's destructor has
    // run by then.
    const uint64_t blocks_before = Memory::get_alloc_count();
    {
        PackedData packs;
        EXPECT_EQ(PackedData::get_singleton(), &packs);
        std::string deep = "res://";
        // Makes 200000 nested directories. Freeing them with one recursive call per level could
        // use up the stack, so the destructor has to cope with any depth.
        for (int i = 0; i < 200000; i++) {
            deep += "d/";
        }
        deep += "leaf";
        packs.add_path("/p.pck", deep.c_str(), 1, 1, nullptr, nullptr, false);
        // A second, shallow branch, so that the tree to be freed is more than a single chain.
        packs.add_path("/p.pck", "res://a/b/c/d.txt", 1, 1, nullptr, nullptr, false);
        EXPECT_TRUE(packs.has_path(deep.c_str()));
    }
    EXPECT_EQ(PackedData::get_singleton(), nullptr);
    EXPECT_EQ(Memory::get_alloc_count(), blocks_before);
}

} // namespace
