/*
 * Builds PVR files in memory, loads them through ResourceFormatPVR, and checks the image, texture
 * flags, error code and reports that come back. PvrFile writes the bytes and the fixture's load()
 * turns them into a texture. The second half tests the PVRTC decoder: blocks_of() makes identical
 * blocks, the decoder rewrites the image in place as RGBA8, and pixel() reads single results. The
 * blocks of an image are identical because PVRTC blends colours across neighbouring blocks, so the
 * expected values stay simple only while neighbours agree.
 */
#include "modules/pvr/texture_loader_pvr.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/modules/image_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

using namespace image_test;

// The defaults agree with each other: 8 x 8 pixels of 4 bytes make the 256 data bytes. A refusal
// test changes one field and leaves the rest, so the failure can be traced to that field.
struct PvrFile {
    uint32_t header_size = 52;
    uint32_t width = 8;
    uint32_t height = 8;
    uint32_t mipmaps = 0;
    uint32_t flags = 5;
    int64_t data_size = -1; // -1: the data's own size
    const char *magic = "PVR!";
    std::vector<uint8_t> data = std::vector<uint8_t>(256, 0x33);

    // Six words fill bytes 0 to 23, height before width. Padding takes the buffer to 44, the four
    // characters of the magic fill 44 to 47 and the last word fills 48 to 51. The data therefore
    // starts at 52, the same number as the default header_size.
    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out;
        put32(out, header_size);
        put32(out, height);
        put32(out, width);
        put32(out, mipmaps);
        put32(out, flags);
        // A data_size of 0 or more lets the header disagree with the data: 4096 is written as it
        // stands although only 256 bytes follow.
        put32(out, data_size < 0 ? uint32_t(data.size()) : uint32_t(data_size));
        out.resize(44, 0xEE);
        put_text(out, magic);
        put32(out, 1);
        out.insert(out.end(), data.begin(), data.end());
        return out;
    }
};

// Image computes the length, so block-compressed formats and mipmap chains get the byte count it
// expects. Passing -1 asks for the full chain and 0 for the top level alone; levels is only an
// output that the call requires.
std::vector<uint8_t> data_for(int p_width, int p_height, Image::Format p_format, bool p_mipmaps) {
    int levels = 0;
    return std::vector<uint8_t>(size_t(Image::_get_dst_image_size(p_width, p_height, p_format, levels, p_mipmaps ? -1 : 0)),
                                0x5A);
}

class ResourceFormatPVRTest : public TextureLoaderTest<ResourceFormatPVR> {};

