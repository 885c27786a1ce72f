/*
 * Builds packs from files in a temporary tree and checks them in two ways: by reading header and
 * entry fields straight from the bytes, and by mounting the pack and opening its files through the
 * engine's reader. A pack is made in the order pck_start, add_file for each source, then flush,
 * and it appears under its target name at the flush. Other tests change or delete a source between
 * add_file and flush, or drop a packer without flushing, and compare the directory afterwards.
 */
#include "core/io/pck_packer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "core/config/project_settings.h"
#include "core/io/file_access_pack.h"
#include "tests/drivers/unix/unix_file_layer.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Reads a little-endian word. The cast to uint8_t stops a byte such as 0x80 from being
// sign-extended into the higher bits. There is no bounds check, so four bytes must exist from
// p_at.
uint32_t get32(const std::string &p_data, size_t p_at) {
    uint32_t value = 0;
    for (int i = 0; i < 4; i++) {
        value |= uint32_t((uint8_t)p_data[p_at + i]) << (8 * i);
    }
    return value;
}

uint64_t get64(const std::string &p_data, size_t p_at) {
    // The low word comes first. The high word is widened before the shift, because shifting a
    // 32-bit value by 32 is undefined.
    return get32(p_data, p_at) | (uint64_t(get32(p_data, p_at + 4)) << 32);
}

class PCKPackerTest : public UnixFileLayerTest {
protected:
    std::set<std::string> listing() const {
        std::set<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(tree.path(""))) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    // Reads a file through a registry that mounted only p_pack.
    std::string read_packed(const String &p_pack, const String &p_path) {
        // A registry local to the call means that a pack mounted by an earlier call cannot answer
        // for this one.
        PackedData packs;
        packs.add_pack_source(memnew(PackedSourcePCK));
        EXPECT_TRUE(packs.add_pack(p_pack, false, 0));
        FileAccessRef f(packs.try_open_path(p_path));
        if (!f) {
            // A marker instead of an empty string keeps a missing file apart from an empty one.
            return "<missing>";
        }
        std::string out(f->get_len(), '\0');
        f->get_buffer((uint8_t *)out.data(), out.size());
        return out;
    }
};

TEST_F(PCKPackerTest, ThePackReaderReadsWhatThePackerWrote) {
    tree.write("ten.bin", "0123456789");
    // 70003 bytes with a distinct tail, so a copy that stops short or loses its last piece is
    // noticed.
    tree.write("big.bin", std::string(70000, 'x') + "end");
    for (int alignment : {0, 16}) {
        SCOPED_TRACE(alignment);
        // The pack of the previous pass must go, or the check that nothing exists before the flush
        // would see it.
        std::filesystem::remove(tree.path("out.pck"));
        Ref<PCKPacker> packer;
        packer.instance();
        ASSERT_EQ(packer->pck_start(host("out.pck"), alignment), OK);
        ASSERT_EQ(packer->add_file("res://ten.bin", host("ten.bin")), OK);
        ASSERT_EQ(packer->add_file("res://dir/big.bin", host("big.bin")), OK);
        // A source that cannot be opened is refused at once and adds no entry: the file count read
        // below is still 2, and the packer goes on to flush.
        EXPECT_EQ(packer->add_file("res://gone.bin", host("gone.bin")), ERR_FILE_CANT_OPEN);
        EXPECT_FALSE(tree.exists("out.pck")); // written beside the target until the flush
        ASSERT_EQ(packer->flush(), OK);

        const std::string pack = tree.read("out.pck");
        EXPECT_EQ(pack.substr(0, 4), "VXPC");
        EXPECT_EQ(get32(pack, 4), 1u);
        EXPECT_EQ(get32(pack, 8), 3u);
        EXPECT_EQ(get32(pack, 12), 5u);
        EXPECT_EQ(get32(pack, 84), 2u); // file count after 4 x 5 + 64 header bytes
        const size_t entry = 88 + 4 + std::string("res://ten.bin").size();
        const uint64_t offset = get64(pack, entry);
        EXPECT_EQ(get64(pack, entry + 8), 10u);
        EXPECT_EQ(pack.substr(entry + 16, 16), std::string(16, '\0')); // MD5 left as zeros
        if (alignment) {
            EXPECT_EQ(offset % 16, 0u);
            EXPECT_EQ(pack.size() % 16, 0u);
        }
        EXPECT_EQ(pack.substr(offset, 10), "0123456789");

        EXPECT_EQ(read_packed(host("out.pck"), "res://ten.bin"), "0123456789");
        EXPECT_EQ(read_packed(host("out.pck"), "res://dir/big.bin"), std::string(70000, 'x') + "end");
    }
}

