/*
 * Covers saving images as PNG through the Image hook, through the static save_image and through
 * the saver object. Results are checked by reading the file back from the fixture's folder and
 * decoding it, not by the return code alone. The failure tests also look at what is left on disk:
 * the old file intact, no temporary and no new folder.
 */
#include "drivers/png/resource_saver_png.h"

#include <gtest/gtest.h>

#include "core/image.h"
#include "drivers/png/png_driver_common.h"
#include "tests/drivers/png/png_fixtures.h"
#include "tests/drivers/unix/unix_file_layer.h"
#include "tests/test_utils/report_counter.h"

using namespace png_fixtures;

namespace {

// Three grey and alpha pairs: opaque, half and fully transparent. The last keeps grey 30 under
// alpha 0, so a save that dropped the colour of invisible pixels would be caught.
const std::vector<uint8_t> la_pixels = {10, 255, 20, 128, 30, 0};

Ref<Image> la_image() {
    Ref<Image> image;
    image.instance();
    image->create(3, 1, false, Image::FORMAT_LA8, to_pool(la_pixels));
    return image;
}

Ref<Image> decode_text(const std::string &p_bytes) {
    Ref<Image> image;
    image.instance();
    EXPECT_EQ(png_to_image((const uint8_t *)p_bytes.data(), p_bytes.size(), false, image), OK);
    return image;
}

class ResourceSaverPNGTest : public UnixFileLayerTest {
protected:
    Ref<ResourceSaverPNG> saver;
    void SetUp() override {
        // GoogleTest calls only this override, so the base fixture's preparation has to be invoked
        // by hand.
        UnixFileLayerTest::SetUp();
        saver.instance();
    }
};

TEST_F(ResourceSaverPNGTest, ImagesSaveAsPngFilesAndBuffers) {
    // Image reaches the PNG driver through this static hook, which the test does not set itself,
    // so its registration is checked before save_png relies on it.
    ASSERT_EQ(Image::_save_png_func, &ResourceSaverPNG::save_image);
    ASSERT_EQ(la_image()->save_png(host("out.png")), OK);
    Ref<Image> back = decode_text(tree.read("out.png"));
    EXPECT_EQ(back->get_format(), Image::FORMAT_LA8);
    EXPECT_EQ(to_std(back->get_data()), la_pixels);

    const PoolVector<uint8_t> buffer = la_image()->save_png_to_buffer();
    const std::vector<uint8_t> bytes = to_std(buffer);
    // The buffer and the file come from separately made but equal images, so both routes have to
    // encode to identical bytes.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), tree.read("out.png"));
    // Only the new file is left: no temporary beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tree.root), {}), 3); // user, project, out.png
}

TEST_F(ResourceSaverPNGTest, AFailedSaveKeepsTheOldFile) {
    tree.write("keep.png", "the old file, longer than the limit below");
    {
        // Sixteen bytes is less than the PNG signature and header chunk (33), so the save cannot
        // complete. The limit lasts for this block only, and the old file is read after it.
        FileSizeLimit limit(16);
        ASSERT_TRUE(limit.is_active());
        ReportCounter reports;
        EXPECT_NE(ResourceSaverPNG::save_image(host("keep.png"), la_image()), OK);
    }
    EXPECT_EQ(tree.read("keep.png"), "the old file, longer than the limit below");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tree.root), {}), 3); // no temporary left
}

TEST_F(ResourceSaverPNGTest, SavingIntoAMissingFolderReportsThePath) {
    ReportCounter reports;
    EXPECT_NE(ResourceSaverPNG::save_image(host("nowhere/out.png"), la_image()), OK);
    // Lower layers may report the failed open too, so only the last report is matched. It has to
    // name the full path.
    ASSERT_GE(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "Can't save PNG at path: '" + tree.path("nowhere/out.png") + "'.");
    EXPECT_FALSE(tree.exists("nowhere"));
}

TEST_F(ResourceSaverPNGTest, OnlyImageTexturesAreSaved) {
    // An Image is a resource but no texture.
    const Ref<Resource> image = la_image();
    EXPECT_FALSE(saver->recognize(image));
    EXPECT_FALSE(saver->recognize(Ref<Resource>()));
    List<String> extensions;
    saver->get_recognized_extensions(image, &extensions);
    EXPECT_EQ(extensions.size(), 0);

    ReportCounter reports;
    // The image is no texture, so the save is refused on its argument. The single report and the
    // absent file show that nothing was opened first.
    EXPECT_EQ(saver->save(host("x.png"), image), ERR_INVALID_PARAMETER);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Condition \"!texture.is_valid()\" is true. Returned: ERR_INVALID_PARAMETER");
    EXPECT_EQ(reports.last().message, "Can't save invalid texture as PNG.");
    EXPECT_FALSE(tree.exists("x.png"));
}

} // namespace
