/*
 * Tests the Radiance HDR loader by building small files in memory, loading them and reading back
 * packed 32-bit words. Headers are written as text and pixel rows as raw bytes, so each test
 * decides exactly what the decoder meets. Expected words are either spelled out field by field or
 * made by the loader's own packing function, whose arithmetic has a test with worked values. The
 * last test runs a table of malformed files and checks the error, the report and that the target
 * image is unchanged.
 */
#include "modules/hdr/image_loader_hdr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/modules/image_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

using namespace image_test;

// The header has to bring its own blank line and resolution line, since the row bytes are appended
// straight after it with nothing in between.
std::vector<uint8_t> hdr_file(const std::string &p_header, const std::vector<uint8_t> &p_rows) {
    std::vector<uint8_t> out;
    put_text(out, p_header);
    out.insert(out.end(), p_rows.begin(), p_rows.end());
    return out;
}

// Assembles the word from the lowest byte up, so the result does not depend on the host's byte
// order. The pixel index runs row by row: in an image 8 wide, 15 is the last pixel of the second
// row.
uint32_t word_at(const Ref<Image> &p_image, int p_pixel) {
    const std::vector<uint8_t> px = pixels_of(p_image);
    const size_t at = size_t(p_pixel) * 4;
    return uint32_t(px[at]) | uint32_t(px[at + 1]) << 8 | uint32_t(px[at + 2]) << 16 | uint32_t(px[at + 3]) << 24;
}

// Three 9-bit mantissas from bit 0 up, then a 5-bit exponent in bits 27 to 31. Nothing is masked,
// so a mantissa above 511 would spill into the next field.
constexpr uint32_t pack(uint32_t p_r, uint32_t p_g, uint32_t p_b, uint32_t p_e) {
    return p_r | p_g << 9 | p_b << 18 | p_e << 27;
}

class ImageLoaderHDRTest : public ImageLoaderTest<ImageLoaderHDR> {};

TEST_F(ImageLoaderHDRTest, FlatRowsLoadAsSharedExponentWords) {
    // 2x1: (255, 0, 0, E 128) is 1.0 in red; (0, 0, 0, E 200) is black.
    const std::vector<uint8_t> file =
            hdr_file("#?RGBE\n# made by hand\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 2\n", {255, 0, 0, 128, 0, 0, 0, 200});
    ReportCounter reports;
    ASSERT_EQ(load(file), OK);
    EXPECT_EQ(reports.count(), 0); // a comment line is no warning
    EXPECT_EQ(image->get_format(), Image::FORMAT_RGBE9995);
    EXPECT_EQ(image->get_width(), 2);
    EXPECT_EQ(image->get_height(), 1);
    EXPECT_FALSE(image->has_mipmaps());
    // 1.0: exponent floor(log2 1) + 16 = 16, mantissa 1 / 2^-8 = 256.
    EXPECT_EQ(word_at(image, 0), pack(256, 0, 0, 16));
    // A zero mantissa gives an all-zero word even though the source exponent byte is 200.
    EXPECT_EQ(word_at(image, 1), 0u);
}

// A source channel is byte / 255 x 2^(E - 128), and a packed one is mantissa x 2^(exponent - 24).
// The largest packed value is therefore 511 x 2^7 = 65408. For red 0.5 the exponent is -1 + 16 =
// 15 and the mantissa 0.5 x 2^9 = 256.
TEST_F(ImageLoaderHDRTest, PackingClampsAndLinearises) {
    const uint8_t bright[4] = {255, 255, 255, 128 + 17};                  // 131072 on every channel
    EXPECT_EQ(ImageLoaderHDR::rgbe_to_rgbe9995(bright, false), pack(511, 511, 511, 31)); // clamped to 65408
    const uint8_t half[4] = {255, 0, 0, 127};                                // red 0.5
    EXPECT_EQ(ImageLoaderHDR::rgbe_to_rgbe9995(half, false), pack(256, 0, 0, 15));
    // Linear: ((0.5 + 0.055) / 1.055)^2.4 = 0.21404; exponent floor(log2) -3 + 16 = 13;
    // mantissa 0.21404 x 2^11 = 438.4.
    EXPECT_EQ(ImageLoaderHDR::rgbe_to_rgbe9995(half, true), pack(438, 0, 0, 13));
    // 254 / 255 x 2 = 1.99216: exponent 16, mantissa 1.99216 x 2^8 = 509.99, rounded to 510.
    const uint8_t almost_one[4] = {254, 0, 0, 129};
    EXPECT_EQ(ImageLoaderHDR::rgbe_to_rgbe9995(almost_one, false), pack(510, 0, 0, 16));
}

