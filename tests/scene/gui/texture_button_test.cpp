// TextureButton: the texture each draw mode shows, how the stretch modes place it, the focus
// overlay, the minimum size, and the click mask read through the last draw's placement.
#include "scene/gui/texture_button.h"

#include <gtest/gtest.h>

#include "core/object/message_queue.h"
#include "tests/scene/2d/sprite_test_utils.h"

namespace {

using Command = RasterizerCanvas::Item::Command;
using CommandRect = RasterizerCanvas::Item::CommandRect;

class TextureButtonTest : public SpriteTreeTest {
protected:
    TextureButton *button(const Size2 &p_size) {
        TextureButton *b = memnew(TextureButton);
        root()->add_child(b);
        b->set_size(p_size);
        return b;
    }
    // The rectangles drawn since the last redraw, after the queued redraws have run.
    std::vector<const CommandRect *> drawn(const TextureButton *p_button) {
        MessageQueue::get_singleton()->flush();
        return rect_commands(p_button);
    }
    // The combined minimum size, asked twice: a first answer that differs from the cached one
    // announces the change and leaves the cache to be filled again.
    static Size2 settled_minimum(Control *p_control) {
        p_control->get_combined_minimum_size();
        return p_control->get_combined_minimum_size();
    }
    static Ref<Texture> optional(bool p_with, int p_width, int p_height) {
        return p_with ? Ref<Texture>(blank_texture(p_width, p_height)) : Ref<Texture>();
    }
    static Ref<BitMap> mask(int p_width, int p_height, std::initializer_list<Point2> p_set) {
        Ref<BitMap> m;
        m.instance();
        m->create(Size2(p_width, p_height));
        for (const Point2 &p : p_set) {
            m->set_bit(p, true);
        }
        return m;
    }
};

TEST_F(TextureButtonTest, EachDrawModeShowsTheFirstTextureSetOfItsRow) {
    const Ref<Texture> normal = blank_texture(64, 32);
    const Ref<Texture> pressed = blank_texture(8, 8);
    const Ref<Texture> hover = blank_texture(6, 6);
    const Ref<Texture> disabled = blank_texture(4, 4);
    enum State { NORMAL, HOVER, PRESSED, HOVER_PRESSED, DISABLED };
    struct Case {
        bool with_pressed, with_hover, with_disabled;
        State state;
        const Ref<Texture> *shown;
    };
    const Case cases[] = {
        // Only a normal texture: every state looks the same.
        {false, false, false, NORMAL, &normal},
        {false, false, false, HOVER, &normal},
        {false, false, false, PRESSED, &normal},
        {false, false, false, DISABLED, &normal},
        // Hovered and not pressed, with no hover texture: the normal one, not the pressed one.
        {true, false, false, HOVER, &normal},
        {true, false, false, HOVER_PRESSED, &pressed},
        {false, true, false, PRESSED, &hover},
        {false, true, false, HOVER_PRESSED, &hover},
        {true, true, false, HOVER, &hover},
        {true, true, true, DISABLED, &disabled},
        {true, true, false, DISABLED, &normal},
    };
    for (const Case &c : cases) {
        TextureButton *b = button(Size2(100, 100));
        b->set_toggle_mode(true);
        b->set_normal_texture(normal);
        b->set_pressed_texture(c.with_pressed ? pressed : Ref<Texture>());
        b->set_hover_texture(c.with_hover ? hover : Ref<Texture>());
        b->set_disabled_texture(c.with_disabled ? disabled : Ref<Texture>());
        if (c.state == HOVER || c.state == HOVER_PRESSED) {
            b->notification(Control::NOTIFICATION_MOUSE_ENTER);
        }
        if (c.state == PRESSED || c.state == HOVER_PRESSED) {
            b->set_pressed(true);
        }
        b->set_disabled(c.state == DISABLED);
        const std::vector<const CommandRect *> rects = drawn(b);
        ASSERT_EQ(rects.size(), 1u) << int(c.state);
        EXPECT_EQ(rects[0]->texture, (*c.shown)->get_rid()) << "state " << int(c.state);
        // expand is off: at the texture's own size from the top-left corner.
        EXPECT_EQ(rects[0]->rect, Rect2(Point2(), (*c.shown)->get_size())) << int(c.state);
        EXPECT_EQ(rects[0]->modulate, Color(1, 1, 1, 1));
        memdelete(b);
    }
}

TEST_F(TextureButtonTest, StretchModesPlaceTheTextureWhenExpanded) {
    struct Case {
        Size2 texture;
        int mode;
        Rect2 rect;
        Rect2 source;
        bool tiled;
    };
    const Case cases[] = {
        {Size2(100, 50), TextureButton::STRETCH_SCALE, Rect2(0, 0, 100, 100), Rect2(0, 0, 100, 50), false},
        {Size2(100, 50), TextureButton::STRETCH_TILE, Rect2(0, 0, 100, 100), Rect2(0, 0, 100, 100), true},
        {Size2(100, 50), TextureButton::STRETCH_KEEP, Rect2(0, 0, 100, 50), Rect2(0, 0, 100, 50), false},
        {Size2(40, 20), TextureButton::STRETCH_KEEP_CENTERED, Rect2(30, 40, 40, 20), Rect2(0, 0, 40, 20), false},
        // w = 100 × 100 / 50 = 200 passes the width: h = 50 × 100 / 100.
        {Size2(100, 50), TextureButton::STRETCH_KEEP_ASPECT, Rect2(0, 0, 100, 50), Rect2(0, 0, 100, 50), false},
        {Size2(100, 50), TextureButton::STRETCH_KEEP_ASPECT_CENTERED, Rect2(0, 25, 100, 50), Rect2(0, 0, 100, 50),
         false},
        {Size2(50, 100), TextureButton::STRETCH_KEEP_ASPECT_CENTERED, Rect2(25, 0, 50, 100), Rect2(0, 0, 50, 100),
         false},
        // Scale 2: the middle 50 × 50 of the texture covers the control.
        {Size2(100, 50), TextureButton::STRETCH_KEEP_ASPECT_COVERED, Rect2(0, 0, 100, 100), Rect2(25, 0, 50, 50),
         false},
        {Size2(100, 50), 9, Rect2(0, 0, 100, 50), Rect2(0, 0, 100, 50), false}, // unknown: as KEEP
    };
    for (const Case &c : cases) {
        TextureButton *b = button(Size2(100, 100));
        b->set_expand(true);
        b->set_stretch_mode(TextureButton::StretchMode(c.mode));
        b->set_normal_texture(blank_texture(int(c.texture.x), int(c.texture.y)));
        const std::vector<const CommandRect *> rects = drawn(b);
        ASSERT_EQ(rects.size(), 1u) << c.mode;
        EXPECT_EQ(rects[0]->rect, c.rect) << "mode " << c.mode;
        EXPECT_EQ(rects[0]->source, c.source) << "mode " << c.mode;
        EXPECT_EQ((rects[0]->flags & RasterizerCanvas::Item::RECT_FLAG_TILE) != 0, c.tiled) << c.mode;
        memdelete(b);
    }
    // Without expand the mode is ignored.
    TextureButton *b = button(Size2(100, 100));
    b->set_stretch_mode(TextureButton::STRETCH_SCALE);
    b->set_normal_texture(blank_texture(100, 50));
    ASSERT_EQ(drawn(b).size(), 1u);
    EXPECT_EQ(drawn(b)[0]->rect, Rect2(0, 0, 100, 50));
}

TEST_F(TextureButtonTest, MirroringNegatesTheSizeFromTheSameOffset) {
    TextureButton *b = button(Size2(100, 100));
    b->set_expand(true);
    b->set_stretch_mode(TextureButton::STRETCH_KEEP_ASPECT_CENTERED);
    b->set_normal_texture(blank_texture(100, 50));
    b->set_flip_h(true);
    const std::vector<const CommandRect *> rects = drawn(b);
    ASSERT_EQ(rects.size(), 1u);
    // Drawn into (0, 25, -100, 50): the server keeps the positive size and the flag.
    EXPECT_EQ(rects[0]->rect, Rect2(0, 25, 100, 50));
    EXPECT_NE(rects[0]->flags & RasterizerCanvas::Item::RECT_FLAG_FLIP_H, 0);
    EXPECT_EQ(rects[0]->flags & RasterizerCanvas::Item::RECT_FLAG_FLIP_V, 0);
}

TEST_F(TextureButtonTest, TheFocusOverlayGoesOverTheStateTextureOrTakesItsPlace) {
    const Ref<Texture> normal = blank_texture(10, 10);
    const Ref<Texture> focus = blank_texture(20, 20);
    TextureButton *b = button(Size2(40, 30));
    b->set_expand(true);
    b->set_stretch_mode(TextureButton::STRETCH_TILE);
    b->set_normal_texture(normal);
    b->set_focused_texture(focus);
    EXPECT_EQ(drawn(b).size(), 1u); // no focus yet
    b->grab_focus();
    std::vector<const CommandRect *> rects = drawn(b);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0]->texture, normal->get_rid());
    EXPECT_EQ(rects[1]->texture, focus->get_rid());
    EXPECT_EQ(rects[1]->rect, Rect2(0, 0, 40, 30));
    EXPECT_EQ(rects[1]->flags & RasterizerCanvas::Item::RECT_FLAG_TILE, 0); // stretched over the tiles

    // Only the overlay: drawn once, placed by the stretch rules.
    b->set_normal_texture(Ref<Texture>());
    b->set_stretch_mode(TextureButton::STRETCH_KEEP_CENTERED);
    rects = drawn(b);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0]->texture, focus->get_rid());
    EXPECT_EQ(rects[0]->rect, Rect2(10, 5, 20, 20));

    // Changing the overlay queues no redraw: the old one stays until the next one.
    const Ref<Texture> other = blank_texture(2, 2);
    b->set_focused_texture(other);
    rects = drawn(b);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0]->texture, focus->get_rid());
    b->update();
    rects = drawn(b);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0]->texture, other->get_rid());

    b->release_focus();
    EXPECT_TRUE(drawn(b).empty());
}

