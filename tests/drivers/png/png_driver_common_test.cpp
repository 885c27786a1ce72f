/*
 * Checks image_to_png and png_to_image against each other and against hand-built files. Pixels
 * from make_image are encoded and decoded again for the round trips, while make_png supplies
 * layouts and damage that the encoder would not produce. The refusal tests decode into a one-pixel
 * sentinel image and then confirm that it still holds its old size, format and byte. A
 * ReportCounter made before the call under test collects the reports, so whatever else runs while
 * it lives must stay quiet where the count is exact.
 */
#include "drivers/png/png_driver_common.h"

#include <gtest/gtest.h>

#include "tests/drivers/png/png_fixtures.h"
#include "tests/test_utils/report_counter.h"

using namespace png_fixtures;

namespace {

Ref<Image> make_image(int p_width, int p_height, Image::Format p_format, std::vector<uint8_t> *r_bytes = nullptr) {
    const int size = p_width * p_height * Image::get_format_pixel_bytes(p_format);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    for (int i = 0; i < size; i++) {
        // The bytes run 11, 48, 85 and so on, wrapping at 256. Because 37 is odd, no value repeats
        // within 256 bytes, so swapped channels or shifted rows change the comparison.
        bytes[size_t(i)] = uint8_t(i * 37 + 11);
    }
    if (r_bytes) {
        *r_bytes = bytes;
    }
    Ref<Image> image;
    image.instance();
    image->create(p_width, p_height, false, p_format, to_pool(bytes));
    return image;
}

Error decode(const std::vector<uint8_t> &p_png, Ref<Image> p_image, bool p_force_linear = false) {
    return png_to_image(p_png.data(), p_png.size(), p_force_linear, p_image);
}

// A helper that returns a value cannot use ASSERT, so a failed encode is recorded and whatever was
// written still goes back to the caller.
std::vector<uint8_t> encode(const Ref<Image> &p_image) {
    PoolVector<uint8_t> out;
    EXPECT_EQ(image_to_png(p_image, out), OK);
    return to_std(out);
}

// A target that must come through a failed decode unchanged.
Ref<Image> sentinel_image() {
    // None of the refused inputs describes a 1 x 1 image, so a partial write would show up in the
    // width, the format or the single byte 9.
    Ref<Image> image;
    image.instance();
    image->create(1, 1, false, Image::FORMAT_L8, to_pool({9}));
    return image;
}

void expect_sentinel(const Ref<Image> &p_image) {
    EXPECT_EQ(p_image->get_width(), 1);
    EXPECT_EQ(p_image->get_format(), Image::FORMAT_L8);
    EXPECT_EQ(to_std(p_image->get_data()), std::vector<uint8_t>({9}));
}

struct LayoutCase {
    Image::Format format;
    uint8_t colour_type; // the PNG header's
};

TEST(PngDriverCommon, EveryLayoutRoundTripsExactly) {
    const LayoutCase cases[] = {
        {Image::FORMAT_L8, 0},
        {Image::FORMAT_LA8, 4},
        {Image::FORMAT_RGB8, 2},
        {Image::FORMAT_RGBA8, 6},
    };
    for (const LayoutCase &c : cases) {
        SCOPED_TRACE(Image::get_format_name(c.format).utf8().get_data());
        std::vector<uint8_t> pixels;
        // Width and height differ so that swapping them cannot go unnoticed.
        Ref<Image> source = make_image(3, 2, c.format, &pixels);
        const std::vector<uint8_t> png = encode(source);
        // The signature takes 8 bytes and the IHDR chunk 25 (length 4, type 4, body 13, CRC 4).
        // More than 33 bytes therefore means data follows the header, and the indexes used below
        // are in range.
        ASSERT_GT(png.size(), 33u);
        EXPECT_EQ(std::vector<uint8_t>(png.begin(), png.begin() + 8),
                  std::vector<uint8_t>({0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}));
        // The bit depth sits after the signature (8), the chunk length and type (8), and the width
        // and height (8), which makes offset 24. The colour type is the next byte.
        EXPECT_EQ(png[24], 8);             // bit depth
        EXPECT_EQ(png[25], c.colour_type); // colour type

        Ref<Image> back;
        back.instance();
        ReportCounter reports;
        ASSERT_EQ(decode(png, back), OK);
        EXPECT_EQ(reports.count(), 0);
        EXPECT_EQ(back->get_width(), 3);
        EXPECT_EQ(back->get_height(), 2);
        EXPECT_EQ(back->get_format(), c.format);
        EXPECT_FALSE(back->has_mipmaps());
        EXPECT_EQ(to_std(back->get_data()), pixels);
    }
}

TEST(PngDriverCommon, EncodingAppendsAfterTheBytesAlreadyThere) {
    // The prefix has to survive and the PNG has to start at offset 4. An encoder that overwrote
    // the buffer or sized it for the PNG alone would fail one of the two checks.
    PoolVector<uint8_t> out = to_pool({1, 2, 3, 4});
    std::vector<uint8_t> pixels;
    ASSERT_EQ(image_to_png(make_image(2, 2, Image::FORMAT_RGB8, &pixels), out), OK);
    const std::vector<uint8_t> bytes = to_std(out);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), std::vector<uint8_t>({1, 2, 3, 4}));
    Ref<Image> back;
    back.instance();
    ASSERT_EQ(png_to_image(bytes.data() + 4, bytes.size() - 4, false, back), OK);
    EXPECT_EQ(to_std(back->get_data()), pixels);
}

