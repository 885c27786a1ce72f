/*
 * Builds compressed files in memory and checks what FileAccessCompressed makes of them. blocks_of
 * cuts and compresses plain bytes, build_file adds header, size table and closing magic, and
 * fs.add puts the result under a name that reopen finds. Since the tests assemble the file
 * themselves, they can swap a block or spoil a header field before opening it. A ReportCounter is
 * created before the call under test so that it catches its reports, and MemoryFile::live_count
 * tells whether a base file was left open.
 */
#include "core/io/file_access_compressed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/core/io/memory_files.h"
#include "tests/test_utils/report_counter.h"

// Reading hand-built files: the header and block checks, and what a bad block does to reading.
// Writing needs real files and is tested with the host file layer
// (tests/drivers/unix/file_access_compressed_test.cpp).

namespace {

// Lowest byte first, as the header and the block table store numbers: 4096 becomes 00 10 00 00.
void put_32(Bytes &r_out, uint32_t p_value) {
    for (int i = 0; i < 4; i++) {
        r_out.push_back((uint8_t)(p_value >> (8 * i)));
    }
}

// The buffer starts at the largest size the mode can need and is cut to the size produced, because
// that length goes into the block table. A negative result gives an empty block; passed on to
// resize it would become a huge unsigned size.
Bytes compress_block(const Bytes &p_plain, Compression::Mode p_mode) {
    Bytes out(Compression::get_max_compressed_buffer_size((int)p_plain.size(), p_mode));
    const int size = Compression::compress(out.data(), p_plain.data(), (int)p_plain.size(), p_mode);
    out.resize(size < 0 ? 0 : size);
    return out;
}

// Without the i >> 5 term the bytes would repeat every 256 and all full blocks would be equal.
// With it, neighbouring 4096-byte blocks differ by 128 at the same offset; the pattern repeats
// after 8192 bytes.
Bytes pattern(size_t p_size, uint8_t p_seed) {
    Bytes out(p_size);
    for (size_t i = 0; i < p_size; i++) {
        out[i] = (uint8_t)(p_seed + i * 7 + (i >> 5));
    }
    return out;
}

// The defaults suit a valid file, so a test changes just the field it is about. The magic must
// have 4 characters, or the fixed offsets used below no longer hold. block_size and total both
// count plain bytes, not compressed ones.
struct Header {
    std::string magic = "XCMP";
    uint32_t mode = Compression::MODE_ZSTD;
    uint32_t block_size = 4096;
    uint32_t total = 0;
};

// Header, the table of the given compressed blocks, the blocks, the magic again.
Bytes build_file(const Header &p_header, const std::vector<Bytes> &p_blocks) {
    Bytes out(p_header.magic.begin(), p_header.magic.end());
    put_32(out, p_header.mode);
    put_32(out, p_header.block_size);
    put_32(out, p_header.total);
    // The header takes 16 bytes, so the size of block i sits at offset 16 + 4 * i. All sizes come
    // before the first block, hence two loops.
    for (const Bytes &b : p_blocks) {
        put_32(out, (uint32_t)b.size());
    }
    for (const Bytes &b : p_blocks) {
        out.insert(out.end(), b.begin(), b.end());
    }
    out.insert(out.end(), p_header.magic.begin(), p_header.magic.end());
    return out;
}

// The blocks of p_plain as this format cuts them.
std::vector<Bytes> blocks_of(const Bytes &p_plain, Compression::Mode p_mode, uint32_t p_block_size = 4096) {
    std::vector<Bytes> blocks;
    // One more than the number of full blocks, so the last block is shorter than block_size and
    // may be empty: 100 bytes give 1 block, 12388 give 4 with 100 bytes in the last, 12288 give 4
    // with an empty last one. Rounding up instead would leave the table an entry short at exact
    // multiples.
    const size_t count = p_plain.size() / p_block_size + 1;
    for (size_t i = 0; i < count; i++) {
        const size_t from = i * p_block_size;
        const size_t to = std::min(p_plain.size(), from + p_block_size);
        blocks.push_back(compress_block(Bytes(p_plain.begin() + from, p_plain.begin() + to), p_mode));
    }
    return blocks;
}

// The Header default for block_size has to equal the default p_block_size of blocks_of, or the
// header would describe other cuts than those made.
Bytes file_of(const Bytes &p_plain, Compression::Mode p_mode) {
    Header h;
    h.mode = p_mode;
    h.total = (uint32_t)p_plain.size();
    return build_file(h, blocks_of(p_plain, p_mode));
}

// A failed get_buffer returns (uint64_t)-1, which is above p_length. It becomes an empty result
// here, since resize would throw on it.
Bytes read_all(FileAccess &p_file, uint64_t p_length) {
    Bytes out(p_length);
    const uint64_t got = p_file.get_buffer(out.data(), p_length);
    out.resize(got > p_length ? 0 : got);
    return out;
}

class CompressedReadTest : public ::testing::Test {
protected:
    MemoryFileSystem fs;
};

} // namespace