TEST_F(TextureButtonTest, MinimumSizeComesFromTheFirstOfNormalPressedHoverAndMask) {
    struct Case {
        bool normal, pressed, hover, mask, disabled, focused;
        Size2 expected;
    };
    const Case cases[] = {
        {true, true, true, true, false, false, Size2(64, 32)},
        {false, true, true, true, false, false, Size2(8, 6)},
        {false, false, true, true, false, false, Size2(5, 3)},
        {false, false, false, true, false, false, Size2(7, 9)},
        {false, false, false, false, true, true, Size2()}, // disabled and focused never count
    };
    for (const Case &c : cases) {
        TextureButton *b = button(Size2());
        b->set_normal_texture(optional(c.normal, 64, 32));
        b->set_pressed_texture(optional(c.pressed, 8, 6));
        b->set_hover_texture(optional(c.hover, 5, 3));
        b->set_click_mask(c.mask ? mask(7, 9, {}) : Ref<BitMap>());
        b->set_disabled_texture(optional(c.disabled, 30, 30));
        b->set_focused_texture(optional(c.focused, 40, 40));
        EXPECT_EQ(b->get_minimum_size(), c.expected) << c.normal << c.pressed << c.hover << c.mask;
        b->set_expand(true); // the base Control's size, so the button may shrink to nothing
        EXPECT_EQ(b->get_minimum_size(), Size2());
        memdelete(b);
    }

    // Which setters refresh the cached minimum size, even when given the texture already held.
    // The button does not follow its textures' own changes, so a resized texture shows only then.
    TextureButton *b = button(Size2());
    const Ref<ImageTexture> texture = blank_texture(4, 4);
    b->set_normal_texture(texture);
    settled_minimum(b);
    EXPECT_EQ(b->get_combined_minimum_size(), Size2(4, 4));
    texture->set_size_override(Size2(8, 8));
    b->set_disabled_texture(texture);
    b->set_focused_texture(texture);
    b->set_stretch_mode(TextureButton::STRETCH_TILE);
    b->set_flip_h(true);
    b->set_flip_v(true);
    EXPECT_EQ(b->get_combined_minimum_size(), Size2(4, 4));
    b->set_normal_texture(texture);
    EXPECT_EQ(b->get_combined_minimum_size(), Size2(8, 8));
    for (void (*refresh)(TextureButton *, const Ref<ImageTexture> &) :
         {+[](TextureButton *p_b, const Ref<ImageTexture> &p_t) { p_b->set_pressed_texture(p_t); },
          +[](TextureButton *p_b, const Ref<ImageTexture> &p_t) { p_b->set_hover_texture(p_t); },
          +[](TextureButton *p_b, const Ref<ImageTexture> &) { p_b->set_click_mask(Ref<BitMap>()); },
          +[](TextureButton *p_b, const Ref<ImageTexture> &) { p_b->set_expand(false); }}) {
        const Size2 next = settled_minimum(b) + Size2(1, 1);
        texture->set_size_override(next);
        refresh(b, texture);
        EXPECT_EQ(b->get_combined_minimum_size(), next);
    }
}

