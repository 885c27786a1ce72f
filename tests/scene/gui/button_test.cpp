/*
 * Checks the size a button asks for and what it draws, along with its check box, check button and
 * tool button variants. The first fixture works with the default theme and compares minimum sizes
 * built from text, icon, gap and box margins. The second replaces the font, boxes and colours with
 * known ones, then reads back the drawing commands of the canvas item: a texture tells which box,
 * glyph or icon was drawn, and the rectangle tells where. Redrawing is deferred, so the helpers
 * flush the message queue before they look at the commands.
 */
#include "scene/gui/button.h"

#include <gtest/gtest.h>

#include "scene/gui/check_box.h"
#include "scene/gui/check_button.h"
#include "core/object/message_queue.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"
#include "tests/scene/2d/sprite_test_utils.h"
#include "tests/scene/scene_test_utils.h"

namespace {

// The default theme: its font (the built-in DejaVu Sans table) has height 14 and measures "OK" 17
// (O 9, K 8) and "Hello" 29 (9 + 7 + 3 + 3 + 7); Button's "normal" box has content margins 6, 3, 6, 3
// and "hseparation" is 2; ToolButton's "normal" is an empty box of 6, 4, 6, 4.
class ButtonTest : public SceneTreeTest {
protected:
    template <class T>
    T *add(T *p_button) {
        root()->add_child(p_button);
        return p_button;
    }
    static Ref<ImageTexture> texture(int p_width, int p_height) {
        Ref<Image> image;
        image.instance();
        image->create(p_width, p_height, false, Image::FORMAT_RGBA8);
        Ref<ImageTexture> t;
        t.instance();
        t->create_from_image(image);
        return t;
    }
};

TEST_F(ButtonTest, MinimumSizeOfTextAndIcon) {
    // Widths start from 12 of margins and heights from 6. "OK" beside an icon 16 wide needs 12 +
    // 16 + 2 + 17 = 47; a centred icon shares the text's space, so the wider of 17 and 16 counts
    // and the result is 29. Clipping drops the text's 17 but keeps the gap: 12 + 16 + 2 = 30. The
    // font's 14 sets the least height, 14 + 6 = 20, even without text, and an icon 20 high raises
    // it to 26.
    const struct {
        const char *text;
        Size2 icon; // (0, 0): none
        Button::TextAlign icon_align;
        bool clip;
        bool expand;
        Size2 expected;
    } cases[] = {
        {"OK", Size2(), Button::ALIGN_LEFT, false, false, Size2(29, 20)},
        {"", Size2(), Button::ALIGN_LEFT, false, false, Size2(12, 20)},
        {"OK", Size2(16, 20), Button::ALIGN_LEFT, false, false, Size2(47, 26)},
        {"OK", Size2(16, 20), Button::ALIGN_RIGHT, false, false, Size2(47, 26)},
        {"", Size2(16, 20), Button::ALIGN_LEFT, false, false, Size2(28, 26)}, // no gap without text
        {"OK", Size2(16, 20), Button::ALIGN_CENTER, false, false, Size2(29, 26)},
        {"Hello", Size2(10, 10), Button::ALIGN_CENTER, false, false, Size2(41, 20)},
        {"OK", Size2(16, 20), Button::ALIGN_LEFT, false, true, Size2(29, 20)}, // expanded: not counted
        {"OK", Size2(), Button::ALIGN_LEFT, true, false, Size2(12, 20)},
        {"OK", Size2(16, 20), Button::ALIGN_LEFT, true, false, Size2(30, 26)},
    };
    for (const auto &c : cases) {
        Button *b = add(memnew(Button(c.text)));
        if (c.icon != Size2()) {
            b->set_button_icon(texture(int(c.icon.width), int(c.icon.height)));
        }
        b->set_icon_align(c.icon_align);
        b->set_clip_text(c.clip);
        b->set_expand_icon(c.expand);
        EXPECT_EQ(b->get_minimum_size(), c.expected) << c.text << " " << c.icon_align;
        root()->remove_child(b);
        memdelete(b);
    }
}

TEST_F(ButtonTest, TheThemeIconStandsInForAMissingOne) {
    Button *b = add(memnew(Button("OK")));
    b->add_icon_override("icon", texture(16, 20));
    EXPECT_EQ(b->get_minimum_size(), Size2(47, 26));
    const Ref<Texture> own = texture(4, 4);
    b->set_button_icon(own);
    // The button's own icon wins over the theme's: 12 + 4 + 2 + 17 = 35 wide, and 4 is lower than
    // the font's 14, so the height falls back to 20.
    EXPECT_EQ(b->get_minimum_size(), Size2(35, 20));
    EXPECT_EQ(b->get_button_icon(), own);
    b->set_button_icon(Ref<Texture>());
    EXPECT_EQ(b->get_minimum_size(), Size2(47, 26));
}

TEST_F(ButtonTest, ToolButtonIsFlatWithItsOwnBoxes) {
    ToolButton *t = add(memnew(ToolButton));
    EXPECT_TRUE(t->is_flat());
    t->set_text("OK");
    // The text's 17 x 14 plus margins of 12 and 8 gives 29 x 22, two higher than a plain Button.
    EXPECT_EQ(t->get_minimum_size(), Size2(29, 22));
    EXPECT_EQ(ClassDB::get_parent_class("ToolButton"), "Button");
}

TEST_F(ButtonTest, CheckBoxAndCheckButtonKeepRoomForTheirMark) {
    CheckBox *box = add(memnew(CheckBox));
    EXPECT_TRUE(box->is_toggle_mode());
    EXPECT_EQ(box->get_text_align(), Button::ALIGN_LEFT);
    // The largest of the eight marks, in any look.
    Size2 mark;
    for (const char *name : {"checked", "unchecked", "radio_checked", "radio_unchecked", "checked_disabled",
                             "unchecked_disabled", "radio_checked_disabled", "radio_unchecked_disabled"}) {
        const Ref<Texture> icon = box->get_icon(name);
        ASSERT_TRUE(icon.is_valid()) << name;
        mark.width = MAX(mark.width, icon->get_width());
        mark.height = MAX(mark.height, icon->get_height());
    }
    // "normal" is an empty box of 4 on each side; "hseparation" 4 only with text.
    const Size2 empty_box_min(8, MAX(8 + 14, mark.height + 8));
    // The font's 14 + 8 = 22 is the least height even without text; a mark taller than 14 raises
    // it.
    EXPECT_EQ(box->get_minimum_size(), Size2(8 + mark.width, empty_box_min.height));
    box->set_text("OK");
    EXPECT_EQ(box->get_minimum_size(), Size2(8 + 17 + mark.width + 4, empty_box_min.height));
    // Joining a group switches to the radio marks, and the size must not move because room is kept
    // for the largest of both sets.
    box->set_button_group(Ref<ButtonGroup>(memnew(ButtonGroup)));
    EXPECT_EQ(box->get_minimum_size(), Size2(8 + 17 + mark.width + 4, empty_box_min.height));

    CheckButton *check = add(memnew(CheckButton));
    EXPECT_TRUE(check->is_toggle_mode());
    const Ref<Texture> on = check->get_icon("on");
    const Ref<Texture> off = check->get_icon("off");
    ASSERT_TRUE(on.is_valid() && off.is_valid());
    // Taking the larger of the two states means the size does not depend on the toggle. No text is
    // set, so no gap is added.
    const Size2 toggle(MAX(on->get_width(), off->get_width()), MAX(on->get_height(), off->get_height()));
    // "normal" is an empty box of 6, 4, 6, 4.
    EXPECT_EQ(check->get_minimum_size(), Size2(12 + toggle.width, MAX(8 + 14, toggle.height + 8)));
}

TEST_F(ButtonTest, Registration) {
    EXPECT_EQ(ClassDB::get_integer_constant("Button", "ALIGN_RIGHT"), 2);
    Object *made = ClassDB::instance("Button");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->get("focus_mode"), Variant(2));
    EXPECT_EQ(made->get("align"), Variant(1));
    memdelete(made);
    for (const char *name : {"CheckBox", "CheckButton", "ToolButton"}) {
        Object *o = ClassDB::instance(name);
        ASSERT_NE(o, nullptr) << name;
        EXPECT_EQ(o->get_class(), name);
        memdelete(o);
    }
}

