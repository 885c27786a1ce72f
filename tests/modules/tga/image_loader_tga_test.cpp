/*
 * Builds TGA files in memory, field by field, and checks the RGBA pixels or the error that loading
 * them gives. TgaFile turns its fields into an 18-byte header followed by the image ID, the colour
 * map and the pixel data; a test changes what it needs, calls bytes() and passes the result to
 * load(), or to the Image method in the last test. Stored colours are blue, green, red, while the
 * image holds red, green, blue, alpha, so expected values appear reversed.
 */
#include "modules/tga/image_loader_tga.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/io/file_access_memory.h"
#include "tests/modules/image_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

using namespace image_test;

// The defaults describe an uncompressed 1x1 true-colour image of 24 bits. Nothing ties the
// declared sizes to the vectors, which lets a test announce a map or pixels that the file doesn't
// contain.
struct TgaFile {
    uint8_t type = 2;
    uint16_t width = 1;
    uint16_t height = 1;
    uint8_t depth = 24;
    uint8_t descriptor = 0;
    uint8_t map_type = 0;
    uint16_t map_length = 0;
    uint8_t map_depth = 0;
    std::vector<uint8_t> id;
    std::vector<uint8_t> map;
    std::vector<uint8_t> data;

    std::vector<uint8_t> bytes() const {
        // Two-byte fields are written low byte first: a map length of 257 becomes 1, 1. The ID's
        // length has a single byte, so an ID must stay within 255 bytes. The zeros are the first
        // map entry and the image's x and y origin.
        std::vector<uint8_t> out = {uint8_t(id.size()), map_type, type, 0, 0, uint8_t(map_length), uint8_t(map_length >> 8),
                                    map_depth, 0, 0, 0, 0, uint8_t(width), uint8_t(width >> 8), uint8_t(height),
                                    uint8_t(height >> 8), depth, descriptor};
        out.insert(out.end(), id.begin(), id.end());
        out.insert(out.end(), map.begin(), map.end());
        out.insert(out.end(), data.begin(), data.end());
        return out;
    }
};

class ImageLoaderTGATest : public ImageLoaderTest<ImageLoaderTGA> {};

TEST_F(ImageLoaderTGATest, FilesShorterThanTheRecordAreRefusedWithAReport) {
    TgaFile tga;
    // The length check compares against the size of the loader's header struct, which is more than
    // these 21 bytes. The other tests carry at least six data bytes, 24 in total, to get past it;
    // that is why some of them are padded.
    tga.data = {1, 2, 3}; // a whole 1x1 24-bit image in 21 bytes
    ReportCounter reports;
    EXPECT_EQ(load(tga.bytes()), ERR_FILE_CORRUPT);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error,
              "Condition \"src_image_len < (int64_t)sizeof(tga_header_s)\" is true. Returned: ERR_FILE_CORRUPT");
    EXPECT_EQ(reports.last().function, "load_image");
    EXPECT_EQ(reports.last().file, "modules/tga/image_loader_tga.cpp");
    // An empty buffer meets its own check before the one on the header's size, hence the different
    // condition.
    EXPECT_EQ(load({}), ERR_FILE_CORRUPT);
    EXPECT_EQ(reports.last().error, "Condition \"src_image_len == 0\" is true. Returned: ERR_FILE_CORRUPT");
}

