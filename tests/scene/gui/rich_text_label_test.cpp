#include "scene/gui/rich_text_label.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/object/message_queue.h"

#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

using Item = RichTextLabel::Item;

// The tree as text: "type(child child)" with text items as 'text'.
std::string shape(const Item *p_item) {
    std::string out;
    switch (p_item->type) {
        case RichTextLabel::ITEM_TEXT: return "'" + text(p_item->text) + "'";
        case RichTextLabel::ITEM_NEWLINE: return "nl";
        case RichTextLabel::ITEM_IMAGE: return "img";
        case RichTextLabel::ITEM_FRAME: out = p_item->is_cell ? "cell" : "main"; break;
        case RichTextLabel::ITEM_FONT: out = "font"; break;
        case RichTextLabel::ITEM_COLOR: out = "color"; break;
        case RichTextLabel::ITEM_UNDERLINE: out = "u"; break;
        case RichTextLabel::ITEM_STRIKETHROUGH: out = "s"; break;
        case RichTextLabel::ITEM_ALIGN: out = "align" + std::to_string(p_item->align); break;
        case RichTextLabel::ITEM_INDENT: out = "indent" + std::to_string(p_item->level); break;
        case RichTextLabel::ITEM_LIST: out = "list" + std::to_string(p_item->list_type); break;
        case RichTextLabel::ITEM_TABLE: out = "table" + std::to_string(p_item->columns.size()); break;
        case RichTextLabel::ITEM_META: out = "meta=" + text(String(p_item->meta)); break;
        case RichTextLabel::ITEM_FADE: out = "fade"; break;
        case RichTextLabel::ITEM_SHAKE: out = "shake"; break;
        case RichTextLabel::ITEM_WAVE: out = "wave"; break;
        case RichTextLabel::ITEM_TORNADO: out = "tornado"; break;
        case RichTextLabel::ITEM_RAINBOW: out = "rainbow"; break;
        case RichTextLabel::ITEM_CUSTOMFX: out = "fx"; break;
    }
    if (p_item->children.empty()) {
        return out;
    }
    out += "(";
    for (size_t i = 0; i < p_item->children.size(); i++) {
        out += (i ? " " : "") + shape(p_item->children[i].get());
    }
    return out + ")";
}

class RichTextLabelTest : public SceneTreeTest {
protected:
    RichTextLabel *label = nullptr;
    void SetUp() override {
        SceneTreeTest::SetUp();
        label = memnew(RichTextLabel);
        root()->add_child(label);
    }
    std::string parsed(const char *p_markup) {
        EXPECT_EQ(label->parse_bbcode(String::utf8(p_markup)), OK);
        return shape(label->get_main_frame());
    }
};