// The 12388 bytes make three full blocks and one of 100. The first read takes all of block 0 and
// 904 bytes of block 1; the seeks then go forward into the short last block and back into block 0.
TEST_F(CompressedReadTest, ReadsAndSeeksAcrossBlocks) {
    const Bytes plain = pattern(3 * 4096 + 100, 3);
    fs.add("data.bin", file_of(plain, Compression::MODE_ZSTD));

    FileAccessCompressed fa;
    ASSERT_EQ(fa.reopen("data.bin", FileAccess::READ), OK);
    EXPECT_EQ(fa.get_len(), plain.size());
    EXPECT_EQ(read_all(fa, 5000), Bytes(plain.begin(), plain.begin() + 5000));
    EXPECT_EQ(fa.get_position(), 5000u);

    fa.seek(3 * 4096 + 10);
    EXPECT_EQ(fa.get_8(), plain[3 * 4096 + 10]);
    fa.seek(1);
    EXPECT_EQ(fa.get_8(), plain[1]);
    EXPECT_EQ(fa.get_position(), 2u);
    EXPECT_EQ(fa.get_error(), OK);

    fa.close();
    EXPECT_FALSE(fa.is_open());
    EXPECT_EQ(MemoryFile::live_count(), 0);
}

TEST_F(CompressedReadTest, ConfiguredMagicIsPaddedOrCut) {
    struct Case {
        const char *configured;
        const char *stored;
    };
    const Case cases[] = {{"AB", "AB  "}, {"RSCCXY", "RSCC"}, {"XCPF", "XCPF"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.configured);
        Header h;
        h.magic = c.stored;
        // A total of 0 still needs one block, an empty one, as 0 / 4096 + 1 is 1.
        fs.add("m.bin", build_file(h, {compress_block(Bytes(), Compression::MODE_ZSTD)}));

        FileAccessCompressed fa;
        EXPECT_EQ(fa.reopen("m.bin", FileAccess::READ), ERR_FILE_UNRECOGNIZED); // expects "XCMP"
        fa.configure(c.configured);
        EXPECT_EQ(fa.reopen("m.bin", FileAccess::READ), OK);
    }
}