// A Button of 100 x 30 with its own look: a font whose "A" advances 10 (ascent 8, height 10), so
// "AA" measures 20 x 10; one texture box per state with content margins 5, 3, 7, 1 (minimum
// 12 x 4, offset 5, 3), except "hover" whose top and bottom are 1 (minimum 12 x 2); "hseparation"
// 4; a colour of its own for every text colour. A glyph lands at (pen x, pen y - ascent).
class ButtonDrawTest : public SpriteTreeTest {
protected:
    using Item = RasterizerCanvas::Item;
    Button *b = nullptr;
    Ref<BitmapFont> font;
    // Each style gets a texture of its own, because a drawing command carries a texture id and no
    // style name.
    std::map<std::string, Ref<ImageTexture>> box_textures; // by style name
    const Ref<ImageTexture> glyphs = blank_texture(64, 64);

    // Builds a box and records its texture under the style's name, which is how boxes_drawn()
    // recognises it later. Passing 1 narrows just the top margin from 3 to 1; the bottom is 1
    // either way.
    Ref<StyleBoxTexture> box(const char *p_name, float p_top_bottom) {
        Ref<StyleBoxTexture> style;
        style.instance();
        box_textures[p_name] = blank_texture(8, 8);
        style->set_texture(box_textures[p_name]);
        style->set_default_margin(MARGIN_LEFT, 5);
        style->set_default_margin(MARGIN_TOP, p_top_bottom == 1 ? 1 : 3);
        style->set_default_margin(MARGIN_RIGHT, 7);
        style->set_default_margin(MARGIN_BOTTOM, 1);
        return style;
    }
    void SetUp() override {
        SpriteTreeTest::SetUp();
        font.instance();
        font->add_texture(glyphs);
        // Refers to texture 0, so the texture has to be added first. The glyph is 8 wide but
        // advances by 10, hence two letters measure 20 and not 18.
        font->add_char('A', 0, Rect2(0, 0, 8, 10), Size2(), 10);
        font->set_height(10);
        font->set_ascent(8);
        b = memnew(Button("AA"));
        root()->add_child(b);
        b->set_size(Size2(100, 30));
        b->add_font_override("font", font);
        b->add_constant_override("hseparation", 4);
        for (const char *name : {"normal", "pressed", "disabled", "focus"}) {
            b->add_style_override(name, box(name, 3));
        }
        b->add_style_override("hover", box("hover", 1));
        const char *colors[] = {"font_color", "font_color_focus", "font_color_hover", "font_color_pressed",
                                "font_color_disabled", "font_color_hover_pressed"};
        for (int i = 0; i < 6; i++) {
            // Red values from 0.1 to 0.6 make the six colours distinct, so the modulate of a glyph
            // identifies the override used.
            b->add_color_override(colors[i], Color(0.1f * (i + 1), 0, 0, 1));
        }
    }

