/*
 * Builds small DDS files in memory, runs them through the loader and compares the error, image
 * format and pixel bytes with known values. Two builders fill a DdsFile, one for block-compressed
 * data and one for plain pixels; a test may then patch single fields before bytes() writes header
 * and data in file order. The fixture's load hands back the decoded image, and refused files are
 * also checked by the error report they leave.
 */
#include "modules/dds/texture_loader_dds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/modules/image_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

using namespace image_test;

// The first two belong in the header's flags, the PF_ ones in the pixel format's own flags, so
// they must not be mixed. MIPMAPCOUNT decides whether the mipmaps field counts: without it the
// file is one level, whatever that field holds.
enum : uint32_t {
    LINEARSIZE = 0x80000,
    MIPMAPCOUNT = 0x20000,
    PF_ALPHA = 0x1,
    PF_FOURCC = 0x4,
    PF_RGB = 0x40,
};

// Fields are written as they stand, with no check that they agree, so a test can make a header
// that contradicts its data.
struct DdsFile {
    uint32_t flags = 0x1007;
    uint32_t width = 4;
    uint32_t height = 4;
    uint32_t pitch = 0;
    uint32_t mipmaps = 0;
    uint32_t pf_flags = 0;
    std::string fourcc; // four characters, or none
    uint32_t bits = 0;
    uint32_t masks[4] = {0, 0, 0, 0};
    uint32_t magic = 0x20534444;
    uint32_t header_size = 124;
    std::vector<uint8_t> data;

    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out;
        put32(out, magic);
        put32(out, header_size);
        put32(out, flags);
        put32(out, height);
        put32(out, width);
        put32(out, pitch);
        put32(out, 0); // depth
        put32(out, mipmaps);
        // The eight words so far make 32 bytes; zeros fill bytes 32 to 75, and the pixel format
        // begins at offset 76.
        out.resize(76, 0);
        put32(out, 32);
        put32(out, pf_flags);
        if (fourcc.size() == 4) {
            put_text(out, fourcc);
        } else {
            // A missing code still takes up its word; otherwise the bit count and the masks would
            // slide forward by 4 bytes.
            put32(out, 0);
        }
        put32(out, bits);
        for (uint32_t mask : masks) {
            put32(out, mask);
        }
        // The pixel format ends at 76 + 8 * 4 = 108. Padding to 128, the 4 magic bytes plus the
        // 124 of the header, puts the data at its fixed offset.
        out.resize(128, 0);
        out.insert(out.end(), data.begin(), data.end());
        return out;
    }
};

// A square block-compressed file. p_pitch is the byte size of the first level alone, while p_data
// counts the bytes of all levels; either can be given a value that does not fit p_side.
DdsFile compressed(const char *p_code, uint32_t p_side, uint32_t p_pitch, uint32_t p_levels, size_t p_data) {
    DdsFile dds;
    dds.flags = 0x1007 | LINEARSIZE | (p_levels > 1 ? uint32_t(MIPMAPCOUNT) : 0u);
    dds.width = dds.height = p_side;
    dds.pitch = p_pitch;
    dds.mipmaps = p_levels;
    dds.pf_flags = PF_FOURCC;
    dds.fourcc = p_code;
    for (size_t i = 0; i < p_data; i++) {
        // 7 and 256 share no factor, so 256 bytes in a row all differ and a level copied from a
        // slightly wrong offset shows up.
        dds.data.push_back(uint8_t(i * 7));
    }
    return dds;
}

DdsFile uncompressed(uint32_t p_flags, uint32_t p_bits, uint32_t p_r, uint32_t p_g, uint32_t p_b, uint32_t p_a,
                     std::vector<uint8_t> p_data, uint32_t p_width = 1) {
    DdsFile dds;
    dds.width = p_width;
    dds.height = 1;
    dds.pf_flags = p_flags;
    dds.bits = p_bits;
    dds.masks[0] = p_r;
    dds.masks[1] = p_g;
    dds.masks[2] = p_b;
    dds.masks[3] = p_a;
    dds.data = std::move(p_data);
    return dds;
}

