/*
 * Checks WebP loading, packing and unpacking against libwebp itself: the tests make their input
 * with the library's encoders and compare pixels, bytes or error reports. Plain files go through
 * the fixture's load, the loader or the buffer functions. Packed blocks, which are a four-byte tag
 * followed by a whole WebP file, come from the two packers or from with_tag and go back through
 * _webp_lossy_unpack, which reads lossless blocks too. Lossless data allows an exact pixel
 * comparison; the lossy packer is judged by its output bytes and by the format that comes back. A
 * ReportCounter is created just before the calls whose reports it should count.
 */
#include "modules/webp/image_loader_webp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include <webp/decode.h>
#include <webp/encode.h>

#include "core/config/project_settings.h"
#include "tests/modules/image_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

using namespace image_test;

// The encoder allocates out itself, so the bytes are copied and the buffer goes back through
// WebPFree. The fourth argument is the row length in bytes: 4 or 3 per pixel, without padding.
std::vector<uint8_t> encode_lossless(int p_width, int p_height, bool p_alpha, const std::vector<uint8_t> &p_pixels) {
    uint8_t *out = nullptr;
    const size_t size = p_alpha ? WebPEncodeLosslessRGBA(p_pixels.data(), p_width, p_height, p_width * 4, &out)
                                : WebPEncodeLosslessRGB(p_pixels.data(), p_width, p_height, p_width * 3, &out);
    std::vector<uint8_t> bytes(out, out + size);
    WebPFree(out);
    return bytes;
}

// Values differ between neighbouring pixels and between channels, so a swapped channel or a
// shifted row shows up: pixel 1 in three channels is 13, 63, 113. Sums above 255 wrap in the cast.
std::vector<uint8_t> pattern(int p_width, int p_height, int p_channels) {
    std::vector<uint8_t> px;
    for (int i = 0; i < p_width * p_height; i++) {
        for (int c = 0; c < p_channels; c++) {
            px.push_back(uint8_t(i * 13 + c * 50));
        }
    }
    return px;
}

// Builds the form that packed blocks have: four tag bytes and then a whole WebP file, whose own
// RIFF header stays in place after them.
std::vector<uint8_t> with_tag(const std::vector<uint8_t> &p_file) {
    std::vector<uint8_t> block(p_file.size() + 4);
    memcpy(block.data(), "WEBP", 4);
    std::copy(p_file.begin(), p_file.end(), block.begin() + 4);
    return block;
}

class ImageLoaderWEBPTest : public ImageLoaderTest<ImageLoaderWEBP> {};

TEST_F(ImageLoaderWEBPTest, FilesWithAndWithoutAlphaDecodeExactly) {
    {
        SCOPED_TRACE("no alpha");
        const std::vector<uint8_t> px = pattern(5, 3, 3);
        ASSERT_EQ(load(encode_lossless(5, 3, false, px)), OK);
        EXPECT_EQ(image->get_format(), Image::FORMAT_RGB8);
        EXPECT_EQ(image->get_width(), 5);
        EXPECT_EQ(image->get_height(), 3);
        EXPECT_FALSE(image->has_mipmaps());
        EXPECT_EQ(pixels_of(image), px);
    }
    {
        SCOPED_TRACE("alpha");
        // The alphas start at 150 and step by 13, wrapping from 254 to 11, so none is 0. This
        // matters because the simple lossless encoder may change the colours under fully
        // transparent pixels, and the comparison is exact.
        std::vector<uint8_t> px = pattern(4, 4, 4);
        px[3] = 10; // translucent: the encoder keeps the alpha channel
        ASSERT_EQ(load(encode_lossless(4, 4, true, px)), OK);
        EXPECT_EQ(image->get_format(), Image::FORMAT_RGBA8);
        EXPECT_EQ(pixels_of(image), px);
    }
}

TEST_F(ImageLoaderWEBPTest, BadFilesAreRefusedWithReports) {
    {
        ReportCounter reports;
        EXPECT_EQ(load({}), ERR_FILE_CORRUPT); // the empty memory file reports too
        ASSERT_GE(reports.count(), 1);
        EXPECT_EQ(reports.last().error, "Condition \"src_image_len == 0\" is true. Returned: ERR_FILE_CORRUPT");
    }
    {
        ReportCounter reports;
        EXPECT_EQ(load(std::vector<uint8_t>(50, 9)), ERR_FILE_CORRUPT);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().error, "Method failed. Returning: ERR_FILE_CORRUPT");
        EXPECT_EQ(reports.last().function, "webp_load_image_from_buffer");
    }
    {
        // Headers whole, picture data cut: the features read, the decoding fails.
        std::vector<uint8_t> file = encode_lossless(64, 64, false, pattern(64, 64, 3));
        file.resize(file.size() / 2);
        // An existing 1x1 image goes in, so that width 1 afterwards shows the failed load did not
        // touch it; a load that created the 64x64 image before decoding would be caught here.
        image.instance();
        image->create(1, 1, false, Image::FORMAT_L8);
        FileAccessMemory f;
        (void)f.open_custom(file.data(), file.size());
        ReportCounter reports;
        EXPECT_EQ(loader.load_image(image, &f, false, 1.0f), ERR_FILE_CORRUPT);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().error, "Condition \"errdec\" is true. Returned: ERR_FILE_CORRUPT");
        EXPECT_EQ(reports.last().message, "Failed decoding WebP image.");
        EXPECT_EQ(image->get_width(), 1); // unchanged
    }
    ReportCounter reports;
    EXPECT_EQ(webp_load_image_from_buffer(nullptr, nullptr, 0), ERR_INVALID_PARAMETER);
    EXPECT_EQ(reports.last().error, "Parameter \"p_image\" is null.");
}

