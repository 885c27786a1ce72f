/*
 * Exercises the BMP loader on files assembled in memory, so that each header field can be set
 * right or wrong on its own. BmpFile holds the fields and serialises them with bytes(); the
 * fixture's load() feeds the result to the loader, and the tests compare the returned error, the
 * reports and the RGBA pixels in image. The first tests cover the accepted depths, the next ones
 * the refusals and corrupt headers, and the last one the path through Image's own buffer loading.
 */
#include "modules/bmp/image_loader_bmp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/io/file_access_memory.h"
#include "tests/modules/image_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

using namespace image_test;

// Describes one BMP file. Nothing is checked or corrected here: bytes() writes the fields as they
// are, so a test can make them contradict each other. Only the data offset, and the file size when
// file_size is negative, are computed from the contents.
struct BmpFile {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bits = 24;
    uint32_t compression = 0;
    std::vector<uint8_t> table; // colour table bytes as stored
    std::vector<uint8_t> rows;  // pixel rows as stored, bottom row first
    int64_t file_size = -1;     // the header's file size; -1: the real one
    uint16_t planes = 1;
    uint32_t info_size = 40;

    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out;
        // The pixels follow the 14-byte file header, the info header and the table: 14 + 40 + 0 =
        // 54 for a plain 24-bit file, 14 + 40 + 8 = 62 with a two-entry table.
        const uint32_t offset = 14 + info_size + uint32_t(table.size());
        put16(out, 0x4D42);
        // file_size is 64 bits wide so that -1 can mean "compute it" while every 32-bit value,
        // even 0xFFFFFFF0, can still be written.
        put32(out, file_size < 0 ? uint32_t(offset + rows.size()) : uint32_t(file_size));
        put32(out, 0);
        put32(out, offset);
        put32(out, info_size);
        put32(out, width);
        put32(out, height);
        put16(out, planes);
        put16(out, bits);
        put32(out, compression);
        for (int i = 0; i < 5; i++) {
            put32(out, 3); // ignored: size, resolutions, colours used (fewer than the table), important
        }
        // The writes above always give 14 + 40 bytes. This cuts or zero-pads them to the chosen
        // info_size, so the table and rows start where the offset says: with 39, the last header
        // byte is dropped and the rows begin at 53.
        out.resize(14 + info_size, 0);
        out.insert(out.end(), table.begin(), table.end());
        out.insert(out.end(), rows.begin(), rows.end());
        return out;
    }
};

// A black-and-white table of 2^p_bits entries (index 1 white).
std::vector<uint8_t> two_colour_table(int p_bits) {
    // Each entry takes four bytes, so 1 bit gives 4 << 1 = 8 bytes. Only three bytes of entry 1
    // are set to 0xFF; the fourth stays 0, yet the pixels must come out with alpha 255.
    std::vector<uint8_t> table(size_t(4) << p_bits, 0);
    for (int c = 0; c < 3; c++) {
        table[4 + c] = 0xFF;
    }
    return table;
}

class ImageLoaderBMPTest : public ImageLoaderTest<ImageLoaderBMP> {};

TEST_F(ImageLoaderBMPTest, TwentyFourBitRowsAreReadBottomUpWithTheirPadding) {
    BmpFile bmp;
    bmp.width = 2;
    bmp.height = 2;
    // Stored bottom row first, 6 bytes of blue, green, red padded to 8.
    bmp.rows = {1, 2, 3, 4, 5, 6, 0xEE, 0xEE, 10, 20, 30, 40, 50, 60, 0xEE, 0xEE};
    ASSERT_EQ(load(bmp.bytes()), OK);
    EXPECT_EQ(image->get_width(), 2);
    EXPECT_EQ(image->get_height(), 2);
    EXPECT_EQ(image->get_format(), Image::FORMAT_RGBA8);
    EXPECT_FALSE(image->has_mipmaps());
    // The top row comes from the second stored row: 10, 20, 30 turns into 30, 20, 10 with alpha
    // 255 added. No 0xEE may appear, which would show that padding was read as pixels.
    EXPECT_EQ(pixels_of(image), (std::vector<uint8_t>{30, 20, 10, 255, 60, 50, 40, 255, 3, 2, 1, 255, 6, 5, 4, 255}));
}