    const Vector<Item::Command *> &commands() {
        // Runs the pending redraw; without it the list would still show the button's earlier look.
        MessageQueue::get_singleton()->flush();
        return VisualComponents::canvas->canvas_item_owner.get(b->get_canvas_item())->commands;
    }
    // The style names whose boxes were drawn, in order.
    std::vector<std::string> boxes_drawn() {
        std::vector<std::string> out;
        const Vector<Item::Command *> &drawn = commands();
        for (int i = 0; i < drawn.size(); i++) {
            // Box textures come out as nine-patch commands and are matched by texture id; other
            // commands, such as glyph rectangles, are passed over.
            if (drawn[i]->type != Item::Command::TYPE_NINEPATCH) {
                continue;
            }
            const RID texture = static_cast<const Item::CommandNinePatch *>(drawn[i])->texture;
            for (const auto &entry : box_textures) {
                if (entry.second->get_rid() == texture) {
                    out.push_back(entry.first);
                }
            }
        }
        return out;
    }
    // The rectangles drawn with the given texture.
    std::vector<const Item::CommandRect *> rects_of(const Ref<Texture> &p_texture) {
        std::vector<const Item::CommandRect *> out;
        // Called for the flush; the returned list is not needed, as rect_commands() picks out the
        // rectangles.
        commands();
        for (const Item::CommandRect *rect : rect_commands(b)) {
            if (rect->texture == p_texture->get_rid()) {
                out.push_back(rect);
            }
        }
        return out;
    }
};