TEST_F(ImageLoaderTGATest, OriginBitsChooseRowAndColumnOrder) {
    TgaFile tga;
    tga.width = 2;
    tga.height = 2;
    tga.depth = 32;
    // Stored pixels in file order, blue, green, red, alpha: A B / C D.
    tga.data = {1, 0, 0, 10, 2, 0, 0, 20, 3, 0, 0, 30, 4, 0, 0, 40};
    // Takes byte 2 of each RGBA pixel, the blue channel, which is where the first stored byte of
    // each pixel ends up. The values 1 to 4 thus tell where A to D landed. It captures by
    // reference, so each call reads the image of the latest load.
    const auto red_of_each = [&]() {
        const std::vector<uint8_t> px = pixels_of(image);
        return std::vector<uint8_t>{px[2], px[6], px[10], px[14]};
    };
    // 0x20 selects top to bottom, 0x10 right to left, and the low four bits give the number of
    // alpha bits: 0x28 is 0x20 + 8.
    tga.descriptor = 0x28; // top to bottom, 8 alpha bits
    ASSERT_EQ(load(tga.bytes()), OK);
    EXPECT_EQ(red_of_each(), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(pixels_of(image)[3], 10); // alpha kept
    tga.descriptor = 0x08; // bottom to top: the last stored row becomes row 0
    ASSERT_EQ(load(tga.bytes()), OK);
    EXPECT_EQ(red_of_each(), (std::vector<uint8_t>{3, 4, 1, 2}));
    tga.descriptor = 0x38; // top to bottom, right to left: every row mirrored
    ASSERT_EQ(load(tga.bytes()), OK);
    EXPECT_EQ(red_of_each(), (std::vector<uint8_t>{2, 1, 4, 3}));
    EXPECT_EQ(image->get_format(), Image::FORMAT_RGBA8);
}

TEST_F(ImageLoaderTGATest, ColourMappedGreyscaleAndRunLengthFiles) {
    {
        SCOPED_TRACE("colour-mapped, with an image ID to skip and a trailing footer ignored");
        TgaFile tga;
        tga.type = 1;
        tga.width = 2;
        tga.depth = 8;
        tga.descriptor = 0x20;
        tga.map_type = 1;
        tga.map_length = 2;
        tga.map_depth = 24;
        tga.id = {'h', 'i'};
        tga.map = {10, 20, 30, 40, 50, 60}; // blue, green, red
        // Index 1 picks the second map entry, 40, 50, 60, which comes out as 60, 50, 40; index 0
        // picks the first. The map has no alpha, so it is filled with 255.
        tga.data = {1, 0, 'T', 'R', 'U', 'E', 'V', 'I', 'S', 'I', 'O', 'N'};
        ASSERT_EQ(load(tga.bytes()), OK);
        EXPECT_EQ(pixels_of(image), (std::vector<uint8_t>{60, 50, 40, 255, 30, 20, 10, 255}));
    }
    {
        SCOPED_TRACE("greyscale, run-length");
        TgaFile tga;
        tga.type = 11;
        tga.width = 3;
        tga.depth = 8;
        // In a packet's first byte the high bit marks a run and the low seven bits hold the count
        // less one: 0x81 repeats the next pixel twice, 0x00 is followed by one literal pixel. Grey
        // is copied into all three colour channels.
        tga.data = {0x81, 7, 0x00, 9, 0, 0, 0, 0, 0, 0}; // a run of two 7s, one literal 9, padding
        ASSERT_EQ(load(tga.bytes()), OK);
        EXPECT_EQ(pixels_of(image), (std::vector<uint8_t>{7, 7, 7, 255, 7, 7, 7, 255, 9, 9, 9, 255}));
    }
    {
        SCOPED_TRACE("true colour, run-length");
        TgaFile tga;
        tga.type = 10;
        tga.width = 2;
        tga.descriptor = 0x20;
        tga.data = {0x81, 1, 2, 3, 0xEE, 0xEE}; // the output is full before the last two bytes
        ASSERT_EQ(load(tga.bytes()), OK);
        EXPECT_EQ(pixels_of(image), (std::vector<uint8_t>{3, 2, 1, 255, 3, 2, 1, 255}));
    }
}

TEST_F(ImageLoaderTGATest, RefusedFilesLeaveTheImageAlone) {
    // A 2x1 image needing six bytes of pixels gets sixteen, so a case fails for the field it
    // changes and not for missing data.
    const auto base = []() {
        TgaFile tga;
        tga.width = 2;
        tga.data.assign(16, 0);
        return tga;
    };
    struct Case {
        const char *name;
        TgaFile tga;
        Error error;
    };
    std::vector<Case> cases;
    TgaFile t = base();
    t.depth = 16;
    cases.push_back({"16-bit true colour", t, FAILED});
    t = base();
    t.type = 0;
    cases.push_back({"no image data", t, FAILED});
    t = base();
    t.type = 1;
    t.depth = 8;
    t.map_type = 1;
    t.map_length = 1;
    t.map_depth = 32;
    cases.push_back({"32-bit colour map", t, FAILED});
    // Carries on from the previous case without a new base(): the map depth goes back to 24, so
    // that only the length is wrong. An 8-bit index can reach 256 entries at most.
    t.map_depth = 24;
    t.map_length = 257;
    cases.push_back({"257 map entries", t, FAILED});
    t = base();
    t.width = 0;
    cases.push_back({"no width", t, FAILED});
    t = base();
    t.width = 65535;
    t.height = 65535;
    cases.push_back({"sides past the image limit", t, FAILED}); // 65535^2 x 4 bytes would wrap 32 bits
    t = base();
    t.type = 10;
    // 0x83 announces a run of four pixels, but the image holds two.
    t.data = {0x83, 1, 2, 3, 0, 0, 0, 0};
    cases.push_back({"a run past the image", t, ERR_PARSE_ERROR});
    t = base();
    t.width = 3;
    t.height = 3;
    t.data.assign(10, 0); // 27 bytes needed
    cases.push_back({"cut short in the pixels", t, ERR_PARSE_ERROR});
    t = base();
    t.type = 11;
    t.width = 8;
    t.depth = 8;
    // Each 0x01 packet holds two literal pixels. The six bytes are just enough to pass the check
    // on the file's length.
    t.data = {0x01, 5, 5, 0x01, 6, 6}; // four of eight pixels, then the file ends
    cases.push_back({"packets ending before the image", t, ERR_PARSE_ERROR});
    t = base();
    t.type = 1;
    t.depth = 8;
    t.map_type = 1;
    t.map_length = 2;
    t.map_depth = 24;
    t.map.assign(6, 0);
    // The map has two entries of three bytes, so index 5 is out of range.
    t.data = {5, 0, 0, 0, 0, 0};
    cases.push_back({"an index past the map", t, ERR_INVALID_DATA});
    t = base();
    t.depth = 8;
    cases.push_back({"8-bit true colour has no map", t, ERR_INVALID_DATA});

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ReportCounter reports;
        EXPECT_EQ(load(c.tga.bytes()), c.error);
        // These refusals return an error code without a report, unlike the colour map case after
        // the loop.
        EXPECT_EQ(reports.count(), 0);
        EXPECT_TRUE(image->is_empty());
    }

    SCOPED_TRACE("a colour map past the end of the file");
    t = base();
    t.type = 1;
    t.depth = 8;
    t.map_type = 1;
    // 256 entries is the largest length accepted, so the refusal comes from the file's size: the
    // map would need 256 × 3 = 768 bytes and only 8 follow the header.
    t.map_length = 256;
    t.map_depth = 24;
    t.data.assign(8, 0);
    ReportCounter reports;
    EXPECT_EQ(load(t.bytes()), ERR_FILE_CORRUPT);
    EXPECT_EQ(reports.count(), 1);
}

