/*
 * Checks how a sprite turns its texture, frame grid, region, offset and flips into rectangles,
 * opacity answers and draw commands. Most tests work on a sprite outside the tree, where the
 * getters answer straight from the properties, and delete it by hand. The drawing test puts it in
 * the tree and flushes the message queue, because redraws are deferred until then. The expected
 * numbers follow from the frame size, which is the texture or region size divided by the frame
 * counts.
 */
#include "scene/2d/sprite.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/config/engine.h"
#include "core/image.h"
#include "core/object/message_queue.h"
#include "tests/scene/2d/sprite_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// A 4x4 texture whose only opaque pixel is (3, 0).
Ref<ImageTexture> corner_texture(uint32_t p_flags) {
    PoolVector<uint8_t> pixels;
    (void)pixels.resize(4 * 4 * 4);
    {
        // The block ends the write access before the array is handed to the image.
        PoolVector<uint8_t>::Write w = pixels.write();
        // The bytes are cleared explicitly, so that every other pixel is surely transparent.
        for (int i = 0; i < pixels.size(); i++) {
            w[i] = 0;
        }
        // Four bytes per pixel in row 0 put the alpha of the fourth pixel at byte 15.
        w[3 * 4 + 3] = 255; // alpha of (3, 0)
    }
    Ref<Image> image;
    image.instance();
    image->create(4, 4, false, Image::FORMAT_RGBA8, pixels);
    Ref<ImageTexture> texture;
    texture.instance();
    texture->create_from_image(image, p_flags);
    return texture;
}

class SpriteTest : public SpriteTreeTest {};

TEST_F(SpriteTest, RectanglesFollowFramesRegionsAndOffsets) {
    Sprite *s = memnew(Sprite);
    EXPECT_EQ(s->get_rect(), Rect2(0, 0, 1, 1)); // no texture
    s->set_texture(blank_texture(64, 32));
    EXPECT_EQ(s->get_rect(), Rect2(-32, -16, 64, 32));

    // A grid of 4 by 2 on 64x32 gives frames of 16x16. Frame 5 is column 5 % 4 = 1 and row 5 / 4 =
    // 1, so its source starts at (16, 16).
    s->set_hframes(4);
    s->set_vframes(2);
    s->set_frame(5);
    EXPECT_EQ(s->get_frame_coords(), Vector2(1, 1));
    EXPECT_EQ(s->get_rect(), Rect2(-8, -8, 16, 16));
    EXPECT_EQ(s->get_own_rect(), s->get_rect());
    Rect2 src, dst;
    // Starts as true, so that the false read below proves the call has written it.
    bool clip = true;
    s->_get_rects(src, dst, clip);
    EXPECT_EQ(src, Rect2(16, 16, 16, 16));
    EXPECT_EQ(dst, Rect2(-8, -8, 16, 16));
    EXPECT_FALSE(clip);

    // A region: the rectangle takes whole pixels, the draw keeps the fractions.
    s->set_region(true);
    // The frame is now 30 / 4 = 7.5 by 20 / 2 = 10, and the source starts at 10 + 7.5 = 17.5.
    // Centring moves the drawn rectangle by -3.75, but get_rect() cuts the width to 7 first and so
    // starts at -3.5.
    s->set_region_rect(Rect2(10, 0, 30, 20));
    s->set_region_filter_clip(true);
    EXPECT_EQ(s->get_rect(), Rect2(-3.5, -5, 7, 10));
    s->_get_rects(src, dst, clip);
    EXPECT_EQ(src, Rect2(17.5, 10, 7.5, 10));
    EXPECT_EQ(dst, Rect2(-3.75, -5, 7.5, 10));
    EXPECT_TRUE(clip);

    s->set_centered(false);
    s->set_offset(Vector2(4, 6));
    // The flip is passed on as a negative width in the drawn rectangle, while get_rect() keeps a
    // positive size.
    s->set_flip_h(true);
    s->_get_rects(src, dst, clip);
    EXPECT_EQ(dst, Rect2(4, 6, -7.5, 10)); // mirrored within the same rectangle
    EXPECT_EQ(s->get_rect(), Rect2(4, 6, 7, 10));

    s->set_region_rect(Rect2(0, 0, 3, 1)); // smaller than a frame: size (0, 0) answers (1, 1)
    EXPECT_EQ(s->get_rect(), Rect2(4, 6, 1, 1));

    // This setting belongs to the whole engine, so it is switched off again below. Otherwise later
    // tests would get snapped rectangles.
    Engine::get_singleton()->set_gpu_pixel_snap(true);
    s->set_region(false);
    s->set_centered(true);
    // With a frame 16 high, y is 0.75 - 8 = -7.25, which is floored to -8.
    s->set_offset(Vector2(0.25, 0.75));
    s->set_hframes(3); // 64 / 3 = 21 whole pixels
    EXPECT_EQ(s->get_rect(), Rect2(-11, -8, 21, 16)); // 0.25 - 10.5 floored
    Engine::get_singleton()->set_gpu_pixel_snap(false);
    memdelete(s);
}

