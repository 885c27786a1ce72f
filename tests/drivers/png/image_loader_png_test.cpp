/*
 * Tests reading PNG data through files, the ".image" container, the memory hook and the lossless
 * block format. The tests encode one small image with image_to_png(), pass the bytes along one of
 * these ways and compare the decoded pixels with rgb_pixels. The file tests need the loader
 * registered with ImageLoader, which the fixture does around each test; the packing tests call
 * static functions and use no fixture.
 */
#include "drivers/png/image_loader_png.h"

#include <gtest/gtest.h>

#include "drivers/png/png_driver_common.h"
#include "tests/drivers/png/png_fixtures.h"
#include "tests/drivers/unix/unix_file_layer.h"
#include "tests/test_utils/report_counter.h"

using namespace png_fixtures;

namespace {

// Twelve bytes for 2 by 2 pixels of three channels. No value repeats, so a swapped channel or row
// would show.
const std::vector<uint8_t> rgb_pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

Ref<Image> rgb_image() {
    Ref<Image> image;
    image.instance();
    image->create(2, 2, false, Image::FORMAT_RGB8, to_pool(rgb_pixels));
    return image;
}

// Built from a byte range and not from a C string, because PNG data contains zero bytes.
std::string png_text(const Ref<Image> &p_image) {
    PoolVector<uint8_t> png;
    EXPECT_EQ(image_to_png(p_image, png), OK);
    const std::vector<uint8_t> bytes = to_std(png);
    return std::string(bytes.begin(), bytes.end());
}

class ImageLoaderPNGTest : public UnixFileLayerTest {
protected:
    ImageLoaderPNG *loader = nullptr;
    // The base goes first because it prepares the file tree the tests write to. The loader stays
    // owned by this fixture.
    void SetUp() override {
        UnixFileLayerTest::SetUp();
        loader = new ImageLoaderPNG;
        ImageLoader::add_image_format_loader(loader);
    }
    // Undoes SetUp() in reverse. The loader has to be unregistered before it is deleted, or
    // ImageLoader would be left with a dangling pointer.
    void TearDown() override {
        ImageLoader::remove_image_format_loader(loader);
        delete loader;
        UnixFileLayerTest::TearDown();
    }
};

TEST_F(ImageLoaderPNGTest, PngFilesLoadThroughTheImageLoader) {
    tree.write("pic.png", png_text(rgb_image()));
    tree.write("upper.PNG", png_text(rgb_image()));
    // The second name checks that the extension is matched whatever its case.
    for (const char *name : {"pic.png", "upper.PNG"}) {
        Ref<Image> image;
        image.instance();
        ASSERT_EQ(image->load(host(name)), OK) << name;
        EXPECT_EQ(image->get_width(), 2);
        EXPECT_EQ(image->get_format(), Image::FORMAT_RGB8);
        EXPECT_EQ(to_std(image->get_data()), rgb_pixels);
    }
}

TEST_F(ImageLoaderPNGTest, BadFilesFailCleanly) {
    tree.write("empty.png", "");
    tree.write("text.png", "hello");
    struct Case {
        const char *name;
        Error error;
    } cases[] = {{"empty.png", ERR_FILE_CORRUPT}, {"text.png", ERR_FILE_CORRUPT}, {"missing.png", ERR_FILE_NOT_FOUND}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts out with valid pixels, so the last check can prove that a failed load leaves the
        // image as it was.
        Ref<Image> image = rgb_image();
        ReportCounter reports;
        EXPECT_EQ(image->load(host(c.name)), c.error);
        EXPECT_GE(reports.count(), 1);
        EXPECT_EQ(to_std(image->get_data()), rgb_pixels); // unchanged
    }
    // A file that no loader reads.
    tree.write("pic.bmpx", png_text(rgb_image()));
    // The content is a valid PNG, but the loader is chosen by extension, so the load fails before
    // any decoding.
    Ref<Image> image;
    image.instance();
    EXPECT_EQ(image->load(host("pic.bmpx")), ERR_FILE_UNRECOGNIZED);
}

TEST_F(ImageLoaderPNGTest, ImageFilesHandOverThePngAfterTheirHeader) {
    // A ".image" file: magic, the length-prefixed name "png", then the PNG file itself.
    tree.write("pic.image", std::string("VXIM\3\0\0\0png", 11) + png_text(rgb_image()));
    // The header above takes 11 bytes: 4 for "VXIM", 4 for the length 3 with its low byte first,
    // and 3 for "png". The explicit count is needed because the literal contains zeros. Decoding
    // has to begin right after it.
    ResourceFormatLoaderImage resource_loader;
    // Starts as a failure, so the OK checked below must have been written by load().
    Error err = FAILED;
    Ref<Image> image = resource_loader.load(host("pic.image"), "", &err);
    ASSERT_TRUE(image.is_valid());
    EXPECT_EQ(err, OK);
    EXPECT_EQ(image->get_format(), Image::FORMAT_RGB8);
    EXPECT_EQ(to_std(image->get_data()), rgb_pixels);
}

TEST_F(ImageLoaderPNGTest, MemoryLoaderHookDecodesBuffers) {
    ASSERT_EQ(Image::_png_mem_loader_func, &ImageLoaderPNG::load_mem_png);
    Ref<Image> image;
    image.instance();
    PoolVector<uint8_t> png;
    ASSERT_EQ(image_to_png(rgb_image(), png), OK);
    ASSERT_EQ(image->load_png_from_buffer(png), OK);
    EXPECT_EQ(to_std(image->get_data()), rgb_pixels);

    ReportCounter reports;
    // Twenty bytes hold the 8-byte signature, the chunk length and type, and just the width from
    // the header chunk, so the decoder runs out of data there.
    EXPECT_TRUE(ImageLoaderPNG::load_mem_png(png.read().ptr(), 20).is_null()); // cut short
    EXPECT_EQ(reports.last().error, "Condition \"err\" is true. Returned: Ref<Image>()");
}

TEST(ImageLoaderPNGPacking, LosslessBlocksRoundTrip) {
    const PoolVector<uint8_t> block = ImageLoaderPNG::lossless_pack_png(rgb_image());
    const std::vector<uint8_t> bytes = to_std(block);
    // Four bytes of tag and eight of PNG signature make 12, so a longer block has real content
    // after them.
    ASSERT_GT(bytes.size(), 12u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), std::string("PNG \x89PNG", 8));

