// RichTextLabel's drawing: glyph positions from the line caches, colours, fades, decorations,
// shadows, images, tables and the effect clock, checked on the glyphs a recording font was asked
// to draw and on the commands the label's canvas item holds.
#include "scene/gui/rich_text_label.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/object/message_queue.h"
#include "tests/scene/2d/sprite_test_utils.h"
#include "tests/scene/gui/text_test_font.h"
#include "tests/test_utils/report_counter.h"

namespace {

using Command = RasterizerCanvas::Item::Command;

class RichTextDrawingTest : public SpriteTreeTest {
protected:
    RichTextLabel *label = nullptr;
    Ref<TextTestFont> font;

    void SetUp() override {
        SpriteTreeTest::SetUp();
        font = text_test_font();
        label = memnew(RichTextLabel);
        root()->add_child(label);
        label->add_font_override("normal_font", font);
        label->set_size(Size2(100, 100));
    }
    // Draws the label once and answers the glyphs drawn, as "c@x,y".
    std::vector<std::string> drawn() {
        font->draws.clear();
        label->update();
        MessageQueue::get_singleton()->flush();
        std::vector<std::string> out;
        for (const TextTestFont::Draw &d : font->draws) {
            char buffer[64];
            snprintf(buffer, sizeof(buffer), "%c@%g,%g%s", char(d.chr), d.pos.x, d.pos.y, d.outline ? "o" : "");
            out.push_back(buffer);
        }
        return out;
    }
    std::vector<const RasterizerCanvas::Item::CommandLine *> lines() const {
        std::vector<const RasterizerCanvas::Item::CommandLine *> out;
        const RasterizerCanvas::Item *item = VisualComponents::canvas->canvas_item_owner.get(label->get_canvas_item());
        for (int i = 0; i < item->commands.size(); i++) {
            if (item->commands[i]->type == Command::TYPE_LINE) {
                out.push_back(static_cast<const RasterizerCanvas::Item::CommandLine *>(item->commands[i]));
            }
        }
        return out;
    }
};

using Glyphs = std::vector<std::string>;

TEST_F(RichTextDrawingTest, GlyphsSitOnTheBaselineOfTheirAlignedLines) {
    label->push_color(Color(1, 0, 0));
    label->add_text("ab cd");
    label->pop();
    EXPECT_EQ(drawn(), (Glyphs{"a@0,9", "b@10,9", " @20,9", "c@30,9", "d@40,9"}));
    EXPECT_EQ(font->draws[3].color, Color(1, 0, 0));
    EXPECT_EQ(label->get_visible_line_count(), 1);

    // 45 wide: "cd" would end at 50 and wraps; each line is centred on its own width.
    label->set_size(Size2(45, 100));
    label->clear();
    label->push_align(RichTextLabel::ALIGN_CENTER);
    label->add_text("ab cd");
    label->pop();
    EXPECT_EQ(drawn(), (Glyphs{"a@7,9", "b@17,9", " @27,9", "c@12,22", "d@22,22"}));
    EXPECT_EQ(label->get_visible_line_count(), 2);

    label->set_text("ab\ncd"); // a paragraph ended by a break still counts what it showed
    drawn();
    EXPECT_EQ(label->get_visible_line_count(), 2);
}

TEST_F(RichTextDrawingTest, FillAlignmentStretchesTheSpacesOfWrappedLines) {
    // 75 wide: "ab cd ef" wraps before "ef"; the line's one inner space takes the 15 left over
    // (its trailing space ends the line and does not stretch); the last line stays left.
    label->set_size(Size2(75, 100));
    label->clear(); // a fresh label's first push_align would start a second paragraph
    label->push_align(RichTextLabel::ALIGN_FILL);
    label->push_underline();
    label->add_text("ab cd ef");
    label->pop();
    label->pop();
    EXPECT_EQ(drawn(), (Glyphs{"a@0,9", "b@10,9", " @20,9", "c@45,9", "d@55,9", " @65,9", "e@0,22", "f@10,22"}));
    // Underlines per word: the stretched space's reaches the next word; the line end's does not.
    const auto drawn_lines = lines();
    ASSERT_EQ(drawn_lines.size(), 3u);
    EXPECT_EQ(drawn_lines[0]->from, Point2(0, 11));
    EXPECT_EQ(drawn_lines[0]->to, Point2(45, 11));
    EXPECT_EQ(drawn_lines[1]->from, Point2(45, 11));
    EXPECT_EQ(drawn_lines[1]->to, Point2(75, 11));
    EXPECT_EQ(drawn_lines[2]->from, Point2(0, 24));
    EXPECT_EQ(drawn_lines[2]->to, Point2(20, 24));
}

TEST_F(RichTextDrawingTest, DecorationsAreHalfTransparentLinesOfTheTextColour) {
    label->push_color(Color(0, 1, 0, 0.8f));
    label->push_strikethrough();
    label->push_meta("link");
    label->add_text("ab");
    label->pop();
    label->pop();
    label->pop();
    drawn();
    const auto drawn_lines = lines();
    ASSERT_EQ(drawn_lines.size(), 2u); // the link's underline, then the strike-through
    EXPECT_EQ(drawn_lines[0]->from, Point2(0, 11));
    EXPECT_EQ(drawn_lines[0]->to, Point2(20, 11));
    EXPECT_EQ(drawn_lines[1]->from, Point2(0, 6));
    EXPECT_FLOAT_EQ(drawn_lines[1]->color.a, 0.4f);
    EXPECT_EQ(drawn_lines[1]->width, 1.0f);
    EXPECT_FALSE(drawn_lines[1]->antialiased);

    label->set_meta_underline(false);
    drawn();
    EXPECT_EQ(lines().size(), 1u);
}

TEST_F(RichTextDrawingTest, VisibleCharactersAndFadesHideOrDimGlyphs) {
    label->add_text("abcdef");
    label->set_visible_characters(3);
    EXPECT_EQ(drawn(), (Glyphs{"a@0,9", "b@10,9", "c@20,9"}));

    label->set_visible_characters(-1);
    ASSERT_EQ(label->parse_bbcode("[fade start=2 length=4]abcdefgh[/fade]"), OK);
    drawn();
    const float alphas[] = {1, 1, 1, 0.75f, 0.5f, 0.25f, 0, 0};
    ASSERT_EQ(font->draws.size(), 8u);
    for (int i = 0; i < 8; i++) {
        EXPECT_FLOAT_EQ(font->draws[i].color.a, alphas[i]) << i;
    }
    label->set_visible_characters(8); // with a limit, fully faded glyphs count as hidden
    EXPECT_EQ(drawn().size(), 6u);
}

TEST_F(RichTextDrawingTest, ShadowsFollowTheGlyphAlphaAndCanOutline) {
    label->add_color_override("font_color_shadow", Color(0, 0, 1, 1));
    label->add_constant_override("shadow_offset_x", 2);
    label->add_constant_override("shadow_offset_y", 1);
    label->push_color(Color(1, 1, 1, 0.5f));
    label->add_text("a");
    label->pop();
    EXPECT_EQ(drawn(), (Glyphs{"a@2,10", "a@0,9"}));
    EXPECT_EQ(font->draws[0].color, Color(0, 0, 1, 0.5f));

    label->add_constant_override("shadow_as_outline", 1);
    EXPECT_EQ(drawn(), (Glyphs{"a@2,10", "a@-2,10", "a@2,8", "a@-2,8", "a@0,9"}));

    label->add_color_override("font_color_shadow", Color(0, 0, 1, 0)); // no alpha: no shadow at all
    EXPECT_EQ(drawn(), (Glyphs{"a@0,9"}));
}

TEST_F(RichTextDrawingTest, OutlinedFontsDrawEveryOutlineOfATextBeforeItsBodies) {
    font->outline = true;
    label->add_text("ab");
    EXPECT_EQ(drawn(), (Glyphs{"a@0,9o", "b@10,9o", "a@0,9", "b@10,9"}));
}

TEST_F(RichTextDrawingTest, InlineImagesRaiseTheirLineAndAlignInIt) {
    // An image 16 x 20 after "a": the line is 20 + 3 (descent) = 23 high, the baseline at 20.
    const struct {
        RichTextLabel::InlineAlign align;
        float top;
    } cases[] = {
        {RichTextLabel::INLINE_ALIGN_TOP, 23 - 12},
        {RichTextLabel::INLINE_ALIGN_CENTER, 23 - (12 + 20) * 0.5f},
        {RichTextLabel::INLINE_ALIGN_BASELINE, 23 - 3 - 20},
        {RichTextLabel::INLINE_ALIGN_BOTTOM, 23 - 20},
    };
    for (const auto &c : cases) {
        label->clear();
        label->add_text("a");
        label->add_image(blank_texture(16, 20), 0, 0, c.align);
        EXPECT_EQ(drawn(), (Glyphs{"a@0,20"}));
        const auto rects = rect_commands(label);
        ASSERT_EQ(rects.size(), 1u);
        EXPECT_EQ(rects[0]->rect, Rect2(10, c.top, 16, 20)) << c.align;
    }
    EXPECT_EQ(label->get_content_height(), 24);
}

TEST_F(RichTextDrawingTest, TablesSizeTheirColumnsAndDrawTheirCells) {
    // Column 0 reaches at most 50 ("aaaa" measured a word per line); column 1 is "b", 10 wide and
    // never expanding. Cells sit 3 (the separations) apart.
    ASSERT_EQ(label->parse_bbcode("[table=2][cell]aaaa[/cell][cell]b[/cell][/table]"), OK);
    label->set_size(Size2(300, 100));
    EXPECT_EQ(drawn(), (Glyphs{"a@3,12", "a@13,12", "a@23,12", "a@33,12", "b@56,12"}));
    const RichTextLabel::Item *table = label->get_main_frame()->children[0].get();
    ASSERT_EQ(table->type, RichTextLabel::ITEM_TABLE);
    EXPECT_EQ(table->columns[0].width, 50);
    EXPECT_EQ(table->columns[1].width, 10);
    EXPECT_FALSE(table->columns[1].expand);
    EXPECT_EQ(table->table_width, 3 * 3 + 60);
    EXPECT_EQ(label->get_content_height(), 3 + 13 + 3 + 1); // the row and its separations, then the line's

    ASSERT_EQ(label->parse_bbcode("[table=1][/table]"), OK); // no cells: the separation alone, lower than the font's line
    EXPECT_EQ(label->get_content_height(), 12 + 1);
}

TEST_F(RichTextDrawingTest, WavesMoveGlyphsByTheirPosition) {
    ASSERT_EQ(label->parse_bbcode("[wave amp=20 freq=5]ab[/wave]"), OK);
    EXPECT_TRUE(label->is_processing_internal());
    drawn();
    ASSERT_EQ(font->draws.size(), 2u);
    EXPECT_FLOAT_EQ(font->draws[0].pos.y, 9);                      // sin(0) at x 0
    EXPECT_FLOAT_EQ(font->draws[1].pos.y, 9 + std::sin(0.2f) * 2); // x 10: sin(10 / 50) × 20 / 10
}

TEST_F(RichTextDrawingTest, TheEffectClockRunsWhileVisibleAndRenewsShakes) {
    ASSERT_EQ(label->parse_bbcode("[shake rate=10]a[/shake][wave]b[/wave]"), OK);
    RichTextLabel::Item *shake = label->get_main_frame()->children[0].get();
    const RichTextLabel::Item *wave = label->get_main_frame()->children[1].get();
    ASSERT_EQ(shake->type, RichTextLabel::ITEM_SHAKE);
    frame(1.0f / 60, 0.13f);
    EXPECT_NEAR(shake->elapsed_time, 0.03f, 1e-5f); // past 1 / rate: renewed once, the rest kept
    EXPECT_EQ(shake->previous_random, 0u);
    EXPECT_NEAR(wave->elapsed_time, 0.13f, 1e-5f);
    const uint64_t renewed = shake->current_random;
    frame(1.0f / 60, 0.05f);
    EXPECT_NEAR(shake->elapsed_time, 0.08f, 1e-5f);
    EXPECT_EQ(shake->current_random, renewed);

    label->hide();
    frame(1.0f / 60, 0.05f);
    EXPECT_NEAR(wave->elapsed_time, 0.18f, 1e-5f);
}

TEST_F(RichTextDrawingTest, ACustomEffectSeesEachGlyphUntilItAnswersOtherThanTrue) {
    Ref<LoggingScript> script = make_script({"_process_custom_fx"});
    Ref<RichTextEffect> effect;
    effect.instance();
    effect->set_script(Variant(script.ptr()));
    event_log().clear();
    label->push_custom_effect(effect, Dictionary());
    Vector<String> tornado;
    tornado.push_back("tornado");
    tornado.push_back("radius=10");
    tornado.push_back("freq=0");
    label->push_builtin_effect(tornado);
    label->add_text("ab");
    label->pop();
    label->pop();
    // The tornado (inner) moves each glyph by (sin 0.0|0.2, cos …) × 10; the effect's answer (nil)
    // stops it after the first glyph, whose offset it hands back and so doubles.
    drawn();
    ASSERT_EQ(font->draws.size(), 2u);
    EXPECT_FLOAT_EQ(font->draws[0].pos.x, 0);
    EXPECT_FLOAT_EQ(font->draws[0].pos.y, 9 + 2 * 10);
    EXPECT_FLOAT_EQ(font->draws[1].pos.x, 10 + std::sin(0.2f) * 10);
    EXPECT_FLOAT_EQ(font->draws[1].pos.y, 9 + std::cos(0.2f) * 10);
    EXPECT_EQ(event_log().events.size(), 1u);

    script->answer = true;
    event_log().clear();
    drawn();
    EXPECT_EQ(event_log().events.size(), 2u);
    EXPECT_FLOAT_EQ(font->draws[1].pos.y, 9 + 2 * std::cos(0.2f) * 10);
}

// A script whose _process_custom_fx runs a callback, answering true.
class CallbackInstance : public ScriptInstance {
public:
    std::function<void()> callback;
    bool set(const StringName &, const Variant &) override { return false; }
    bool get(const StringName &, Variant &) const override { return false; }
    void get_property_list(List<PropertyInfo> *) const override {}
    void get_method_list(List<MethodInfo> *) const override {}
    bool has_method(const StringName &p_method) const override { return p_method == StringName("_process_custom_fx"); }
    Variant call(const StringName &p_method, const Variant **, int, Variant::CallError &r_error) override {
        if (!has_method(p_method)) {
            r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
            return Variant();
        }
        r_error.error = Variant::CallError::CALL_OK;
        callback();
        return true;
    }
    void notification(int) override {}
    Ref<Script> get_script() const override { return Ref<Script>(); }
    ScriptLanguage *get_language() override { return nullptr; }
};

TEST_F(RichTextDrawingTest, AnEffectScriptCannotChangeTheContentWhileItIsDrawn) {
    Ref<RichTextEffect> effect;
    effect.instance();
    CallbackInstance *instance = memnew(CallbackInstance); // the object frees it with memdelete
    instance->callback = [this]() {
        label->clear();
        label->add_text("x");
        label->remove_line(0);
    };
    effect->set_script_instance(instance);
    label->push_custom_effect(effect, Dictionary());
    label->add_text("ab");
    label->pop();
    ReportCounter reports;
    EXPECT_EQ(drawn(), (Glyphs{"a@0,9", "b@10,9"}));
    EXPECT_EQ(reports.count(), 6); // three refusals per glyph
    EXPECT_EQ(label->get_text(), "ab");
}

TEST_F(RichTextDrawingTest, TablesNestOnlySoDeepAndSoWide) {
    String markup;
    for (int i = 0; i < RichTextLabel::MAX_TABLE_NESTING + 1; i++) {
        markup += "[table=1][cell]";
    }
    ASSERT_EQ(label->parse_bbcode(markup + "x"), OK);
    int depth = 0;
    const RichTextLabel::Item *item = label->get_main_frame();
    while (!item->children.empty()) {
        item = item->children.front().get();
        depth += item->type == RichTextLabel::ITEM_TABLE ? 1 : 0;
    }
    EXPECT_EQ(depth, RichTextLabel::MAX_TABLE_NESTING);
    EXPECT_TRUE(label->get_text().ends_with("[table=1]x")); // the deepest tag is text
    EXPECT_GT(label->get_content_height(), 0);

    ReportCounter reports;
    label->clear();
    EXPECT_FALSE(label->push_table(RichTextLabel::MAX_TABLE_COLUMNS + 1));
    EXPECT_EQ(reports.count(), 1);
}

} // namespace