TEST_F(ImageLoaderBMPTest, ThirtyTwoBitPixelsAreBlueGreenRedAlphaWhateverTheCompressionSays) {
    BmpFile bmp;
    bmp.width = 1;
    bmp.height = 1;
    bmp.bits = 32;
    bmp.compression = 3; // bit fields: the masks are not read
    bmp.rows = {1, 2, 3, 4};
    ASSERT_EQ(load(bmp.bytes()), OK);
    // The fourth stored byte is kept as alpha, here 4, where 24-bit files get 255.
    EXPECT_EQ(pixels_of(image), (std::vector<uint8_t>{3, 2, 1, 4}));
}

TEST_F(ImageLoaderBMPTest, PaletteDepthsExpandThroughTheColourTable) {
    {
        SCOPED_TRACE("1 bit, 16 x 8");
        BmpFile bmp;
        bmp.width = 16;
        bmp.height = 8;
        bmp.bits = 1;
        bmp.table = two_colour_table(1);
        // Rows of 2 bytes padded to 4; the top row (stored last) is 0b10000000 0b00000001.
        bmp.rows.assign(4 * 8, 0);
        // The highest bit is the leftmost pixel: 0x80 in the first byte lights x = 0, and 0x01 in
        // the second lights x = 15.
        bmp.rows[4 * 7 + 0] = 0x80;
        bmp.rows[4 * 7 + 1] = 0x01;
        ASSERT_EQ(load(bmp.bytes()), OK);
        const std::vector<uint8_t> px = pixels_of(image);
        // The size must hold before pixel() indexes into px, hence an assertion that stops the
        // test.
        ASSERT_EQ(px.size(), 16u * 8 * 4);
        const auto pixel = [&](int x, int y) { return std::vector<uint8_t>(&px[(y * 16 + x) * 4], &px[(y * 16 + x) * 4 + 4]); };
        const std::vector<uint8_t> white{255, 255, 255, 255}, black{0, 0, 0, 255};
        EXPECT_EQ(pixel(0, 0), white);
        EXPECT_EQ(pixel(1, 0), black);
        EXPECT_EQ(pixel(15, 0), white);
        EXPECT_EQ(pixel(0, 1), black);
    }
    {
        SCOPED_TRACE("4 bits");
        BmpFile bmp;
        bmp.width = 2;
        bmp.height = 2;
        bmp.bits = 4;
        bmp.table.assign(16 * 4, 0);
        bmp.table[4 * 0xA + 2] = 200; // entry 10: red 200
        bmp.table[4 * 0x5 + 0] = 100; // entry 5: blue 100
        // The high four bits are the left pixel. The first row, 0x5A, is the bottom one: entry 5
        // (blue), then entry 10 (red). 0xA5 is the top one and gives red, then blue.
        bmp.rows = {0x5A, 0, 0, 0, 0xA5, 0, 0, 0};
        ASSERT_EQ(load(bmp.bytes()), OK);
        EXPECT_EQ(pixels_of(image),
                  (std::vector<uint8_t>{200, 0, 0, 255, 0, 0, 100, 255, 0, 0, 100, 255, 200, 0, 0, 255}));
    }
    {
        SCOPED_TRACE("8 bits: the whole 1024-byte table is read, whatever the header counts");
        BmpFile bmp;
        bmp.width = 1;
        bmp.height = 1;
        bmp.bits = 8;
        // The table has 256 entries although bytes() writes a colour count of 3. A loader that
        // trusted the count would miss entry 255, which the only pixel uses.
        bmp.table.assign(256 * 4, 0);
        bmp.table[4 * 255 + 1] = 77; // the last entry: green 77
        bmp.rows = {255, 0, 0, 0};
        ASSERT_EQ(load(bmp.bytes()), OK);
        EXPECT_EQ(pixels_of(image), (std::vector<uint8_t>{0, 77, 0, 255}));
    }
}

