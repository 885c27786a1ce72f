// TextEdit's view: rows of wrapped lines and their pixel mapping, the row counts behind the scroll
// bars, following the caret, folding, the caret blink, and the drawing checked on the glyphs a
// recording font was asked to draw and on the rectangles the editor's canvas item holds.
#include "scene/gui/text_edit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/object/message_queue.h"
#include "core/os/main_loop.h"
#include "main/input_default.h"
#include "scene/gui/scroll_bar.h"
#include "scene/resources/style_box.h"
#include "tests/scene/2d/sprite_test_utils.h"
#include "tests/scene/gui/text_test_font.h"
#include "tests/test_utils/report_counter.h"
#include "tests/scene/gui/free_in_handler_test_utils.h"
#include "tests/test_utils/signal_log.h"

namespace {

using Strings = std::vector<std::string>;
using Command = RasterizerCanvas::Item::Command;

// Counts the width queries, to show what is measured again and what comes from a cache.
class CountingTestFont : public TextTestFont {
    VXCLASS(CountingTestFont, TextTestFont);

public:
    mutable int64_t size_queries = 0;
    Size2 get_char_size(char32_t p_char, char32_t p_next) const override {
        size_queries++;
        return TextTestFont::get_char_size(p_char, p_next);
    }
};

const Color CURRENT_LINE(0, 0, 1, 1);
const Color SELECTION(0, 1, 0, 1);
const Color CARET(1, 0, 1, 1);
const Color BREAKPOINT(1, 1, 0, 0.5f);
const Color BOOKMARK(0, 1, 1, 0.5f);
const Color FONT_COLOR(1, 0, 0, 1);

// Every glyph 10 wide and 12 high (ascent 9); line spacing 4, so rows are 16 high. The "normal"
// box has the content margins left 2, top 3, right 4, bottom 5 (minimum size 6 x 8); at 200 x 88
// the text area is 80 high: 5 rows exactly.
class TextEditViewTest : public SpriteTreeTest {
protected:
    TextEdit *edit = nullptr;
    Ref<TextTestFont> font;

    void SetUp() override {
        SpriteTreeTest::SetUp();
        font = text_test_font();
        build();
    }
    void build() {
        edit = memnew(TextEdit);
        use_font(font);
        edit->add_constant_override("line_spacing", 4);
        Ref<StyleBoxEmpty> normal;
        normal.instance();
        normal->set_default_margin(MARGIN_LEFT, 2);
        normal->set_default_margin(MARGIN_TOP, 3);
        normal->set_default_margin(MARGIN_RIGHT, 4);
        normal->set_default_margin(MARGIN_BOTTOM, 5);
        edit->add_style_override("normal", normal);
        Ref<StyleBoxEmpty> empty;
        empty.instance();
        edit->add_style_override("focus", empty);
        edit->add_style_override("read_only", empty);
        edit->add_color_override("current_line_color", CURRENT_LINE);
        edit->add_color_override("selection_color", SELECTION);
        edit->add_color_override("caret_color", CARET);
        edit->add_color_override("breakpoint_color", BREAKPOINT);
        edit->add_color_override("bookmark_color", BOOKMARK);
        edit->add_color_override("font_color", FONT_COLOR);
        root()->add_child(edit);
        edit->set_size(Size2(200, 88));
        flush();
    }
    void TearDown() override {
        scene_test_os()->ime_text = String(); // the input method test sets it
        scene_test_os()->ime_selection = Point2();
        SpriteTreeTest::TearDown();
    }
    void use_font(const Ref<Font> &p_font) { edit->add_font_override("font", p_font); }
    static void flush() { MessageQueue::get_singleton()->flush(); }
    // Sets the width so that rows hold p_wrap_width pixels of text (the box's 6 and the 10 kept
    // free at the right), and turns wrapping on.
    void wrap_at(int p_wrap_width) {
        edit->set_wrap_enabled(true);
        edit->set_size(Size2(p_wrap_width + 16, 88));
    }
    VScrollBar *v_bar() const { return Object::cast_to<VScrollBar>(edit->get_child(1)); }
    HScrollBar *h_bar() const { return Object::cast_to<HScrollBar>(edit->get_child(0)); }

