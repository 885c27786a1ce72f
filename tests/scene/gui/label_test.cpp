#include "scene/gui/label.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/object/method_bind.h"

#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// The default theme's built-in font: height 14, advances from its table (a 7, b 8, c 7, d 8, e 7,
// space 4; "Hello world" 66); "line_spacing" 3.
class LabelTest : public SceneTreeTest {
protected:
    Label *label(const char *p_text) {
        Label *l = memnew(Label(String::utf8(p_text)));
        root()->add_child(l);
        return l;
    }
};

TEST_F(LabelTest, ConstructionDefaults) {
    Label *l = memnew(Label);
    EXPECT_EQ(l->get_mouse_filter(), Control::MOUSE_FILTER_IGNORE);
    EXPECT_EQ(l->get_v_size_flags(), Control::SIZE_SHRINK_CENTER);
    EXPECT_EQ(l->get_visible_characters(), -1);
    EXPECT_EQ(l->get_percent_visible(), 1.0f);
    EXPECT_EQ(l->get_max_lines_visible(), -1);
    l->set_text("a\nb\nc");
    EXPECT_EQ(l->get_line_count(), 1); // outside the tree
    EXPECT_EQ(ClassDB::get_parent_class("Label"), "Control");
    memdelete(l);
}

TEST_F(LabelTest, LineLayoutCountsAndMinimumSize) {
    const struct {
        const char *text;
        bool autowrap;
        float width;
        int lines;
        int characters;
        Size2 minimum;
    } cases[] = {
        {"", false, 0, 1, 0, Size2(0, 14)},
        {"Hello world", false, 0, 1, 10, Size2(66, 14)},
        {"ab\ncd e", false, 0, 2, 5, Size2(26, 31)}, // the wider line, "cd e": 7 + 8 + 4 + 7
        {"aaa bbb ccc", true, 60, 2, 9, Size2(1, 31)}, // "aaa bbb" is 49 wide, all of it 74
        {"aaa bbb ccc", true, 200, 1, 9, Size2(1, 14)},
        {"a\tb", false, 0, 1, 3, Size2(15, 14)}, // control characters count but measure nothing
    };
    for (const auto &c : cases) {
        Label *l = label(c.text);
        l->set_autowrap(c.autowrap);
        l->set_size(Size2(c.width, 10));
        EXPECT_EQ(l->get_line_count(), c.lines) << c.text;
        EXPECT_EQ(l->get_total_character_count(), c.characters) << c.text;
        EXPECT_EQ(l->get_minimum_size(), c.minimum) << c.text;
        root()->remove_child(l);
        memdelete(l);
    }
}

TEST_F(LabelTest, VisibleLinesFollowHeightAndLimit) {
    Label *l = label("one\ntwo\nthree\nfour");
    l->set_autowrap(true);
    l->set_clip_text(true); // minimum size 1 x 1: the height may go below the text's
    l->set_size(Size2(100, 40)); // (40 + 3) / 17 = 2 lines
    EXPECT_EQ(l->get_line_count(), 4);
    EXPECT_EQ(l->get_visible_line_count(), 2);
    l->set_max_lines_visible(0);
    EXPECT_EQ(l->get_visible_line_count(), 0);
    l->set_max_lines_visible(3);
    l->set_size(Size2(100, 400));
    EXPECT_EQ(l->get_visible_line_count(), 3);
    EXPECT_EQ(l->get_line_height(), 14);
}

TEST_F(LabelTest, CharacterWindow) {
    Label *l = label("abcd efgh");
    l->set_visible_characters(4);
    EXPECT_EQ(l->get_percent_visible(), 0.5f);
    l->set_text("abcdefghijklmnop"); // the fraction is kept: half of 16
    EXPECT_EQ(l->get_visible_characters(), 8);
    l->set_percent_visible(-0.5f);
    EXPECT_EQ(l->get_visible_characters(), -1);
    EXPECT_EQ(l->get_percent_visible(), 1.0f);
    l->set_percent_visible(0.25f);
    EXPECT_EQ(l->get_visible_characters(), 4);
}

TEST_F(LabelTest, RefusedValuesKeepTheOldOnes) {
    Label *l = label("x");
    ReportCounter reports;
    l->set_align(Label::Align(4));
    l->set_lines_skipped(-1);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Index (int)p_align = 4 is out of bounds (4 = 4).");
    EXPECT_EQ(reports.error(1), "Condition \"p_lines < 0\" is true.");
    EXPECT_EQ(l->get_align(), Label::ALIGN_LEFT);
    EXPECT_EQ(l->get_lines_skipped(), 0);
}

// What scripts read: the flag as set, and the line count of the text layout, which needs the
// label in the tree (1 outside it, whatever the text) and is rebuilt when found out of date.
TEST_F(LabelTest, UppercaseFlagAndLineCountAsScriptsReadThem) {
    EXPECT_NE(dynamic_cast<MethodBind0RC<bool> *>(ClassDB::get_method("Label", "is_uppercase")), nullptr);
    EXPECT_NE(dynamic_cast<MethodBind0RC<int> *>(ClassDB::get_method("Label", "get_line_count")), nullptr);
    Label *l = memnew(Label);
    EXPECT_FALSE(bool(l->call("is_uppercase")));
    l->set_uppercase(true);
    EXPECT_TRUE(bool(l->call("is_uppercase")));
    EXPECT_TRUE(bool(l->get("uppercase")));
    l->set_text("a\nb");
    EXPECT_EQ(int(l->call("get_line_count")), 1);
    root()->add_child(l);
    EXPECT_EQ(int(l->call("get_line_count")), 2);
    l->set_text("a\nb\nc"); // out of date: rebuilt when asked
    EXPECT_EQ(l->get_line_count(), 3);
    l->set_text("");
    EXPECT_EQ(l->get_line_count(), 1);
}

} // namespace

namespace {

// The range check of the visible share lets NaN through: a share that is not finite is refused
// before it reaches the character count.
TEST_F(LabelTest, APercentVisibleThatIsNotFiniteIsRefused) {
    Label *l = label("abcd");
    l->set_percent_visible(0.5f);
    ReportCounter reports;
    l->set_percent_visible(NAN);
    l->set_percent_visible(INFINITY);
    EXPECT_EQ(reports.count(), 2);
    EXPECT_EQ(l->get_percent_visible(), 0.5f);
    EXPECT_EQ(l->get_visible_characters(), 2);
}

} // namespace