TEST_F(SpriteTest, FrameSettersCheckTheirRange) {
    Sprite *s = memnew(Sprite);
    logger->watch(s, "frame_changed", "frame_changed");
    s->set_hframes(4);
    s->set_vframes(2);
    {
        ReportCounter reports;
        s->set_frame(8);
        s->set_frame(-1);
        // Each axis is checked by itself: (4, 0) would work out as frame 4, which exists, but
        // there is no column 4.
        s->set_frame_coords(Vector2(4, 0));
        s->set_frame_coords(Vector2(0, 2));
        s->set_frame_coords(Vector2(1e30f, 0)); // clamped to the int range before the index check
        // NaN is caught by the finite check, before any conversion to an integer.
        s->set_frame_coords(Vector2(0, NAN));
        // A count below 1 is refused and the old one kept, since the frame size is found by
        // dividing by it.
        s->set_hframes(0);
        s->set_vframes(-3);
        ASSERT_EQ(reports.count(), 8);
        EXPECT_EQ(reports.error(0), "Index p_frame = 8 is out of bounds (vframes * hframes = 8).");
        EXPECT_EQ(reports.error(2), "Index int(p_coord.x) = 4 is out of bounds (hframes = 4).");
        EXPECT_EQ(reports.error(4), "Index int(p_coord.x) = 2147483647 is out of bounds (hframes = 4).");
        EXPECT_EQ(reports.error(5), "Condition \"!is_finite_vector(p_coords)\" is true.");
        EXPECT_EQ(reports.reports()[6].message, "Amount of hframes cannot be smaller than 1.");
        EXPECT_EQ(reports.reports()[7].message, "Amount of vframes cannot be smaller than 1.");
    }
    EXPECT_EQ(s->get_frame(), 0);
    EXPECT_EQ(s->get_hframes(), 4);
    EXPECT_EQ(s->get_vframes(), 2);
    // A refused call must not emit the signal either.
    EXPECT_TRUE(event_log().events.empty());

    // Row 1 of four columns plus column 3 is 1 * 4 + 3 = 7.
    s->set_frame_coords(Vector2(3, 1));
    EXPECT_EQ(s->get_frame(), 7);
    s->set_frame(7); // unchanged: emitted all the same
    EXPECT_EQ(event_log().filtered("frame_changed").size(), 2u);
    // Only four frames are left, 0 to 3, yet 7 stays. Code that shrinks the grid has to set the
    // frame itself.
    s->set_hframes(2); // the frame is not clamped
    EXPECT_EQ(s->get_frame(), 7);
    memdelete(s);
}

TEST_F(SpriteTest, FramePropertyHintCoversEveryFrameAndCoordsAreNotStored) {
    Sprite *s = memnew(Sprite);
    struct Case {
        int hframes, vframes;
        const char *hint;
    } cases[] = {{1, 1, "0,0,1"}, {4, 2, "0,7,1"}, {16, 4, "0,63,1"}};
    // The upper end of the hint is the last index, hframes * vframes - 1, so 4 by 2 gives 7.
    for (const Case &c : cases) {
        s->set_hframes(c.hframes);
        s->set_vframes(c.vframes);
        List<PropertyInfo> list;
        s->get_property_list(&list);
        // The flags make the test fail when an entry is missing. Without them the loop would
        // simply find nothing to check.
        bool seen_frame = false, seen_coords = false, seen_category = false;
        for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
            const PropertyInfo &p = e->get();
            if (p.name == "Sprite" && (p.usage & PROPERTY_USAGE_CATEGORY)) {
                seen_category = true;
            }
            if (p.name == "frame") {
                seen_frame = true;
                EXPECT_EQ(p.hint, PROPERTY_HINT_RANGE);
                EXPECT_EQ(text(p.hint_string), c.hint);
                EXPECT_EQ(p.usage, PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_KEYING_INCREMENTS);
            }
            if (p.name == "frame_coords") {
                seen_coords = true;
                // The coordinates follow from the frame number, so storing the frame is enough.
                EXPECT_FALSE(p.usage & PROPERTY_USAGE_STORAGE);
            }
        }
        EXPECT_TRUE(seen_frame && seen_coords && seen_category);
    }
    memdelete(s);
}