    Ref<Image> back = ImageLoaderPNG::lossless_unpack_png(block);
    ASSERT_TRUE(back.is_valid());
    EXPECT_EQ(back->get_width(), 2);
    EXPECT_EQ(back->get_height(), 2);
    EXPECT_EQ(back->get_format(), Image::FORMAT_RGB8);
    EXPECT_EQ(to_std(back->get_data()), rgb_pixels);
}

TEST(ImageLoaderPNGPacking, BadBlocksUnpackToNull) {
    // The blocks fail one step later each time: too short for the tag, wrong fourth byte, a tag
    // with no data after it, and a tag followed by bytes that are not a PNG. An empty first_error
    // means that the message is not compared.
    struct Case {
        std::string block;
        std::string first_error;
    } cases[] = {
        {"PNG", "Condition \"len < 4\" is true. Returned: Ref<Image>()"},
        {"PNGx" + std::string("\x89PNG"),
         "Condition \"r[0] != 'P' || r[1] != 'N' || r[2] != 'G' || r[3] != ' '\" is true. Returned: Ref<Image>()"},
        {"PNG ", "png_image_begin_read_from_memory: invalid argument"},
        {"PNG not a png", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.block);
        ReportCounter reports;
        EXPECT_TRUE(ImageLoaderPNG::lossless_unpack_png(to_pool({c.block.begin(), c.block.end()})).is_null());
        ASSERT_GE(reports.count(), 1);
        if (!c.first_error.empty()) {
            EXPECT_EQ(reports.error(0), c.first_error);
        }
    }
}

TEST(ImageLoaderPNGPacking, PackingAnUnencodableImageGivesNothing) {
    auto saved = Image::_image_decompress_bc_func;
    // Without this function the DXT1 image cannot be turned into pixels that PNG can store, so the
    // encoder has to fail. One 4 by 4 block of DXT1 takes the 8 bytes given below.
    Image::_image_decompress_bc_func = nullptr;
    Ref<Image> dxt;
    dxt.instance();
    dxt->create(4, 4, false, Image::FORMAT_DXT1, to_pool(std::vector<uint8_t>(8, 0)));
    ReportCounter reports;
    EXPECT_EQ(ImageLoaderPNG::lossless_pack_png(dxt).size(), 0);
    EXPECT_EQ(reports.last().error, "Method failed. Returning: PoolVector<uint8_t>()");
    // The pointer is shared by the whole process, so it must be put back for later tests. The
    // checks above use EXPECT, which does not return early, so this line is reached even when they
    // fail.
    Image::_image_decompress_bc_func = saved;
}

} // namespace