TEST(PngDriverCommon, OtherFormatsAreWrittenFromAConvertedCopy) {
    // RGBA4444 reports no alpha (only LA8 and RGBA8 do), so it is written as RGB without it.
    Ref<Image> source;
    source.instance();
    source->create(1, 1, false, Image::FORMAT_RGBA4444, to_pool({0x8f, 0xf0})); // r=f g=0 b=8 a=f
    const std::vector<uint8_t> png = encode(source);
    EXPECT_EQ(png[25], 2);
    // The conversion must happen on a copy, so the caller's image keeps its own format.
    EXPECT_EQ(source->get_format(), Image::FORMAT_RGBA4444);
    Ref<Image> back;
    back.instance();
    ASSERT_EQ(decode(png, back), OK);
    EXPECT_EQ(back->get_format(), Image::FORMAT_RGB8);
    // Widening 4 bits to 8 multiplies by 17: f becomes 255, 0 stays 0 and 8 becomes 136.
    EXPECT_EQ(to_std(back->get_data()), std::vector<uint8_t>({255, 0, 136}));
}

TEST(PngDriverCommon, OnlyTheTopLevelOfMipmapsIsWritten) {
    std::vector<uint8_t> pixels;
    Ref<Image> source = make_image(4, 4, Image::FORMAT_L8, &pixels);
    ASSERT_EQ(source->generate_mipmaps(), OK);
    Ref<Image> back;
    back.instance();
    ASSERT_EQ(decode(encode(source), back), OK);
    EXPECT_EQ(back->get_width(), 4);
    EXPECT_FALSE(back->has_mipmaps());
    // The expected pixels were captured before the mipmaps existed, so they are the 16 bytes of
    // the 4 x 4 level. Any smaller level written along with it would change the size or the
    // content.
    EXPECT_EQ(to_std(back->get_data()), pixels);
}

TEST(PngDriverCommon, CompressedImageWithoutDecompressorFails) {
    auto saved = Image::_image_decompress_bc_func;
    // With no decompressor to call, the image stays compressed, and the encoder has to refuse it
    // instead of writing block data as pixels. The hook is static state shared with other tests,
    // hence the saved value.
    Image::_image_decompress_bc_func = nullptr;
    Ref<Image> source;
    source.instance();
    // DXT1 packs a 4 x 4 block into 8 bytes, so this image is exactly one block.
    source->create(4, 4, false, Image::FORMAT_DXT1, to_pool(std::vector<uint8_t>(8, 0)));
    PoolVector<uint8_t> out;
    ReportCounter reports;
    EXPECT_EQ(image_to_png(source, out), FAILED);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"source_image->is_compressed()\" is true. Returned: FAILED");
    Image::_image_decompress_bc_func = saved;
}