    static Strings rows(const PoolStringArray &p_rows) {
        Strings out;
        for (int i = 0; i < p_rows.size(); i++) {
            out.push_back(text(p_rows[i]));
        }
        return out;
    }
    // Draws once and answers the glyphs drawn, as "c@x,y".
    Strings glyphs() {
        font->draws.clear();
        edit->update();
        flush();
        Strings out;
        for (const TextTestFont::Draw &d : font->draws) {
            char buffer[64];
            snprintf(buffer, sizeof(buffer), "%c@%g,%g", char(d.chr), d.pos.x, d.pos.y);
            out.push_back(buffer);
        }
        return out;
    }
    // The rectangles of the last draw with this texture (none: a fill) and, for fills, this
    // colour, as "x,y,w,h".
    Strings rects(RID p_texture, const Color *p_color) const {
        Strings out;
        for (const RasterizerCanvas::Item::CommandRect *r : rect_commands(edit)) {
            if (r->texture != p_texture || (p_color && r->modulate != *p_color)) {
                continue;
            }
            char buffer[96];
            snprintf(buffer, sizeof(buffer), "%g,%g,%g,%g", r->rect.position.x, r->rect.position.y,
                     r->rect.size.width, r->rect.size.height);
            out.push_back(buffer);
        }
        return out;
    }
    Strings fills(const Color &p_color) const { return rects(RID(), &p_color); }
    Strings textures(const Ref<Texture> &p_texture) const { return rects(p_texture->get_rid(), nullptr); }
    std::vector<const RasterizerCanvas::Item::CommandCircle *> circles() const {
        std::vector<const RasterizerCanvas::Item::CommandCircle *> out;
        const RasterizerCanvas::Item *item = VisualComponents::canvas->canvas_item_owner.get(edit->get_canvas_item());
        for (int i = 0; i < item->commands.size(); i++) {
            if (item->commands[i]->type == Command::TYPE_CIRCLE) {
                out.push_back(static_cast<const RasterizerCanvas::Item::CommandCircle *>(item->commands[i]));
            }
        }
        return out;
    }
    void set_lines(int p_count, const char *p_prefix = "line") {
        String all;
        for (int i = 0; i < p_count; i++) {
            all += (i ? "\n" : "") + String(p_prefix) + itos(i);
        }
        edit->set_text(all);
        glyphs(); // the first draw lays out the scroll bars
    }
};

// -- Rows -----------------------------------------------------------------------------------------

TEST_F(TextEditViewTest, LinesAreCutIntoRowsAtSpacesAndInsideLongWords) {
    struct Case {
        int wrap_width;
        const char *line;
        Strings rows;
    };
    const Case cases[] = {
            // The space stays at the end of the row it ends.
            {50, "abc def", {"abc ", "def"}},
            // A word wider than a row is broken between characters, each row as full as it can be.
            {50, "abcdefghijkl", {"abcde", "fghij", "kl"}},
            // Continuation rows lose the indent (2 spaces, 20 pixels) from their 50.
            {50, "  ab cdefghi", {"  ab ", "cde", "fgh", "i"}},
            // A first character wider than the row: an empty row, then one character per row.
            {5, "ab", {"", "a", "b"}},
            // An indent as wide as the row shifts nothing: continuation rows keep all 50.
            {50, "     abcdefgh", {"     ", "abcde", "fgh"}},
    };
    for (const Case &c : cases) {
        wrap_at(c.wrap_width);
        edit->set_text(c.line);
        EXPECT_EQ(rows(edit->get_line_wrapped_text(0)), c.rows) << c.line;
        EXPECT_EQ(edit->get_line_wrap_count(0), int(c.rows.size()) - 1) << c.line;
        EXPECT_TRUE(edit->is_line_wrapped(0)) << c.line;
    }

    edit->set_text("abcd"); // 40 fits in 50: one row, and its cache stays stale
    EXPECT_EQ(rows(edit->get_line_wrapped_text(0)), (Strings{"abcd"}));
    EXPECT_EQ(edit->get_line_wrap_count(0), 0);
    EXPECT_FALSE(edit->is_line_wrapped(0));

    edit->set_wrap_enabled(false); // the flag alone decides, at once
    edit->set_text("abcdefghijkl");
    EXPECT_EQ(edit->get_line_wrap_count(0), 0);
    EXPECT_EQ(rows(edit->get_line_wrapped_text(0)), (Strings{"abcdefghijkl"}));
}

TEST_F(TextEditViewTest, ColumnsRowsAndPixelsOfAWrappedLine) {
    wrap_at(100); // ten characters a row
    edit->set_text("abcdefghijklmnopqrstuvwxy\nxyz");
    ASSERT_EQ(rows(edit->get_line_wrapped_text(0)), (Strings{"abcdefghij", "klmnopqrst", "uvwxy"}));

    // The column that ends a row starts the next; the line's end column is on the last row.
    EXPECT_EQ(edit->get_line_wrap_index_at_col(0, 9), 0);
    EXPECT_EQ(edit->get_line_wrap_index_at_col(0, 10), 1);
    EXPECT_EQ(edit->get_line_wrap_index_at_col(0, 20), 2);
    EXPECT_EQ(edit->get_line_wrap_index_at_col(0, 25), 2);
    EXPECT_EQ(edit->get_column_x_offset_for_line(25, 0), 50);
    EXPECT_EQ(edit->get_column_x_offset_for_line(13, 0), 30);
    EXPECT_EQ(edit->get_char_pos_for_line(50, 0, 2), 25);
    EXPECT_EQ(edit->get_char_pos_for_line(14, 0, 1), 11); // left of the middle of "l"
    EXPECT_EQ(edit->get_char_pos_for_line(15, 0, 1), 12); // on its middle: the next column
    EXPECT_EQ(edit->get_char_pos_for_line(15, 0, 7), 22); // the row is clamped to the last

    EXPECT_EQ(edit->get_line_width(0), 250);
    EXPECT_EQ(edit->get_line_width(0, 1), 100);
    EXPECT_EQ(edit->get_line_width(0, 2), 50);
    EXPECT_EQ(edit->get_line_width(1, 0), 30); // not wrapped: the whole line

    EXPECT_EQ(edit->get_total_visible_rows(), 4);

    // Points: the text starts at x 2 and row 0 at y 3, rows 16 high.
    const struct {
        Vector2 point;
        Vector2 column_line;
    } points[] = {
            {Vector2(36, 24), Vector2(13, 0)},  // row 1, left half of the fourth character
            {Vector2(152, 24), Vector2(19, 0)}, // past the end of row 1: its last character
            {Vector2(0, 24), Vector2(10, 0)},   // left of the text: the row's first column
            {Vector2(14, 52), Vector2(1, 1)},   // row 3 is line 1
            {Vector2(14, 500), Vector2(1, 1)},  // below the text: the last line's row, by x
    };
    for (const auto &p : points) {
        EXPECT_EQ(edit->get_line_column_at_pos(p.point), p.column_line) << p.point.x << "," << p.point.y;
    }

    ReportCounter reports;
    EXPECT_EQ(edit->get_line_width(0, 3), 0);
    EXPECT_EQ(edit->get_line_wrap_count(2), 0);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Index p_wrap_index = 3 is out of bounds (rows.size() = 3).");
    EXPECT_EQ(reports.error(1), "Index line = 2 is out of bounds (text.size() = 2).");
}

TEST_F(TextEditViewTest, ALineWiderThanTheOldWidthFieldIsCutOnceAndStaysPositive) {
    Ref<CountingTestFont> counting;
    if (!ClassDB::class_exists("CountingTestFont")) {
        ClassDB::register_class<CountingTestFont>();
    }
    counting.instance();
    use_font(counting);
    wrap_at(1000); // a hundred characters a row

    // 1,000,000 characters are 10,000,000 pixels: more than 24 bits hold.
    String line;
    (void)line.resize(1000000 + 1);
    for (int i = 0; i < 1000000; i++) {
        line.set(i, i % 10 == 9 ? ' ' : 'a');
    }
    line.set(1000000, 0);
    edit->set_text(line);
    EXPECT_EQ(edit->get_line_width(0), 10000000);
    EXPECT_EQ(edit->get_line_wrap_count(0), 9999);
    EXPECT_EQ(edit->get_total_visible_rows(), 10000);
    ASSERT_GT(counting->size_queries, 0);

    counting->size_queries = 0;
    for (int i = 0; i < 100; i++) {
        EXPECT_EQ(edit->get_line_wrap_count(0), 9999);
        EXPECT_EQ(edit->get_line_width(0), 10000000);
        EXPECT_TRUE(edit->is_line_wrapped(0));
    }
    EXPECT_EQ(edit->get_total_visible_rows(), 10000);
    EXPECT_EQ(counting->size_queries, 0); // every answer came from the caches
}

// -- Scrolling ------------------------------------------------------------------------------------

TEST_F(TextEditViewTest, ScrollBarRangesCountRowsAndTheLastPartialRow) {
    set_lines(20);
    // 80 pixels hold 5 rows exactly: the partial row counts as 0.999.
    EXPECT_EQ(edit->get_visible_rows(), 5);
    EXPECT_TRUE(v_bar()->is_visible());
    EXPECT_NEAR(v_bar()->get_max(), 20.999, 1e-9);
    EXPECT_NEAR(v_bar()->get_page(), 5.999, 1e-9);
    EXPECT_FALSE(h_bar()->is_visible());

    edit->set_size(Size2(200, 98)); // 90 pixels: 5 rows and 10/16 of one
    glyphs();
    EXPECT_EQ(edit->get_visible_rows(), 5);
    EXPECT_NEAR(v_bar()->get_max(), 20.375, 1e-9);
    EXPECT_NEAR(v_bar()->get_page(), 5.375, 1e-9);

    // A text that fits goes back to its first line and hides the bar.
    edit->set_v_scroll(7);
    EXPECT_EQ(v_bar()->get_value(), 7);
    edit->set_text("a\nb");
    glyphs();
    EXPECT_FALSE(v_bar()->is_visible());
    EXPECT_EQ(edit->get_v_scroll(), 0);
    EXPECT_EQ(edit->first_visible_line(), 0);
}

String run_of(char p_char, int p_count) {
    String out;
    for (int i = 0; i < p_count; i++) {
        out += String::chr(p_char);
    }
    return out;
}

// The horizontal bar's range is the widest shown line plus the vertical bar's width, however the
// widest line came to be: typed, shrunk back by an undo, split, folded away, removed.
TEST_F(TextEditViewTest, TheHorizontalRangeFollowsTheWidestShownLineThroughEdits) {
    // Widths: "a:" 20; a tab (40) and 30 characters 340; 25 characters 250.
    edit->set_text("a:\n\t" + run_of('x', 30) + "\n" + run_of('y', 25) + "\n" +
                   run_of('z', 25));
    const float bar = v_bar()->get_combined_minimum_size().width;
    auto widest = [&]() {
        glyphs();
        EXPECT_TRUE(h_bar()->is_visible());
        return h_bar()->get_max() - bar;
    };
    EXPECT_EQ(widest(), 340);
    edit->set_hiding_enabled(true);
    edit->fold_line(0); // hides the tabbed line
    EXPECT_EQ(widest(), 250);
    edit->unfold_line(0);
    EXPECT_EQ(widest(), 340);

    edit->cursor_set_line(2);
    edit->cursor_set_column(25);
    edit->insert_text_at_cursor(run_of('y', 10));
    EXPECT_EQ(widest(), 350);
    edit->undo(); // the widest line shrinks: the next one counts
    EXPECT_EQ(widest(), 340);

    edit->cursor_set_line(1);
    edit->cursor_set_column(16);
    edit->insert_text_at_cursor("\n"); // 40 + 150 and 150
    EXPECT_EQ(widest(), 250);
    edit->undo(); // the line break goes with its line
    EXPECT_EQ(widest(), 340);
    edit->select(1, 0, 3, 0);
    edit->insert_text_at_cursor("q"); // "q" and the z line: the two widest lines are gone
    EXPECT_EQ(widest(), 260);

    // A font change alone leaves measured widths as they are, but a line edited since the last
    // layout is measured with the font in use when it is first asked for.
    edit->set_line(1, run_of('w', 40));
    Ref<TextTestFont> narrow = text_test_font();
    narrow->advance = 5;
    use_font(narrow);
    EXPECT_EQ(widest(), 200); // not the 400 the old font gives
    edit->set_text("abc");
    glyphs();
    EXPECT_FALSE(h_bar()->is_visible()); // 15 + the bar fit
}

TEST_F(TextEditViewTest, TheViewFollowsTheCaretBothWays) {
    set_lines(20);
    // Down to line 10: it becomes the last whole row, lines 6 to 10 show.
    edit->cursor_set_line(10);
    EXPECT_EQ(edit->get_v_scroll(), 6);
    EXPECT_EQ(edit->first_visible_line(), 6);
    edit->cursor_set_line(8); // already in view
    EXPECT_EQ(edit->get_v_scroll(), 6);
    edit->cursor_set_line(2); // above: it becomes the first row
    EXPECT_EQ(edit->get_v_scroll(), 2);
    edit->cursor_set_line(19);
    EXPECT_EQ(edit->get_v_scroll(), 15);
    EXPECT_EQ(edit->first_visible_line(), 15);

    edit->center_viewport_to_cursor(); // line 19 cannot go above the bottom
    EXPECT_EQ(edit->get_v_scroll(), 15);
    edit->cursor_set_line(9);
    edit->center_viewport_to_cursor(); // half the rows, 2, above it counting the line itself
    EXPECT_EQ(edit->get_v_scroll(), 8);

    // Sideways: 50 characters in 194 visible pixels (less 20 kept in reserve).
    edit->set_text("0123456789012345678901234567890123456789012345678\nb\nc");
    glyphs();
    ASSERT_TRUE(h_bar()->is_visible());
    edit->cursor_set_column(30); // x 300: 174 visible, so 127 scrolled
    EXPECT_EQ(edit->get_h_scroll(), 127);
    edit->cursor_set_column(5);
    EXPECT_EQ(edit->get_h_scroll(), 50);
}

TEST_F(TextEditViewTest, ScrollingOneLineDownPullsTheCaretAlong) {
    set_lines(20);
    edit->_scroll_one_line_down();
    EXPECT_EQ(edit->get_v_scroll(), 1);
    EXPECT_EQ(edit->cursor_get_line(), 1); // it was above the first visible line
    edit->select(1, 0, 1, 2);
    edit->_scroll_one_line_down(); // a selection keeps the caret where it is
    EXPECT_EQ(edit->get_v_scroll(), 2);
    EXPECT_EQ(edit->cursor_get_line(), 1);
}

// The bars are ordinary children that a script can free or take: the editor stops following the
// one that left and goes on with a fresh bar holding the same range and value, which joins its
// children in the old one's place once the current call is over.
TEST_F(TextEditViewTest, AScrollBarFreedOrTakenByAScriptIsReplaced) {
    edit->set_smooth_scroll_enable(true);
    set_lines(20);
    edit->set_smooth_scroll_enable(false);
    edit->set_v_scroll(7);
    const ObjectID freed = v_bar()->get_instance_id();
    memdelete(v_bar()); // as a script's free() does
    EXPECT_EQ(edit->get_v_scroll(), 7);
    edit->set_v_scroll(9); // before the fresh bar has joined: nothing reaches the freed one
    flush();

    VScrollBar *v = v_bar();
    ASSERT_NE(v, nullptr);
    EXPECT_NE(v->get_instance_id(), freed);
    EXPECT_TRUE(v->is_visible());
    EXPECT_NEAR(v->get_max(), 20.999, 1e-9);
    EXPECT_NEAR(v->get_page(), 5.999, 1e-9);
    EXPECT_FALSE(v->is_smooth_scroll_enabled());
    EXPECT_EQ(edit->get_v_scroll(), 9);
    EXPECT_EQ(edit->first_visible_line(), 9);

    // The wheel, the bar itself and the drawing all go through the fresh bar.
    Ref<InputEventMouseButton> wheel;
    wheel.instance();
    wheel->set_button_index(BUTTON_WHEEL_DOWN);
    wheel->set_pressed(true);
    wheel->set_factor(1);
    edit->_gui_input(wheel);
    EXPECT_EQ(v->get_value(), 12);
    EXPECT_EQ(edit->first_visible_line(), 12);
    v->set_value(4);
    EXPECT_EQ(edit->first_visible_line(), 4);
    const Strings drawn = glyphs();
    ASSERT_GE(drawn.size(), 5u);
    std::string first_row;
    for (int i = 0; i < 5; i++) {
        first_row += drawn[i][0];
    }
    EXPECT_EQ(first_row, "line4");

    // A bar taken away no longer scrolls the editor; its replacement does.
    edit->set_text(run_of('x', 40));
    glyphs();
    HScrollBar *taken = h_bar();
    ASSERT_TRUE(taken->is_visible());
    edit->remove_child(taken);
    flush();
    taken->set_value(50);
    EXPECT_EQ(edit->get_h_scroll(), 0);
    ASSERT_NE(h_bar(), taken);
    h_bar()->set_value(30);
    EXPECT_EQ(edit->get_h_scroll(), 30);
    memdelete(taken);

    // An editor freed while a fresh bar still waits to join (outside the tree, the one node
    // there that is new) frees that bar as well.
    memdelete(v_bar());
    const int orphans = Node::orphan_node_count;
    memdelete(edit);
    edit = nullptr;
    EXPECT_EQ(Node::orphan_node_count, orphans - 1);
    flush();
}

// A handler of the bars' changes, reached from a setter, a scroll, an edit or the layout, may free
// the editor: the call that reached it ends there (the sanitizer run shows no read of the freed
// editor).
TEST_F(TextEditViewTest, ABarHandlerThatFreesTheEditorEndsTheCallThatReachedIt) {
    if (!ClassDB::class_exists("SignalLog")) {
        ClassDB::register_class<SignalLog>();
    }
    const String long_line = run_of('x', 50);
    struct Case {
        const char *name;
        std::function<void()> prepare; // before the handler is connected
        bool horizontal;
        const char *signal;
        std::function<void()> act;
    };
    const Case cases[] = {
            {"v scroll", nullptr, false, "value_changed", [&] { edit->set_v_scroll(7); }},
            {"caret followed down", nullptr, false, "value_changed", [&] { edit->cursor_set_line(10); }},
            {"caret followed sideways",
             [&] {
                 edit->set_text(long_line + "\nb");
                 glyphs();
             },
             true, "value_changed", [&] { edit->cursor_set_column(30); }},
            {"view centred", [&] { edit->cursor_set_line(9, false); }, false, "value_changed",
             [&] { edit->center_viewport_to_cursor(); }},
            {"one line down", nullptr, false, "value_changed", [&] { edit->_scroll_one_line_down(); }},
            {"one line up", [&] { edit->set_v_scroll(5); }, false, "value_changed",
             [&] { edit->scroll_up_one_line(); }},
            {"pan", nullptr, false, "value_changed",
             [&] {
                 Ref<InputEventPanGesture> pan;
                 pan.instance();
                 pan->set_delta(Vector2(1, 1));
                 edit->_gui_input(pan);
             }},
            {"bars fitted after an insertion", nullptr, false, "changed",
             [&] { edit->insert_text_at_cursor("a\nb\nc"); }},
            {"bars fitted at the draw", nullptr, false, "changed",
             [&] {
                 edit->update();
                 flush();
             }},
    };
    for (const Case &c : cases) {
        if (edit) {
            memdelete(edit); // a case whose signal never came
        }
        build();
        set_lines(20);
        if (c.prepare) {
            c.prepare();
        }
        expect_free_in_handler_ends_call(edit, c.horizontal ? static_cast<Object *>(h_bar()) : v_bar(), c.signal, c.act, c.name);
        flush(); // calls deferred to the freed editor go nowhere
    }
}

TEST_F(TextEditViewTest, SmoothWheelScrollingMovesEachPhysicsFrameAndStopsWhenReversed) {
    edit->set_smooth_scroll_enable(true);
    set_lines(40);
    // 80 rows a second at 60 frames: 1.33 rows a frame, on the bar's steps of a quarter row.
    edit->scroll_down_by(3);
    frame();
    EXPECT_EQ(edit->get_v_scroll(), 1.25);
    frame();
    EXPECT_EQ(edit->get_v_scroll(), 2.5);
    frame(); // the last half row is shorter than a step: it lands on the target and stops
    EXPECT_EQ(edit->get_v_scroll(), 3);
    frame();
    EXPECT_EQ(edit->get_v_scroll(), 3);

    edit->scroll_down_by(3);
    frame();
    EXPECT_EQ(edit->get_v_scroll(), 4.25);
    edit->scroll_up_by(1); // the other way: from where the bar is, not from the old target
    frame();
    EXPECT_EQ(edit->get_v_scroll(), 3.25);
    frame();
    EXPECT_EQ(edit->get_v_scroll(), 3.25);

    edit->set_smooth_scroll_enable(false);
    glyphs(); // the bar takes whole-row steps again
    edit->scroll_down_by(0.5); // without smooth scrolling at once (on whole rows)
    EXPECT_EQ(edit->get_v_scroll(), 4);
}

TEST_F(TextEditViewTest, RowsOfWrappedAndHiddenLinesCountInTheScrollPosition) {
    wrap_at(100);
    edit->set_hiding_enabled(true);
    edit->set_text("abcdefghijklmnopqrstuvwxy\nb\nc\nd\ne");
    edit->set_line_as_hidden(2, true);
    // Rows: line 0 has 3, line 1 one, line 2 none, lines 3 and 4 one each.
    EXPECT_EQ(edit->get_total_visible_rows(), 6);
    EXPECT_DOUBLE_EQ(edit->scroll_position_of_row(3, 0), 4);
    EXPECT_DOUBLE_EQ(edit->scroll_position_of_row(0, 2), 2);
    int wrap_index = -1;
    EXPECT_EQ(edit->num_lines_from_rows(0, 1, 3, wrap_index), 2); // rows 1, 2 of line 0, then line 1
    EXPECT_EQ(wrap_index, 0);
    EXPECT_EQ(edit->num_lines_from_rows(3, 0, -3, wrap_index), 4); // lines 3, (2), 1, row 2 of 0
    EXPECT_EQ(wrap_index, 2);
    EXPECT_EQ(edit->num_lines_from_rows(4, 0, 3, wrap_index), 1); // past the end
    EXPECT_EQ(wrap_index, 2);

    edit->set_size(Size2(116, 24)); // one row
    glyphs();
    edit->set_v_scroll(2); // row 2: the last row of line 0
    EXPECT_EQ(edit->first_visible_line(), 0);
    EXPECT_EQ(edit->get_line_column_at_pos(Vector2(2, 10)), Vector2(20, 0));
    edit->set_v_scroll(4); // line 3 (line 2 takes no row)
    EXPECT_EQ(edit->first_visible_line(), 3);
}

// -- Folding --------------------------------------------------------------------------------------

TEST_F(TextEditViewTest, FoldingHidesTheIndentedBlockAndMovesTheCaretOut) {
    edit->set_text("a:\n\tb\n\n\tc\nd");
    EXPECT_FALSE(edit->can_fold(0)); // hiding is off
    edit->fold_line(0);
    EXPECT_FALSE(edit->is_line_hidden(1));

    edit->set_hiding_enabled(true);
    EXPECT_TRUE(edit->can_fold(0));
    EXPECT_FALSE(edit->can_fold(1)); // followed by a blank, then nothing deeper
    EXPECT_FALSE(edit->can_fold(4)); // the last line
    edit->cursor_set_line(3);
    edit->cursor_set_column(1);
    edit->fold_line(0);
    EXPECT_TRUE(edit->is_folded(0));
    EXPECT_FALSE(edit->can_fold(0));
    const bool hidden[] = {false, true, true, true, false};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(edit->is_line_hidden(i), hidden[i]) << i;
    }
    EXPECT_EQ(edit->get_total_visible_rows(), 2);
    EXPECT_EQ(edit->cursor_get_line(), 0); // the end of the fold line
    EXPECT_EQ(edit->cursor_get_column(), 2);
    EXPECT_EQ(edit->num_lines_from(1, 1), 4);
    EXPECT_EQ(edit->num_lines_from(3, -1), 4);

