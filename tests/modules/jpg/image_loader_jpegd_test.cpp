/*
 * Tests the JPEG image loader against libjpeg used directly. encode_jpeg builds files in memory,
 * some tests then damage them by cutting off the end or rewriting the sides in the frame header,
 * and the loader reads them from a memory file. Good files must give the same bytes as
 * decode_directly returns. Bad ones are checked for their error code and, in several tests, for an
 * image that was not touched.
 */
#include "modules/jpg/image_loader_jpegd.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

#include "tests/modules/image_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

using namespace image_test;

// Encodes p_pixels (p_components bytes a pixel) with libjpeg itself.
std::vector<uint8_t> encode_jpeg(int p_width, int p_height, int p_components, J_COLOR_SPACE p_space,
                                 const std::vector<uint8_t> &p_pixels, bool p_progressive = false, int p_quality = 90) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // The standard error manager ends the process on a fatal libjpeg error, so a wrong mix of
    // arguments stops the whole test program instead of failing one test.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char *out = nullptr;
    unsigned long out_size = 0;
    // Given a null buffer, libjpeg allocates the output with malloc. The pointer and size are
    // final once jpeg_finish_compress has run, so they are read after it, and the buffer is this
    // function's to free.
    jpeg_mem_dest(&info, &out, &out_size);
    info.image_width = p_width;
    info.image_height = p_height;
    info.input_components = p_components;
    info.in_color_space = p_space;
    // The defaults depend on in_color_space, which must therefore be set first. Quality and
    // progression come later because this call would overwrite them.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, p_quality, TRUE);
    if (p_progressive) {
        jpeg_simple_progression(&info);
    }
    jpeg_start_compress(&info, TRUE);
    for (int y = 0; y < p_height; y++) {
        // libjpeg takes rows as non-const but does not write to them when compressing, so the cast
        // leaves the pixels unchanged.
        JSAMPROW row = const_cast<uint8_t *>(&p_pixels[size_t(y) * p_width * p_components]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    std::vector<uint8_t> bytes(out, out + out_size);
    jpeg_destroy_compress(&info);
    free(out);
    return bytes;
}

// The same file decoded by libjpeg directly, to the same output colour space.
std::vector<uint8_t> decode_directly(const std::vector<uint8_t> &p_file) {
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, p_file.data(), p_file.size());
    jpeg_read_header(&info, TRUE);
    // jpeg_read_header fills in an output colour space of its own, so the choice has to be made
    // after it and before jpeg_start_decompress.
    info.out_color_space = info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&info);
    const size_t row_bytes = size_t(info.output_width) * info.output_components;
    std::vector<uint8_t> out(row_bytes * info.output_height);
    // output_scanline advances as rows are read, so it is both the loop counter and the index of
    // the next row.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = &out[info.output_scanline * row_bytes];
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return out;
}

// Values differ by column, row and channel, and wrap at 256: the last pixel of a 19x13 picture has
// 18 * 8 + 12 * 3 + 2 * 70 = 320 in its third channel, stored as 64.
std::vector<uint8_t> gradient(int p_width, int p_height, int p_components) {
    std::vector<uint8_t> px;
    for (int y = 0; y < p_height; y++) {
        for (int x = 0; x < p_width; x++) {
            for (int c = 0; c < p_components; c++) {
                px.push_back(uint8_t(x * 8 + y * 3 + c * 70));
            }
        }
    }
    return px;
}

// Start of the frame header's height and width (big-endian) in a baseline file.
size_t frame_size_offset(const std::vector<uint8_t> &p_file) {
    // Two length bytes and one precision byte follow the two marker bytes, which puts the height
    // at i + 5 and the width at i + 7. The bound keeps the last width byte, i + 8, inside the
    // file. A result of 0 means that no frame header was found, since a real one is at least 5.
    for (size_t i = 0; i + 8 < p_file.size(); i++) {
        if (p_file[i] == 0xFF && (p_file[i + 1] == 0xC0 || p_file[i + 1] == 0xC2)) {
            return i + 5;
        }
    }
    return 0;
}

class ImageLoaderJPGTest : public ImageLoaderTest<ImageLoaderJPG> {};

