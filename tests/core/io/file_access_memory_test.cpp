/*
 * Exercises a file handle that reads and writes inside a caller's byte array. Each test that opens
 * a handle does so with open_custom over a local array, then follows the position, the end-of-file
 * flag and the error code from call to call. A ReportCounter is set up just before the calls whose
 * reports are checked, so the counts match those calls alone.
 */
#include "core/io/file_access_memory.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/test_utils/report_counter.h"

namespace {

TEST(FileAccessMemory, ReadsToTheEndThenYieldsZeros) {
    uint8_t data[3] = {7, 8, 9};
    FileAccessMemory f;
    ASSERT_EQ(f.open_custom(data, 3), OK);
    EXPECT_TRUE(f.is_open());

    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(f.get_8(), data[i]);
        // Reading the last byte does not set the flag; it takes one more read, although get_error
        // already gives ERR_FILE_EOF at position 3.
        EXPECT_FALSE(f.eof_reached());
    }
    EXPECT_EQ(f.get_error(), ERR_FILE_EOF); // already at the length
    EXPECT_EQ(f.get_8(), 0);
    EXPECT_TRUE(f.eof_reached());
}

TEST(FileAccessMemory, ShortReadCopiesWhatIsThereAndMovesByTheRequest) {
    uint8_t data[4] = {1, 2, 3, 4};
    FileAccessMemory f;
    ASSERT_EQ(f.open_custom(data, 4), OK);

    // The 0xEE filler shows that bytes after the fourth are left alone.
    std::vector<uint8_t> out(10, 0xEE);
    ReportCounter reports;
    EXPECT_EQ(f.get_buffer(out.data(), 10), 4u);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Reading less data than requested");
    EXPECT_EQ(reports.last().type, ERR_HANDLER_WARNING);
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3, 4, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
    // The position moves by the 10 bytes asked for, not the 4 copied.
    EXPECT_EQ(f.get_position(), 10u);
    EXPECT_TRUE(f.eof_reached());

    f.seek(100); // not clamped
    EXPECT_EQ(f.get_position(), 100u);
    EXPECT_EQ(f.get_8(), 0);
    EXPECT_EQ(f.get_buffer(out.data(), 2), 0u);
    EXPECT_EQ(out[0], 1);

    f.seek_end(-1);
    EXPECT_EQ(f.get_8(), 4);

    reports.clear();
    EXPECT_EQ(f.get_buffer(nullptr, 1), (uint64_t)-1);
    EXPECT_EQ(reports.error(0), "Condition \"!p_dst && p_length > 0\" is true. Returned: -1");
}

TEST(FileAccessMemory, WritesNeverGrowTheBuffer) {
    uint8_t data[4] = {0, 0, 0, 0};
    FileAccessMemory f;
    ASSERT_EQ(f.open_custom(data, 4), OK);

    // The low byte goes first: data becomes 1, 2 and the position 2. The 3-byte tail then fits
    // only 3 and 4, yet the position ends at 2 + 3 = 5.
    f.store_16(0x0201);
    const uint8_t tail[3] = {3, 4, 5};
    ReportCounter reports;
    f.store_buffer(tail, 3);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Writing less data than requested");
    EXPECT_EQ(data[0], 1);
    EXPECT_EQ(data[3], 4);
    EXPECT_EQ(f.get_position(), 5u);

    reports.clear();
    f.seek(4);
    // A single byte at the length is refused outright and leaves the position at 4, unlike the
    // buffer write above.
    f.store_8(9);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"pos >= length\" is true.");
    EXPECT_EQ(f.get_position(), 4u);
}

TEST(FileAccessMemory, ClosedHandleRefusesPositioningAndHasNoNamedFiles) {
    FileAccessMemory f;
    ReportCounter reports;
    EXPECT_FALSE(f.is_open());
    f.seek(1);
    EXPECT_EQ(f.get_position(), 0u);
    EXPECT_EQ(f.get_len(), 0u);
    f.store_8(1);
    // seek, get_position, get_len and store_8 report once each; is_open reports nothing.
    ASSERT_EQ(reports.count(), 4);
    EXPECT_EQ(reports.error(0), "Condition \"!data\" is true.");
    EXPECT_EQ(reports.error(1), "Condition \"!data\" is true. Returned: 0");
    EXPECT_EQ(reports.error(3), "Condition \"!data\" is true.");

    reports.clear();
    EXPECT_EQ(f.reopen("anything", FileAccess::READ), ERR_FILE_NOT_FOUND);
    EXPECT_EQ(reports.error(0), "Condition \"!files\" is true. Returned: ERR_FILE_NOT_FOUND");
    EXPECT_FALSE(f.file_exists("anything"));
}

TEST(FileAccessMemory, LastLineWithoutLineBreakComesWhole) {
    const char text[] = "one\ntwo";
    FileAccessMemory f;
    // The terminating zero is left out, so the file holds 7 bytes.
    ASSERT_EQ(f.open_custom((const uint8_t *)text, sizeof(text) - 1), OK);
    EXPECT_EQ(f.get_line(), String("one"));
    EXPECT_EQ(f.get_line(), String("two"));
    f.close();
    EXPECT_FALSE(f.is_open());
    EXPECT_EQ(f.get_8(), 0); // a closed handle reads nothing, not through a stale pointer
}

} // namespace