// Each case expects one report, and the image must still be empty after it; as no case succeeds,
// the one image can serve them all.
TEST_F(ImageLoaderBMPTest, RefusalsReportAndLeaveTheImageAlone) {
    const struct {
        const char *name;
        // Kept unsigned, as bytes() writes them: a height of -48 is stored as 4294967248, and the
        // loader has to read it back as signed to print -48.
        uint32_t width, height;
        uint16_t bits;
        uint32_t compression;
        Error error;
        const char *message; // "" for a refusal without a report
    } cases[] = {
            {"1-bit width", 12, 8, 1, 0, ERR_UNAVAILABLE,
             "1-bpp BMP images must have a width that is a multiple of 8, but the imported BMP is 12 pixels wide."},
            {"1-bit height", 8, 4, 1, 0, ERR_UNAVAILABLE,
             "1-bpp BMP images must have a height that is a multiple of 8, but the imported BMP is 4 pixels tall."},
            {"4-bit width", 3, 2, 4, 0, ERR_UNAVAILABLE,
             "4-bpp BMP images must have a width that is a multiple of 2, but the imported BMP is 3 pixels wide."},
            {"4-bit height", 2, 3, 4, 0, ERR_UNAVAILABLE,
             "4-bpp BMP images must have a height that is a multiple of 2, but the imported BMP is 3 pixels tall."},
            {"16 bits", 2, 2, 16, 0, ERR_UNAVAILABLE, "16-bpp BMP images are not supported."},
            {"2 bits", 4, 4, 2, 0, ERR_UNAVAILABLE, "2-bpp BMP images are not supported."},
            {"run-length", 2, 2, 8, 1, ERR_UNAVAILABLE, "Compressed BMP files are not supported: "},
            {"empty", 0, 2, 24, 0, ERR_BUG, "Couldn't parse the BMP image data."},
            // Sizes whose products would wrap 32 bits are refused before anything is sized.
            {"too wide", 40000, 40000, 32, 0, ERR_UNAVAILABLE,
             "BMP images are limited to 16384 x 16384 pixels, but the imported BMP is 40000 x 40000."},
            // A top-down file (negative height) is refused; the message shows the height it stores.
            {"top-down", 2, uint32_t(-48), 24, 0, ERR_UNAVAILABLE,
             "BMP images are limited to 16384 x 16384 pixels, but the imported BMP is 2 x -48."},
            {"top-down, 4 bits", 2, uint32_t(-3), 4, 0, ERR_UNAVAILABLE,
             "4-bpp BMP images must have a height that is a multiple of 2, but the imported BMP is -3 pixels tall."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        BmpFile bmp;
        bmp.width = c.width;
        bmp.height = c.height;
        bmp.bits = c.bits;
        bmp.compression = c.compression;
        // Palette depths get a full table, 16 bytes for 2 bits and 1024 for 8, so that the refusal
        // comes from the field under test and not from a table that runs past the end.
        if (c.bits <= 8) {
            bmp.table.assign(size_t(4) << c.bits, 0);
        }
        bmp.rows.assign(64, 0);
        ReportCounter reports;
        EXPECT_EQ(load(bmp.bytes()), c.error);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().message, c.message);
        EXPECT_TRUE(image->is_empty());
    }
}