class ResourceFormatDDSTest : public TextureLoaderTest<ResourceFormatDDS> {};

TEST_F(ResourceFormatDDSTest, BlockCompressedFilesKeepTheirLevels) {
    // 256x256 DXT1, 9 levels: 32768 + 8192 + 2048 + 512 + 128 + 32 + 8 + 8 + 8 bytes.
    const DdsFile dds = compressed("DXT1", 256, 32768, 9, 43704);
    Error err = FAILED;
    const Ref<Image> img = load(dds.bytes(), &err, "a.dds");
    EXPECT_EQ(err, OK);
    ASSERT_TRUE(img.is_valid());
    EXPECT_EQ(img->get_format(), Image::FORMAT_DXT1);
    EXPECT_TRUE(img->has_mipmaps());
    EXPECT_EQ(img->get_width(), 256);
    EXPECT_EQ(pixels_of(img), dds.data);
    EXPECT_EQ(Ref<ImageTexture>(texture)->get_flags(), uint32_t(Texture::FLAGS_DEFAULT));

    struct Case {
        const char *code;
        uint32_t block;
        Image::Format format;
    };
    const Case cases[] = {
            {"DXT3", 16, Image::FORMAT_DXT3}, {"DXT5", 16, Image::FORMAT_DXT5}, {"ATI1", 8, Image::FORMAT_RGTC_R},
            {"ATI2", 16, Image::FORMAT_RGTC_RG}, {"A2XY", 16, Image::FORMAT_RGTC_RG},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        // 8x8 pixels are 2x2 blocks, so the level takes 4 blocks: 64 bytes at 16 a block, 32 for
        // ATI1.
        const Ref<Image> one = load(compressed(c.code, 8, 4 * c.block, 1, 4 * c.block).bytes());
        ASSERT_TRUE(one.is_valid());
        EXPECT_EQ(one->get_format(), c.format);
        EXPECT_FALSE(one->has_mipmaps());
    }
}