TEST_F(ButtonDrawTest, EachDrawModeDrawsItsBoxAndTextColour) {
    using Strings = std::vector<std::string>;
    // The two HOVER_PRESSED states differ by whether a "hover_pressed" box exists. Without one the
    // button falls back to the pressed box and the pressed colour, even though a hover-pressed
    // colour is set. FLAT_FOCUSED drops the normal box but keeps the focus one.
    enum State { NORMAL, FOCUSED, HOVER, PRESSED, HOVER_PRESSED, HOVER_PRESSED_OWN, DISABLED, FLAT_FOCUSED };
    struct Case {
        State state;
        Strings boxes;
        int color; // index into the colour overrides: 0.1 × (index + 1) red
        Point2 first_glyph;
    };
    // Provisional text position ((100 - 12 - 20) / 2, (30 - 4 - 10) / 2) = (34, 8), plus the offset.
    const Case cases[] = {
        {NORMAL, {"normal"}, 0, Point2(39, 11)},
        {FOCUSED, {"normal", "focus"}, 1, Point2(39, 11)},
        {HOVER, {"hover"}, 2, Point2(39, 10)}, // its own margins: (30 - 2 - 10) / 2 + 1
        {PRESSED, {"pressed"}, 3, Point2(39, 11)},
        {HOVER_PRESSED, {"pressed"}, 3, Point2(39, 11)}, // no own "hover_pressed" box: as pressed
        {HOVER_PRESSED_OWN, {"hover_pressed"}, 5, Point2(39, 11)},
        {DISABLED, {"disabled"}, 4, Point2(39, 11)},
        {FLAT_FOCUSED, {"focus"}, 1, Point2(39, 11)},
    };
    for (const Case &c : cases) {
        b->set_toggle_mode(true);
        b->set_pressed(c.state == PRESSED || c.state == HOVER_PRESSED || c.state == HOVER_PRESSED_OWN);
        if (c.state == HOVER || c.state == HOVER_PRESSED || c.state == HOVER_PRESSED_OWN) {
            b->notification(Control::NOTIFICATION_MOUSE_ENTER);
        }
        if (c.state == HOVER_PRESSED_OWN) {
            // Added for this state alone and taken away by the null style at the end of the loop,
            // so that the other rows run without it.
            b->add_style_override("hover_pressed", box("hover_pressed", 3));
        }
        if (c.state == FOCUSED || c.state == FLAT_FOCUSED) {
            b->grab_focus();
        }
        b->set_flat(c.state == FLAT_FOCUSED);
        b->set_disabled(c.state == DISABLED);

        EXPECT_EQ(boxes_drawn(), c.boxes) << "state " << int(c.state);
        const std::vector<const Item::CommandRect *> text = rects_of(glyphs);
        ASSERT_EQ(text.size(), 2u) << int(c.state);
        EXPECT_EQ(text[0]->rect, Rect2(c.first_glyph, Size2(8, 10))) << "state " << int(c.state);
        EXPECT_EQ(text[1]->rect.position.x, c.first_glyph.x + 10);
        EXPECT_EQ(text[0]->modulate, Color(0.1f * (c.color + 1), 0, 0, 1)) << "state " << int(c.state);

        // The same button serves the next row, so state left behind would leak into it: remaining
        // focus, for instance, would add a focus box to the list.
        b->set_disabled(false);
        b->release_focus();
        b->notification(Control::NOTIFICATION_MOUSE_EXIT);
        b->set_pressed(false);
        b->add_style_override("hover_pressed", Ref<StyleBox>());
    }
}