// JPEG is lossy, so the pixels are compared with libjpeg's own decoding and not with the gradient.
// The sides 19 and 13 are not multiples of the 8-pixel block, so the padding of the last blocks
// has to be cropped off.
TEST_F(ImageLoaderJPGTest, GreyAndColourFilesDecodeToTheirFormats) {
    struct Case {
        const char *name;
        int components;
        J_COLOR_SPACE space;
        bool progressive;
        Image::Format format;
    };
    const Case cases[] = {
            {"grey", 1, JCS_GRAYSCALE, false, Image::FORMAT_L8},
            {"colour", 3, JCS_RGB, false, Image::FORMAT_RGB8},
            {"progressive colour", 3, JCS_RGB, true, Image::FORMAT_RGB8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> file = encode_jpeg(19, 13, c.components, c.space, gradient(19, 13, c.components),
                                                      c.progressive);
        ASSERT_EQ(load(file), OK);
        EXPECT_EQ(image->get_width(), 19);
        EXPECT_EQ(image->get_height(), 13);
        EXPECT_EQ(image->get_format(), c.format);
        EXPECT_FALSE(image->has_mipmaps());
        EXPECT_EQ(pixels_of(image), decode_directly(file));
    }
}

TEST_F(ImageLoaderJPGTest, AFlatColourSurvivesWithinRounding) {
    std::vector<uint8_t> px;
    for (int i = 0; i < 16 * 16; i++) {
        px.insert(px.end(), {200, 40, 90});
    }
    ASSERT_EQ(load(encode_jpeg(16, 16, 3, JCS_RGB, px, false, 100)), OK);
    const std::vector<uint8_t> out = pixels_of(image);
    ASSERT_EQ(out.size(), 16u * 16 * 3);
    EXPECT_NEAR(out[0], 200, 2);
    EXPECT_NEAR(out[1], 40, 2);
    EXPECT_NEAR(out[2], 90, 2);
    // With 768 bytes, index 765 is the red value of the last pixel: the colour must be the same at
    // both ends of the picture.
    EXPECT_EQ(out[0], out[out.size() - 3]);
}

TEST_F(ImageLoaderJPGTest, BadFilesAreRefusedAndLeaveTheImageAlone) {
    const std::vector<uint8_t> good = encode_jpeg(32, 32, 3, JCS_RGB, gradient(32, 32, 3));
    const std::vector<uint8_t> progressive = encode_jpeg(32, 32, 3, JCS_RGB, gradient(32, 32, 3), true);
    std::vector<uint8_t> cmyk_pixels(16 * 16 * 4, 100);
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        Error error;
    };
    std::vector<Case> cases;
    cases.push_back({"not a JPEG", std::vector<uint8_t>(64, 0x42), ERR_CANT_OPEN});
    // The first 20 bytes are the start marker (2) and the JFIF segment (18), so the data ends
    // before any frame header.
    cases.push_back({"headers only", std::vector<uint8_t>(good.begin(), good.begin() + 20), ERR_CANT_OPEN});
    cases.push_back({"four components", encode_jpeg(16, 16, 4, JCS_CMYK, cmyk_pixels), ERR_FILE_CORRUPT});
    // The headers are whole here, so the failure comes later than in the cases above, and the
    // expected error changes with it.
    cases.push_back({"cut inside the scan data", std::vector<uint8_t>(good.begin(), good.end() - 200), ERR_FILE_CORRUPT});
    cases.push_back({"progressive, cut inside the scans",
                     std::vector<uint8_t>(progressive.begin(), progressive.end() - 200), ERR_FILE_CORRUPT});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's load() would put an empty image in place, so the loader is called directly
        // on a 2x2 L8 image, where a failed load that wrote anything would show in the width or
        // format.
        image.instance();
        image->create(2, 2, false, Image::FORMAT_L8);
        FileAccessMemory file;
        (void)file.open_custom(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(loader.load_image(image, &file, false, 1.0f), c.error);
        EXPECT_EQ(image->get_width(), 2); // unchanged
        EXPECT_EQ(image->get_format(), Image::FORMAT_L8);
    }
}

TEST_F(ImageLoaderJPGTest, SidesOutsideTheImageLimitAreRefusedBeforeDecoding) {
    std::vector<uint8_t> file = encode_jpeg(16, 16, 1, JCS_GRAYSCALE, gradient(16, 16, 1));
    const size_t at = frame_size_offset(file);
    ASSERT_NE(at, 0u);
    // The sides are big-endian, so 0x40 0x01 is 16385. The height stays 16, which leaves the width
    // as the one side that can be refused.
    file[at + 2] = 0x40; // width 16385
    file[at + 3] = 0x01;
    ReportCounter reports;
    EXPECT_EQ(load(file), ERR_FILE_CORRUPT);
    EXPECT_EQ(reports.count(), 1);
    EXPECT_TRUE(image->is_empty());
}

