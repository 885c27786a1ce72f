/*
 * Writes block-compressed files to real folders, checks their bytes and reads them back. A handle
 * is configured with a magic and a mode, reopened for writing, filled, and closed; close is where
 * the target file gets its new content. Reading handles are not configured with the mode, as the
 * file's header carries it. The layout checked here is the magic, three 32-bit numbers (mode,
 * block size, plain length), a table of compressed block sizes, the blocks, and the magic again.
 * Other tests cover seeking, the end-of-file state, misuse and saves that fail.
 */
#include "core/io/file_access_compressed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/drivers/unix/unix_file_layer.h"
#include "tests/test_utils/report_counter.h"

// Writing compressed files to real folders, and reading them back.

namespace {

typedef std::vector<uint8_t> Bytes;

// Reads four bytes with the lowest first: 00 10 00 00 gives 0x10 << 8 = 4096. The caller must make
// sure that four bytes exist at p_at, because indexing does not check.
uint32_t u32_at(const std::string &p_bytes, size_t p_at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) {
        // Going through uint8_t matters where char is signed: a byte of 0xFF would otherwise widen
        // to 0xFFFFFFFF and fill the higher bytes.
        v |= (uint32_t)(uint8_t)p_bytes[p_at + i] << (8 * i);
    }
    return v;
}

// Compresses into a buffer of the largest size the mode can need, then trims it to the size
// returned. A negative result becomes an empty string.
std::string compressed(const Bytes &p_plain, Compression::Mode p_mode) {
    std::string out(Compression::get_max_compressed_buffer_size((int)p_plain.size(), p_mode), '\0');
    const int size = Compression::compress((uint8_t *)&out[0], p_plain.data(), (int)p_plain.size(), p_mode);
    out.resize(size < 0 ? 0 : size);
    return out;
}

// i * 13 repeats every 256 bytes, so 4096-byte blocks would all look alike without the i >> 7
// term. With it, byte 0 is 0 and byte 4096 is 32, so blocks read in the wrong order show up.
Bytes pattern(size_t p_size) {
    Bytes out(p_size);
    for (size_t i = 0; i < p_size; i++) {
        out[i] = (uint8_t)(i * 13 + (i >> 7));
    }
    return out;
}

class CompressedFileTest : public UnixFileLayerTest {
protected:
    // Writes p_plain through a compressed handle configured with p_mode and closes it.
    void write_file(const std::string &p_rel, const Bytes &p_plain, Compression::Mode p_mode) {
        FileAccessCompressed fa;
        fa.configure("XCMP", p_mode);
        // A failed ASSERT here leaves only this helper. The calling test goes on and fails at its
        // own checks.
        ASSERT_EQ(fa.reopen(host(p_rel), FileAccess::WRITE), OK);
        fa.store_buffer(p_plain.data(), p_plain.size());
        fa.close();
        // Checked after close, because a save that does not reach the disk is recorded there.
        EXPECT_EQ(fa.get_error(), OK);
    }
};

} // namespace

TEST_F(CompressedFileTest, EmptyFileLayout) {
    write_file("empty.bin", Bytes(), Compression::MODE_ZSTD);

    const std::string block = compressed(Bytes(), Compression::MODE_ZSTD);
    // The length is given because the literal contains zero bytes. After the magic come mode 2,
    // block size 00 10 00 00 = 4096 and plain length 0.
    std::string expected("XCMP\x02\0\0\0\0\x10\0\0\0\0\0\0", 16);
    // Even an empty file has one block, so the table has one entry. Its size is written as one
    // byte and three zeros, which holds while the block is shorter than 256 bytes.
    expected += std::string(1, (char)block.size()) + std::string(3, '\0') + block + "XCMP";
    EXPECT_EQ(tree.read("empty.bin"), expected);
    EXPECT_FALSE(tree.exists("empty.bin.tmp"));

    FileAccessCompressed fa;
    ASSERT_EQ(fa.reopen(host("empty.bin"), FileAccess::READ), OK);
    EXPECT_EQ(fa.get_len(), 0u);
    EXPECT_EQ(fa.get_position(), 0u);
    EXPECT_FALSE(fa.eof_reached());
    // Opening an empty file does not set the end state; the first read that finds nothing returns
    // 0 and sets it.
    EXPECT_EQ(fa.get_8(), 0);
    EXPECT_TRUE(fa.eof_reached());
    EXPECT_EQ(fa.get_error(), ERR_FILE_EOF);
}

