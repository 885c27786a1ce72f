// LinkButton: its text colour and underline by draw mode and underline mode, its minimum size
// and its unchanged-text shortcut.
#include "scene/gui/link_button.h"

#include <gtest/gtest.h>

#include "core/object/message_queue.h"
#include "scene/resources/font.h"
#include "tests/scene/2d/sprite_test_utils.h"

namespace {

using Item = RasterizerCanvas::Item;

// A link of 200 x 40 with a font whose "A" advances 10 (ascent 8, height 10), "underline_spacing"
// 3 and a colour of its own for each text colour but "font_color_pressed".
class LinkButtonTest : public SpriteTreeTest {
protected:
    // Owned by the tree once SetUp() adds it to root(), so this fixture has no teardown of its own
    // for it.
    LinkButton *link = nullptr;
    Ref<BitmapFont> font;

    void SetUp() override {
        SpriteTreeTest::SetUp();
        font.instance();
        // Added before the glyph, which names its texture by index 0. Only "A" has a glyph, so the
        // texts of these tests are runs of that letter and measure 10 a letter.
        font->add_texture(blank_texture(64, 64));
        font->add_char('A', 0, Rect2(0, 0, 8, 10), Size2(), 10);
        font->set_height(10);
        font->set_ascent(8);
        link = memnew(LinkButton);
        root()->add_child(link);
        link->add_font_override("font", font);
        link->add_constant_override("underline_spacing", 3);
        link->add_color_override("font_color", Color(1, 0, 0, 1));
        link->add_color_override("font_color_focus", Color(0, 1, 0, 1));
        link->add_color_override("font_color_hover", Color(0, 0, 1, 1));
        link->add_color_override("font_color_disabled", Color(1, 1, 0, 1));
        link->set_size(Size2(200, 40));
    }

    // Flushing first runs a redraw that is still queued, so the list shows the link's present
    // state. It is the canvas item's own list, not a copy: after a change that redraws, ask again
    // instead of keeping pointers from an earlier call.
    const Vector<Item::Command *> &commands() {
        MessageQueue::get_singleton()->flush();
        return VisualComponents::canvas->canvas_item_owner.get(link->get_canvas_item())->commands;
    }
    // The first line command among the link's drawing, or null when it drew none. The tests read
    // null as "not underlined".
    const Item::CommandLine *underline() {
        const Vector<Item::Command *> &drawn = commands();
        for (int i = 0; i < drawn.size(); i++) {
            if (drawn[i]->type == Item::Command::TYPE_LINE) {
                return static_cast<const Item::CommandLine *>(drawn[i]);
            }
        }
        return nullptr;
    }
};

TEST_F(LinkButtonTest, ANewLinkTakesNoFocusAndMeasuresOnlyItsText) {
    EXPECT_EQ(link->get_focus_mode(), Control::FOCUS_NONE);
    EXPECT_EQ(link->get_default_cursor_shape(), Control::CURSOR_POINTING_HAND);
    // No letters give no width, but the height is still the font's 10.
    EXPECT_EQ(link->get_minimum_size(), Size2(0, 10));
    // An empty text still underlines, over no length, at int(8 + 3).
    const Item::CommandLine *line = underline();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->from, Point2(0, 11));
    EXPECT_EQ(line->to, Point2(0, 11));

    link->set_text("AAA");
    // Three advances of 10.
    EXPECT_EQ(link->get_minimum_size(), Size2(30, 10)); // no style margins
    // Fetched again because the new text redraws the link, which replaces the command that "line"
    // pointed to.
    line = underline();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->to, Point2(30, 11));
    EXPECT_EQ(line->color, Color(1, 0, 0, 1));
    // The text from the top-left corner, on the baseline at the ascent.
    const std::vector<const Item::CommandRect *> glyphs = rect_commands(link);
    ASSERT_EQ(glyphs.size(), 3u);
    // The glyph's own 8 x 10 rectangle, though the next letter starts 10 further on. Its top is
    // the baseline at 8 less the ascent of 8, so 0.
    EXPECT_EQ(glyphs[0]->rect, Rect2(0, 0, 8, 10));
    EXPECT_EQ(glyphs[0]->modulate, Color(1, 0, 0, 1));
}