// A progressive file holds the whole picture's coefficients until its last scan, sized from the
// header: a small file must not make the decoder allocate for a picture its scans cannot fill.
TEST_F(ImageLoaderJPGTest, ProgressiveFilesGetNoMoreCoefficientMemoryThanTheirScansCanFill) {
    std::vector<uint8_t> file = encode_jpeg(16, 16, 3, JCS_RGB, gradient(16, 16, 3), true);
    const size_t at = frame_size_offset(file);
    ASSERT_NE(at, 0u);
    // frame_size_offset accepts both kinds of frame, and at - 4 is the second byte of the marker
    // it found.
    ASSERT_EQ(file[at - 4], 0xC2); // a progressive frame
    file[at] = 0x40; // height 16384
    file[at + 1] = 0x00;
    file[at + 2] = 0x40; // width 16384: about 1.6 GB of coefficients for a file of a few hundred bytes
    file[at + 3] = 0x00;
    {
        ReportCounter reports;
        EXPECT_EQ(load(file), ERR_FILE_CORRUPT);
        ASSERT_EQ(reports.count(), 1);
        // Other failures give ERR_FILE_CORRUPT too, so the sides in the message show that the
        // patched size was the reason.
        EXPECT_NE(reports.last().message.find("16384x16384"), std::string::npos) << reports.last().message;
        EXPECT_TRUE(image->is_empty());
    }

    // An honest file of a flat picture is far smaller than its coefficients (about 480 times here,
    // past the floor) and still loads.
    const std::vector<uint8_t> flat = encode_jpeg(4096, 4096, 1, JCS_GRAYSCALE, std::vector<uint8_t>(4096 * 4096, 77),
                                                  true);
    // 4096 * 4096 / 64 is 262144 blocks of 128 bytes (64 coefficients of 2 bytes), or 33554432
    // bytes. Divided by 256 that is 131072: the file must be smaller than this for the case to
    // test a high ratio.
    ASSERT_LT(flat.size(), 4096u * 4096 / 64 * 128 / 256);
    ReportCounter reports;
    ASSERT_EQ(load(flat), OK);
    EXPECT_EQ(reports.count(), 0);
    EXPECT_EQ(image->get_width(), 4096);
    // The last pixel shows that decoding went on to the end of the picture.
    EXPECT_EQ(pixels_of(image)[4096 * 4096 - 1], 77);
}

TEST_F(ImageLoaderJPGTest, AnEmptyFileIsReported) {
    ReportCounter reports;
    EXPECT_EQ(load({}), ERR_FILE_CORRUPT); // the empty memory file reports too
    ASSERT_GE(reports.count(), 1);
    // The loader's report follows the memory file's, so the last one is compared.
    EXPECT_EQ(reports.last().error, "Condition \"src_image_len == 0\" is true. Returned: ERR_FILE_CORRUPT");
    EXPECT_EQ(reports.last().function, "load_image");
}

TEST_F(ImageLoaderJPGTest, BothExtensionsAndTheBufferHook) {
    List<String> extensions;
    loader.get_recognized_extensions(&extensions);
    ASSERT_EQ(extensions.size(), 2);
    EXPECT_EQ(extensions.front()->get(), "jpg");
    EXPECT_EQ(extensions.back()->get(), "jpeg");

    const std::vector<uint8_t> file = encode_jpeg(8, 8, 1, JCS_GRAYSCALE, gradient(8, 8, 1));
    Ref<Image> loaded;
    loaded.instance();
    // This goes through Image's own method rather than the fixture's loader.
    ASSERT_EQ(loaded->load_jpg_from_buffer(pool_of(file)), OK);
    EXPECT_EQ(pixels_of(loaded), decode_directly(file));
    ReportCounter reports;
    EXPECT_NE(loaded->load_jpg_from_buffer(pool_of(std::vector<uint8_t>(40, 7))), OK);
    ASSERT_GE(reports.count(), 1);
    // The first report is the one compared, which leaves room for callers to add their own after
    // it.
    EXPECT_EQ(reports.reports()[0].error, "Condition \"err\" is true. Returned: Ref<Image>()");
    EXPECT_EQ(reports.reports()[0].function, "_jpegd_mem_loader_func");
}

} // namespace
