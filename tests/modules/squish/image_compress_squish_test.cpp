/*
 * Checks that images come through block compression and decompression with the right format and
 * pixels. The tests build an Image with image_of, convert it in place through its raw pointer,
 * then read the result back from the same object. Images hold one repeated pixel or block, so
 * expected bytes can be written by hand and compared exactly although the formats are lossy. The
 * RGTC test starts from handwritten blocks, which checks decoding apart from the compressor.
 */
#include "modules/squish/image_compress_squish.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/modules/image_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

using namespace image_test;

// The length of p_pixel sets the bytes per pixel, so this builds source images and expected
// results alike: repeat(2, {7, 8, 9}) gives the six bytes 7 8 9 7 8 9. Zero pixels give an empty
// vector.
std::vector<uint8_t> repeat(int p_pixels, std::vector<uint8_t> p_pixel) {
    std::vector<uint8_t> out;
    for (int i = 0; i < p_pixels; i++) {
        out.insert(out.end(), p_pixel.begin(), p_pixel.end());
    }
    return out;
}

// For generic colour, alpha decides: 255 gives DXT1, 200 or 3 gives DXT5. The last two rows show
// the source overruling the pixels: a normal map ends with two channels though its alpha is 3, and
// a layered image becomes DXT5 though its alpha is 255.
TEST(ImageCompressSquish, TheChannelsInUseChooseTheBlockFormat) {
    struct Case {
        const char *name;
        Image::Format format;
        std::vector<uint8_t> pixel;
        Image::CompressSource source;
        Image::Format result;
    };
    const Case cases[] = {
            {"opaque grey", Image::FORMAT_RGBA8, {90, 90, 90, 255}, Image::COMPRESS_SOURCE_GENERIC, Image::FORMAT_DXT1},
            {"translucent grey", Image::FORMAT_RGBA8, {90, 90, 90, 200}, Image::COMPRESS_SOURCE_GENERIC,
             Image::FORMAT_DXT5},
            {"opaque colour", Image::FORMAT_RGB8, {10, 90, 200}, Image::COMPRESS_SOURCE_GENERIC, Image::FORMAT_DXT1},
            {"translucent colour", Image::FORMAT_RGBA8, {10, 90, 200, 3}, Image::COMPRESS_SOURCE_GENERIC,
             Image::FORMAT_DXT5},
            {"red", Image::FORMAT_R8, {120}, Image::COMPRESS_SOURCE_GENERIC, Image::FORMAT_RGTC_R},
            {"red as sRGB", Image::FORMAT_R8, {120}, Image::COMPRESS_SOURCE_SRGB, Image::FORMAT_DXT1},
            {"red and green", Image::FORMAT_RG8, {120, 30}, Image::COMPRESS_SOURCE_GENERIC, Image::FORMAT_RGTC_RG},
            {"a normal map", Image::FORMAT_RGBA8, {10, 90, 200, 3}, Image::COMPRESS_SOURCE_NORMAL, Image::FORMAT_RGTC_RG},
            {"layered takes the format", Image::FORMAT_LA8, {90, 255}, Image::COMPRESS_SOURCE_LAYERED,
             Image::FORMAT_DXT5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Ref<Image> img = image_of(8, 8, c.format, repeat(64, c.pixel));
        image_compress_squish(img.ptr(), 0.7f, c.source);
        EXPECT_EQ(img->get_format(), c.result);
        EXPECT_EQ(img->get_width(), 8);
    }
}

TEST(ImageCompressSquish, OddSizesCompressEveryLevel) {
    // 6x6: the top level is 2x2 blocks, the 3x3 and 1x1 levels one block each.
    Ref<Image> img = image_of(6, 6, Image::FORMAT_RGB8, repeat(36, {255, 0, 255}));
    // Levels are made while the pixels are still plain RGB8, so compression has all three to
    // convert: 36, 9 and 1 pixels.
    ASSERT_EQ(img->generate_mipmaps(), OK);
    image_compress_squish(img.ptr(), 0.9f, Image::COMPRESS_SOURCE_GENERIC);
    ASSERT_EQ(img->get_format(), Image::FORMAT_DXT1);
    EXPECT_TRUE(img->has_mipmaps());
    // A DXT1 block takes 8 bytes, so the levels add up to 32 + 8 + 8 = 48.
    EXPECT_EQ(pixels_of(img).size(), 4u * 8 + 8 + 8);
    image_decompress_squish(img.ptr());
    ASSERT_EQ(img->get_format(), Image::FORMAT_RGBA8);
    // Channels of 0 and 255 are exact in DXT1's 5:6:5 endpoints, so equality needs no tolerance.
    // Alpha is 255 because the source had none.
    EXPECT_EQ(pixels_of(img), repeat(36 + 9 + 1, {255, 0, 255, 255}));
}

TEST(ImageCompressSquish, DecompressionDecodesEveryLevelDownToOnePixel) {
    Ref<Image> img = image_of(256, 64, Image::FORMAT_RGBA8, repeat(256 * 64, {255, 0, 0, 128}));
    ASSERT_EQ(img->generate_mipmaps(), OK);
    image_compress_squish(img.ptr(), 0.5f, Image::COMPRESS_SOURCE_GENERIC);
    ASSERT_EQ(img->get_format(), Image::FORMAT_DXT5);
    image_decompress_squish(img.ptr());
    EXPECT_EQ(img->get_format(), Image::FORMAT_RGBA8);
    EXPECT_TRUE(img->has_mipmaps());
    int levels = 0;
    // At four bytes per RGBA8 pixel, the whole chain is 16384 + 4096 + 1024 + 256 + 64 + 16 + 4 +
    // 2 + 1 = 21847 pixels.
    const int64_t size = Image::_get_dst_image_size(256, 64, Image::FORMAT_RGBA8, levels, -1);
    EXPECT_EQ(pixels_of(img), repeat(int(size / 4), {255, 0, 0, 128})); // the 2x1 and 1x1 levels too
}

TEST(ImageCompressSquish, RgtcImagesDecodeTheirChannelBlocks) {
    // One BC4 block, endpoints 200 and 40 (eight values), every texel index 2 (0x492492492492 packs
    // sixteen 2s), so every pixel is (200 * 6 + 40) / 7 = 177.14 -> 177.
    const std::vector<uint8_t> red = {200, 40, 0x92, 0x24, 0x49, 0x92, 0x24, 0x49};
    // A second block for green: endpoints 40 and 200 (four values between), every index 2 again:
    // (40 * 4 + 200) / 5 = 72.
    const std::vector<uint8_t> green = {40, 200, 0x92, 0x24, 0x49, 0x92, 0x24, 0x49};
    {
        SCOPED_TRACE("RGTC_R, 6 x 6 with mipmaps: 4 blocks, then one for 3 x 3 and one for 1 x 1");
        std::vector<uint8_t> blocks;
        for (int i = 0; i < 6; i++) {
            blocks.insert(blocks.end(), red.begin(), red.end());
        }
        Ref<Image> img = image_of(6, 6, Image::FORMAT_RGTC_R, blocks, true);
        ASSERT_EQ(img->get_format(), Image::FORMAT_RGTC_R);
        image_decompress_squish(img.ptr());
        ASSERT_EQ(img->get_format(), Image::FORMAT_RGBA8);
        // RGTC_R carries red alone, so green and blue are 0 and alpha is 255. The blocks overhang
        // all three levels, and only texels inside a level are kept.
        EXPECT_EQ(pixels_of(img), repeat(36 + 9 + 1, {177, 0, 0, 255}));
    }
    {
        SCOPED_TRACE("RGTC_RG, 4 x 4");
        std::vector<uint8_t> block = red;
        block.insert(block.end(), green.begin(), green.end());
        Ref<Image> img = image_of(4, 4, Image::FORMAT_RGTC_RG, block);
        image_decompress_squish(img.ptr());
        ASSERT_EQ(img->get_format(), Image::FORMAT_RGBA8);
        EXPECT_EQ(pixels_of(img), repeat(16, {177, 72, 0, 255}));
    }
}

TEST(ImageCompressSquish, UnsuitableImagesAreLeftAlone) {
    {
        SCOPED_TRACE("float pixels and compressed images are not compressed");
        Ref<Image> rgbaf = image_of(4, 4, Image::FORMAT_RGBAF, std::vector<uint8_t>(4 * 4 * 16, 0));
        Ref<Image> dxt1 = image_of(4, 4, Image::FORMAT_DXT1, std::vector<uint8_t>(8, 3));
        // Counting starts after both images are built, so a report from building them can't be
        // taken for one from the compressor.
        ReportCounter reports;
        image_compress_squish(rgbaf.ptr(), 0.7f, Image::COMPRESS_SOURCE_GENERIC);
        image_compress_squish(dxt1.ptr(), 0.7f, Image::COMPRESS_SOURCE_GENERIC);
        EXPECT_EQ(reports.count(), 0);
        EXPECT_EQ(rgbaf->get_format(), Image::FORMAT_RGBAF);
        EXPECT_EQ(pixels_of(dxt1), std::vector<uint8_t>(8, 3));
    }
    Ref<Image> etc = image_of(4, 4, Image::FORMAT_ETC, std::vector<uint8_t>(8, 3));
    ReportCounter reports;
    image_decompress_squish(etc.ptr());
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Method failed.");
    EXPECT_EQ(reports.last().message, "Squish: Can't decompress unknown format: 29.");
    EXPECT_EQ(etc->get_format(), Image::FORMAT_ETC);
}

} // namespace