TEST_F(LinkButtonTest, ColourAndUnderlineFollowTheDrawModeAndTheUnderlineMode) {
    enum State { NORMAL, FOCUSED, HOVER, PRESSED, DISABLED };
    struct Case {
        State state;
        // An int and not the enumeration, so that the table can also hold the value 7.
        int mode;
        Color color;
        bool underlined;
    };
    const Color red(1, 0, 0, 1), green(0, 1, 0, 1), blue(0, 0, 1, 1), yellow(1, 1, 0, 1);
    // Read together, the rows show that "always" underlines in each state tried, "on hover" only
    // under the mouse or while pressed, and "never" not even under the mouse.
    const Case cases[] = {
        {NORMAL, LinkButton::UNDERLINE_MODE_ALWAYS, red, true},
        {NORMAL, LinkButton::UNDERLINE_MODE_ON_HOVER, red, false},
        {FOCUSED, LinkButton::UNDERLINE_MODE_ALWAYS, green, true},
        {HOVER, LinkButton::UNDERLINE_MODE_ON_HOVER, blue, true},
        {HOVER, LinkButton::UNDERLINE_MODE_NEVER, blue, false},
        // No "font_color_pressed" anywhere in this link's theme: "font_color".
        {PRESSED, LinkButton::UNDERLINE_MODE_ON_HOVER, red, true},
        {DISABLED, LinkButton::UNDERLINE_MODE_ALWAYS, yellow, true},
        {DISABLED, LinkButton::UNDERLINE_MODE_ON_HOVER, yellow, false},
        // Outside the enumeration: stored, and underlined where only "never" would not be.
        {NORMAL, 7, red, false},
        {HOVER, 7, blue, true},
        {PRESSED, 7, red, true},
    };
    // A bare default theme for this test, so that no "font_color_pressed" is found.
    struct BareDefaultTheme {
        // Taken by the member initializer, which runs before the constructor body replaces the
        // default. The destructor puts it back even when an ASSERT in the loop leaves the test
        // early.
        Ref<Theme> old = Theme::get_default();
        BareDefaultTheme() {
            Ref<Theme> bare;
            bare.instance();
            Theme::set_default(bare);
        }
        ~BareDefaultTheme() { Theme::set_default(old); }
    } bare_default;
    link->set_text("AA");
    // Toggle mode lets set_pressed() hold the link down without a mouse event.
    link->set_toggle_mode(true);
    // A new link takes no focus, so without this grab_focus() could not produce the FOCUSED rows.
    link->set_focus_mode(Control::FOCUS_ALL);
    for (const Case &c : cases) {
        link->set_underline_mode(LinkButton::UnderlineMode(c.mode));
        EXPECT_EQ(int(link->get_underline_mode()), c.mode);
        // Runs for each row, so it also lets go of a link that the row before left pressed.
        link->set_pressed(c.state == PRESSED);
        if (c.state == HOVER) {
            link->notification(Control::NOTIFICATION_MOUSE_ENTER);
        }
        if (c.state == FOCUSED) {
            link->grab_focus();
        }
        link->set_disabled(c.state == DISABLED);
        // Called only for its flush: the glyphs read next must come from this row's redraw.
        commands();
        const std::vector<const Item::CommandRect *> drawn = rect_commands(link);
        // One rectangle for each letter of "AA". The state and mode are streamed out to tell which
        // row failed.
        ASSERT_EQ(drawn.size(), 2u) << int(c.state) << " " << c.mode;
        EXPECT_EQ(drawn[0]->modulate, c.color) << int(c.state) << " " << c.mode;
        const Item::CommandLine *line = underline();
        EXPECT_EQ(line != nullptr, c.underlined) << int(c.state) << " " << c.mode;
        if (line) {
            EXPECT_EQ(line->color, c.color);
        }
        // Disabling, focus and hover are undone here, so that the next row starts from a plain
        // link and shows only its own state.
        link->set_disabled(false);
        link->release_focus();
        link->notification(Control::NOTIFICATION_MOUSE_EXIT);
    }
}

TEST_F(LinkButtonTest, TheSameTextAgainQueuesNoRedraw) {
    link->set_text("AA");
    // Gets the redraw for the first text out of the way before the log starts, or it would be
    // counted below.
    MessageQueue::get_singleton()->flush();
    logger->watch(link, "draw", "draw");
    link->set_text("AA");
    MessageQueue::get_singleton()->flush();
    // The queue was flushed just before, so an empty log means that no redraw was waiting in it.
    EXPECT_TRUE(event_log().filtered("draw").empty());
    link->set_text("AAA");
    MessageQueue::get_singleton()->flush();
    EXPECT_EQ(event_log().filtered("draw").size(), 1u);
    // The changed text reaches the combined size too: 3 x 10 wide, where "AA" took 20.
    EXPECT_EQ(link->get_combined_minimum_size(), Size2(30, 10));
    EXPECT_EQ(link->get_text(), "AAA");
}

} // namespace