TEST_F(TextureButtonTest, TheClickMaskIsReadThroughTheLastPlacement) {
    // Before any draw: the mask at its own coordinates, whatever the control's size.
    TextureButton *b = button(Size2(100, 100));
    b->set_click_mask(mask(10, 10, {Point2(2, 2)}));
    EXPECT_TRUE(b->has_point(Point2(2.5f, 2.9f)));
    EXPECT_FALSE(b->has_point(Point2(5, 5)));
    EXPECT_FALSE(b->has_point(Point2(50, 50))); // outside the mask

    // Scaled: the 10 × 10 mask over a 20 × 20 area, mirrored or not. The mask is tested only
    // inside the texture's own region, here its 4 × 4 pixels.
    b->set_size(Size2(20, 20));
    b->set_expand(true);
    b->set_normal_texture(blank_texture(4, 4));
    for (bool flip : {false, true}) {
        b->set_flip_h(flip);
        ASSERT_EQ(drawn(b).size(), 1u);
        EXPECT_TRUE(b->has_point(Point2(5, 5))) << flip;
        EXPECT_TRUE(b->has_point(Point2(4, 4))) << flip;
        EXPECT_FALSE(b->has_point(Point2(3.9f, 4))) << flip;
        EXPECT_FALSE(b->has_point(Point2(15, 5))) << flip; // the mirror is not applied
        b->set_click_mask(mask(10, 10, {Point2(2, 2), Point2(6, 6)}));
        EXPECT_FALSE(b->has_point(Point2(12, 12))) << flip; // (6, 6): past the texture's region
        b->set_click_mask(mask(10, 10, {Point2(2, 2)}));
    }

    // Tiled over 3 × 2 tiles of a 4 × 2 mask: a point folds into the first tile.
    b->set_flip_h(false);
    b->set_size(Size2(12, 4));
    b->set_stretch_mode(TextureButton::STRETCH_TILE);
    b->set_click_mask(mask(4, 2, {Point2(1, 1)}));
    ASSERT_EQ(drawn(b).size(), 1u);
    EXPECT_TRUE(b->has_point(Point2(5, 1)));  // second column: tested at (1, 1)
    EXPECT_TRUE(b->has_point(Point2(9.5f, 3)));
    EXPECT_FALSE(b->has_point(Point2(4, 1)));
    EXPECT_FALSE(b->has_point(Point2(13, 1))); // outside the tiles: not folded, outside the mask

    // Covered: texture and mask 100 × 50 in 100 × 100, showing the texture's x 25 to 75.
    b->set_size(Size2(100, 100));
    b->set_stretch_mode(TextureButton::STRETCH_KEEP_ASPECT_COVERED);
    b->set_normal_texture(blank_texture(100, 50));
    b->set_click_mask(mask(100, 50, {Point2(25, 0), Point2(74, 49)}));
    ASSERT_EQ(drawn(b).size(), 1u);
    EXPECT_TRUE(b->has_point(Point2(0, 0)));
    EXPECT_TRUE(b->has_point(Point2(99, 99)));
    EXPECT_FALSE(b->has_point(Point2(2, 0)));
}