TEST_F(ResourceFormatDDSTest, UncompressedLayoutsConvertToEightBitChannels) {
    struct Case {
        const char *name;
        DdsFile dds;
        Image::Format format;
        std::vector<uint8_t> pixels;
    };
    // Pixels are stored low byte first. BGR5A1's 0xffff gives 31 << 3 = 248 for each colour and
    // alpha 255; 0x7fff differs only in its alpha of 0. BGR565's 0x07e0 gives green 63 << 2 = 252.
    // In BGR10A2, blue 0x200 >> 2 is 128, while alpha 0b11 becomes 255, not the 192 of a plain
    // shift.
    const Case cases[] = {
            {"BGRA8", uncompressed(PF_RGB | PF_ALPHA, 32, 0xff0000, 0xff00, 0xff, 0xff000000, {1, 2, 3, 4}),
             Image::FORMAT_RGBA8, {3, 2, 1, 4}},
            {"BGR8", uncompressed(PF_RGB, 24, 0xff0000, 0xff00, 0xff, 0, {1, 2, 3}), Image::FORMAT_RGB8, {3, 2, 1}},
            {"RGBA8", uncompressed(PF_RGB | PF_ALPHA, 32, 0xff, 0xff00, 0xff0000, 0xff000000, {1, 2, 3, 4}),
             Image::FORMAT_RGBA8, {1, 2, 3, 4}},
            {"RGB8", uncompressed(PF_RGB, 24, 0xff, 0xff00, 0xff0000, 0, {1, 2, 3}), Image::FORMAT_RGB8, {1, 2, 3}},
            {"BGR5A1", uncompressed(PF_RGB | PF_ALPHA, 16, 0x7c00, 0x3e0, 0x1f, 0x8000, {0xff, 0xff, 0xff, 0x7f}, 2),
             Image::FORMAT_RGBA8, {248, 248, 248, 255, 248, 248, 248, 0}},
            {"BGR565", uncompressed(PF_RGB, 16, 0xf800, 0x7e0, 0x1f, 0, {0x1f, 0xf8, 0xe0, 0x07}, 2), Image::FORMAT_RGB8,
             {248, 0, 248, 0, 252, 0}},
            // Red 0x3ff, green 0, blue 0x200, alpha bits 0b10; then alpha 0b11.
            {"BGR10A2",
             uncompressed(PF_RGB | PF_ALPHA, 32, 0x3ff00000, 0xffc00, 0x3ff, 0xc0000000,
                          {0x00, 0x02, 0xf0, 0xbf, 0x00, 0x00, 0x00, 0xc0}, 2),
             Image::FORMAT_RGBA8, {255, 0, 128, 0x80, 0, 0, 0, 255}},
            {"luminance", uncompressed(0, 8, 0xff, 0xff, 0xff, 0, {9}), Image::FORMAT_L8, {9}},
            {"luminance and alpha", uncompressed(PF_ALPHA, 16, 0xff, 0xff, 0xff, 0xff00, {9, 8}), Image::FORMAT_LA8,
             {9, 8}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Error err = FAILED;
        const Ref<Image> img = load(c.dds.bytes(), &err);
        EXPECT_EQ(err, OK);
        ASSERT_TRUE(img.is_valid());
        EXPECT_EQ(img->get_format(), c.format);
        EXPECT_EQ(pixels_of(img), c.pixels);
    }
}

TEST_F(ResourceFormatDDSTest, UncompressedMipmapsConvertEveryLevel) {
    // 2x2 BGR8 with 2 levels; without the count flag the same file is one level.
    DdsFile dds = uncompressed(PF_RGB, 24, 0xff0000, 0xff00, 0xff, 0, {}, 2);
    dds.height = 2;
    dds.flags |= MIPMAPCOUNT;
    dds.mipmaps = 2;
    // Four pixels for the 2x2 level and one for the 1x1, in blue, green, red order. The fifth is
    // {4, 0, 100}, so after the swap byte 12 of the 15 is its red, 100.
    for (int i = 0; i < 5; i++) {
        dds.data.insert(dds.data.end(), {uint8_t(i), 0, 100});
    }
    const Ref<Image> img = load(dds.bytes());
    ASSERT_TRUE(img.is_valid());
    EXPECT_TRUE(img->has_mipmaps());
    EXPECT_EQ(pixels_of(img).size(), 15u);
    EXPECT_EQ(pixels_of(img)[12], 100); // the 1x1 level swapped too
    // Only the flag goes; mipmaps still says 2, so the loader has to go by the flag. The data
    // shrinks to the 12 bytes of the 2x2 level.
    dds.flags &= ~uint32_t(MIPMAPCOUNT);
    dds.data.resize(12);
    const Ref<Image> single = load(dds.bytes());
    ASSERT_TRUE(single.is_valid());
    EXPECT_FALSE(single->has_mipmaps());
}

TEST_F(ResourceFormatDDSTest, BadFilesAreRefusedAsCorrupt) {
    struct Case {
        const char *name;
        DdsFile dds;
        const char *error; // the report's condition text, or empty for a message of its own
        const char *message = "";
    };
    DdsFile bad_magic = compressed("DXT1", 4, 8, 1, 8);
    bad_magic.magic = 0x12345678;
    DdsFile bad_size = compressed("DXT1", 4, 8, 1, 8);
    bad_size.header_size = 120;
    DdsFile no_linear_size = compressed("DXT1", 4, 8, 1, 8);
    no_linear_size.flags &= ~uint32_t(LINEARSIZE);
    DdsFile wide = compressed("DXT1", 4, 8, 1, 8);
    wide.width = 16385;
    DdsFile zero = uncompressed(PF_RGB, 24, 0xff0000, 0xff00, 0xff, 0, {});
    zero.width = 0;
    // Asking for 6 levels also sets MIPMAPCOUNT, without which the huge count put in next would
    // not matter.
    DdsFile many_levels = compressed("DXT1", 16, 128, 6, 200); // 16 pixels: at most 5 levels
    many_levels.mipmaps = 0xFFFFFFFF;
    // The 256x256 case promises 43704 bytes and holds 1000. The last case has all the bytes of its
    // three levels, 16, 8 and 4 pixels wide, but a full chain runs on to 2 and 1, and one that
    // stops early is refused.
    const Case cases[] = {
            {"magic", bad_magic, "", "Invalid or unsupported DDS texture file '"},
            {"header size", bad_size, "", "Invalid or unsupported DDS texture file '"},
            {"6x6 with pitch 32", compressed("DXT1", 6, 32, 1, 32), "Condition \"size != pitch\" is true. Returned: RES()"},
            {"no linear size", no_linear_size, "Condition \"!(flags & DDSD_LINEARSIZE)\" is true. Returned: RES()"},
            {"sides past the limit", wide, ""},
            {"no width", zero, ""},
            {"more levels than the sides allow", many_levels, ""},
            {"data past the end of the file", compressed("DXT1", 256, 32768, 9, 1000), ""},
            {"a partial mipmap chain", compressed("DXT1", 16, 128, 3, 128 + 32 + 8), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ReportCounter reports;
        Error err = OK;
        EXPECT_TRUE(load(c.dds.bytes(), &err).is_null());
        EXPECT_TRUE(texture.is_null());
        EXPECT_EQ(err, ERR_FILE_CORRUPT);
        ASSERT_GE(reports.count(), 1);
        if (*c.error) {
            EXPECT_EQ(reports.last().error, c.error);
        }
        // rfind from position 0 is a prefix test, and an empty prefix fits any text, so cases
        // without a message accept whatever was reported.
        EXPECT_EQ(reports.last().message.rfind(c.message, 0), 0u);
        EXPECT_EQ(reports.last().function, "load");
        EXPECT_EQ(reports.last().file, "modules/dds/texture_loader_dds.cpp");
    }
}

TEST_F(ResourceFormatDDSTest, AnUnknownLayoutIsPrintedAndRefused) {
    DdsFile dds = compressed("ABCD", 4, 8, 1, 8);
    dds.bits = 12;
    ReportCounter reports;
    testing::internal::CaptureStdout();
    Error err = OK;
    EXPECT_TRUE(load(dds.bytes(), &err, "odd.dds").is_null());
    const std::string out = testing::internal::GetCapturedStdout();
    // The bytes A, B, C, D are read as one little-endian word, hence 44434241 in hex; 4 is
    // PF_FOURCC and 12 the bit count set above.
    EXPECT_EQ(out, "unrecognized fourcc 44434241 format_flags: 4 - rgbbits 12 - red_mask 0 green mask 0 blue mask 0 "
                   "alpha mask 0\n");
    EXPECT_EQ(err, ERR_FILE_CORRUPT);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "Unrecognized or unsupported color layout in DDS '" + dir + "/odd.dds'.");
}

TEST_F(ResourceFormatDDSTest, AMissingFileIsSilent) {
    // Nothing writes none.dds, so the failure must come back through the error value alone,
    // without a report.
    ReportCounter reports;
    Error err = OK;
    EXPECT_TRUE(loader->load(String::utf8((dir + "/none.dds").c_str()), "", &err).is_null());
    EXPECT_EQ(err, ERR_CANT_OPEN);
    EXPECT_EQ(reports.count(), 0);
}

TEST_F(ResourceFormatDDSTest, TypesAndExtensions) {
    // The extension is matched without regard to case, and one the loader does not know gives an
    // empty type.
    EXPECT_EQ(loader->get_resource_type("res://a.DDS"), "ImageTexture");
    EXPECT_EQ(loader->get_resource_type("res://a.png"), "");
    EXPECT_TRUE(loader->handles_type("Texture"));
    EXPECT_FALSE(loader->handles_type("Image"));
    List<String> extensions;
    loader->get_recognized_extensions(&extensions);
    ASSERT_EQ(extensions.size(), 1);
    EXPECT_EQ(extensions.front()->get(), "dds");
}

} // namespace