TEST_F(CompressedFileTest, RoundTripInEveryMode) {
    const Compression::Mode modes[] = {Compression::MODE_FASTLZ, Compression::MODE_DEFLATE, Compression::MODE_ZSTD,
                                       Compression::MODE_GZIP};
    // Sizes around the block edges: the last block is empty for multiples of 4096, and FastLZ
    // pads blocks below 16 bytes.
    const size_t sizes[] = {0, 5, 15, 16, 4095, 4096, 5000, 3 * 4096 + 1};
    for (Compression::Mode mode : modes) {
        for (size_t size : sizes) {
            SCOPED_TRACE(std::to_string(mode) + " / " + std::to_string(size));
            const Bytes plain = pattern(size);
            // The same name is used for every combination, so a save must also replace the longer
            // or shorter file left by the one before.
            write_file("rt.bin", plain, mode);

            const std::string raw = tree.read("rt.bin");
            ASSERT_GE(raw.size(), 16u);
            EXPECT_EQ(u32_at(raw, 4), (uint32_t)mode);
            EXPECT_EQ(u32_at(raw, 8), 4096u);
            EXPECT_EQ(u32_at(raw, 12), size);
            // There is always one block more than the full ones: 4095 bytes give 1 block, 4096
            // give 2 and 12289 give 4.
            const size_t block_count = size / 4096 + 1;
            size_t sum = 0;
            for (size_t i = 0; i < block_count; i++) {
                sum += u32_at(raw, 16 + 4 * i);
            }
            // Header, table, blocks and closing magic must account for the whole file. For 4096
            // plain bytes that is 16 + 8 + sum + 4.
            EXPECT_EQ(raw.size(), 16 + 4 * block_count + sum + 4);
            EXPECT_EQ(raw.substr(raw.size() - 4), "XCMP");

            FileAccessCompressed fa;
            ASSERT_EQ(fa.reopen(host("rt.bin"), FileAccess::READ), OK);
            EXPECT_EQ(fa.get_len(), size);
            // Odd chunks, so that copies end inside blocks and at their edges.
            Bytes back(size);
            uint64_t done = 0;
            while (done < size) {
                // 1000 does not divide 4096, so the fifth read, for bytes 4000 to 4999, crosses a
                // block edge in the longer files.
                const uint64_t got = fa.get_buffer(back.data() + done, std::min<uint64_t>(1000, size - done));
                // A read that returns 0 would keep the loop going for ever, so it ends the test.
                // The upper bound also catches the all-ones value that get_buffer returns on
                // failure.
                ASSERT_GT(got, 0u);
                ASSERT_LE(got, 1000u);
                done += got;
            }
            EXPECT_EQ(back, plain);
            EXPECT_FALSE(fa.eof_reached());
            EXPECT_EQ(fa.get_8(), 0);
            EXPECT_TRUE(fa.eof_reached());
        }
    }
}

// 4096 bytes fill one block exactly and leave an empty one after it. Reaching that edge must not
// count as the end until more is asked for.
TEST_F(CompressedFileTest, ReadsEndExactlyAtTheEnd) {
    write_file("edge.bin", pattern(4096), Compression::MODE_FASTLZ);
    FileAccessCompressed fa;
    ASSERT_EQ(fa.reopen(host("edge.bin"), FileAccess::READ), OK);

    Bytes out(4096);
    EXPECT_EQ(fa.get_buffer(out.data(), 4096), 4096u);
    EXPECT_EQ(out, pattern(4096));
    EXPECT_FALSE(fa.eof_reached());
    EXPECT_EQ(fa.get_position(), 4096u);
    EXPECT_EQ(fa.get_8(), 0);
    EXPECT_TRUE(fa.eof_reached());

    // 100 asked with 60 left, then exactly 100 left.
    fa.seek(4096 - 60);
    EXPECT_FALSE(fa.eof_reached());
    EXPECT_EQ(fa.get_buffer(out.data(), 100), 60u);
    EXPECT_TRUE(fa.eof_reached());
    fa.seek(4096 - 100);
    EXPECT_FALSE(fa.eof_reached());
    EXPECT_EQ(fa.get_buffer(out.data(), 100), 100u);
    EXPECT_FALSE(fa.eof_reached());
    EXPECT_EQ(fa.get_buffer(out.data(), 1), 0u);
    EXPECT_TRUE(fa.eof_reached());
}