TEST_F(SpriteTest, OpacityFollowsFramesFlipsAndRepeat) {
    Sprite *s = memnew(Sprite);
    EXPECT_FALSE(s->is_pixel_opaque(Vector2()));
    s->set_texture(corner_texture(0));
    // Without centring or an offset, local coordinates are the same as texture coordinates.
    s->set_centered(false);
    EXPECT_TRUE(s->is_pixel_opaque(Vector2(3.5, 0.5)));
    EXPECT_FALSE(s->is_pixel_opaque(Vector2(0.5, 0.5)));
    EXPECT_FALSE(s->is_pixel_opaque(Vector2(4, 0.5))); // at the far edge: outside
    EXPECT_FALSE(s->is_pixel_opaque(Vector2(-0.1, 0.5)));
    // The opaque column 3 is now shown at the left end, at local x 0 to 1.
    s->set_flip_h(true);
    EXPECT_TRUE(s->is_pixel_opaque(Vector2(0.5, 0.5)));
    EXPECT_FALSE(s->is_pixel_opaque(Vector2(3.5, 0.5)));
    s->set_flip_h(false);

    // Two columns: frame 1 shows texture columns 2 and 3, at local x 0 to 2.
    s->set_hframes(2);
    // Local 1.5 lands on texture x 2 + 1.5 = 3.5, the opaque column, and local 0.5 on 2.5, which
    // is transparent.
    s->set_frame(1);
    EXPECT_TRUE(s->is_pixel_opaque(Vector2(1.5, 0.5)));
    EXPECT_FALSE(s->is_pixel_opaque(Vector2(0.5, 0.5)));

    // A region past the texture: repeat wraps, mirrored repeat mirrors odd tiles, no repeat clamps.
    s->set_hframes(1);
    // Reset by hand, because lowering hframes does not clamp the frame.
    s->set_frame(0);
    s->set_region(true);
    // The region begins where the texture ends. Local 3.5 is texture x 7.5, which wraps to 7.5 - 4
    // = 3.5 under plain repeat.
    s->set_region_rect(Rect2(4, 0, 4, 4));
    s->set_texture(corner_texture(Texture::FLAG_REPEAT));
    EXPECT_TRUE(s->is_pixel_opaque(Vector2(3.5, 0.5)));
    s->set_texture(corner_texture(Texture::FLAG_REPEAT | Texture::FLAG_MIRRORED_REPEAT));
    // The same point now counts back from the right and falls at the transparent left end.
    EXPECT_FALSE(s->is_pixel_opaque(Vector2(3.5, 0.5)));
    EXPECT_FALSE(s->is_pixel_opaque(Vector2(0.5, 0.5))); // 4.5: 0.5 into an odd tile, 4 - 0.5 - 1 = 2.5
    EXPECT_TRUE(s->is_pixel_opaque(Vector2(0, 0.5)));    // 4.0: 4 - 0 - 1 = 3
    s->set_texture(corner_texture(0));
    EXPECT_TRUE(s->is_pixel_opaque(Vector2(0.5, 0.5))); // clamped to column 3
    memdelete(s);
}

TEST_F(SpriteTest, DrawsTheFrameThroughTheTexture) {
    Sprite *s = memnew(Sprite);
    root()->add_child(s);
    Ref<ImageTexture> texture = blank_texture(64, 32);
    Ref<ImageTexture> normal = blank_texture(64, 32);
    logger->watch(s, "texture_changed", "texture_changed");
    s->set_texture(texture);
    s->set_texture(texture); // the same: nothing
    EXPECT_EQ(event_log().filtered("texture_changed").size(), 1u);
    s->set_normal_map(normal);
    s->set_hframes(2);
    s->set_frame(1);
    s->set_flip_v(true);
    // Setting the properties only requests a redraw. The commands exist after this flush, and the
    // several changes above leave a single rectangle.
    MessageQueue::get_singleton()->flush();
    std::vector<const RasterizerCanvas::Item::CommandRect *> rects = rect_commands(s);
    ASSERT_EQ(rects.size(), 1u);
    // Two columns make a frame 32 wide and 32 high, and frame 1 starts at x = 32 in the texture.
    EXPECT_EQ(rects[0]->rect, Rect2(-16, -16, 32, 32));
    EXPECT_EQ(rects[0]->source, Rect2(32, 0, 32, 32));
    EXPECT_EQ(rects[0]->texture, texture->get_rid());
    EXPECT_EQ(rects[0]->normal_map, normal->get_rid());
    // The vertical flip reaches the renderer as this flag, while the rectangle above has a
    // positive height.
    EXPECT_TRUE(rects[0]->flags & RasterizerCanvas::Item::RECT_FLAG_FLIP_V);
    EXPECT_FALSE(rects[0]->flags & RasterizerCanvas::Item::RECT_FLAG_CLIP_UV);

    // A texture that changes while set redraws the sprite; a dropped one is not listened to.
    s->set_texture(Ref<Texture>());
    MessageQueue::get_singleton()->flush();
    EXPECT_TRUE(rect_commands(s).empty());
    // The local reference keeps the texture alive after the sprite has let go of it, so the
    // connection can still be looked up here.
    EXPECT_FALSE(texture->is_connected("changed", s, "_texture_changed"));
    memdelete(s);
}

} // namespace