TEST_F(CompressedReadTest, MalformedHeadersAreRefusedAndFreeTheFile) {
    const Bytes good_block = compress_block(pattern(100, 1), Compression::MODE_ZSTD);
    Header h;
    h.total = 100;

    Bytes truncated_table = build_file(h, {good_block});
    // Keeps the whole 16-byte header but only two of the four bytes of block 0's size.
    truncated_table.resize(18);

    Header huge_count = h;
    // Announces 4294967295 / 1 + 1 = 4294967296 blocks, a count that would wrap to 0 in 32 bits.
    huge_count.block_size = 1;
    huge_count.total = 0xFFFFFFFF;

    Header zero_block = h;
    zero_block.block_size = 0;
    Header bad_mode = h;
    bad_mode.mode = 9;
    Header big_block = h;
    big_block.block_size = 1u << 30;
    Header wrong_total = h;
    wrong_total.total = 101; // the block holds 100 bytes

    Bytes past_end = build_file(h, {good_block});
    // The size of block 0 starts at offset 16, so these two low bytes raise it to at least 65535.
    past_end[16] = 0xFF; // block 0 claims more bytes than the file has
    past_end[17] = 0xFF;

    struct Case {
        const char *name;
        Bytes file;
        Error expected;
        const char *message; // of the last report (memory files have no path); null: no report
    };
    const std::vector<Case> cases = {
        {"other magic", build_file(Header{"ABCD"}, {good_block}), ERR_FILE_UNRECOGNIZED, nullptr},
        {"shorter than a magic", bytes_of("XC"), ERR_FILE_UNRECOGNIZED, nullptr},
        {"header cut short", bytes_of("XCMP\x02\x00"), ERR_FILE_CORRUPT,
         "Can't open compressed file '': its header is cut short."},
        {"block size 0", build_file(zero_block, {good_block}), ERR_FILE_CORRUPT,
         "Can't open compressed file '' with block size 0, it is corrupted."},
        {"unknown mode", build_file(bad_mode, {good_block}), ERR_FILE_CORRUPT,
         "Can't open compressed file '': unknown compression mode 9."},
        {"huge block size", build_file(big_block, {good_block}), ERR_FILE_CORRUPT,
         "Can't open compressed file '': block size 1073741824 is above the limit of 1048576."},
        {"table past the end", truncated_table, ERR_FILE_CORRUPT,
         "Can't open compressed file '': its table of 1 block sizes runs past the end of the file."},
        {"4 G blocks", build_file(huge_count, {good_block}), ERR_FILE_CORRUPT,
         "Can't open compressed file '': its table of 4294967296 block sizes runs past the end of the file."},
        {"block past the end", past_end, ERR_FILE_CORRUPT,
         "Can't open compressed file '': block 0 runs past the end of the file."},
        {"garbage block", build_file(h, {bytes_of("not a zstd frame")}), ERR_FILE_CORRUPT,
         "Can't open compressed file '': its first block is corrupt."},
        {"block of the wrong length", build_file(wrong_total, {good_block}), ERR_FILE_CORRUPT,
         "Can't open compressed file '': its first block is corrupt."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs.add("bad.bin", c.file);
        FileAccessCompressed fa;
        ReportCounter reports;
        EXPECT_EQ(fa.reopen("bad.bin", FileAccess::READ), c.expected);
        EXPECT_FALSE(fa.is_open());
        // fa still exists here, so it is the failed open that released the file and not the
        // destructor.
        EXPECT_EQ(MemoryFile::live_count(), 0);
        if (c.message) {
            ASSERT_GE(reports.count(), 1);
            EXPECT_EQ(reports.last().message, c.message);
            EXPECT_EQ(reports.last().error, "Method failed. Returning: ERR_FILE_CORRUPT");
            EXPECT_EQ(reports.last().function, "open_after_magic");
            EXPECT_EQ(reports.last().file, "core/io/file_access_compressed.cpp");
        } else {
            EXPECT_EQ(reports.count(), 0);
        }
    }
}

// The file itself is valid, so the refusal comes from the mode alone.
TEST_F(CompressedReadTest, ReadWriteModeIsUnavailable) {
    fs.add("data.bin", file_of(pattern(10, 0), Compression::MODE_ZSTD));
    FileAccessCompressed fa;
    ReportCounter reports;
    EXPECT_EQ(fa.reopen("data.bin", FileAccess::READ_WRITE), ERR_UNAVAILABLE);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"p_mode_flags == READ_WRITE\" is true. Returned: ERR_UNAVAILABLE");
    EXPECT_FALSE(fa.is_open());
}

TEST_F(CompressedReadTest, WritingNeedsABlockSize) {
    FileAccessCompressed fa;
    ReportCounter reports;
    EXPECT_EQ(fa.reopen("new.bin", FileAccess::WRITE), ERR_UNCONFIGURED);
    EXPECT_EQ(reports.count(), 1);
    EXPECT_FALSE(fa.is_open());
    EXPECT_EQ(MemoryFile::live_count(), 0);
}