TEST_F(CompressedFileTest, SeekingWhileWritingAndReading) {
    FileAccessCompressed fa;
    fa.configure("XCMP", Compression::MODE_DEFLATE);
    ASSERT_EQ(fa.reopen(host("seek.bin"), FileAccess::WRITE), OK);
    fa.store_buffer((const uint8_t *)"abcdefgh", 8);
    fa.seek_end(0);
    EXPECT_EQ(fa.get_position(), 8u);

    ReportCounter reports;
    // Eight bytes are written, so position 8 is the furthest allowed and 9 would leave a gap. The
    // call is reported and the position stays.
    fa.seek(9);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"p_position > write_max\" is true.");
    EXPECT_EQ(fa.get_position(), 8u);

    // Overwriting after a backward seek keeps the length until it passes the end.
    fa.seek(2);
    // The text becomes abXYefgh with its length still 8. Writing "12" at 7 then replaces the h and
    // adds one byte, giving abXYefg12 with length 9.
    fa.store_buffer((const uint8_t *)"XY", 2);
    EXPECT_EQ(fa.get_len(), 8u);
    fa.seek(7);
    fa.store_buffer((const uint8_t *)"12", 2);
    EXPECT_EQ(fa.get_len(), 9u);
    fa.close();

    ASSERT_EQ(fa.reopen(host("seek.bin"), FileAccess::READ), OK);
    EXPECT_EQ(fa.get_as_utf8_string(), String("abXYefg12"));
    EXPECT_FALSE(fa.eof_reached()); // the last byte read was the last one asked for
    EXPECT_EQ(fa.get_8(), 0);
    EXPECT_TRUE(fa.eof_reached());
    fa.seek_end(0);
    EXPECT_EQ(fa.get_position(), 9u);

    reports.clear();
    // Position 9 is the end and was allowed just above; 10 lies past it, so the handle reports and
    // stays.
    fa.seek(10);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"p_position > read_total\" is true.");
    EXPECT_EQ(fa.get_position(), 9u);

    // Any earlier position clears both the end and the end-of-file state.
    fa.seek(3);
    EXPECT_FALSE(fa.eof_reached());
    EXPECT_EQ(fa.get_error(), OK);
    EXPECT_EQ(fa.get_8(), 'Y');
}

TEST_F(CompressedFileTest, WrongDirectionReportsAndChangesNothing) {
    FileAccessCompressed fa;
    fa.configure("XCMP", Compression::MODE_ZSTD);
    ASSERT_EQ(fa.reopen(host("dir.bin"), FileAccess::WRITE), OK);
    ReportCounter reports;
    EXPECT_EQ(fa.get_8(), 0);
    uint8_t b = 0;
    // Failure is given as all ones, which keeps it apart from the 0 returned at the end of the
    // file.
    EXPECT_EQ(fa.get_buffer(&b, 1), (uint64_t)-1);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.reports()[0].message, "File has not been opened in read mode.");
    fa.close();

    ASSERT_EQ(fa.reopen(host("dir.bin"), FileAccess::READ), OK);
    reports.clear();
    fa.store_8(1);
    fa.flush();
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Condition \"!writing\" is true.");
    EXPECT_EQ(reports.reports()[1].message, "File has not been opened in write mode.");
    // The refused reads stored nothing, so the file saved by the first close has length 0.
    EXPECT_EQ(fa.get_len(), 0u);
    fa.close();

    reports.clear();
    // On a closed handle these queries return neutral values, but each one raises a report.
    EXPECT_EQ(fa.get_position(), 0u);
    EXPECT_FALSE(fa.eof_reached());
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Condition \"!f\" is true. Returned: 0");
    EXPECT_EQ(reports.error(1), "Condition \"!f\" is true. Returned: false");
    EXPECT_EQ(reports.last().message, "File must be opened before use.");
}

