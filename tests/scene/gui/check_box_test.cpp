// CheckBox drawing: which of its eight marks it draws, and where.
#include "scene/gui/check_box.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/object/message_queue.h"
#include "scene/resources/style_box.h"
#include "tests/scene/2d/sprite_test_utils.h"

namespace {

// A check box 100 x 20 whose marks are 12 x 16 textures of their own and whose "normal" box has
// a left margin of 3, so a mark lands at (3, int((20 - 16) / 2) + "check_vadjust").
class CheckBoxDrawTest : public SpriteTreeTest {
protected:
    CheckBox *box = nullptr;
    std::map<std::string, Ref<ImageTexture>> marks;

    void SetUp() override {
        SpriteTreeTest::SetUp();
        box = memnew(CheckBox);
        root()->add_child(box);
        for (const char *name : {"checked", "unchecked", "radio_checked", "radio_unchecked", "checked_disabled",
                                 "unchecked_disabled", "radio_checked_disabled", "radio_unchecked_disabled"}) {
            marks[name] = blank_texture(12, 16);
            box->add_icon_override(name, marks[name]);
        }
        Ref<StyleBoxEmpty> normal;
        normal.instance();
        normal->set_default_margin(MARGIN_LEFT, 3);
        box->add_style_override("normal", normal);
        box->add_constant_override("check_vadjust", 0);
        box->set_size(Size2(100, 20));
    }
    // The name of the one mark drawn and where, or "" when none or several were.
    std::string mark_drawn(Point2 *r_at) {
        MessageQueue::get_singleton()->flush();
        std::string found;
        int count = 0;
        for (const RasterizerCanvas::Item::CommandRect *rect : rect_commands(box)) {
            for (const auto &entry : marks) {
                if (entry.second->get_rid() == rect->texture) {
                    found = entry.first;
                    *r_at = rect->rect.position;
                    count++;
                }
            }
        }
        return count == 1 ? found : "";
    }
};

TEST_F(CheckBoxDrawTest, TheMarkFollowsPressGroupAndDisabled) {
    struct Case {
        bool grouped, disabled, pressed;
        const char *mark;
    };
    const Case cases[] = {
        {false, false, false, "unchecked"},
        {false, false, true, "checked"},
        {false, true, false, "unchecked_disabled"},
        {false, true, true, "checked_disabled"},
        {true, false, false, "radio_unchecked"},
        {true, false, true, "radio_checked"},
        {true, true, false, "radio_unchecked_disabled"},
        {true, true, true, "radio_checked_disabled"},
    };
    for (const Case &c : cases) {
        box->set_button_group(c.grouped ? Ref<ButtonGroup>(memnew(ButtonGroup)) : Ref<ButtonGroup>());
        box->set_disabled(false);
        box->set_pressed(c.pressed);
        box->set_disabled(c.disabled);
        Point2 at;
        EXPECT_EQ(mark_drawn(&at), c.mark) << c.grouped << c.disabled << c.pressed;
        EXPECT_EQ(at, Point2(3, 2)) << c.mark;
    }
}

TEST_F(CheckBoxDrawTest, TheVerticalAdjustmentShiftsTheMarkAndTheThemeSetsTheReservedRoom) {
    box->add_constant_override("check_vadjust", -3);
    box->set_size(Size2(100, 21)); // (21 - 16) / 2 = 2.5 truncates to 2
    Point2 at;
    EXPECT_EQ(mark_drawn(&at), "unchecked");
    EXPECT_EQ(at, Point2(3, -1));
    // An adjustment as large as an int goes is added in float: 2 + (2^31 - 1) rounds to 2^31.
    box->add_constant_override("check_vadjust", 2147483647);
    EXPECT_EQ(mark_drawn(&at), "unchecked");
    EXPECT_EQ(at, Point2(3, 2147483648.0f));
    box->add_constant_override("check_vadjust", -3);

    // A wider mark after a theme change moves the text: left-aligned text starts after
    // the reserved margin plus "hseparation".
    box->add_icon_override("unchecked", blank_texture(30, 16));
    box->add_constant_override("hseparation", 4);
    box->set_text("x");
    Ref<BitmapFont> font;
    font.instance();
    const Ref<ImageTexture> glyphs = blank_texture(16, 16);
    font->add_texture(glyphs);
    font->add_char('x', 0, Rect2(0, 0, 5, 5), Size2(), 6);
    font->set_height(5);
    font->set_ascent(5);
    box->add_font_override("font", font);
    MessageQueue::get_singleton()->flush();
    float glyph_x = -1;
    for (const RasterizerCanvas::Item::CommandRect *rect : rect_commands(box)) {
        if (rect->texture == glyphs->get_rid()) {
            glyph_x = rect->rect.position.x;
        }
    }
    EXPECT_EQ(glyph_x, 3 + 30 + 4);
}

} // namespace
