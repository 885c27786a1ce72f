/*
 * Checks which image the boot splash loader returns: a single transparent pixel for a hidden
 * splash, null when a shown one has no path or its file does not load, and the decoded picture
 * otherwise. The built-in splash is checked by size and sampled pixels, then saved as PNG to serve
 * as the project's own file. Files live in an in-memory file system, and the PNG driver is
 * registered around each test.
 */
#include "main/boot_splash.h"

#include <gtest/gtest.h>

#include "drivers/png/register_png_driver.h"
#include "tests/core/io/memory_files.h"
#include "tests/test_utils/report_counter.h"

namespace {

class BootSplashTest : public testing::Test {
protected:
    MemoryFileSystem files;
    void SetUp() override { register_png_driver(); }
    void TearDown() override { unregister_png_driver(); }
};

Color pixel(const Ref<Image> &p_image, int p_x, int p_y) {
    p_image->lock();
    const Color c = p_image->get_pixel(p_x, p_y);
    p_image->unlock();
    return c;
}

} // namespace

TEST_F(BootSplashTest, HiddenSplashIsOneTransparentPixel) {
    ReportCounter reports;
    // Starts as FAILED, so reading OK afterwards proves that the loader wrote the result.
    Error err = FAILED;
    Ref<Image> image = load_project_boot_splash(false, "res://ignored.png", &err);
    ASSERT_TRUE(image.is_valid());
    EXPECT_EQ(err, OK);
    EXPECT_EQ(image->get_width(), 1);
    EXPECT_EQ(image->get_height(), 1);
    EXPECT_EQ(image->get_format(), Image::FORMAT_RGBA8);
    EXPECT_EQ(pixel(image, 0, 0), Color(0, 0, 0, 0));
    EXPECT_EQ(reports.count(), 0);
}

TEST_F(BootSplashTest, BuiltInSplashWhenNoPathOrTheFileDoesNotLoad) {
    Error err = FAILED;
    // An empty path is not an error: the image is null but the result is OK, unlike the two
    // failing files below.
    EXPECT_TRUE(load_project_boot_splash(true, "", &err).is_null());
    EXPECT_EQ(err, OK);

    EXPECT_TRUE(load_project_boot_splash(true, "res://missing.png", &err).is_null());
    EXPECT_NE(err, OK);
    // Starts like a PNG signature and then breaks off, so the file is found and decoding it has to
    // fail.
    files.add("res://broken.png", bytes_of("\x89PNG not really"));
    EXPECT_TRUE(load_project_boot_splash(true, "res://broken.png", &err).is_null());
    EXPECT_NE(err, OK);

    // The built-in one: a 48x48 "V", transparent around its strokes.
    Ref<Image> builtin = builtin_boot_splash();
    ASSERT_TRUE(builtin.is_valid());
    EXPECT_EQ(builtin->get_width(), 48);
    EXPECT_EQ(builtin->get_height(), 48);
    EXPECT_EQ(builtin->get_format(), Image::FORMAT_RGBA8);
    EXPECT_EQ(pixel(builtin, 0, 0).a, 0.0f);
    EXPECT_EQ(pixel(builtin, 24, 10).a, 0.0f);
    EXPECT_EQ(pixel(builtin, 24, 44), Color(72 / 255.0f, 180 / 255.0f, 200 / 255.0f, 1.0f));
}

TEST_F(BootSplashTest, ProjectImageIsLoadedFromItsPath) {
    const PoolVector<uint8_t> png = builtin_boot_splash()->save_png_to_buffer();
    ASSERT_GT(png.size(), 0);
    PoolVector<uint8_t>::Read r = png.read();
    files.add("res://splash.png", Bytes(r.ptr(), r.ptr() + png.size()));
    Error err = FAILED;
    Ref<Image> image = load_project_boot_splash(true, "res://splash.png", &err);
    ASSERT_TRUE(image.is_valid());
    EXPECT_EQ(err, OK);
    EXPECT_EQ(image->get_width(), 48);
    EXPECT_EQ(pixel(image, 24, 44).a, 1.0f);
}