// The low bits of flags carry the format code and 0x8000 selects the alpha variant of a PVRTC
// format, while higher bits such as 0x12340000 must not disturb the choice. The expected texture
// flags are 7 with mipmaps and 6 without, so only bit 0 depends on the mipmap count.
TEST_F(ResourceFormatPVRTest, FormatCodesAndFlagsChooseTheImageFormat) {
    struct Case {
        const char *name;
        uint32_t flags;
        uint32_t mipmaps;
        Image::Format format;
        uint32_t texture_flags;
    };
    const Case cases[] = {
            {"PVRTC4 with alpha, mipmapped", 13 | 0x8000, 8, Image::FORMAT_PVRTC4A, 7},
            {"PVRTC4 without alpha", 25, 8, Image::FORMAT_PVRTC4, 7},
            {"PVRTC2 with alpha", 24 | 0x8000, 0, Image::FORMAT_PVRTC2A, 6},
            {"ETC", 54, 0, Image::FORMAT_ETC, 6},
            {"DXT5", 133, 0, Image::FORMAT_DXT5, 6},
            {"other bits above the code", 0x12340000 | 22, 0, Image::FORMAT_L8, 6},
            {"RGBA8", 18, 0, Image::FORMAT_RGBA8, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PvrFile pvr;
        // A 256 x 256 image has 8 levels below the top one, from 128 down to 1, which is the count
        // that the mipmapped cases write in the header.
        pvr.width = pvr.height = 256;
        pvr.flags = c.flags;
        pvr.mipmaps = c.mipmaps;
        pvr.data = data_for(256, 256, c.format, c.mipmaps != 0);
        // Starts as a failure, so OK can only come from the load itself.
        Error err = FAILED;
        const Ref<Image> img = load(pvr.bytes(), &err, "t.pvr");
        EXPECT_EQ(err, OK);
        ASSERT_TRUE(img.is_valid());
        EXPECT_EQ(img->get_format(), c.format);
        EXPECT_EQ(img->has_mipmaps(), c.mipmaps != 0);
        // The bytes must arrive unchanged: loading keeps compressed data compressed.
        EXPECT_EQ(pixels_of(img), pvr.data);
        EXPECT_EQ(Ref<ImageTexture>(texture)->get_flags(), c.texture_flags);
    }
}

// Every case must give a null resource, ERR_FILE_CORRUPT and at least one report from the loader's
// own source file.
TEST_F(ResourceFormatPVRTest, BadFilesAreRefused) {
    struct Case {
        const char *name;
        PvrFile pvr;
        const char *error;
        const char *message;
    };
    PvrFile header;
    header.header_size = 44;
    PvrFile magic;
    magic.magic = "PVR?";
    PvrFile empty;
    // With data_size left at -1, the header also says 0, so header and data agree that there is
    // nothing.
    empty.data.clear();
    PvrFile short_data;
    short_data.data_size = 4096;
    PvrFile code16;
    code16.flags = 16;
    PvrFile size_mismatch; // RGBA8 8x8 is 256 bytes
    // The header says 100 as well, so the data can be read in full and the refusal comes only when
    // the image is made from it.
    size_mismatch.data.resize(100);
    const Case cases[] = {
            {"header size", header, "Condition \"hsize != 52\" is true. Returned: RES()", ""},
            {"magic", magic, "Condition \"String((char *)pvrid) != \"PVR!\"\" is true. Returned: RES()", ""},
            {"no data", empty, "Condition \"data.size() == 0\" is true. Returned: RES()", ""},
            {"data shorter than its size", short_data, nullptr, nullptr},
            {"format code 16", code16, "Method failed. Returning: RES()", "Unsupported format in PVR texture: 16."},
            {"data not fitting the format", size_mismatch, "Condition \"image->empty()\" is true. Returned: RES()", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ReportCounter reports;
        // Starts as OK, so the error code has to be written by the failing load.
        Error err = OK;
        EXPECT_TRUE(load(c.pvr.bytes(), &err).is_null());
        EXPECT_TRUE(texture.is_null());
        EXPECT_EQ(err, ERR_FILE_CORRUPT);
        ASSERT_GE(reports.count(), 1);
        // A case with a null error checks only that something was reported and from which file,
        // not the text.
        if (c.error) {
            EXPECT_EQ(reports.last().error, c.error);
            EXPECT_EQ(reports.last().message, c.message);
        }
        EXPECT_EQ(reports.last().file, "modules/pvr/texture_loader_pvr.cpp");
    }
    // A missing file is told apart from a corrupt one: the code is ERR_CANT_OPEN and nothing is
    // reported.
    ReportCounter reports;
    Error err = OK;
    EXPECT_TRUE(loader->load(String::utf8((dir + "/none.pvr").c_str()), "", &err).is_null());
    EXPECT_EQ(err, ERR_CANT_OPEN);
    EXPECT_EQ(reports.count(), 0);
    // The extension is recognised whatever its case.
    EXPECT_EQ(loader->get_resource_type("a.PVR"), "Texture");
}

// -- PVRTC decoding --------------------------------------------------------------------------------

// p_blocks copies of one block (modulation word, colour word).
std::vector<uint8_t> blocks_of(int p_count, uint32_t p_modulation, uint32_t p_colour) {
    std::vector<uint8_t> out;
    for (int i = 0; i < p_count; i++) {
        // A block takes 8 bytes, so 4 blocks give 32, the size of an 8 x 8 image at 4 bits a
        // pixel.
        put32(out, p_modulation);
        put32(out, p_colour);
    }
    return out;
}

// Valid only for RGBA8 images, so it is called after decoding. In a 16-pixel-wide image, (1, 1)
// starts at byte (16 + 1) * 4 = 68.
std::vector<uint8_t> pixel(const Ref<Image> &p_image, int p_x, int p_y) {
    const std::vector<uint8_t> px = pixels_of(p_image);
    const size_t at = (size_t(p_y) * p_image->get_width() + p_x) * 4;
    return std::vector<uint8_t>(px.begin() + at, px.begin() + at + 4);
}

// Making the loader sets the function pointer that Image::decompress() goes through. Tests that
// call _pvrtc_decompress directly skip that pointer.
class PVRTCDecompressTest : public testing::Test {
protected:
    ResourceFormatPVR *loader = nullptr; // installs the hook
    void SetUp() override { loader = memnew(ResourceFormatPVR); }
    void TearDown() override { memdelete(loader); }
};

TEST_F(PVRTCDecompressTest, OneOpaqueColourDecodesEverywhere) {
    // Colour A opaque red 31, colour B 0, mode 0, modulation 0: every pixel is colour A.
    Ref<Image> img = image_of(8, 8, Image::FORMAT_PVRTC4, blocks_of(4, 0, 0x0000FC00));
    ASSERT_EQ(Image::_image_decompress_pvrtc_func, &_pvrtc_decompress);
    ASSERT_EQ(img->decompress(), OK);
    EXPECT_EQ(img->get_format(), Image::FORMAT_RGBA8);
    ASSERT_EQ(pixels_of(img).size(), 8u * 8 * 4);
    for (int y = 0; y < 8; y++) {
        for (int x = 0; x < 8; x++) {
            ASSERT_EQ(pixel(img, x, y), (std::vector<uint8_t>{255, 0, 0, 255})) << x << "," << y;
        }
    }
}

TEST_F(PVRTCDecompressTest, PunchThroughModulationClearsAlpha) {
    // Mode 1 with every modulation value 2.
    Ref<Image> img = image_of(8, 8, Image::FORMAT_PVRTC4A, blocks_of(4, 0xAAAAAAAA, 0xFFFFFC01));
    _pvrtc_decompress(img.ptr());
    for (int y = 0; y < 8; y++) {
        for (int x = 0; x < 8; x++) {
            // The pair 10 repeated gives 0xAAAAAAAA, which is value 2 for each pixel. Both colours
            // are opaque, so an alpha of 0 can only come from the modulation.
            ASSERT_EQ(pixel(img, x, y)[3], 0) << x << "," << y;
        }
    }
}

TEST_F(PVRTCDecompressTest, TwoBitModeOneInterpolatesUnstoredPixels) {
    // 16x8 at 2 bpp is 2x2 blocks of 8x4. Colour A black, B white, mode 1; stored values 3 in rows 0
    // and 2 (weight 8), 0 in rows 1 and 3 (weight 0).
    Ref<Image> img = image_of(16, 8, Image::FORMAT_PVRTC2, blocks_of(4, 0x00FF00FF, 0xFFFF8001));
    _pvrtc_decompress(img.ptr());
    ASSERT_EQ(img->get_format(), Image::FORMAT_RGBA8);
    EXPECT_EQ(pixel(img, 0, 0), (std::vector<uint8_t>{255, 255, 255, 255})); // stored 3
    EXPECT_EQ(pixel(img, 1, 1), (std::vector<uint8_t>{0, 0, 0, 255}));       // stored 0
    // Unstored at (0, 1): neighbours above and below weigh 8, left and right 0: (16 + 2) / 4 = 4
    // eighths of the way to white, 4 x 255 / 8 = 127.
    EXPECT_EQ(pixel(img, 0, 1), (std::vector<uint8_t>{127, 127, 127, 255}));
}

TEST_F(PVRTCDecompressTest, MipmapsAreRebuiltFromTheTopLevel) {
    int levels = 0;
    // The size covers the whole chain, while blocks_of() fills only the 32 bytes of the top level.
    const int64_t size = Image::_get_dst_image_size(8, 8, Image::FORMAT_PVRTC4, levels, -1);
    std::vector<uint8_t> data = blocks_of(4, 0, 0x0000FC00);
    // The lower levels are zero bytes. The red 1x1 level expected below can therefore only come
    // from shrinking the decoded top level, not from decoding the stored one.
    data.resize(size_t(size), 0);
    Ref<Image> img = image_of(8, 8, Image::FORMAT_PVRTC4, data, true);
    _pvrtc_decompress(img.ptr());
    EXPECT_EQ(img->get_format(), Image::FORMAT_RGBA8);
    EXPECT_TRUE(img->has_mipmaps());
    const std::vector<uint8_t> px = pixels_of(img);
    ASSERT_EQ(px.size(), size_t(Image::_get_dst_image_size(8, 8, Image::FORMAT_RGBA8, levels, -1)));
    EXPECT_EQ(std::vector<uint8_t>(px.end() - 4, px.end()), (std::vector<uint8_t>{255, 0, 0, 255})); // 1x1 level
}

TEST_F(PVRTCDecompressTest, OtherFormatsAndShortLevelsAreLeftUnchanged) {
    {
        Ref<Image> img = image_of(2, 2, Image::FORMAT_RGBA8, std::vector<uint8_t>(16, 9));
        ReportCounter reports;
        _pvrtc_decompress(img.ptr());
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().error,
                  "Condition \"p_img->get_format() != Image::FORMAT_PVRTC2 && p_img->get_format() != "
                  "Image::FORMAT_PVRTC2A && p_img->get_format() != Image::FORMAT_PVRTC4 && p_img->get_format() != "
                  "Image::FORMAT_PVRTC4A\" is true.");
        EXPECT_EQ(pixels_of(img), std::vector<uint8_t>(16, 9));
    }
    // A 4x4 PVRTC4 image keeps 8 bytes, but its 2x2 blocks take 32: nothing is read past them.
    Ref<Image> img = image_of(4, 4, Image::FORMAT_PVRTC4, std::vector<uint8_t>(8, 1));
    ReportCounter reports;
    _pvrtc_decompress(img.ptr());
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(img->get_format(), Image::FORMAT_PVRTC4);
    EXPECT_EQ(pixels_of(img), std::vector<uint8_t>(8, 1));
}

// Arguments are height, width, y, x. Bits of y and x alternate from bit 0, y first, for as many
// bits as the shorter side has, and the longer side's remaining bits go above them. For (4, 2, 3,
// 1) the pair gives 3 and y >> 1 = 1 lands at bit 2, making 7.
TEST(PVRTCTwiddle, InterleavesBitsAndReportsBadGrids) {
    EXPECT_EQ(pvrtc::twiddle_uv(2, 2, 0, 1), 2u);
    EXPECT_EQ(pvrtc::twiddle_uv(2, 2, 1, 0), 1u);
    EXPECT_EQ(pvrtc::twiddle_uv(4, 4, 3, 3), 15u);
    EXPECT_EQ(pvrtc::twiddle_uv(4, 2, 3, 1), 7u); // taller than wide: the rest of y above the pairs
    EXPECT_EQ(pvrtc::twiddle_uv(2, 8, 1, 6), 13u); // y bit 0 at bit 0, x bit 0 (0) at bit 1, x >> 1 = 3 at bit 2
    ReportCounter reports;
    EXPECT_EQ(pvrtc::twiddle_uv(3, 2, 0, 0), 0u);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Condition \"!is_po2(p_height)\" is true. Returned: 0");
    // A coordinate equal to the size is already outside the grid, and the result is 0 with a
    // report.
    EXPECT_EQ(pvrtc::twiddle_uv(2, 2, 2, 0), 0u);
    EXPECT_EQ(reports.last().error, "Condition \"p_y >= p_height\" is true. Returned: 0");
}

} // namespace