    edit->unfold_line(2); // a hidden line shows the block of the fold above it
    for (int i = 0; i < 5; i++) {
        EXPECT_FALSE(edit->is_line_hidden(i)) << i;
    }
    edit->toggle_fold_line(0);
    EXPECT_TRUE(edit->is_folded(0));
    edit->set_hiding_enabled(false); // shows every line at once
    EXPECT_FALSE(edit->is_line_hidden(1));
    EXPECT_FALSE(edit->is_folded(0));
}

TEST_F(TextEditViewTest, FoldAllFoldsOnlyTheOutermostBlocks) {
    edit->set_hiding_enabled(true);
    edit->set_text("a\n b\n  c\nd\n e\n    f");
    edit->fold_all_lines();
    const bool hidden[] = {false, true, true, false, true, true};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(edit->is_line_hidden(i), hidden[i]) << i;
    }
    EXPECT_TRUE(edit->is_folded(0));
    EXPECT_FALSE(edit->is_folded(1)); // hidden lines are never folded
    EXPECT_TRUE(edit->is_folded(3));
    edit->unfold_line(0); // the nested block shows too
    EXPECT_FALSE(edit->is_line_hidden(2));
    EXPECT_TRUE(edit->is_line_hidden(4));
}

TEST_F(TextEditViewTest, CommentLinesAreLookedThroughWhenFolding) {
    edit->set_hiding_enabled(true);
    edit->add_color_region("#", "", Color(0, 1, 0));
    // A tab indent is not deeper than four spaces, but it is deeper than three.
    edit->set_text("    a\n\tb\n   c\n\td");
    EXPECT_FALSE(edit->can_fold(0));
    EXPECT_TRUE(edit->can_fold(2));

    edit->set_text("a\n\tb\n# note\n\tc\nd");
    EXPECT_FALSE(edit->can_fold(2)); // a comment line never folds
    edit->fold_line(0);
    const bool hidden[] = {false, true, true, true, false};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(edit->is_line_hidden(i), hidden[i]) << i;
    }
    edit->unfold_line(0);
    edit->set_text("a\n\tb\n# note\nd");
    edit->fold_line(0); // the comment after the block's last deeper line stays visible
    EXPECT_TRUE(edit->is_line_hidden(1));
    EXPECT_FALSE(edit->is_line_hidden(2));

    edit->clear_colors(); // without the region, "#" opens an ordinary line at level 0
    edit->set_text("a\n# b\n\tc");
    EXPECT_FALSE(edit->can_fold(0));
}

