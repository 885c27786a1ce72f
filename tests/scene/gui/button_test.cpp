#include "scene/gui/button.h"

#include <gtest/gtest.h>

#include "scene/gui/check_box.h"
#include "scene/gui/check_button.h"
#include "scene/resources/texture.h"
#include "tests/scene/scene_test_utils.h"

namespace {

// The default theme: its font has 8-pixel cells and height 14; Button's "normal" box has content
// margins 6, 3, 6, 3 and "hseparation" is 2; ToolButton's "normal" is an empty box of 6, 4, 6, 4.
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
    const struct {
        const char *text;
        Size2 icon; // (0, 0): none
        Button::TextAlign icon_align;
        bool clip;
        bool expand;
        Size2 expected;
    } cases[] = {
        {"OK", Size2(), Button::ALIGN_LEFT, false, false, Size2(28, 20)},
        {"", Size2(), Button::ALIGN_LEFT, false, false, Size2(12, 20)},
        {"OK", Size2(16, 20), Button::ALIGN_LEFT, false, false, Size2(46, 26)},
        {"OK", Size2(16, 20), Button::ALIGN_RIGHT, false, false, Size2(46, 26)},
        {"", Size2(16, 20), Button::ALIGN_LEFT, false, false, Size2(28, 26)}, // no gap without text
        {"OK", Size2(16, 20), Button::ALIGN_CENTER, false, false, Size2(28, 26)},
        {"Hello", Size2(10, 10), Button::ALIGN_CENTER, false, false, Size2(52, 20)},
        {"OK", Size2(16, 20), Button::ALIGN_LEFT, false, true, Size2(28, 20)}, // expanded: not counted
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
    EXPECT_EQ(b->get_minimum_size(), Size2(46, 26));
    const Ref<Texture> own = texture(4, 4);
    b->set_button_icon(own);
    EXPECT_EQ(b->get_minimum_size(), Size2(34, 20));
    EXPECT_EQ(b->get_button_icon(), own);
    b->set_button_icon(Ref<Texture>());
    EXPECT_EQ(b->get_minimum_size(), Size2(46, 26));
}

TEST_F(ButtonTest, ToolButtonIsFlatWithItsOwnBoxes) {
    ToolButton *t = add(memnew(ToolButton));
    EXPECT_TRUE(t->is_flat());
    t->set_text("OK");
    EXPECT_EQ(t->get_minimum_size(), Size2(28, 22));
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
    EXPECT_EQ(box->get_minimum_size(), Size2(8 + mark.width, empty_box_min.height));
    box->set_text("OK");
    EXPECT_EQ(box->get_minimum_size(), Size2(8 + 16 + mark.width + 4, empty_box_min.height));
    box->set_button_group(Ref<ButtonGroup>(memnew(ButtonGroup)));
    EXPECT_EQ(box->get_minimum_size(), Size2(8 + 16 + mark.width + 4, empty_box_min.height));

    CheckButton *check = add(memnew(CheckButton));
    EXPECT_TRUE(check->is_toggle_mode());
    const Ref<Texture> on = check->get_icon("on");
    const Ref<Texture> off = check->get_icon("off");
    ASSERT_TRUE(on.is_valid() && off.is_valid());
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

} // namespace