TEST_F(RichTextLabelTest, EveryTagBuildsItsItem) {
    const struct {
        const char *markup;
        const char *tree;
    } cases[] = {
        {"[b]x[/b]", "main(font('x'))"},
        {"[b][i]x[/i][i]y[/i][/b]", "main(font(font('x') font('y')))"},
        {"[code]c[/code][u]u[/u][s]s[/s]", "main(font('c') u('u') s('s'))"},
        {"[lb]b[rb]", "main('[b]')"},
        {"[center]c[/center][fill]f[/fill][right]r[/right]", "main(align1('c') align3('f') align2('r'))"},
        {"[ul]a[/ul][ol]b[/ol]", "main(list2('a') list0('b'))"},
        {"[indent][indent]x[/indent][/indent]", "main(indent1(indent2('x')))"},
        {"[url]http://a[/url][url=go]g[/url]", "main(meta=http://a('http://a') meta=go('g'))"},
        {"[color=red]r[/color][color=#00ff00]g[/color]", "main(color('r') color('g'))"},
        {"[table=2][cell]a[/cell]\n[cell=3]b[/cell][/table]", "main(table2(cell('a') cell('b')))"},
        {"[wave amp=50]w[/wave][shake]s[/shake][fade]f[/fade][tornado]t[/tornado][rainbow]r[/rainbow]",
         "main(wave('w') shake('s') fade('f') tornado('t') rainbow('r'))"},
        {"a\nb", "main('a' nl 'b')"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(parsed(c.markup), c.tree) << c.markup;
        EXPECT_EQ(label->get_current_item(), label->get_main_frame()) << c.markup;
    }
    (void)parsed("[color=red]r[/color][color=nosuch]d[/color][color=#ff0000]h[/color]");
    const Item *main = label->get_main_frame();
    EXPECT_EQ(main->children[0]->color, Color(1, 0, 0, 1));
    EXPECT_EQ(main->children[1]->color, Color(1, 1, 1, 1)); // the theme's "default_color"
    EXPECT_EQ(main->children[2]->color, Color(1, 0, 0, 1));
}

TEST_F(RichTextLabelTest, EffectTagsTakeTheirParametersOrDefaults) {
    (void)parsed("[wave amp=50 freq=2 freq=3]w[/wave][fade]f[/fade][shake rate=x]s[/shake][rainbow]r[/rainbow]");
    const Item *main = label->get_main_frame();
    EXPECT_EQ(main->children[0]->amplitude, 50.0f);
    EXPECT_EQ(main->children[0]->frequency, 3.0f); // the later part wins
    EXPECT_EQ(main->children[1]->start, 0);
    EXPECT_EQ(main->children[1]->length, 10);
    EXPECT_EQ(main->children[2]->level, 5);
    EXPECT_EQ(main->children[2]->rate, 0.0f); // not a number
    EXPECT_EQ(main->children[3]->saturation, 0.8f);
    EXPECT_TRUE(label->is_processing_internal());

    PoolStringArray expressions;
    expressions.push_back("c=#ff0000");
    expressions.push_back("p=$A/B");
    expressions.push_back("on=true");
    expressions.push_back("n=5");
    expressions.push_back("list=1,x,");
    expressions.push_back("broken");
    expressions.push_back("late=1");
    Dictionary values = label->parse_expressions_for_values(expressions);
    EXPECT_EQ(values.size(), 5);
    EXPECT_EQ(values["c"], Variant(Color(1, 0, 0)));
    EXPECT_EQ(values["p"], Variant(NodePath("A/B")));
    EXPECT_EQ(values["on"], Variant(true));
    EXPECT_EQ(values["n"], Variant(5.0));
    EXPECT_EQ(Array(values["list"]).size(), 2);
    EXPECT_FALSE(values.has("late"));
}

TEST_F(RichTextLabelTest, MalformedMarkupBecomesText) {
    const struct {
        const char *markup;
        const char *tree;
        const char *text;
    } cases[] = {
        {"a[b", "main('a[b')", "a[b"},
        {"[nosuch]x", "main('[nosuch]x')", "[nosuch]x"},
        {"[b ]x", "main('[b ]x')", "[b ]x"},
        {"[/b]x", "main('[/b]x')", "[/b]x"},
        {"[b]x[/i]y", "main(font('x[/i]y'))", "x[/i]y"},
        {"[]", "main('[]')", "[]"},
        {"[b]open", "main(font('open'))", "open"},
        {"[img]nowhere.png[/img]after", "main('after')", "after"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(parsed(c.markup), c.tree) << c.markup;
        EXPECT_EQ(text(label->get_text()), c.text) << c.markup;
    }
    // The closing "i" cleared bold_open although it matched nothing: the next "i" is plain italics.
    (void)parsed("[b]x[/i][i]y");
    EXPECT_EQ(label->get_current_item()->font, label->get_font("italics_font"));
}

TEST_F(RichTextLabelTest, TableColumnsFromMarkupAreBounded) {
    EXPECT_EQ(parsed("[table=0]"), "main(table1)");
    EXPECT_EQ(parsed("[table=abc]"), "main(table1)");
    (void)parsed("[table=99999999999]");
    EXPECT_EQ(label->get_main_frame()->children[0]->columns.size(), size_t(RichTextLabel::MAX_TABLE_COLUMNS));
}

TEST_F(RichTextLabelTest, FailedPushesEnterNoTag) {
    ReportCounter reports;
    // "b" directly in a table is refused; its closing tag must not pop the table.
    EXPECT_EQ(parsed("[table=1][b][/b][cell]x[/cell][/table]"), "main(table1(cell('x')))");
    EXPECT_EQ(label->get_current_item(), label->get_main_frame());
    ASSERT_GE(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"current->type == ITEM_TABLE\" is true. Returned: false");
    // A cell outside a table: nothing opens, the closing tag is text.
    EXPECT_EQ(parsed("[cell]a[/cell]"), "main('a[/cell]')");
}

TEST_F(RichTextLabelTest, NestingStopsAtTheLimitWithOneReport) {
    // Past the limit, freeing the tree recursed once per level and overflowed the stack.
    std::string markup;
    for (int i = 0; i < 262144; i++) {
        markup += "[u]";
    }
    markup += "x";
    ReportCounter reports;
    EXPECT_EQ(label->parse_bbcode(String::utf8(markup.c_str())), ERR_PARSE_ERROR);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "Items nested too deeply (more than 1024 levels).");
    int depth = 0;
    for (const Item *up = label->get_current_item(); up->parent; up = up->parent) {
        depth++;
    }
    EXPECT_EQ(depth, 1024);
    EXPECT_EQ(text(label->get_text()), ""); // the parse ended at the refused tag
    label->clear();
    EXPECT_EQ(label->get_main_frame()->children.size(), 0u);

    // The builder keeps the same limit; a pop makes room again.
    reports.clear();
    for (int i = 0; i < RichTextLabel::MAX_NESTING_DEPTH; i++) {
        ASSERT_TRUE(label->push_underline());
    }
    EXPECT_FALSE(label->push_color(Color()));
    EXPECT_FALSE(label->push_table(1));
    EXPECT_EQ(reports.count(), 2);
    label->pop();
    EXPECT_TRUE(label->push_meta("m"));
    EXPECT_EQ(label->get_current_item()->type, RichTextLabel::ITEM_META);
}

TEST_F(RichTextLabelTest, ImageSizesAreComputedIn64Bits) {
    Ref<Image> image;
    image.instance();
    image->create(20, 30, false, Image::FORMAT_RGBA8);
    Ref<ImageTexture> texture;
    texture.instance();
    texture->create_from_image(image, 0);
    label->clear();
    label->add_image(texture, 10, 0);
    label->add_image(texture, 0, 7);
    label->add_image(texture, 2000000000, 0); // 2e9 x 30 does not fit 32 bits
    const Item *main = label->get_main_frame();
    EXPECT_EQ(main->children[0]->size, Size2(10, 15));
    EXPECT_EQ(main->children[1]->size, Size2(4, 7));
    EXPECT_EQ(main->children[2]->size, Size2(2000000000.0f, 3000000000.0f));
    // The line is as tall as an int holds; the line separation and a second such line on top
    // stop at the end of the range instead of overflowing it.
    EXPECT_EQ(label->get_content_height(), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(label->get_total_character_count(), 3);
    label->newline();
    label->add_image(texture, 2000000000, 0);
    EXPECT_EQ(label->get_content_height(), std::numeric_limits<int32_t>::max());
}

TEST_F(RichTextLabelTest, BuilderLinesAndCounts) {
    label->clear();
    label->add_text("a\nb");
    EXPECT_EQ(label->get_line_count(), 2);
    const Item *main = label->get_main_frame();
    EXPECT_EQ(main->children[1]->line_index, 0);
    EXPECT_EQ(main->children[2]->line_index, 1);
    label->add_text("cd");
    EXPECT_EQ(main->children.size(), 3u); // merged into the last text item
    EXPECT_EQ(label->get_total_character_count(), 0); // not measured yet
    (void)label->get_content_height();
    EXPECT_EQ(label->get_total_character_count(), 4);

    label->clear();
    label->push_color(Color(1, 0, 0));
    label->push_align(RichTextLabel::ALIGN_CENTER);
    EXPECT_EQ(label->get_line_count(), 1); // only a style item so far
    label->pop();
    label->pop();
    ReportCounter reports;
    label->pop();
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"!current->parent\" is true.");
    label->push_indent(1);
    label->add_text("x");
    EXPECT_EQ(text(label->get_text()), "\tx");

    label->set_bbcode("[b]raw[/b]");
    EXPECT_EQ(text(label->get_text()), "[b]raw[/b]");
    label->set_use_bbcode(true);
    EXPECT_EQ(text(label->get_text()), "raw");
}

// Layout with the default theme: the built-in font has height 14, ascent 11 and descent 3, and by
// its table "hello" is 28 wide, "world" 33, "ab" 15, "c" 7 and a space 4; "line_separation" is 1 and
// the "normal" box has no margins.
class RichTextLinesTest : public RichTextLabelTest {
protected:
    const RichTextLabel::Line &line(int p_index) const { return label->get_main_frame()->lines[p_index]; }
};

TEST_F(RichTextLinesTest, OneParagraphMeasuresItsWordsAndLine) {
    label->set_size(Size2(200, 100));
    label->set_text("hello world");
    EXPECT_EQ(label->get_content_height(), 15); // one line of 14 and its separation
    const RichTextLabel::Line &l = line(0);
    EXPECT_EQ(l.char_count, 11);
    EXPECT_EQ(l.minimum_width, 33); // the widest word: "world" (33) over "hello " with its space (32)
    EXPECT_EQ(l.maximum_width, 97); // words so far (65) plus where the last one starts (32)
    EXPECT_EQ(l.offset_caches, std::vector<int>{0});
    EXPECT_EQ(l.height_caches, std::vector<int>{14});
    EXPECT_EQ(l.ascent_caches, std::vector<int>{11});
    EXPECT_EQ(l.descent_caches, std::vector<int>{3});
    EXPECT_EQ(l.space_caches, std::vector<int>{1});
    EXPECT_EQ(l.height_cache, 15);
    EXPECT_EQ(l.height_accum_cache, 15);
}

TEST_F(RichTextLinesTest, WordsWrapAndParagraphsAccumulate) {
    label->set_size(Size2(60, 100));
    label->set_text("hello world\nab\tc");
    EXPECT_EQ(label->get_line_count(), 2);
    EXPECT_EQ(label->get_content_height(), 30 + 15);
    // "world" would end at 65: it starts a second line; the space before the break does not stretch.
    EXPECT_EQ(line(0).height_caches, (std::vector<int>{14, 14}));
    EXPECT_EQ(line(0).space_caches, (std::vector<int>{0, 0}));
    EXPECT_EQ(line(0).height_accum_cache, 30);
    EXPECT_EQ(line(1).char_count, 4); // the tab is a character
    EXPECT_EQ(line(1).minimum_width, 15 + 16 + 7); // one word: "ab", a tab of four spaces, "c"
    EXPECT_EQ(line(1).height_accum_cache, 45);
    EXPECT_EQ(label->get_total_character_count(), 11 + 4);
}

TEST_F(RichTextLinesTest, AlignmentOffsetsAndIndentMargins) {
    label->set_size(Size2(100, 100));
    label->clear();
    label->push_align(RichTextLabel::ALIGN_CENTER);
    label->add_text("ab");
    label->pop();
    label->newline();
    label->push_align(RichTextLabel::ALIGN_RIGHT);
    label->add_text("ab");
    label->pop();
    label->newline();
    label->push_indent(1);
    label->add_text("ab");
    (void)label->get_content_height();
    EXPECT_EQ(line(0).offset_caches, std::vector<int>{42}); // (100 - 15) / 2, truncated
    EXPECT_EQ(line(1).offset_caches, std::vector<int>{85});
    // One indent level is four spaces of 4 pixels; the words start after it.
    EXPECT_EQ(line(2).maximum_width, 16 + 15);
}

TEST_F(RichTextLinesTest, AnEmptyParagraphIsOneLineOfTheFont) {
    label->set_size(Size2(100, 100));
    label->clear();
    EXPECT_EQ(label->get_content_height(), 15);
    EXPECT_EQ(line(0).height_caches, std::vector<int>{14});
    EXPECT_EQ(line(0).char_count, 0);
}

TEST_F(RichTextLinesTest, RemovingALineRemovesTheLinesItsItemsStarted) {
    // A style item holding a line break holds the start of the next line too: removing the style
    // item must take that line with it, or layout reads the freed item.
    const struct {
        const char *name;
        void (*build)(RichTextLabel *);
        int line;
        int line_count;
        const char *text;
        int content_height;
    } cases[] = {
        {"style over two lines",
         [](RichTextLabel *p_label) {
             p_label->push_color(Color(1, 0, 0));
             p_label->add_text("a\nb");
             p_label->pop();
         },
         0, 1, "", 15},
        {"style over two lines after a line",
         [](RichTextLabel *p_label) {
             p_label->add_text("x\n");
             p_label->push_underline();
             p_label->add_text("a\nb");
             p_label->pop();
             p_label->add_text("\nz");
         },
         1, 2, "x\n\nz", 30},
        // The breaks in a cell end the cell's lines, not the frame's.
        {"table whose cell has a break",
         [](RichTextLabel *p_label) {
             p_label->add_text("x");
             p_label->push_table(1);
             p_label->push_cell();
             p_label->add_text("a\nb");
             p_label->pop();
             p_label->pop();
         },
         1, 1, "x", 15},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RichTextLabel *fresh = memnew(RichTextLabel);
        root()->add_child(fresh);
        fresh->set_size(Size2(100, 100));
        c.build(fresh);
        ReportCounter reports;
        EXPECT_TRUE(fresh->remove_line(c.line));
        EXPECT_EQ(fresh->get_line_count(), c.line_count);
        EXPECT_EQ(text(fresh->get_text()), c.text);
        EXPECT_EQ(fresh->get_content_height(), c.content_height);
        EXPECT_EQ(reports.count(), 0);
        memdelete(fresh);
    }
}

TEST_F(RichTextLinesTest, VisibleCharactersAndPercentFollowTheMeasuredCount) {
    label->set_size(Size2(60, 100));
    label->set_text("hello world");
    // Nothing measured yet: the fraction stays as it was.
    label->set_visible_characters(3);
    EXPECT_EQ(label->get_visible_characters(), 3);
    EXPECT_EQ(label->get_percent_visible(), 1.0f);
    label->set_visible_characters(-1);
    MessageQueue::get_singleton()->flush(); // the draw measures and counts
    EXPECT_EQ(label->get_total_character_count(), 11);
    EXPECT_EQ(label->get_visible_line_count(), 2);

    label->set_percent_visible(0.5f);
    EXPECT_EQ(label->get_visible_characters(), 5); // trunc(11 x 0.5)
    label->set_visible_characters(3);
    EXPECT_FLOAT_EQ(label->get_percent_visible(), 3.0f / 11);
    MessageQueue::get_singleton()->flush();
    EXPECT_EQ(label->get_visible_line_count(), 1); // the second line's characters are past the limit
    label->set_percent_visible(1.0f);
    EXPECT_EQ(label->get_visible_characters(), -1);
    EXPECT_EQ(label->get_percent_visible(), 1.0f);

    label->hide();
    EXPECT_EQ(label->get_visible_line_count(), 0);
}

} // namespace

namespace {

TEST_F(RichTextLabelTest, APercentVisibleThatIsNotFiniteIsRefused) {
    label->set_percent_visible(0.25f);
    ReportCounter reports;
    label->set_percent_visible(NAN);
    label->set_percent_visible(-INFINITY);
    EXPECT_EQ(reports.count(), 2);
    EXPECT_EQ(label->get_percent_visible(), 0.25f);
}

} // namespace