TEST_F(TextEditViewTest, FoldingTrimsTheSelectionToTheVisibleLines) {
    edit->set_hiding_enabled(true);
    edit->set_text("abc\n\tb\n\tc\nd");
    edit->select(1, 0, 2, 1); // all inside the block
    edit->fold_line(0);
    EXPECT_FALSE(edit->is_selection_active());
    edit->unfold_line(0);
    edit->select(1, 1, 3, 1); // starts inside: it then starts at the end of the fold line
    edit->fold_line(0);
    ASSERT_TRUE(edit->is_selection_active());
    EXPECT_EQ(edit->get_selection_from_line(), 0);
    EXPECT_EQ(edit->get_selection_from_column(), 3);
    EXPECT_EQ(edit->get_selection_to_line(), 3);
}

TEST_F(TextEditViewTest, MarkersAndTheirIndexChecks) {
    edit->set_text("a\nb\nc");
    edit->set_line_as_breakpoint(2, true);
    edit->set_line_as_breakpoint(0, true);
    edit->set_line_as_bookmark(1, true);
    edit->set_line_as_safe(1, true);
    EXPECT_EQ(edit->get_breakpoints().size(), 2);
    EXPECT_EQ(int(edit->get_breakpoints()[0]), 0);
    EXPECT_EQ(int(edit->get_breakpoints()[1]), 2);
    EXPECT_TRUE(edit->is_line_set_as_bookmark(1));
    EXPECT_TRUE(edit->is_line_set_as_safe(1));
    edit->remove_breakpoints();
    EXPECT_EQ(edit->get_breakpoints().size(), 0);
    edit->set_line_as_hidden(1, true); // hiding is off
    EXPECT_FALSE(edit->is_line_hidden(1));

    ReportCounter reports;
    edit->set_line_as_breakpoint(3, true);
    EXPECT_FALSE(edit->is_folded(-1));
    EXPECT_EQ(edit->num_lines_from(5, -2), 2);
    ASSERT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.reports()[0].function, "set_line_as_breakpoint");
    EXPECT_EQ(reports.error(0), "Index p_line = 3 is out of bounds (text.size() = 3).");
    EXPECT_EQ(reports.error(1), "Index p_line = -1 is out of bounds (text.size() = 3).");
    EXPECT_EQ(reports.error(2), "Index p_line_from = 5 is out of bounds (text.size() = 3).");
}