// Every case is a single row high, so only the width is kept. The pixels are the expected output
// after samples are expanded or reduced to 8 bits and palette indexes are looked up.
struct DecodeCase {
    const char *name;
    std::vector<uint8_t> png;
    Image::Format format;
    int width;
    std::vector<uint8_t> pixels;
};

TEST(PngDriverCommon, FileLayoutsDecodeToEightBitFormats) {
    const std::vector<Chunk> palette = {{"PLTE", {10, 20, 30, 40, 50, 60}}};
    // The tRNS chunk is shorter than the palette: entry 0 gets alpha 128, and entry 1, which has
    // none, must come out opaque at 255.
    const std::vector<Chunk> palette_alpha = {{"PLTE", {10, 20, 30, 40, 50, 60}}, {"tRNS", {128}}};
    // Each row starts with filter byte 0. In the grey cases samples are unpacked from the high
    // bits down and scaled to 255: 0xa0 is 1,0,1,0 and gives 255,0,255,0, while 0x1b is 0,1,2,3
    // and gives 0,85,170,255.
    const DecodeCase cases[] = {
        {"1-bit grey", make_png(4, 1, 1, 0, {0, 0xa0}), Image::FORMAT_L8, 4, {255, 0, 255, 0}},
        {"2-bit grey", make_png(4, 1, 2, 0, {0, 0x1b}), Image::FORMAT_L8, 4, {0, 85, 170, 255}},
        {"4-bit grey", make_png(2, 1, 4, 0, {0, 0x0f}), Image::FORMAT_L8, 2, {0, 255}},
        {"grey + alpha", make_png(1, 1, 8, 4, {0, 77, 200}), Image::FORMAT_LA8, 1, {77, 200}},
        {"16-bit RGBA", make_png(1, 1, 16, 6, {0, 0xff, 0xff, 0, 0, 0x80, 0x80, 0xff, 0xff}), Image::FORMAT_RGBA8, 1,
         {255, 0, 128, 255}},
        {"palette", make_png(2, 1, 8, 3, {0, 0, 1}, palette), Image::FORMAT_RGB8, 2, {10, 20, 30, 40, 50, 60}},
        {"palette + tRNS", make_png(2, 1, 8, 3, {0, 0, 1}, palette_alpha), Image::FORMAT_RGBA8, 2,
         {10, 20, 30, 128, 40, 50, 60, 255}},
    };
    for (const DecodeCase &c : cases) {
        SCOPED_TRACE(c.name);
        Ref<Image> image;
        image.instance();
        ASSERT_EQ(decode(c.png, image), OK);
        EXPECT_EQ(image->get_format(), c.format);
        EXPECT_EQ(image->get_width(), c.width);
        EXPECT_EQ(image->get_height(), 1);
        EXPECT_FALSE(image->has_mipmaps());
        EXPECT_EQ(to_std(image->get_data()), c.pixels);
    }
}

TEST(PngDriverCommon, EmptySourceIsCorrupt) {
    Ref<Image> image = sentinel_image();
    ReportCounter reports;
    EXPECT_EQ(png_to_image(nullptr, 0, false, image), ERR_FILE_CORRUPT);
    // Two layers report in order: libpng's message arrives first as a warning through check_error,
    // then png_to_image reports its own failure.
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.reports()[0].type, ERR_HANDLER_WARNING);
    EXPECT_EQ(reports.reports()[0].function, "check_error");
    EXPECT_EQ(reports.error(0), "png_image_begin_read_from_memory: invalid argument");
    EXPECT_EQ(reports.error(1), "Condition \"!success\" is true. Returned: ERR_FILE_CORRUPT");
    expect_sentinel(image);
}