// The target keeps its old content until close has written the new one in full; a save that
// fails leaves it as it was and says so.
TEST_F(CompressedFileTest, SavesThroughATemporaryFile) {
    tree.write("save.bin", "old content");
    {
        FileAccessCompressed fa;
        fa.configure("XCMP", Compression::MODE_ZSTD);
        ASSERT_EQ(fa.reopen(host("save.bin"), FileAccess::WRITE), OK);
        fa.store_string("new content");
        EXPECT_EQ(tree.read("save.bin"), "old content");
        // Deleting the handle writes the file out, as close would.
    }
    EXPECT_FALSE(tree.exists("save.bin.tmp"));
    {
        FileAccessCompressed fa;
        ASSERT_EQ(fa.reopen(host("save.bin"), FileAccess::READ), OK);
        EXPECT_EQ(fa.get_as_utf8_string(), String("new content"));
    }

    // The limit starts only now, so the first save went through and left the content that the
    // failed one must preserve.
    FileSizeLimit limit(64);
    ASSERT_TRUE(limit.is_active());
    FileAccessCompressed fa;
    fa.configure("XCMP", Compression::MODE_FASTLZ);
    ASSERT_EQ(fa.reopen(host("save.bin"), FileAccess::WRITE), OK);
    // 100000 bytes make 25 blocks, so the header and table alone take 16 + 100 = 116 bytes,
    // already over the limit of 64.
    const Bytes big = pattern(100000); // far beyond the limit even compressed
    fa.store_buffer(big.data(), big.size());
    // Counting starts after store_buffer, so the reports come from close, the step that writes the
    // file.
    ReportCounter reports;
    fa.close();
    EXPECT_GE(reports.count(), 1);
    EXPECT_EQ(reports.last().message,
              "Could not save compressed file '" + tree.path("save.bin") + "'; the file was left as it was.");
    EXPECT_EQ(fa.get_error(), ERR_FILE_CANT_WRITE);
    EXPECT_FALSE(fa.is_open());
    EXPECT_FALSE(tree.exists("save.bin.tmp"));
    FileAccessCompressed again;
    ASSERT_EQ(again.reopen(host("save.bin"), FileAccess::READ), OK);
    EXPECT_EQ(again.get_as_utf8_string(), String("new content"));
}

TEST_F(CompressedFileTest, BlockSizeZeroNamesTheFile) {
    // The magic, the mode and the 24-byte layout with one table entry are in order; only the block
    // size is 0. The number of blocks comes from dividing by it, so the file has to be refused.
    tree.write("zero.bin", std::string("XCMP\x02\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0XCMP", 24));
    FileAccessCompressed fa;
    ReportCounter reports;
    EXPECT_EQ(fa.reopen(host("zero.bin"), FileAccess::READ), ERR_FILE_CORRUPT);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message,
              "Can't open compressed file '" + tree.path("zero.bin") + "' with block size 0, it is corrupted.");
    EXPECT_FALSE(fa.is_open());
}

TEST_F(CompressedFileTest, ForwardsQueriesToTheUnderlyingFile) {
    // The using lines make the inherited hooks callable from the test without changing what they
    // do.
    struct Exposed : FileAccessCompressed {
        using FileAccessCompressed::_get_modified_time;
        using FileAccessCompressed::_get_unix_permissions;
        using FileAccessCompressed::_set_unix_permissions;
    };
    write_file("q.bin", pattern(10), Compression::MODE_ZSTD);
    Exposed fa;
    ASSERT_EQ(fa.reopen(host("q.bin"), FileAccess::READ), OK);
    EXPECT_EQ(fa._set_unix_permissions(host("q.bin"), 0640), OK);
    EXPECT_EQ(fa._get_unix_permissions(host("q.bin")), 0640u);
    EXPECT_EQ(fa._get_modified_time(host("q.bin")), FileAccess::get_modified_time(host("q.bin")));
    // Without this check the comparison above would also pass if both lookups failed and returned
    // 0.
    EXPECT_GT(fa._get_modified_time(host("q.bin")), 0u);
}