// -- Caret blink ----------------------------------------------------------------------------------

TEST_F(TextEditViewTest, TheCaretBlinksOnlyWithTheFocus) {
    edit->set_text("ab");
    edit->cursor_set_blink_speed(0.5f);
    edit->cursor_set_blink_enabled(true);
    glyphs();
    EXPECT_TRUE(fills(CARET).empty()); // no focus, no caret

    // The timer starts with the focus; the caret stays in the phase the unfocused draw left.
    edit->grab_focus();
    glyphs();
    EXPECT_TRUE(fills(CARET).empty());
    const auto idle = [this](float p_seconds) { frame(1.0f / 60, p_seconds); };
    idle(0.3f);
    idle(0.3f); // 0.6 s: one period over
    glyphs();
    EXPECT_EQ(fills(CARET), (Strings{"2,5,2,12"}));
    idle(0.3f);
    idle(0.3f);
    glyphs();
    EXPECT_TRUE(fills(CARET).empty()); // hidden phase
    edit->restart_caret_blink();
    glyphs();
    EXPECT_EQ(fills(CARET), (Strings{"2,5,2,12"}));
    idle(0.3f);
    edit->restart_caret_blink(); // a second input in quick succession: a full period again
    idle(0.3f);
    glyphs();
    EXPECT_EQ(fills(CARET), (Strings{"2,5,2,12"}));

    idle(0.3f);
    glyphs();
    EXPECT_TRUE(fills(CARET).empty());
    edit->cursor_set_blink_enabled(false); // shows the caret at once
    glyphs();
    EXPECT_EQ(fills(CARET), (Strings{"2,5,2,12"}));

    ReportCounter reports;
    edit->cursor_set_blink_speed(0);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Condition \"p_speed <= 0\" is true.");
    EXPECT_FLOAT_EQ(edit->cursor_get_blink_speed(), 0.5f);
}

