/*
 * Checks a loader that recognises image files by extension alone and answers a load with a new 8 x
 * 8 texture. The first test asks the questions that come before a load, the second loads twice and
 * compares the results.
 */
#include "platform/headless/resource_format_dummy_texture.h"

#include <gtest/gtest.h>

#include "scene/resources/texture.h"
#include "tests/test_utils/report_counter.h"

TEST(ResourceFormatDummyTexture, ClaimsTheImageExtensionsInAnyCase) {
    ResourceFormatDummyTexture loader;
    List<String> extensions;
    loader.get_recognized_extensions(&extensions);
    const char *const expected[] = {"bmp", "dds", "exr", "jpeg", "jpg", "hdr", "pkm", "png", "pvr", "svg", "tga", "webp"};
    ASSERT_EQ(extensions.size(), 12);
    int i = 0;
    // The order is checked as well as the names, so the list above must follow the loader's own
    // order, with "hdr" after "jpg".
    for (const List<String>::Element *e = extensions.front(); e; e = e->next(), i++) {
        EXPECT_EQ(e->get(), String(expected[i])) << i;
    }

    // Only the last extension counts: "a.png.import" ends in "import" and gets an empty type.
    const struct {
        const char *path;
        const char *type;
    } cases[] = {
        {"res://a/B.PNG", "ImageTexture"}, {"res://icon.webp", "ImageTexture"}, {"res://x.Jpeg", "ImageTexture"},
        {"res://a.png.import", ""},        {"res://a", ""},                     {"res://a.image", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(loader.get_resource_type(c.path), String(c.type)) << c.path;
    }
    // The class chain is known once a texture has been made (start-up registers it with the scene).
    Ref<ImageTexture> known;
    known.instance();
    EXPECT_TRUE(loader.handles_type("ImageTexture"));
    EXPECT_TRUE(loader.handles_type("Texture"));
    EXPECT_FALSE(loader.handles_type("Image"));
    EXPECT_FALSE(loader.handles_type("Resource"));
}

TEST(ResourceFormatDummyTexture, EveryLoadIsANewPlaceholderWithoutOpeningTheFile) {
    ResourceFormatDummyTexture loader;
    ReportCounter reports;
    // Starts as FAILED, so the OK below proves that the loader wrote through the pointer.
    Error err = FAILED;
    Ref<ImageTexture> first = loader.load("res://missing.jpg", "", &err);
    ASSERT_TRUE(first.is_valid());
    EXPECT_EQ(err, OK);
    EXPECT_EQ(first->get_width(), 8);
    EXPECT_EQ(first->get_height(), 8);
    EXPECT_EQ(first->get_format(), Image::FORMAT_RGB8);
    EXPECT_EQ(first->get_flags(), uint32_t(Texture::FLAGS_DEFAULT));

    Ref<ImageTexture> second = loader.load("res://other.png");
    ASSERT_TRUE(second.is_valid());
    // Both references are still held, so different pointers mean two objects, not one address used
    // again.
    EXPECT_NE(first.ptr(), second.ptr());
    EXPECT_EQ(second->get_width(), 8);
    EXPECT_EQ(second->get_format(), Image::FORMAT_RGB8);
    EXPECT_EQ(reports.count(), 0);
}