TEST_F(ImageLoaderBMPTest, HeaderCountsAreCheckedAgainstTheFile) {
    BmpFile bmp;
    bmp.width = 2;
    bmp.height = 2;
    // Two rows of 8 bytes each, 6 of pixels and 2 of padding, which makes the real file 54 + 16 =
    // 70 bytes long.
    bmp.rows.assign(16, 7);
    {
        SCOPED_TRACE("a file size short of the rows");
        // The declared size leaves 62 - 54 = 8 bytes of pixels, so the first row fits and the
        // second starts right at the end of the buffer.
        bmp.file_size = 54 + 8; // one row of two
        ReportCounter reports;
        EXPECT_EQ(load(bmp.bytes()), ERR_FILE_CORRUPT);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().error, "Condition \"line_ptr >= end_buffer\" is true. Returned: ERR_FILE_CORRUPT");
        EXPECT_EQ(reports.last().function, "convert_to_image");
        EXPECT_EQ(reports.last().file, "modules/bmp/image_loader_bmp.cpp");
    }
    {
        SCOPED_TRACE("a file size past the end of the file: nothing is sized on trust");
        // The header claims almost 4 GiB for a 70-byte file. The refusal must come from comparing
        // the claim with the real length.
        bmp.file_size = 0xFFFFFFF0;
        ReportCounter reports;
        EXPECT_EQ(load(bmp.bytes()), ERR_FILE_CORRUPT);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().message.rfind("The BMP pixel data lies past the end of the file", 0), 0u);
    }
    {
        SCOPED_TRACE("a data offset past the file size");
        // The data offset is still 54, so the size less the offset would be negative.
        bmp.file_size = 20;
        ReportCounter reports;
        EXPECT_EQ(load(bmp.bytes()), ERR_FILE_CORRUPT);
        EXPECT_EQ(reports.count(), 1);
    }
    // Back to the computed size, so that the copies of bmp below differ from a good file only in
    // what each block changes.
    bmp.file_size = -1;
    {
        SCOPED_TRACE("an info header too short");
        BmpFile short_info = bmp;
        // One byte under the 40 that the info header fields take.
        short_info.info_size = 39;
        ReportCounter reports;
        EXPECT_EQ(load(short_info.bytes()), ERR_FILE_CORRUPT);
        EXPECT_EQ(reports.last().message.rfind("Couldn't parse the BMP info header. The file is likely corrupt: ", 0), 0u);
    }
    {
        SCOPED_TRACE("two planes");
        BmpFile planes = bmp;
        planes.planes = 2;
        ReportCounter reports;
        EXPECT_EQ(load(planes.bytes()), ERR_FILE_CORRUPT);
        EXPECT_EQ(reports.last().message.rfind("Couldn't parse the BMP planes. The file is likely corrupt: ", 0), 0u);
    }
    {
        SCOPED_TRACE("a colour table past the end");
        BmpFile table = bmp;
        // With no table stored, the offset stays 54 and the file ends at 58, far short of the 1024
        // table bytes that 8 bits call for.
        table.bits = 8;
        table.rows.assign(4, 0); // the header has room for no 1024-byte table
        ReportCounter reports;
        EXPECT_EQ(load(table.bytes()), ERR_FILE_CORRUPT);
        EXPECT_EQ(reports.count(), 1);
    }
    {
        SCOPED_TRACE("54 bytes or not \"BM\": no report");
        std::vector<uint8_t> bytes = bmp.bytes();
        ReportCounter reports;
        // The two headers alone, with no byte after them, are already too short to count as a BMP.
        EXPECT_EQ(load(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 54)), ERR_INVALID_DATA);
        // The array still has all 70 bytes, so only the signature is wrong this time.
        bytes[0] = 'X';
        EXPECT_EQ(load(bytes), ERR_INVALID_DATA);
        EXPECT_EQ(reports.count(), 0);
    }
}

TEST_F(ImageLoaderBMPTest, BuffersLoadThroughTheImageHook) {
    BmpFile bmp;
    bmp.width = 1;
    bmp.height = 1;
    // One pixel of three bytes, padded to the four-byte row size.
    bmp.rows = {9, 8, 7, 0};
    const std::vector<uint8_t> bytes = bmp.bytes();
    const PoolVector<uint8_t> buffer = pool_of(bytes);
    Ref<Image> loaded;
    loaded.instance();
    ASSERT_EQ(loaded->load_bmp_from_buffer(buffer), OK); // the loader above installed the hook
    EXPECT_EQ(pixels_of(loaded), (std::vector<uint8_t>{7, 8, 9, 255}));

    PoolVector<uint8_t> junk;
    ASSERT_EQ(junk.resize(100), OK);
    ReportCounter reports;
    EXPECT_NE(loaded->load_bmp_from_buffer(junk), OK);
    // The lower bound leaves room for further reports; only the first one has to come from the
    // hook.
    ASSERT_GE(reports.count(), 1);
    EXPECT_EQ(reports.reports()[0].message, "Failed to load BMP image.");
    EXPECT_EQ(reports.reports()[0].function, "_bmp_mem_loader_func");
}

} // namespace