TEST_F(ImageLoaderWEBPTest, BlocksUnpackAndShortOrMistaggedOnesAreRefused) {
    const std::vector<uint8_t> px = pattern(3, 2, 3);
    const Ref<Image> unpacked = _webp_lossy_unpack(pool_of(with_tag(encode_lossless(3, 2, false, px))));
    ASSERT_TRUE(unpacked.is_valid());
    EXPECT_EQ(pixels_of(unpacked), px);
    EXPECT_EQ(Image::_lossy_unpack_func, &_webp_lossy_unpack);

    struct Case {
        const char *name;
        std::vector<uint8_t> block;
        const char *error;
        const char *message;
    };
    std::vector<uint8_t> bad_tag = with_tag(encode_lossless(3, 2, false, px));
    bad_tag[3] = 'Q';
    // Size here leaves the tag out: the four-byte block has 4 - 4 = 0 bytes of content, so it is
    // refused like the empty one although its tag is right.
    const Case cases[] = {
            {"empty", {}, "Condition \"size <= 0\" is true. Returned: Ref<Image>()", ""},
            {"the tag alone", {'W', 'E', 'B', 'P'}, "Condition \"size <= 0\" is true. Returned: Ref<Image>()", ""},
            {"wrong tag", bad_tag,
             "Condition \"r[0] != 'W' || r[1] != 'E' || r[2] != 'B' || r[3] != 'P'\" is true. Returned: Ref<Image>()", ""},
            {"not WebP after the tag", with_tag(std::vector<uint8_t>(30, 1)), "Method failed. Returning: Ref<Image>()",
             "Error unpacking WEBP image."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ReportCounter reports;
        EXPECT_TRUE(_webp_lossy_unpack(pool_of(c.block)).is_null());
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().error, c.error);
        EXPECT_EQ(reports.last().message, c.message);
    }
}

TEST_F(ImageLoaderWEBPTest, LosslessPackingRoundTripsEveryPixel) {
    // RGBA with colours under fully transparent pixels: exact mode keeps them.
    std::vector<uint8_t> rgba = pattern(6, 5, 4);
    // Index 3 is the first pixel's alpha and 8 bytes are two pixels, so pixels 0, 2, 4 and so on
    // become transparent and keep their colours.
    for (size_t i = 3; i < rgba.size(); i += 8) {
        rgba[i] = 0;
    }
    const std::vector<uint8_t> rgb = pattern(6, 5, 3);
    for (const auto &source : {image_of(6, 5, Image::FORMAT_RGBA8, rgba), image_of(6, 5, Image::FORMAT_RGB8, rgb)}) {
        const PoolVector<uint8_t> block = _webp_lossless_pack(source);
        ASSERT_GT(block.size(), 4);
        EXPECT_EQ(bytes_of(block)[0], 'W');
        const Ref<Image> back = _webp_lossy_unpack(block);
        ASSERT_TRUE(back.is_valid());
        EXPECT_EQ(back->get_format(), source->get_format());
        EXPECT_EQ(pixels_of(back), pixels_of(source));
    }
}