TEST(PngDriverCommon, MalformedFilesAreRefusedAndLeaveTheImage) {
    const std::vector<uint8_t> good = make_png(2, 2, 8, 2, std::vector<uint8_t>(14, 0x40));
    std::vector<uint8_t> bad_crc = good;
    // IHDR's CRC follows the signature (8), length (4), type (4) and body (13), so it starts at
    // offset 29.
    bad_crc[29] ^= 0xff; // IHDR's CRC
    std::vector<uint8_t> bad_idat = good;
    // IEND fills the last 12 bytes and IDAT's CRC the 4 before them. The byte 20 from the end is
    // thus the first of the Adler-32 checksum that closes the zlib stream.
    bad_idat[good.size() - 20] ^= 0x55; // inside the zlib stream
    const std::string text = "this is not a PNG file";
    const std::vector<std::vector<uint8_t>> inputs = {
        std::vector<uint8_t>(text.begin(), text.end()),
        std::vector<uint8_t>(good.begin(), good.begin() + 8),  // signature only
        std::vector<uint8_t>(good.begin(), good.begin() + 40), // cut inside the first chunks
        std::vector<uint8_t>(good.begin(), good.end() - 14),   // cut inside the pixel data
        bad_crc,
        bad_idat,
        make_png(2, 2, 8, 2, std::vector<uint8_t>(3, 0)), // too few rows
        make_png(2, 2, 3, 2, std::vector<uint8_t>(14, 0)), // bit depth 3
    };
    for (size_t i = 0; i < inputs.size(); i++) {
        SCOPED_TRACE(i);
        // A fresh sentinel for each input keeps damage done by one case from being blamed on
        // another.
        Ref<Image> image = sentinel_image();
        ReportCounter reports;
        EXPECT_EQ(decode(inputs[i], image), ERR_FILE_CORRUPT);
        // The inputs break at different points in the file, so only a lower bound on the reports
        // is checked.
        EXPECT_GE(reports.count(), 1);
        expect_sentinel(image);
    }
}

TEST(PngDriverCommon, SizesBeyondAnImageAreRefusedBeforeAllocating) {
    // 65536 x 16385 RGBA is 2^32 + 2^18 bytes: a 32-bit product wraps to 256 KiB. 16385 x 1 is
    // one column wider than an image may be.
    const std::vector<uint8_t> inputs[] = {
        make_png(65536, 16385, 8, 6, {0, 0, 0, 0, 0}),
        make_png(16385, 1, 8, 0, std::vector<uint8_t>(16386, 0)),
        make_png(1, 16385, 8, 0, std::vector<uint8_t>(2 * 16385, 0)),
    };
    for (const std::vector<uint8_t> &png : inputs) {
        Ref<Image> image = sentinel_image();
        ReportCounter reports;
        EXPECT_EQ(decode(png, image), ERR_FILE_CORRUPT);
        ASSERT_EQ(reports.count(), 1);
        // The single report is the size check's own. The first file carries just five bytes of row
        // data, so a decoder that went on to read rows would run out of data and fail in another
        // way.
        EXPECT_EQ(reports.error(0), "Method failed. Returning: ERR_FILE_CORRUPT");
        expect_sentinel(image);
    }
}

TEST(PngDriverCommon, RefusedCreationIsAnError) {
    Ref<Image> image = sentinel_image();
    // A locked image refuses create. The PNG itself is valid, so ERR_CANT_CREATE shows that
    // decoding got as far as storing the result, as opposed to ERR_FILE_CORRUPT for bad input.
    image->lock();
    ReportCounter reports;
    EXPECT_EQ(decode(encode(make_image(2, 2, Image::FORMAT_RGB8)), image), ERR_CANT_CREATE);
    EXPECT_EQ(reports.count(), 2); // create's own refusal, then ours
    image->unlock();
    expect_sentinel(image);
}

} // namespace