TEST_F(TextureButtonTest, AnEmptyMaskHoldsNoPoint) {
    Ref<BitMap> empty;
    empty.instance(); // never created: 0 × 0
    for (int mode : {TextureButton::STRETCH_SCALE, TextureButton::STRETCH_TILE,
                     TextureButton::STRETCH_KEEP_ASPECT_COVERED}) {
        TextureButton *b = button(Size2(20, 20));
        b->set_expand(true);
        b->set_stretch_mode(TextureButton::StretchMode(mode));
        b->set_normal_texture(blank_texture(4, 4));
        b->set_click_mask(empty);
        EXPECT_FALSE(b->has_point(Point2())) << mode; // before the first draw
        ASSERT_EQ(drawn(b).size(), 1u);
        EXPECT_FALSE(b->has_point(Point2())) << mode;
        EXPECT_FALSE(b->has_point(Point2(10, 10))) << mode;
        memdelete(b);
    }
}

// The aspect-keeping modes divide by the texture's sides: a texture without area is placed at
// no size rather than at a size of NaN.
TEST_F(TextureButtonTest, ATextureWithoutAreaKeepsNoAspect) {
    for (int mode : {TextureButton::STRETCH_KEEP_ASPECT, TextureButton::STRETCH_KEEP_ASPECT_CENTERED,
                     TextureButton::STRETCH_KEEP_ASPECT_COVERED}) {
        TextureButton *b = button(Size2(100, 100));
        b->set_expand(true);
        b->set_stretch_mode(TextureButton::StretchMode(mode));
        b->set_normal_texture(blank_texture(0, 0));
        b->set_click_mask(mask(10, 10, {Point2(1, 1)}));
        for (const CommandRect *rect : drawn(b)) {
            EXPECT_EQ(rect->rect.size, Size2()) << mode;
        }
        // No placement: the mask at its own coordinates.
        EXPECT_TRUE(b->has_point(Point2(1, 1))) << mode;
        memdelete(b);
    }
}