TEST_F(ImageLoaderWEBPTest, PackersChooseAlphaByDetection) {
    struct Case {
        const char *name;
        uint8_t alpha;
        Image::Format unpacked;
    };
    const Case cases[] = {
            {"alpha 254 is opaque", 254, Image::FORMAT_RGB8},
            {"alpha 253 is translucent", 253, Image::FORMAT_RGBA8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Two pixels: grey 100 with alpha 255, then grey 50 with the alpha under test. One alpha
        // of 253 is enough to keep the channel for the whole image; with 254 it is dropped and
        // RGB8 comes back.
        const Ref<Image> la = image_of(2, 1, Image::FORMAT_LA8, {100, 255, 50, c.alpha});
        const Ref<Image> lossless = _webp_lossy_unpack(_webp_lossless_pack(la));
        ASSERT_TRUE(lossless.is_valid());
        EXPECT_EQ(lossless->get_format(), c.unpacked);
        const Ref<Image> lossy = _webp_lossy_unpack(_webp_lossy_pack(la, 0.8f));
        ASSERT_TRUE(lossy.is_valid());
        EXPECT_EQ(lossy->get_format(), c.unpacked);
    }
}

TEST_F(ImageLoaderWEBPTest, LossyQualityIsClampedToTheEncodersRange) {
    const std::vector<uint8_t> rgb = pattern(16, 16, 3);
    const Ref<Image> img = image_of(16, 16, Image::FORMAT_RGB8, rgb);
    // Encodes the same pixels with libwebp directly; equal quality gives equal bytes, so a byte
    // comparison reveals the quality the packer used. Rows are 16 * 3 = 48 bytes.
    const auto direct = [&](float p_quality) {
        uint8_t *out = nullptr;
        const size_t size = WebPEncodeRGB(rgb.data(), 16, 16, 48, p_quality, &out);
        std::vector<uint8_t> bytes(out, out + size);
        WebPFree(out);
        return with_tag(bytes);
    };
    // The packer's scale of 0 to 1 becomes 0 to 100: 1.5 would be 150 and is held at 100, -1 is
    // held at 0, and 0.5 gives 50.
    EXPECT_EQ(bytes_of(_webp_lossy_pack(img, 1.5f)), direct(100.0f));
    EXPECT_EQ(bytes_of(_webp_lossy_pack(img, -1.0f)), direct(0.0f));
    EXPECT_EQ(bytes_of(_webp_lossy_pack(img, 0.5f)), direct(50.0f));
}

TEST_F(ImageLoaderWEBPTest, LosslessLevelComesFromTheSettingClamped) {
    // Made here only when no settings object exists yet, and then deleted at the end; a shared one
    // stays and gets its old value back.
    ProjectSettings *own_settings = ProjectSettings::get_singleton() ? nullptr : memnew(ProjectSettings);
    const char *setting = "rendering/misc/lossless_compression/webp_compression_level";
    const bool had = ProjectSettings::get_singleton()->has_setting(setting);
    const Variant old = had ? ProjectSettings::get_singleton()->get_setting(setting) : Variant();
    const std::vector<uint8_t> rgb = pattern(32, 32, 3);
    const Ref<Image> img = image_of(32, 32, Image::FORMAT_RGB8, rgb);
    const auto direct = [&](int p_level) {
        WebPConfig config;
        WebPPicture pic;
        EXPECT_TRUE(WebPConfigInit(&config) && WebPPictureInit(&pic));
        config.lossless = 1;
        config.exact = 1;
        WebPConfigLosslessPreset(&config, p_level);
        // Has to be set before the import, which fills either the ARGB or the YUV planes by this
        // flag.
        pic.use_argb = 1;
        pic.width = 32;
        pic.height = 32;
        WebPMemoryWriter writer;
        WebPMemoryWriterInit(&writer);
        pic.writer = WebPMemoryWrite;
        pic.custom_ptr = &writer;
        WebPPictureImportRGB(&pic, rgb.data(), 96);
        WebPEncode(&config, &pic);
        WebPPictureFree(&pic);
        std::vector<uint8_t> bytes(writer.mem, writer.mem + writer.size);
        WebPMemoryWriterClear(&writer);
        return with_tag(bytes);
    };
    // Levels run from 0 to 9, so 12 must act as 9 and -3 as 0. Both changes have to take effect on
    // the very next pack, so the packer can't keep an earlier level.
    ProjectSettings::get_singleton()->set_setting(setting, 12);
    EXPECT_EQ(bytes_of(_webp_lossless_pack(img)), direct(9));
    ProjectSettings::get_singleton()->set_setting(setting, -3);
    EXPECT_EQ(bytes_of(_webp_lossless_pack(img)), direct(0));
    ProjectSettings::get_singleton()->set_setting(setting, old);
    if (own_settings) {
        memdelete(own_settings);
    }
}

TEST_F(ImageLoaderWEBPTest, PackersRefuseEmptyAndCompressedImages) {
    // This image exists but has no pixels, unlike the null reference tried beside it; both must
    // meet the same condition.
    Ref<Image> empty;
    empty.instance();
    const Ref<Image> dxt1 = image_of(4, 4, Image::FORMAT_DXT1, std::vector<uint8_t>(8, 0x55));
    for (const Ref<Image> &img : {Ref<Image>(), empty}) {
        ReportCounter reports;
        EXPECT_EQ(_webp_lossy_pack(img, 0.7f).size(), 0);
        EXPECT_EQ(_webp_lossless_pack(img).size(), 0);
        ASSERT_EQ(reports.count(), 2);
        EXPECT_EQ(reports.last().error,
                  "Condition \"p_image.is_null() || p_image->empty()\" is true. Returned: PoolVector<uint8_t>()");
    }
    ReportCounter reports;
    EXPECT_EQ(_webp_lossy_pack(dxt1, 0.7f).size(), 0);
    EXPECT_EQ(_webp_lossless_pack(dxt1).size(), 0);
    EXPECT_EQ(reports.count(), 2);
}

TEST_F(ImageLoaderWEBPTest, TheBufferHookDecodes) {
    const std::vector<uint8_t> px = pattern(2, 2, 3);
    Ref<Image> loaded;
    loaded.instance();
    // This route takes a plain WebP file, without the four tag bytes that packed blocks carry.
    ASSERT_EQ(loaded->load_webp_from_buffer(pool_of(encode_lossless(2, 2, false, px))), OK);
    EXPECT_EQ(pixels_of(loaded), px);
}

} // namespace