// -- Drawing --------------------------------------------------------------------------------------

TEST_F(TextEditViewTest, GlyphsSitInRowsAfterTheGutters) {
    edit->set_text("ab\ncd");
    // Rows start at y 3: half the spacing and half the top margin. Baselines lie the ascent
    // below the glyph box, which is centred in the row (2 below its top).
    EXPECT_EQ(glyphs(), (Strings{"a@2,14", "b@12,14", "c@2,30", "d@12,30"}));

    edit->set_show_line_numbers(true); // one digit: a gutter two "0"s wide
    EXPECT_EQ(glyphs(), (Strings{"1@2,14", "a@22,14", "b@32,14", "2@2,30", "c@22,30", "d@32,30"}));
    EXPECT_EQ(edit->get_total_gutter_width(), 20);

    edit->set_show_line_numbers(false);
    edit->set_text("a\tb");
    EXPECT_EQ(glyphs(), (Strings{"a@2,14", "b@42,14"})); // the tab runs from 10 to the stop at 40
}

TEST_F(TextEditViewTest, CurrentLineSelectionAndCaretRectangles) {
    edit->set_text("ab\n\ncd");
    edit->set_highlight_current_line(true);
    edit->grab_focus();
    glyphs();
    // Caret on line 0: the gutter part, the rest of the row, then each character.
    EXPECT_EQ(fills(CURRENT_LINE), (Strings{"0,3,2,16", "2,3,10,16", "22,3,174,16", "12,3,10,16"}));
    EXPECT_EQ(fills(CARET), (Strings{"2,5,2,12"}));

    edit->cursor_set_line(1); // an empty line: the band covers the gutters too
    glyphs();
    EXPECT_EQ(fills(CURRENT_LINE), (Strings{"0,19,196,16"}));
    EXPECT_EQ(fills(CARET), (Strings{"2,21,2,12"}));

    edit->set_highlight_current_line(false);
    edit->select(0, 1, 2, 1);
    edit->cursor_set_line(2);
    edit->cursor_set_column(1);
    glyphs();
    // "b", one space's width for the empty line, then "c".
    EXPECT_EQ(fills(SELECTION), (Strings{"12,3,10,16", "2,19,10,16", "2,35,10,16"}));
    EXPECT_EQ(fills(CARET), (Strings{"12,37,2,12"}));

    edit->set_readonly(true); // never a caret
    glyphs();
    EXPECT_TRUE(fills(CARET).empty());
}

TEST_F(TextEditViewTest, BreakpointAndBookmarkMarks) {
    edit->set_text("ab\ncd");
    edit->set_line_as_breakpoint(1, true);
    glyphs(); // without the gutter the whole text row is marked
    EXPECT_EQ(fills(BREAKPOINT), (Strings{"2,19,194,16"}));

    edit->set_breakpoint_gutter_enabled(true);
    edit->set_bookmark_gutter_enabled(true);
    edit->set_line_as_bookmark(0, true);
    // The marker gutter is 16 * 55 / 100 = 8 wide; gaps 6 down, 2 in.
    EXPECT_EQ(glyphs(), (Strings{"a@10,14", "b@20,14", "c@10,30", "d@20,30"}));
    Color opaque = BREAKPOINT;
    opaque.a = 1;
    EXPECT_EQ(fills(opaque), (Strings{"2,25,4,4"}));
    const auto marks = circles();
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0]->pos, Point2(4, 11));
    EXPECT_EQ(marks[0]->radius, 4);
    EXPECT_EQ(marks[0]->color.a, 1);
}

TEST_F(TextEditViewTest, WrappedRowsAreDrawnWithTheirIndent) {
    wrap_at(50);
    edit->set_text("  ab cdefghi\nz");
    // Rows "  ab ", "cde", "fgh", "i"; continuation rows start 20 in.
    EXPECT_EQ(glyphs(), (Strings{" @2,14", " @12,14", "a@22,14", "b@32,14", " @42,14", "c@22,30", "d@32,30",
                                 "e@42,30", "f@22,46", "g@32,46", "h@42,46", "i@22,62", "z@2,78"}));
    // The positions the drawing recorded answer the character rectangles.
    EXPECT_EQ(edit->get_rect_at_line_column(0, 6), Rect2(32, 19, 10, 16));
    EXPECT_EQ(edit->get_pos_at_line_column(0, 6), Vector2(32, 35));
    // The line's end column was never drawn.
    EXPECT_EQ(edit->get_rect_at_line_column(1, 1), Rect2(-1, -1, 0, 0));
    EXPECT_EQ(edit->get_pos_at_line_column(1, 1), Vector2(-1, 15));
}

TEST_F(TextEditViewTest, ScrolledTextMovesUpByTheFraction) {
    edit->set_smooth_scroll_enable(true);
    set_lines(20, "");
    edit->set_v_scroll(3.5); // half a row up from line 3
    const Strings drawn = glyphs();
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.front(), "3@2,6");
    // Six rows show, the first half cut off: lines 3 to 8; line 9's row starts below the text.
    EXPECT_EQ(drawn.back(), "8@2,86");
}

