#include "scene/resources/texture.h"

#include <gtest/gtest.h>

#include "drivers/png/resource_saver_png.h"
#include "servers/visual_server.h"
#include "tests/test_utils/report_counter.h"

// Textures made where no visual server runs, as in tools and tests that only load and save
// resources: this binary has none (the scene tests always run one). They keep their bookkeeping,
// hold no server texture and never reach for the missing server.

namespace {

Ref<Image> rgba_image() {
    PoolVector<uint8_t> pixels;
    EXPECT_EQ(pixels.resize(2 * 2 * 4), OK);
    Ref<Image> image;
    image.instance();
    image->create(2, 2, false, Image::FORMAT_RGBA8, pixels);
    return image;
}

TEST(ImageTextureWithoutServerTest, TexturesKeepTheirBookkeepingOnly) {
    ASSERT_EQ(VisualServer::get_singleton(), nullptr);
    ReportCounter reports;
    {
        Ref<ImageTexture> texture;
        texture.instance();
        EXPECT_FALSE(texture->get_rid().is_valid());
        texture->create_from_image(rgba_image(), 3);
        EXPECT_EQ(texture->get_size(), Vector2(2, 2));
        EXPECT_EQ(texture->get_format(), Image::FORMAT_RGBA8);
        EXPECT_EQ(texture->get_flags(), 3u);
        texture->set_flags(5);
        texture->set_size_override(Size2(4, 0));
        texture->set_data(rgba_image());
        texture->set_path("res://icon.png");
        EXPECT_EQ(texture->get_size(), Vector2(4, 2));
        EXPECT_TRUE(texture->get_data().is_null()); // the pixels would live in the server

        // What a saver does with it: refused with its report, nothing written.
        Ref<ResourceSaverPNG> saver;
        saver.instance();
        EXPECT_NE(saver->save("/nonexistent-folder/icon.png", texture), OK);

        Ref<StreamTexture> stream;
        stream.instance();
        EXPECT_FALSE(stream->get_rid().is_valid());
        stream->set_flags(1);
        EXPECT_TRUE(stream->get_data().is_null());
    }
    EXPECT_GE(reports.count(), 1); // the saver's; the textures report nothing
    for (const Report &report : reports.reports()) {
        EXPECT_EQ(report.file.rfind("drivers/png/", 0), 0u) << report.file << ": " << report.message;
    }
}

} // namespace