TEST_F(ImageLoaderTGATest, BuffersLoadThroughTheImageHook) {
    TgaFile tga;
    tga.width = 2;
    tga.descriptor = 0x20;
    tga.data = {1, 2, 3, 4, 5, 6};
    const std::vector<uint8_t> bytes = tga.bytes();
    const PoolVector<uint8_t> buffer = pool_of(bytes);
    Ref<Image> loaded;
    loaded.instance();
    ASSERT_EQ(loaded->load_tga_from_buffer(buffer), OK);
    EXPECT_EQ(pixels_of(loaded), (std::vector<uint8_t>{3, 2, 1, 255, 6, 5, 4, 255}));

    PoolVector<uint8_t> junk;
    // Long enough to get past the length check, so the refusal comes from a later step.
    ASSERT_EQ(junk.resize(30), OK);
    ReportCounter reports;
    EXPECT_NE(loaded->load_tga_from_buffer(junk), OK);
    ASSERT_GE(reports.count(), 1);
    // The first report is read, not the last, since callers further out may add their own. The
    // loader can refuse a file silently; on this path the failure is turned into a report.
    EXPECT_EQ(reports.reports()[0].error, "Condition \"load_error\" is true. Returned: Ref<Image>()");
    EXPECT_EQ(reports.reports()[0].message, "Failed to load TGA image.");
}

} // namespace