TEST_F(TextEditViewTest, ABlockCaretCoversItsCharacterAndRedrawsIt) {
    const Color UNDER_CARET(0.25f, 0.25f, 0.25f, 1);
    edit->add_color_override("caret_background_color", UNDER_CARET);
    edit->set_text("a\tb");
    edit->cursor_set_block_mode(true);
    edit->grab_focus();
    glyphs();
    EXPECT_EQ(fills(CARET), (Strings{"2,5,10,12"}));
    ASSERT_EQ(font->draws.size(), 2u);
    EXPECT_EQ(font->draws[0].color, UNDER_CARET);
    EXPECT_EQ(font->draws[1].color, FONT_COLOR); // back to the text colour after it

    edit->cursor_set_column(1); // on the tab the caret is one space wide
    glyphs();
    EXPECT_EQ(fills(CARET), (Strings{"12,5,10,12"}));
    edit->cursor_set_column(3); // past the end: one space wide too
    glyphs();
    EXPECT_EQ(fills(CARET), (Strings{"52,5,10,12"}));
}

TEST_F(TextEditViewTest, UncommittedInputMethodTextTakesThePlaceOfTheCaret) {
    edit->set_text("ab");
    edit->grab_focus();
    edit->cursor_set_column(1);
    scene_test_os()->ime_text = "xy";
    scene_test_os()->ime_selection = Point2(1, 1);
    edit->notification(MainLoop::NOTIFICATION_OS_IME_UPDATE);
    // Drawn at the caret from the row's top, underlined 1 pixel (3 where selected) below the
    // row; the rest of the row moves right by its width.
    EXPECT_EQ(glyphs(), (Strings{"a@2,14", "x@12,12", "y@22,12", "b@32,14"}));
    EXPECT_EQ(fills(FONT_COLOR), (Strings{"12,19,10,1", "22,19,10,3"}));
    EXPECT_TRUE(fills(CARET).empty());

    edit->release_focus(); // forgets the uncommitted text
    edit->grab_focus();
    EXPECT_EQ(glyphs(), (Strings{"a@2,14", "b@12,14"}));
    EXPECT_EQ(fills(CARET), (Strings{"12,5,2,12"}));
}

TEST_F(TextEditViewTest, OccurrencesOfTheSelectedWordAreMarkedExceptTheOneAtTheCaret) {
    const Color WORD(0.5f, 0.5f, 1, 1);
    edit->add_color_override("word_highlighted_color", WORD);
    edit->set_highlight_all_occurrences(true);
    edit->set_text("ab x ab abc\nab");
    edit->select(0, 0, 0, 2); // the caret stays at (0, 0), inside the first "ab"
    glyphs();
    // Whole words only: not the start of "abc".
    EXPECT_EQ(fills(WORD), (Strings{"52,3,10,16", "62,3,10,16", "2,19,10,16", "12,19,10,16"}));
    EXPECT_EQ(fills(SELECTION), (Strings{"2,3,10,16", "12,3,10,16"}));
    edit->cursor_set_line(1, false);
    edit->cursor_set_column(2); // right after the "ab" of the second line: that one stays unmarked
    ASSERT_TRUE(edit->is_selection_active());
    glyphs();
    EXPECT_EQ(fills(WORD), (Strings{"2,3,10,16", "12,3,10,16", "52,3,10,16", "62,3,10,16"}));

    edit->select(0, 2, 0, 3); // a selection of blanks marks nothing
    glyphs();
    EXPECT_TRUE(fills(WORD).empty());
}

TEST_F(TextEditViewTest, FoldMarksInTheGutter) {
    Ref<ImageTexture> fold = blank_texture(6, 4);
    Ref<ImageTexture> folded = blank_texture(8, 6);
    edit->add_icon_override("fold", fold);
    edit->add_icon_override("folded", folded);
    edit->set_hiding_enabled(true);
    edit->set_draw_fold_gutter(true);
    edit->set_text("a\n\tb\nc");
    // An 8-pixel gutter from x 2; its gap is 2.
    EXPECT_EQ(glyphs(), (Strings{"a@10,14", "b@50,30", "c@10,46"}));
    EXPECT_EQ(textures(fold), (Strings{"0,9,6,4"}));
    EXPECT_TRUE(textures(folded).empty());

    edit->fold_line(0);
    EXPECT_EQ(glyphs(), (Strings{"a@10,14", "c@10,30"})); // the hidden line takes no row
    EXPECT_TRUE(textures(fold).empty());
    EXPECT_EQ(textures(folded), (Strings{"1,8,8,6"}));
    // The pointer over the end of the folded line's text may unfold it.
    EXPECT_EQ(edit->get_cursor_shape(Point2(21, 10)), Control::CURSOR_POINTING_HAND);
    EXPECT_EQ(edit->get_cursor_shape(Point2(40, 10)), Control::CURSOR_IBEAM);

    edit->cursor_set_line(1, false, true); // onto the hidden line
    edit->center_viewport_to_cursor();     // shows it again
    EXPECT_FALSE(edit->is_line_hidden(1));
}

TEST_F(TextEditViewTest, AReadOnlyEditorDrawsInsideItsOwnBoxWithoutACaret) {
    const Color READ_ONLY(0.5f, 0.5f, 0.5f, 1);
    edit->add_color_override("font_color_readonly", READ_ONLY);
    set_lines(7, "");
    // Editable: rows at 3 + 16 i down to the bottom limit 88 - 3, so the sixth row (line 5) shows.
    EXPECT_EQ(glyphs().back(), "5@2,94");

    Ref<StyleBoxEmpty> read_only;
    read_only.instance();
    read_only->set_default_margin(MARGIN_LEFT, 6);
    read_only->set_default_margin(MARGIN_TOP, 1);
    read_only->set_default_margin(MARGIN_BOTTOM, 7);
    edit->add_style_override("read_only", read_only);
    edit->set_readonly(true);
    edit->grab_focus();
    // Shifted right by half the difference of the left margins (3 - 1) and down by half the top
    // margin of its own box (0); the bottom limit 88 - 7 cuts the sixth row.
    const Strings drawn = glyphs();
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.front(), "0@4,13");
    EXPECT_EQ(drawn.back(), "4@4,77");
    EXPECT_EQ(font->draws[0].color, READ_ONLY);
    EXPECT_TRUE(fills(CARET).empty());
}

TEST_F(TextEditViewTest, LosingTheFocusDropsTheSelectionUnlessAsked) {
    edit->set_text("abc");
    edit->grab_focus();
    edit->select(0, 0, 0, 2);
    edit->release_focus();
    EXPECT_FALSE(edit->is_selection_active());

    edit->set_deselect_on_focus_loss_enabled(false);
    edit->grab_focus();
    edit->select(0, 0, 0, 2);
    edit->release_focus();
    EXPECT_TRUE(edit->is_selection_active());
}

// -- Minimap --------------------------------------------------------------------------------------