TEST_F(TextureButtonTest, NothingToDrawLeavesNoPlacement) {
    TextureButton *b = button(Size2(20, 20));
    b->set_expand(true);
    b->set_normal_texture(blank_texture(10, 10));
    b->set_click_mask(mask(10, 10, {Point2(6, 6)}));
    ASSERT_EQ(drawn(b).size(), 1u);
    EXPECT_TRUE(b->has_point(Point2(12, 12)));
    b->set_normal_texture(Ref<Texture>());
    EXPECT_TRUE(drawn(b).empty());
    EXPECT_FALSE(b->has_point(Point2(12, 12))); // unscaled again: outside the 10 × 10 mask
    EXPECT_TRUE(b->has_point(Point2(6, 6)));
}

} // namespace

namespace {

// Bound signatures of the button classes as scripts see them: enumerations and objects carry
// their class names.
TEST(ButtonBindingsTest, EnumerationsAndObjectsCarryTheirClassNames) {
    struct Case {
        const char *cls;
        const char *method;
        int argument; // -1: the result
        Variant::Type type;
        const char *class_name;
    };
    const Case cases[] = {
        {"TextureButton", "set_stretch_mode", 0, Variant::INT, "TextureButton.StretchMode"},
        {"TextureButton", "get_stretch_mode", -1, Variant::INT, "TextureButton.StretchMode"},
        {"TextureButton", "get_click_mask", -1, Variant::OBJECT, "BitMap"},
        {"TextureButton", "set_normal_texture", 0, Variant::OBJECT, "Texture"},
        {"LinkButton", "set_underline_mode", 0, Variant::INT, "LinkButton.UnderlineMode"},
        {"LinkButton", "get_underline_mode", -1, Variant::INT, "LinkButton.UnderlineMode"},
        {"OptionButton", "get_popup", -1, Variant::OBJECT, "PopupMenu"},
        {"OptionButton", "add_icon_item", 0, Variant::OBJECT, "Texture"},
        {"MenuButton", "get_popup", -1, Variant::OBJECT, "PopupMenu"},
        {"MenuButton", "_unhandled_key_input", 0, Variant::OBJECT, "InputEvent"},
    };
    for (const Case &c : cases) {
        MethodBind *bind = ClassDB::get_method(c.cls, c.method);
        ASSERT_NE(bind, nullptr) << c.cls << "." << c.method;
        const PropertyInfo info = c.argument < 0 ? bind->get_return_info() : bind->get_argument_info(c.argument);
        EXPECT_EQ(info.type, c.type) << c.cls << "." << c.method;
        EXPECT_EQ(info.class_name, StringName(c.class_name)) << c.cls << "." << c.method;
    }
    // Defaults: only the option button's two adders have one, the id -1.
    MethodBind *add_item = ClassDB::get_method("OptionButton", "add_item");
    ASSERT_NE(add_item, nullptr);
    EXPECT_EQ(add_item->get_default_argument_count(), 1);
    EXPECT_EQ(ClassDB::get_method("OptionButton", "add_icon_item")->get_default_argument_count(), 1);
    EXPECT_EQ(ClassDB::get_method("TextureButton", "set_normal_texture")->get_default_argument_count(), 0);
}

} // namespace