TEST_F(ButtonDrawTest, TextAndIconArePlacedByTheirAlignments) {
    const Ref<Texture> icon = blank_texture(16, 12);
    struct Case {
        bool with_icon;
        Button::TextAlign align, icon_align;
        Rect2 icon_rect;
        float glyph_x;
    };
    // With the icon: room 30 - 4 = 26, icon y = (26 - 12) / 2 + 3 = 10; advance 16 + 4 = 20.
    const Case cases[] = {
        {false, Button::ALIGN_LEFT, Button::ALIGN_LEFT, Rect2(), 5},
        {false, Button::ALIGN_CENTER, Button::ALIGN_LEFT, Rect2(), 39},
        {false, Button::ALIGN_RIGHT, Button::ALIGN_LEFT, Rect2(), 73}, // 100 - 7 - 20
        {true, Button::ALIGN_LEFT, Button::ALIGN_LEFT, Rect2(5, 10, 16, 12), 25},
        // (100 - 12 - 20 - 20) / 2 = 24, past the icon by 20, plus the offset 5.
        {true, Button::ALIGN_CENTER, Button::ALIGN_LEFT, Rect2(5, 10, 16, 12), 49},
        {true, Button::ALIGN_RIGHT, Button::ALIGN_RIGHT, Rect2(77, 10, 16, 12), 53},
        {true, Button::ALIGN_RIGHT, Button::ALIGN_LEFT, Rect2(5, 10, 16, 12), 73},
        // Both centred: the text ignores the icon.
        {true, Button::ALIGN_CENTER, Button::ALIGN_CENTER, Rect2(42, 10, 16, 12), 39},
    };
    // Each row sets the icon and both alignments, so nothing needs undoing between rows. An icon
    // at the right starts at 100 - 7 - 16 = 77 and pushes right-aligned text to 77 - 4 - 20 = 53;
    // with the icon on the other side the text stays at 73. A centred icon lands in the middle of
    // the full width, (100 - 16) / 2 = 42, while centred text runs from 39 to 59, one pixel left
    // of that middle, because the right margin is 2 wider than the left.
    for (const Case &c : cases) {
        b->set_button_icon(c.with_icon ? icon : Ref<Texture>());
        b->set_text_align(c.align);
        b->set_icon_align(c.icon_align);
        const std::vector<const Item::CommandRect *> icons = rects_of(icon);
        if (c.with_icon) {
            ASSERT_EQ(icons.size(), 1u) << c.align << c.icon_align;
            EXPECT_EQ(icons[0]->rect, c.icon_rect) << c.align << c.icon_align;
            EXPECT_EQ(icons[0]->source, Rect2(0, 0, 16, 12));
            EXPECT_EQ(icons[0]->modulate, Color(1, 1, 1, 1));
        } else {
            EXPECT_TRUE(icons.empty());
        }
        const std::vector<const Item::CommandRect *> text = rects_of(glyphs);
        ASSERT_EQ(text.size(), 2u);
        EXPECT_EQ(text[0]->rect.position, Point2(c.glyph_x, 11)) << c.with_icon << c.align << c.icon_align;
    }

    // Disabled without "icon_color_disabled": the icon at 0.4 alpha; with it, in that colour.
    b->set_button_icon(icon);
    b->set_disabled(true);
    ASSERT_EQ(rects_of(icon).size(), 1u);
    EXPECT_EQ(rects_of(icon)[0]->modulate, Color(1, 1, 1, 0.4f));
    b->add_color_override("icon_color_disabled", Color(0, 1, 0, 1));
    // Asks for a redraw so that the new colour shows up in the commands.
    b->update();
    EXPECT_EQ(rects_of(icon)[0]->modulate, Color(0, 1, 0, 1));
}

TEST_F(ButtonDrawTest, ClippedTextStopsBeforeTheClipWidth) {
    // Clip width 40 - 12 = 28: the third "A" would end at 30.
    b->set_text("AAAA");
    // Clipping goes first because it removes the text from the minimum size. Otherwise four
    // letters would need 4 x 10 + 12 = 52, and the button could not be set to 40.
    b->set_clip_text(true);
    b->set_size(Size2(40, 30));
    b->set_text_align(Button::ALIGN_LEFT);
    EXPECT_EQ(rects_of(glyphs).size(), 2u);
    // Without clipping the same text is drawn whole, so the missing letters above came from the
    // clip width alone.
    b->set_clip_text(false);
    EXPECT_EQ(rects_of(glyphs).size(), 4u);
}

} // namespace