TEST_F(TextEditViewTest, TheMinimapPaintsRunsOfCellsAndTheViewBox) {
    edit->set_text("ab cd");
    edit->draw_minimap(true); // 80 wide: the text ends at 116
    glyphs();
    Color view(1, 1, 1, 0.1f); // the theme's background is dark
    EXPECT_EQ(fills(view), (Strings{"118,0,80,15"}));
    Color cell = FONT_COLOR;
    cell.a = 0.6f;
    EXPECT_EQ(fills(cell), (Strings{"118,0,2,2", "121,0,2,2"}));

    // Rows of a wrapped line sit 3 pixels apart; continuation rows move right by the indent
    // level (2) times the cell width. At 146 wide the rows hold 50 pixels beside the minimap,
    // whose text starts at 62 + 2.
    edit->set_wrap_enabled(true);
    edit->set_size(Size2(146, 88));
    edit->set_text("  ab cdefghi");
    ASSERT_EQ(rows(edit->get_line_wrapped_text(0)), (Strings{"  ab ", "cde", "fgh", "i"}));
    glyphs();
    EXPECT_EQ(fills(cell), (Strings{"66,0,2,2", "66,3,3,2", "66,6,3,2", "66,9,1,2"}));
}

TEST_F(TextEditViewTest, TheMinimapRowUnderThePointer) {
    set_lines(20);
    edit->draw_minimap(true);
    glyphs();
    // The whole text fits in the minimap's 26 rows of 3 pixels: rows count from line 0.
    int line = -1;
    edit->_minimap_row_at_y(16, line);
    EXPECT_EQ(line, 4);
    edit->_minimap_row_at_y(500, line);
    EXPECT_EQ(line, 19);
    // Scrolling such a text moves only the view box: 65 pixels of travel over 20 rows.
    edit->set_v_scroll(5);
    glyphs();
    EXPECT_EQ(fills(Color(1, 1, 1, 0.1f)), (Strings{"118,16,80,15"}));
    Color cell = FONT_COLOR;
    cell.a = 0.6f;
    EXPECT_EQ(fills(cell).front(), "118,0,5,2"); // still line 0, "line0"

    // 100 lines (line i is i % 10 + 1 letters long) scrolled to line 50: the view box lies 34
    // pixels down (65 of travel over 95 rows), 11 minimap rows, so the minimap starts at line 39.
    String lines;
    for (int i = 0; i < 100; i++) {
        lines += String(i ? "\n" : "") + String("xxxxxxxxxx").substr(0, i % 10 + 1);
    }
    edit->set_text(lines);
    glyphs();
    edit->set_v_scroll(50);
    ASSERT_EQ(edit->first_visible_line(), 50);
    glyphs();
    const Strings cells = fills(cell);
    ASSERT_FALSE(cells.empty());
    EXPECT_EQ(cells.front(), "118,0,10,2"); // line 39: ten letters
    EXPECT_EQ(fills(Color(1, 1, 1, 0.1f)), (Strings{"118,34,80,15"}));
    // A click picks the line drawn under it.
    edit->_minimap_row_at_y(3, line);
    EXPECT_EQ(line, 39);
    edit->_minimap_row_at_y(9, line);
    EXPECT_EQ(line, 41);
}

// -- Pointer --------------------------------------------------------------------------------------

TEST_F(TextEditViewTest, TheWordUnderAPointTakesQuotedTextWhole) {
    struct Case {
        const char *line;
        int column;
        const char *word;
    } cases[] = {
            {"load(\"res://a.png\")", 12, "res://a.png"}, // on the a of a.png
            {"x = 'say \"hi' + y", 6, "say \"hi"},       // a double quote inside single quotes
            {"s = \"a\\\"b\" c", 7, "a\\\"b"},           // an escaped quote does not close
            {"s = \"ab\" c", 7, "ab"},                   // on the closing quote
            {"s = \"ab\" c", 4, "\""},                   // on the opening quote: the plain run
            {"s = \"ab c", 6, "ab"},                     // never closed
            {"a  b", 2, ""},                             // between words
    };
    for (const Case &c : cases) {
        edit->set_text(String::utf8(c.line));
        // Columns are 10 pixels wide from x 2; the middle of a character is its column.
        EXPECT_EQ(text(edit->_word_at_point(Point2(2 + c.column * 10 + 3, 10))), c.word) << c.line;
    }
}

TEST_F(TextEditViewTest, ThePointerOverTheSelectionCountsItsEdgesOnlyWhenAsked) {
    InputDefault *input = memnew(InputDefault); // holds the pointer position
    edit->set_text("abcdef");
    edit->select(0, 1, 0, 4);
    const struct {
        int column;
        bool with_edges;
        bool without_edges;
    } cases[] = {
            {0, false, false}, {1, true, false}, {2, true, true}, {3, true, true}, {4, true, false}, {5, false, false},
    };
    for (const auto &c : cases) {
        Ref<InputEventMouseMotion> motion;
        motion.instance();
        motion->set_position(Vector2(2 + c.column * 10 + 3, 10));
        motion->set_global_position(motion->get_position());
        input->parse_input_event(motion);
        input->flush_buffered_events();
        EXPECT_EQ(edit->is_mouse_over_selection(true), c.with_edges) << c.column;
        EXPECT_EQ(edit->is_mouse_over_selection(false), c.without_edges) << c.column;
    }
    edit->deselect();
    EXPECT_FALSE(edit->is_mouse_over_selection(true));
    memdelete(input);
}

TEST_F(TextEditViewTest, CursorShapesOverTheGutters) {
    edit->set_text("a\n\tb");
    edit->set_hiding_enabled(true);
    edit->set_breakpoint_gutter_enabled(true);
    edit->set_draw_fold_gutter(true);
    glyphs(); // gutters: markers 2..10, fold 10..18
    EXPECT_EQ(edit->get_cursor_shape(Point2(5, 10)), Control::CURSOR_POINTING_HAND);
    EXPECT_EQ(edit->get_cursor_shape(Point2(12, 10)), Control::CURSOR_POINTING_HAND); // line 0 folds
    EXPECT_EQ(edit->get_cursor_shape(Point2(12, 26)), Control::CURSOR_ARROW);         // line 1 does not
    EXPECT_EQ(edit->get_cursor_shape(Point2(40, 10)), Control::CURSOR_IBEAM);
    edit->set_readonly(true);
    edit->set_selecting_enabled(false);
    EXPECT_EQ(edit->get_cursor_shape(Point2(40, 10)), Control::CURSOR_ARROW);
    EXPECT_FALSE(edit->can_drop_data(Point2(40, 10), String("x")));
    edit->set_readonly(false);
    EXPECT_TRUE(edit->can_drop_data(Point2(40, 10), String("x")));
    EXPECT_FALSE(edit->can_drop_data(Point2(40, 10), 5));
}

} // namespace