TEST_F(ImageLoaderHDRTest, RunLengthRowsDecodeComponentByComponent) {
    std::vector<uint8_t> rows;
    for (int y = 0; y < 2; y++) {
        // Row marker: 2, 2, then the row length as high and low byte, here 8 to match the width.
        // The four components follow one after another, each filling 8 values.
        rows.insert(rows.end(), {2, 2, 0, 8});
        // A count above 128 repeats the next byte count - 128 times. The value differs per row, so
        // reading the wrong row shows up in red. The cast is required because a non-constant int
        // may not narrow inside braces.
        rows.insert(rows.end(), {128 + 8, uint8_t(10 + y)});               // red: a run of 8
        rows.insert(rows.end(), {3, 1, 2, 3, 128 + 5, 0});                  // green: 3 literals, a run of 5
        rows.insert(rows.end(), {0, 128 + 8, 0});                          // blue: an empty packet, a run
        rows.insert(rows.end(), {128 + 4, 128, 128 + 4, 129});             // exponent: 128 then 129
    }
    ASSERT_EQ(load(hdr_file("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 8\n", rows)), OK);
    ASSERT_EQ(image->get_width(), 8);
    // Column 0 of row 0 takes the first value of each component; column 7 of row 1 takes the last,
    // which lies in green's zero run and in the second exponent run.
    const uint8_t first[4] = {10, 1, 0, 128};
    const uint8_t last[4] = {11, 0, 0, 129};
    EXPECT_EQ(word_at(image, 0), ImageLoaderHDR::rgbe_to_rgbe9995(first, false));
    EXPECT_EQ(word_at(image, 15), ImageLoaderHDR::rgbe_to_rgbe9995(last, false));
}

TEST_F(ImageLoaderHDRTest, NarrowImagesAreAlwaysFlat) {
    // 4 wide: bytes that look like a run-length start are a pixel.
    const std::vector<uint8_t> row = {2, 2, 0, 4, 255, 0, 0, 128, 0, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(load(hdr_file("#?RADIANCE\n\n-Y 1 +X 4\n", row)), OK);
    const uint8_t first[4] = {2, 2, 0, 4};
    EXPECT_EQ(word_at(image, 0), ImageLoaderHDR::rgbe_to_rgbe9995(first, false));
    EXPECT_EQ(word_at(image, 1), pack(256, 0, 0, 16));
}

TEST_F(ImageLoaderHDRTest, UnsupportedHeaderLinesWarnAndLoadingGoesOn) {
    ReportCounter reports;
    ASSERT_EQ(load(hdr_file("#?RADIANCE\nEXPOSURE=2.0\nGAMMA=2.2\n\n-Y 1 +X 1\n", {1, 2, 3, 128})), OK);
    // Fatal on mismatch, because the lines below index the first report. The missing FORMAT line
    // adds no report of its own.
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.reports()[0].type, ERR_HANDLER_WARNING);
    EXPECT_EQ(reports.reports()[0].error, "Ignoring unsupported header information in HDR: EXPOSURE=2.0.");
}