// A block that does not decompress to exactly its length is never served, whatever failure value
// its mode gives (FastLZ answers 0, Zstandard an error code, deflate -1) and also when it is a good
// block of another length; reading stops there.
TEST_F(CompressedReadTest, CorruptLaterBlockStopsReading) {
    const Compression::Mode modes[] = {Compression::MODE_FASTLZ, Compression::MODE_DEFLATE, Compression::MODE_ZSTD,
                                       Compression::MODE_GZIP};
    // Goes through the four modes twice, first with a valid block of 3000 bytes where 4096 are
    // due, then with garbage. Variant 5, for example, is deflate with garbage.
    for (int variant = 0; variant < 8; variant++) {
        const Compression::Mode mode = modes[variant % 4];
        const bool garbage = variant >= 4;
        SCOPED_TRACE(std::to_string(mode) + (garbage ? " garbage" : " wrong length"));
        const Bytes plain = pattern(3 * 4096, 9);
        std::vector<Bytes> blocks = blocks_of(plain, mode);
        // The table follows the size of the replaced block 1.
        blocks[1] = garbage ? bytes_of("not a block of any mode") : compress_block(pattern(3000, 1), mode);
        Header h;
        h.mode = mode;
        h.total = (uint32_t)plain.size();
        fs.add("c.bin", build_file(h, blocks));

        FileAccessCompressed fa;
        // Opening succeeds although block 1 is bad: only the content of the first block has been
        // checked by then.
        ASSERT_EQ(fa.reopen("c.bin", FileAccess::READ), OK);

        ReportCounter reports;
        Bytes out(8192, 0xAA);
        // The 8192 bytes span good block 0 and bad block 1. The call fails as a whole instead of
        // returning the 4096 good bytes as a short read.
        EXPECT_EQ(fa.get_buffer(out.data(), out.size()), (uint64_t)-1);
        ASSERT_GE(reports.count(), 1);
        EXPECT_EQ(reports.last().error, "Condition \"ret == -1\" is true. Returned: -1");
        EXPECT_EQ(reports.last().message, "Compressed file is corrupt.");
        EXPECT_EQ(fa.get_error(), ERR_FILE_CORRUPT);
        EXPECT_TRUE(fa.eof_reached());

        // Nothing of the bad block comes out, and text readers stop instead of spinning.
        reports.clear();
        EXPECT_EQ(fa.get_8(), 0);
        EXPECT_EQ(fa.get_buffer(out.data(), 10), 0u);
        EXPECT_EQ(fa.get_token(), String());
        EXPECT_EQ(reports.count(), 0);

        // Good blocks stay readable; the bad one fails again when sought.
        fa.seek(2 * 4096 + 5);
        EXPECT_EQ(fa.get_error(), OK);
        EXPECT_EQ(fa.get_8(), plain[2 * 4096 + 5]);
        fa.seek(10);
        EXPECT_EQ(fa.get_8(), plain[10]);
        fa.seek(4096 + 1);
        // Seeking into the bad block loads it at once, so this report comes from seek, before any
        // read.
        EXPECT_EQ(reports.last().error, "Condition \"ret == -1\" is true.");
        EXPECT_EQ(fa.get_error(), ERR_FILE_CORRUPT);
        EXPECT_EQ(fa.get_8(), 0);

        // Reading byte by byte into the bad block reports once and serves no byte of it.
        fa.seek(4095);
        // Drops the earlier reports, so those counted below come from get_8 alone.
        reports.clear();
        EXPECT_EQ(fa.get_8(), 0);
        ASSERT_GE(reports.count(), 1);
        EXPECT_EQ(reports.last().error, "Condition \"total == -1\" is true. Returned: 0");
        EXPECT_TRUE(fa.eof_reached());
    }
}

// A successful open_after_magic takes the base over, so it has to come from memnew. After a
// failure the caller keeps it: close must not free it, and the same object must still accept
// another base.
TEST_F(CompressedReadTest, FailedOpenAfterMagicLeavesTheBaseWithTheCaller) {
    Header h;
    h.total = 50;
    Bytes file = build_file(h, {bytes_of("garbage garbage garbage")});
    FileAccessMemory *base = memnew(FileAccessMemory);
    ASSERT_EQ(base->open_custom(file.data(), file.size()), OK);
    base->seek(4); // past the magic, as a caller that checked it leaves it

    FileAccessCompressed fa;
    ReportCounter reports;
    EXPECT_EQ(fa.open_after_magic(base), ERR_FILE_CORRUPT);
    EXPECT_FALSE(fa.is_open());
    fa.close();
    memdelete(base); // still ours: freed exactly once

    Bytes good = file_of(pattern(20, 4), Compression::MODE_DEFLATE);
    FileAccessMemory *taken = memnew(FileAccessMemory);
    ASSERT_EQ(taken->open_custom(good.data(), good.size()), OK);
    taken->seek(4);
    ASSERT_EQ(fa.open_after_magic(taken), OK);
    EXPECT_EQ(read_all(fa, 20), pattern(20, 4));
    // The object owns it now and frees it at close (a leak or a double free shows under ASan).
}

// The object was never opened, so the permission and time queries have no file to ask and give
// their failure values without a report. file_exists goes by the name and leaves no file open.
TEST_F(CompressedReadTest, QueriesOfAClosedHandleTouchNothing) {
    struct Exposed : FileAccessCompressed {
        using FileAccessCompressed::_get_modified_time;
        using FileAccessCompressed::_get_unix_permissions;
        using FileAccessCompressed::_set_unix_permissions;
    };
    fs.add("here.bin", bytes_of("x"));
    Exposed fa;
    ReportCounter reports;
    EXPECT_EQ(fa._get_unix_permissions("here.bin"), 0u);
    EXPECT_EQ(fa._set_unix_permissions("here.bin", 0644), FAILED);
    EXPECT_EQ(fa._get_modified_time("here.bin"), 0u);
    EXPECT_TRUE(fa.file_exists("here.bin"));
    EXPECT_FALSE(fa.file_exists("missing.bin"));
    EXPECT_EQ(reports.count(), 0);
    EXPECT_EQ(MemoryFile::live_count(), 0);
}