TEST_F(PCKPackerTest, ASourceThatShrankIsStoredAsItIsNow) {
    tree.write("shrinks.bin", "0123456789");
    tree.write("after.bin", "after");
    Ref<PCKPacker> packer;
    packer.instance();
    ASSERT_EQ(packer->pck_start(host("out.pck")), OK);
    ASSERT_EQ(packer->add_file("res://shrinks.bin", host("shrinks.bin")), OK);
    ASSERT_EQ(packer->add_file("res://after.bin", host("after.bin")), OK);
    // The source had 10 bytes when it was added and has 4 at the flush, so a size remembered from
    // add_file would be wrong.
    tree.write("shrinks.bin", "0123");
    ASSERT_EQ(packer->flush(), OK);
    EXPECT_EQ(read_packed(host("out.pck"), "res://shrinks.bin"), "0123"); // its entry says 4 bytes
    // The file behind the shrunken one must still be found at its own offset.
    EXPECT_EQ(read_packed(host("out.pck"), "res://after.bin"), "after");
}

TEST_F(PCKPackerTest, FailuresLeaveNoPack) {
    Ref<PCKPacker> packer;
    packer.instance();
    ReportCounter reports;
    EXPECT_EQ(packer->flush(), ERR_INVALID_PARAMETER);
    EXPECT_EQ(reports.last().message, "File must be opened before use.");
    EXPECT_EQ(packer->pck_start(host("no/such/dir/out.pck")), ERR_CANT_CREATE);
    EXPECT_EQ(reports.last().message, "Can't open file to write: " + utf8(host("no/such/dir/out.pck")) + ".");

    // A source deleted before the flush fails the pack; nothing is left under the target's name.
    const std::set<std::string> before = listing();
    // Written after the listing was taken and removed before the flush, so it does not disturb the
    // comparison at the end.
    tree.write("vanishes.bin", "x");
    ASSERT_EQ(packer->pck_start(host("out.pck")), OK);
    ASSERT_EQ(packer->add_file("res://vanishes.bin", host("vanishes.bin")), OK);
    std::filesystem::remove(tree.path("vanishes.bin"));
    EXPECT_EQ(packer->flush(), ERR_FILE_CANT_OPEN);
    EXPECT_FALSE(tree.exists("out.pck"));
    EXPECT_EQ(listing(), before); // no temporary file left either
}

TEST_F(PCKPackerTest, AUsersOwnTmpFileBesideThePackIsNeverTouched) {
    tree.write("one.bin", "1");
    tree.write("out.pck.tmp", "the user's own");
    Ref<PCKPacker> packer;
    packer.instance();
    ASSERT_EQ(packer->pck_start(host("out.pck")), OK);
    ASSERT_EQ(packer->add_file("res://one.bin", host("one.bin")), OK);
    ASSERT_EQ(packer->flush(), OK);
    EXPECT_EQ(read_packed(host("out.pck"), "res://one.bin"), "1");
    // The second pack aims at a target that already exists. Dropping the packer must leave both
    // the finished pack and the neighbouring file as they were.
    ASSERT_EQ(packer->pck_start(host("out.pck")), OK);
    packer.unref(); // a pack never flushed
    EXPECT_EQ(tree.read("out.pck.tmp"), "the user's own");
    EXPECT_EQ(read_packed(host("out.pck"), "res://one.bin"), "1");
}

TEST_F(PCKPackerTest, APackedProjectIsFoundAsTheMainPack) {
    tree.write("src/project.vexel", "config_version=4\n\n[application]\n\nconfig/name=\"Packed by the packer\"\n");
    Ref<PCKPacker> packer;
    packer.instance();
    ASSERT_EQ(packer->pck_start(host("game.pck"), 16), OK);
    ASSERT_EQ(packer->add_file("res://project.vexel", host("src/project.vexel")), OK);
    ASSERT_EQ(packer->flush(), OK);

    // What start-up does with --main-pack: the registry with the ".pck" reader, then the search.
    PackedData *packs = memnew(PackedData);
    packs->add_pack_source(memnew(PackedSourcePCK));
    ProjectSettings *settings = memnew(ProjectSettings);
    EXPECT_EQ(settings->_setup(host("src"), host("game.pck")), OK);
    // The source folder holds the same project file, so the name alone would not show where it was
    // read from; this check does.
    EXPECT_TRUE(settings->is_using_pack());
    EXPECT_EQ(utf8(settings->get_setting("application/config/name")), "Packed by the packer");
    // Freed in reverse order of creation, so the registry outlives the settings that used it.
    memdelete(settings);
    memdelete(packs);
}

} // namespace