TEST_F(ImageLoaderHDRTest, BadFilesAreRefusedAndLeaveTheImageAlone) {
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        Error error;
        // Null where only the error code and the number of reports are checked, not the wording.
        const char *report;
    };
    // A run of 9 in a row of 8. The zero padding keeps the file from ending early, so the overlong
    // run is what fails.
    std::vector<uint8_t> run_past_row = {2, 2, 0, 8, 128 + 9, 1};
    run_past_row.resize(40, 0);
    // The marker announces 9 values for a width of 8; the padding again rules out a short file as
    // the cause.
    std::vector<uint8_t> wrong_length = {2, 2, 0, 9};
    wrong_length.resize(40, 0);
    const Case cases[] = {
            {"other magic", hdr_file("#?PFM\n\n-Y 1 +X 1\n", {0, 0, 0, 0}), ERR_FILE_UNRECOGNIZED,
             "Condition \"header != \"#?RADIANCE\" && header != \"#?RGBE\"\" is true. Returned: ERR_FILE_UNRECOGNIZED"},
            {"XYZE pixels", hdr_file("#?RADIANCE\nFORMAT=32-bit_rle_xyze\n\n-Y 1 +X 1\n", {0, 0, 0, 0}),
             ERR_FILE_UNRECOGNIZED,
             "Condition \"line != \"FORMAT=32-bit_rle_rgbe\"\" is true. Returned: ERR_FILE_UNRECOGNIZED"},
            {"header never ends", hdr_file("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n", {}), ERR_FILE_UNRECOGNIZED,
             "Condition \"f->eof_reached()\" is true. Returned: ERR_FILE_UNRECOGNIZED"},
            {"+Y orientation", hdr_file("#?RADIANCE\n\n+Y 1 +X 1\n", {0, 0, 0, 0}), ERR_FILE_CORRUPT,
             "Condition \"token != \"-Y\"\" is true. Returned: ERR_FILE_CORRUPT"},
            {"X axis first", hdr_file("#?RADIANCE\n\n-Y 1 -X 1\n", {0, 0, 0, 0}), ERR_FILE_CORRUPT,
             "Condition \"token != \"+X\"\" is true. Returned: ERR_FILE_CORRUPT"},
            {"scanline length differs", hdr_file("#?RADIANCE\n\n-Y 1 +X 8\n", wrong_length), ERR_FILE_CORRUPT,
             "Condition \"len != width\" is true. Returned: ERR_FILE_CORRUPT"},
            {"a run past the row", hdr_file("#?RADIANCE\n\n-Y 1 +X 8\n", run_past_row), ERR_FILE_CORRUPT, nullptr},
            {"rows cut short", hdr_file("#?RADIANCE\n\n-Y 2 +X 2\n", {1, 2, 3, 4}), ERR_FILE_CORRUPT, nullptr},
            {"run-length row cut short", hdr_file("#?RADIANCE\n\n-Y 1 +X 8\n", {2, 2, 0, 8, 128 + 8, 1}),
             ERR_FILE_CORRUPT, nullptr},
            {"zero width", hdr_file("#?RADIANCE\n\n-Y 1 +X 0\n", {}), ERR_FILE_CORRUPT, nullptr},
            {"negative height", hdr_file("#?RADIANCE\n\n-Y -5 +X 2\n", {}), ERR_FILE_CORRUPT, nullptr},
            {"sides past the limit", hdr_file("#?RADIANCE\n\n-Y 100000 +X 100000\n", {}), ERR_FILE_CORRUPT, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new 3x3 L8 image, a size and format that no case's header
        // describes, so a partial write by the loader would be noticed below.
        image.instance();
        image->create(3, 3, false, Image::FORMAT_L8);
        FileAccessMemory file;
        (void)file.open_custom(c.bytes.data(), c.bytes.size());
        // Created after the image and file are set up, so it counts just what the load reports.
        ReportCounter reports;
        EXPECT_EQ(loader.load_image(image, &file, false, 1.0f), c.error);
        ASSERT_EQ(reports.count(), 1);
        if (c.report) {
            EXPECT_EQ(reports.last().error, c.report);
        }
        EXPECT_EQ(image->get_width(), 3);
        EXPECT_EQ(image->get_format(), Image::FORMAT_L8);
    }
}

} // namespace
