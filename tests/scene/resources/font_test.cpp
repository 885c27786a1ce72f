/*
 * Tests how fonts measure, wrap and draw text, and how bitmap fonts store and load their glyphs.
 * The shared text logic runs over a stub with fixed widths, which logs its draw calls so that the
 * order, colour, follower and position of characters can be compared. Bitmap fonts draw into real
 * canvas items instead, and the tests read the rectangle commands back from the visual server. The
 * loader tests write small .fnt files, load them and query the resulting font. Bad input is
 * checked twice over: by the error reports it raises and by the state it leaves behind.
 */
#include "scene/resources/font.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/io/resource_saver.h"
#include "servers/visual/visual_server_canvas.h"
#include "servers/visual/visual_server_globals.h"
#include "tests/scene/resources/resource_files_test_utils.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// A font of fixed widths per character that records every draw_char call.
class StubFont : public Font {
    VXCLASS(StubFont, Font);

public:
    struct Draw {
        char32_t chr;
        char32_t next;
        Color color;
        bool outline;
        float x;
    };
    std::map<char32_t, float> widths; // absent: 6
    // Returned by has_outline(). Setting it turns one drawing pass into two, so tests that count
    // calls depend on it.
    bool outline = false;
    // Mutable because draw_char is const and still has to log the call.
    mutable std::vector<Draw> draws;

    // Both get_char_size and draw_char use this, so the measured width and the drawn advance can't
    // drift apart. It uses find because operator[] would insert an entry, which a const method
    // can't do.
    float width(char32_t p_char) const {
        auto found = widths.find(p_char);
        return found == widths.end() ? 6 : found->second;
    }
    float get_height() const override { return 10; }
    float get_ascent() const override { return 8; }
    float get_descent() const override { return 2; }
    // The follower is ignored, so the stub has no kerning and expected widths are plain sums.
    Size2 get_char_size(char32_t p_char, char32_t) const override { return Size2(width(p_char), 10); }
    bool is_distance_field_hint() const override { return false; }
    bool has_outline() const override { return outline; }
    // Logs the call and returns the advance. The canvas item is ignored, which lets the tests pass
    // an empty RID. Only x of the position is kept.
    float draw_char(RID, const Point2 &p_pos, char32_t p_char, char32_t p_next, const Color &p_modulate,
                    bool p_outline) const override {
        draws.push_back({p_char, p_next, p_modulate, p_outline, p_pos.x});
        return width(p_char);
    }
    // The stub's draw_char uses no texture, so the glyph texture queries can give empty answers.
    RID get_char_texture(char32_t, char32_t, bool) const override { return RID(); }
    Size2 get_char_texture_size(char32_t, char32_t, bool) const override { return Size2(); }
    Vector2 get_char_tx_offset(char32_t, char32_t, bool) const override { return Vector2(); }
    Size2 get_char_tx_size(char32_t, char32_t, bool) const override { return Size2(); }
    Rect2 get_char_tx_uv_rect(char32_t, char32_t, bool) const override { return Rect2(); }
};

// Returns a new font per call, so the log and the widths start empty. The class is registered on
// the first call only, since many tests in one process come through here.
Ref<StubFont> stub_font() {
    if (!ClassDB::class_exists("StubFont")) {
        ClassDB::register_class<StubFont>();
    }
    Ref<StubFont> font;
    font.instance();
    return font;
}

// Makes a square texture whose pixels don't matter: tests compare its size, its RID or the
// reference itself. Passing another size helps to tell one page from another.
Ref<ImageTexture> small_texture(int p_size = 4) {
    Ref<Image> image;
    image.instance();
    image->create(p_size, p_size, false, Image::FORMAT_RGBA8);
    Ref<ImageTexture> texture;
    texture.instance();
    texture->create_from_image(image, 0);
    return texture;
}

// A canvas item of its own and the texture-rectangle commands drawn into it.
class CanvasItemFixture {
public:
    // Created with the fixture and freed in its destructor, so the visual server has to be running
    // before a test declares one.
    RID item = VisualServer::get_singleton()->canvas_item_create();
    ~CanvasItemFixture() { VisualServer::get_singleton()->free(item); }
    // Reads the commands from the server's own item. The pointers are borrowed from that item, so
    // use them while the fixture is alive, and call again after further drawing to see the new
    // commands.
    std::vector<const RasterizerCanvas::Item::CommandRect *> rects() const {
        std::vector<const RasterizerCanvas::Item::CommandRect *> out;
        const auto &commands = VisualComponents::canvas->canvas_item_owner.get(item)->commands;
        for (int i = 0; i < commands.size(); i++) {
            // The type check is what makes the static_cast below valid; commands of other kinds
            // are skipped.
            if (commands[i]->type == RasterizerCanvas::Item::Command::TYPE_RECT) {
                out.push_back(static_cast<const RasterizerCanvas::Item::CommandRect *>(commands[i]));
            }
        }
        return out;
    }
};

// Copies into a std::vector so that a stored array can be compared with a literal list in one
// EXPECT_EQ.
std::vector<int> ints(const PoolVector<int> &p_array) {
    std::vector<int> out;
    for (int i = 0; i < p_array.size(); i++) {
        out.push_back(p_array[i]);
    }
    return out;
}

} // namespace

// -- Font ------------------------------------------------------------------------------------------

TEST(FontTest, DrawStopsAtTheFirstCharacterPastTheClipWidth) {
    // A clip of -1 means no limit. The drawn field counts draw_char calls, which equals the number
    // of characters because the stub has no outline here.
    struct Case {
        const char *text;
        int clip;
        std::map<char32_t, float> widths;
        size_t drawn;
    } cases[] = {
        {"abcd", -1, {}, 4},
        {"abcd", 10, {}, 1},                        // 0 + 6 <= 10, 6 + 6 > 10
        {"abc", 10, {{'b', 7}, {'c', 1}}, 1},       // nothing after the first refused, even narrower
        {"ab", 0, {{'a', 0}}, 1},                   // a zero width still fits a clip of 0
        {"ab", 15, {{'a', 6}, {'b', 9.9f}}, 2},     // 9.9 counts as 9: 6 + 9 <= 15
        // A file's width=8888888891 is read as 2^31 - 1, which as a float is 2^31: past the int
        // range, it counts as the largest int and fits no clip.
        {"ab", 1000, {{'a', 2147483648.0f}}, 0},
        {"", -1, {}, 0},
    };
    for (const Case &c : cases) {
        // A new font per case keeps the calls of one case out of the count of the next.
        Ref<StubFont> font = stub_font();
        font->widths = c.widths;
        font->draw(RID(), Point2(), c.text, Color(1, 1, 1), c.clip);
        EXPECT_EQ(font->draws.size(), c.drawn) << c.text << " clip " << c.clip;
    }
}

TEST(FontTest, OutlinePassFirstThenTheSameCharactersPlain) {
    Ref<StubFont> font = stub_font();
    font->outline = true;
    const Color modulate(1, 0, 0), outline(0, 0, 1);
    // The third character ends at 6 + 12 = 18, which still fits; the fourth would end at 24. Two
    // passes over three characters make the six calls expected below.
    font->draw(RID(), Point2(100, 0), "abcdef", modulate, 18, outline); // three of width 6
    ASSERT_EQ(font->draws.size(), 6u);
    // Both passes in call order: "abc" as outline, then "abc" as body.
    const char expect[] = "abcabc";
    for (int i = 0; i < 6; i++) {
        const StubFont::Draw &d = font->draws[i];
        EXPECT_EQ(d.chr, char32_t(expect[i]));
        EXPECT_EQ(d.next, char32_t(expect[i] + 1)); // the follower in the text, also past the clip
        EXPECT_EQ(d.outline, i < 3);
        EXPECT_EQ(d.color, i < 3 ? outline : modulate);
        // The second pass starts again from the same origin: x is 100, 106, 112 and then 100, 106,
        // 112.
        EXPECT_FLOAT_EQ(d.x, 100 + 6 * (i % 3));
    }

    // The whole text drawn: the last character of either pass has no follower.
    font->draws.clear();
    font->draw(RID(), Point2(), "ab", modulate, -1, outline);
    // Two characters in two passes, so entries 1 and 3 are the final 'b' of each pass.
    ASSERT_EQ(font->draws.size(), 4u);
    EXPECT_EQ(font->draws[1].next, char32_t(0));
    EXPECT_EQ(font->draws[3].next, char32_t(0));
}

TEST(FontTest, StringAndWordWrapSizes) {
    Ref<StubFont> font = stub_font();
    font->widths = {{'a', 10}, {' ', 5}};
    // Empty text is still one line high.
    EXPECT_EQ(font->get_string_size(""), Size2(0, 10));
    // 10 + 10 + 5 + 10 = 35: unlike wrapping, this counts the space at its full width wherever it
    // stands.
    EXPECT_EQ(font->get_string_size("aa a"), Size2(35, 10));

    // "aa" 20, +5; "aa" 45 fits 45, +5; "aa" 70 > 45: a new line.
    EXPECT_EQ(font->get_wordwrap_string_size("aa aa aa", 45), Size2(45, 20));
    // The line feed forces the second line, although "aa" and "aa" would fit side by side in 45.
    EXPECT_EQ(font->get_wordwrap_string_size("aa\naa", 45), Size2(45, 20));
    EXPECT_EQ(font->get_wordwrap_string_size("", 30), Size2(30, 10));
    ReportCounter reports;
    // A width of zero is reported, and the answer is one line's height. The report text quotes the
    // condition and the returned expression literally, so rewording either in the font code fails
    // the test.
    EXPECT_EQ(font->get_wordwrap_string_size("aa", 0), Size2(0, 10));
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"p_width <= 0\" is true. Returned: Vector2(0, get_height())");
}

// Wrapping measures word by word: a word past the width opens a line even at a line's start, a
// wrapped word carries no space after it, and every further space is an empty word.
TEST(FontTest, WordWrapCountsLinesWordByWord) {
    Ref<StubFont> font = stub_font();
    // Three different widths, so that each case can land exactly on the limit or just past it.
    font->widths = {{'a', 10}, {'b', 25}, {' ', 5}};
    struct Case {
        const char *text;
        float width;
        Size2 size;
    };
    const Case cases[] = {
        {"aaaaa", 45, Size2(45, 20)},     // 50 > 45 alone
        {"aa\n", 45, Size2(45, 20)},      // the empty line after the break counts
        {"aa aa", 45, Size2(45, 10)},     // 20 + 5 + 20 = 45 fits
        {"aa  aa", 45, Size2(45, 20)},    // the empty word adds a space: 30 + 20 > 45
        {"aaaa aa b", 45, Size2(45, 20)}, // "aa" wraps; then 20 + 25 fits without a space between
        {"b", 100, Size2(100, 10)},       // the width asked for, not the text's
    };
    ReportCounter reports;
    for (const Case &c : cases) {
        // Calling by name sends the arguments and the result through Variant, so this covers the
        // script binding along with the wrapping.
        EXPECT_EQ(font->call("get_wordwrap_string_size", c.text, c.width), Variant(c.size)) << c.text;
    }
    // The counter was made before the loop, so a total of 1 also shows that the cases above
    // reported nothing.
    EXPECT_EQ(font->get_wordwrap_string_size("aa", -1), Size2(0, 10));
    EXPECT_EQ(reports.count(), 1);
}

TEST(FontTest, ScriptCallsPassTheBindingDefaults) {
    Ref<StubFont> font = stub_font();
    // The follower and the arguments after it are left out, so the binding has to fill them in.
    // The default follower is -1, which differs from the 0 that draw passes for the last character
    // of a text.
    font->call("draw_char", RID(), Vector2(), 65);
    ASSERT_EQ(font->draws.size(), 1u);
    EXPECT_EQ(font->draws[0].next, char32_t(-1));
    EXPECT_EQ(font->call("get_char_size", 65), Variant(Vector2(6, 10)));
    // The stub doesn't override get_char_contours, so this is the base class's answer: an empty
    // dictionary.
    EXPECT_TRUE(Dictionary(font->call("get_char_contours", 65)).empty());
    EXPECT_EQ(ClassDB::get_integer_constant("Font", "CONTOUR_CURVE_TAG_OFF_CUBIC"), 2);
}

TEST(FontTest, GlyphDrawerCopiesTheOutlineFlagAndHoldsNoReference) {
    Ref<StubFont> font = stub_font();
    // Taken before holder exists, so holder accounts for exactly one more reference.
    const int references = font->get_reference_count();
    const Ref<Font> holder = font;
    {
        DeferredGlyphDrawer plain(holder, Color(1, 0, 0));
        EXPECT_FALSE(plain.has_outline);
        EXPECT_TRUE(plain.pending_draws.empty());
        EXPECT_EQ(plain.modulate, Color(1, 0, 0));
        // Comparing addresses shows that the drawer refers to the caller's own Ref. That Ref must
        // therefore outlive the drawer, which is why holder is declared outside the block.
        EXPECT_EQ(&plain.font, &holder);
        EXPECT_EQ(font->get_reference_count(), references + 1); // the holder's, not the drawer's
    }
    // Changed between two drawers: the flag is read when a drawer is constructed.
    font->outline = true;
    DeferredGlyphDrawer outlined(holder, Color());
    EXPECT_TRUE(outlined.has_outline);
}

TEST(FontTest, GlyphDrawerDrawsBodiesAfterEveryOutline) {
    Ref<StubFont> font = stub_font();
    font->widths['w'] = 9;
    const Ref<Font> holder = font;
    const Color white(1, 1, 1), red(1, 0, 0), blue(0, 0, 1);
    {
        DeferredGlyphDrawer plain(holder, white);
        EXPECT_EQ(plain.draw_char(RID(), Point2(3, 0), 'w', 'a', red), 9);
        ASSERT_EQ(font->draws.size(), 1u); // at once, the body
        EXPECT_FALSE(font->draws[0].outline);
        EXPECT_EQ(font->draws[0].color, red);
    }
    // Still one call after release: without an outline nothing had been held back.
    EXPECT_EQ(font->draws.size(), 1u);
    font->draws.clear();
    font->outline = true;
    {
        // With an outline, the colour given to the constructor is used for the outline pass, while
        // the colour given to draw_char is kept for the body.
        DeferredGlyphDrawer outlined(holder, white);
        EXPECT_EQ(outlined.draw_char(RID(), Point2(3, 0), 'w', 'a', red), 9);
        // x is 12 because the first glyph starts at 3 and advances by 9. The advance comes back at
        // once, even though the body is still pending.
        EXPECT_EQ(outlined.draw_char(RID(), Point2(12, 0), 'a', 0, blue), 6);
        ASSERT_EQ(font->draws.size(), 2u); // the outlines only, in the outline colour
        EXPECT_TRUE(font->draws[0].outline && font->draws[1].outline);
        EXPECT_EQ(font->draws[1].color, white);
    }
    ASSERT_EQ(font->draws.size(), 4u); // the bodies at release, in order, in their own colours
    EXPECT_FALSE(font->draws[2].outline);
    EXPECT_EQ(font->draws[2].chr, char32_t('w'));
    EXPECT_EQ(font->draws[2].x, 3);
    EXPECT_EQ(font->draws[2].color, red);
    EXPECT_EQ(font->draws[3].chr, char32_t('a'));
    EXPECT_EQ(font->draws[3].color, blue);
    font->outline = false;
}

// -- BitmapFont ------------------------------------------------------------------------------------

TEST(BitmapFontTest, NewFontAndCharacterEntries) {
    Ref<BitmapFont> font;
    font.instance();
    // The descent is the height minus the ascent, so a new font gives 1 - 0 = 1.
    EXPECT_EQ(font->get_height(), 1);
    EXPECT_EQ(font->get_ascent(), 0);
    EXPECT_EQ(font->get_descent(), 1);
    EXPECT_EQ(font->get_char_size('a'), Size2());
    CanvasItemFixture canvas;
    // An unknown character without a fallback advances by 0 and adds no command to the item.
    EXPECT_EQ(font->draw_char(canvas.item, Point2(), 'a'), 0);
    EXPECT_TRUE(canvas.rects().empty());
    EXPECT_EQ(font->get_base_extension(), "font");

    // With no advance given, the width of the rectangle, 12, is used.
    font->add_char('a', -1, Rect2(0, 0, 12, 7));
    // An explicit advance of 0 is kept and isn't mistaken for a missing one.
    font->add_char('b', -1, Rect2(0, 0, 12, 7), Size2(), 0);
    font->add_char('c', -1, Rect2(0, 0, 3, 3), Size2(), 9);
    font->add_char('c', -1, Rect2(0, 0, 5, 4), Size2(), 2); // replaces the first
    EXPECT_EQ(font->get_char_size('a'), Size2(12, 7));
    EXPECT_EQ(font->get_char_size('b'), Size2(0, 7));
    // The width is the advance, 2, not the 5 of the rectangle; the height does come from the
    // rectangle.
    EXPECT_EQ(font->get_char_size('c'), Size2(2, 4));
    EXPECT_EQ(font->get_character_count(), 3);
}

TEST(BitmapFontTest, KerningPairsAndTheirStoredOrder) {
    Ref<BitmapFont> font;
    font.instance();
    font->add_char('A', -1, Rect2(0, 0, 10, 10));
    // Kerning is subtracted from the advance, so a positive amount pulls the pair together: 10 - 2
    // = 8.
    font->add_kerning_pair('A', 'V', 2);
    EXPECT_EQ(font->get_char_size('A', 'V').width, 8);
    // A follower of 0 means that none is known, so the advance stays unkerned.
    EXPECT_EQ(font->get_char_size('A', 0).width, 10);
    font->add_kerning_pair('A', 'V', 0); // removes
    EXPECT_EQ(font->get_char_size('A', 'V').width, 10);
    EXPECT_TRUE(ints(font->call("_get_kernings")).empty());

    font->add_kerning_pair(1, 2, 7);
    font->add_kerning_pair(5, 1, 8);
    font->add_kerning_pair(3, 1, 0); // absent: stored with 0
    // The array is flat, with three ints per pair: first, second, amount. Pairs are ordered by the
    // second character and then by the first, hence (3,1), (5,1), (1,2), which is not the order
    // they were added in.
    EXPECT_EQ(ints(font->call("_get_kernings")), (std::vector<int>{3, 1, 0, 5, 1, 8, 1, 2, 7}));
}

TEST(BitmapFontTest, SurrogatePairsAndLoneLowSurrogates) {
    Ref<BitmapFont> font, fallback;
    font.instance();
    fallback.instance();
    // UTF-16 splits this code point into 0xD83D and 0xDE00: 0x3D * 0x400 + 0x200 + 0x10000 =
    // 0x1F600.
    font->add_char(0x1F600, -1, Rect2(0, 0, 20, 20));
    font->add_kerning_pair(0xD83D, 0xDE00, 5); // a pair is one character: never kerned
    // The fallback does have the lone low half, so the zero answers below prove that it isn't
    // asked for one. The high half has already accounted for the whole character.
    fallback->add_char(0xDE00, -1, Rect2(0, 0, 4, 4));
    font->set_fallback(fallback);
    // The width is 20 and not 15: the kerning stored for the two halves isn't applied.
    EXPECT_EQ(font->get_char_size(0xD83D, 0xDE00), Size2(20, 20));
    EXPECT_EQ(font->get_char_size(0xDE00, 0), Size2());
    EXPECT_EQ(font->draw_char(RID(), Point2(), 0xDE00, 0), 0);
    EXPECT_EQ(font->get_char_size(0xD83D, 'A'), Size2()); // looked up as itself, absent everywhere
}

TEST(BitmapFontTest, DrawCharPlacesTheGlyphFromTheBaseline) {
    Ref<BitmapFont> font;
    font.instance();
    const Ref<ImageTexture> page = small_texture();
    font->add_texture(page);
    font->set_ascent(10);
    // Rectangle, alignment and advance all have different numbers, so a mix-up between them would
    // show in the expectations below.
    font->add_char('g', 0, Rect2(1, 2, 3, 4), Size2(5, 6), 7);
    font->add_char(' ', -1, Rect2(), Size2(), 4);
    // Page 3 doesn't exist, and add_char takes it without a report. The error comes only when the
    // page is needed.
    font->add_char('x', 3, Rect2(0, 0, 2, 2), Size2(), 2);

    CanvasItemFixture canvas;
    // The result is the advance, 7, not the glyph's width of 3.
    EXPECT_EQ(font->draw_char(canvas.item, Point2(100, 50), 'g', 0, Color(1, 0, 0)), 7);
    const auto rects = canvas.rects();
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0]->rect, Rect2(105, 46, 3, 4)); // (100 + 5, 50 - 10 + 6)
    EXPECT_EQ(rects[0]->source, Rect2(1, 2, 3, 4));
    EXPECT_EQ(rects[0]->texture, page->get_rid());
    EXPECT_EQ(rects[0]->modulate, Color(1, 0, 0));
    EXPECT_EQ(rects[0]->flags & RasterizerCanvas::Item::RECT_FLAG_CLIP_UV, 0);
    EXPECT_EQ(font->get_char_tx_offset('g', 0, false), Vector2(5, 6));
    EXPECT_EQ(font->get_char_tx_uv_rect('g', 0, false), Rect2(1, 2, 3, 4));
    EXPECT_EQ(font->get_char_texture('g', 0, false), page->get_rid());
    EXPECT_EQ(font->get_char_texture_size('g', 0, false), Size2(4, 4));
    EXPECT_EQ(font->get_char_texture('g', 0, true), RID()); // no outline glyphs

    // No page, and the outline pass: nothing drawn, the advance answered.
    EXPECT_EQ(font->draw_char(canvas.item, Point2(), ' '), 4);
    EXPECT_EQ(font->draw_char(canvas.item, Point2(), 'g', 0, Color(), true), 7);
    // Still the one rectangle from the first call.
    EXPECT_EQ(canvas.rects().size(), 1u);
    EXPECT_EQ(font->get_char_tx_size(' ', 0, false), Size2());

    // A page past the list: reported when used, still measured.
    ReportCounter reports;
    // Returns 0 rather than the advance of 2, unlike the character without a page, which still
    // advances.
    EXPECT_EQ(font->draw_char(canvas.item, Point2(), 'x'), 0);
    EXPECT_EQ(font->get_char_tx_uv_rect('x', 0, false), Rect2());
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0),
              "Condition \"c->texture_idx < -1 || c->texture_idx >= textures.size()\" is true. Returned: 0");
    EXPECT_EQ(reports.error(1),
              "Condition \"c->texture_idx < -1 || c->texture_idx >= textures.size()\" is true. Returned: Rect2()");
    EXPECT_EQ(font->get_char_size('x').width, 2);
}

TEST(BitmapFontTest, FallbackAnswersMissingCharactersAndRefusesCycles) {
    Ref<BitmapFont> font, fallback, third;
    font.instance();
    fallback.instance();
    third.instance();
    fallback->add_texture(small_texture());
    fallback->set_ascent(3);
    fallback->add_char('z', 0, Rect2(0, 0, 2, 2), Size2(), 9);
    // Far from the fallback's ascent of 3, so the y position tells which font placed the glyph.
    font->set_ascent(20);
    font->set_fallback(fallback);
    EXPECT_EQ(font->get_char_size('z').width, 9);
    CanvasItemFixture canvas;
    EXPECT_EQ(font->draw_char(canvas.item, Point2(0, 10), 'z'), 9);
    ASSERT_EQ(canvas.rects().size(), 1u);
    // 10 - 3 + 0 = 7; the outer font's ascent would have given -10.
    EXPECT_EQ(canvas.rects()[0]->rect.position.y, 7); // the fallback's own ascent

    fallback->set_fallback(third);
    ReportCounter reports;
    // Both calls would close a loop, the second by naming the font itself. Each is refused with a
    // report, and the fallback set before stays in place.
    third->set_fallback(font); // font -> fallback -> third -> font
    font->set_fallback(font);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.last().message,
              "Can't set as fallback one of its parents to prevent crashes due to recursive loop.");
    EXPECT_TRUE(third->get_fallback().is_null());
    EXPECT_EQ(font->get_fallback(), fallback);
    // Clearing the glyph data leaves the fallback link alone.
    font->clear();
    EXPECT_EQ(font->get_fallback(), fallback);
}

TEST(BitmapFontTest, StoredArrays) {
    Ref<BitmapFont> font;
    font.instance();
    font->add_char('a', 2, Rect2(0.5f, 1.7f, 3.9f, 4.2f), Size2(-1.5f, 2.5f), 6.9f);
    // Nine ints per character: code, page, rectangle x, y, width, height, alignment x and y,
    // advance. Fractions are cut towards zero, so -1.5 becomes -1 and 6.9 becomes 6.
    EXPECT_EQ(ints(font->call("_get_chars")), (std::vector<int>{'a', 2, 0, 1, 3, 4, -1, 2, 6}));
    // A .fnt width of 2147483647 is 2^31 as a float: stored as the largest int.
    font->add_char('a', 0, Rect2(0, 0, 2147483647, 1), Size2(), -1);
    EXPECT_EQ(ints(font->call("_get_chars")),
              (std::vector<int>{'a', 0, 0, 0, INT32_MAX, 1, 0, 0, INT32_MAX}));
    // Replaces the entry again, so the font still holds one character for the counts below.
    font->add_char('a', 2, Rect2(0.5f, 1.7f, 3.9f, 4.2f), Size2(-1.5f, 2.5f), 6.9f);

    ReportCounter reports;
    PoolVector<int> ten;
    (void)ten.resize(10);
    // Ten is not a multiple of nine. The array is refused as a whole, and the count stays at 1.
    font->call("_set_chars", ten);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"len % 9\" is true.");
    EXPECT_EQ(font->get_character_count(), 1);
    PoolVector<int> two;
    // Two records of nine, for characters 66 and 67, both without a page and with an advance equal
    // to their width.
    for (int v : {66, -1, 0, 0, 5, 5, 0, 0, 5, 67, -1, 0, 0, 6, 6, 0, 0, 6}) {
        two.push_back(v);
    }
    font->call("_set_chars", two);
    EXPECT_EQ(font->get_character_count(), 3); // added to what was there
    PoolVector<int> bad_pairs;
    (void)bad_pairs.resize(4);
    // Kernings come in threes, so four ints are refused in the same way.
    font->call("_set_kernings", bad_pairs);
    EXPECT_EQ(reports.last().error, "Condition \"len % 3\" is true.");

    // A page that is not a texture is reported and keeps its slot, empty, so page 2 stays page 2.
    const Ref<ImageTexture> first = small_texture(), third = small_texture(8);
    Array pages;
    (void)pages.push_back(Variant(first.ptr()));
    (void)pages.push_back(Variant());
    (void)pages.push_back(Variant(third.ptr()));
    reports.clear();
    font->call("_set_textures", pages);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"!tex.is_valid()\" is true. Continuing.");
    ASSERT_EQ(font->get_texture_count(), 3);
    EXPECT_EQ(font->get_texture(2), third);
    EXPECT_TRUE(font->get_texture(1).is_null());
    EXPECT_EQ(Array(font->call("_get_textures")).size(), 3);
}

// -- The .fnt loader ------------------------------------------------------------------------------

class FntFileTest : public ResourceFilesTest {
protected:
    // Writes the bytes exactly as given, so a test decides itself whether the last line ends in a
    // line feed.
    String write_text(const char *p_name, const std::string &p_text) {
        return write_bytes(p_name, std::vector<uint8_t>(p_text.begin(), p_text.end()));
    }
    // Returns the font even when loading failed. A test that cares about the result passes
    // r_error.
    Ref<BitmapFont> load_fnt(const String &p_path, Error *r_error = nullptr) {
        Ref<BitmapFont> font;
        font.instance();
        const Error err = font->create_from_fnt(p_path);
        if (r_error) {
            *r_error = err;
        }
        return font;
    }
};

TEST_F(FntFileTest, RecordsAndTheirKeys) {
    // Besides normal records, the text has a character without an id, one without an advance, an
    // indented line, a bare keyword, an empty line and a kerning pair given twice.
    const String fnt = write_text("records.fnt",
                                  "info face=\"My Font\" size=16\n"
                                  "common lineHeight=20 base=16 scaleW=256\n"
                                  "chars count=4\n"
                                  "char id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=8 page=0\n"
                                  "char id=65 x=1 y=2 width=9 height=11 xoffset=-1 yoffset=3 page=0\n"
                                  "char x=5 width=4 xadvance=2\n"
                                  "  char id=66 width=5\n"
                                  "page\n"
                                  "\n"
                                  "kerning first=65 second=86 amount=-2\n"
                                  "kerning first=65 second=87 amount=-3\n"
                                  "kerning first=65 second=87 amount=0\n"
                                  "char id=86 width=7 xadvance=7"); // no final line feed
    Error err = FAILED;
    const Ref<BitmapFont> font = load_fnt(fnt, &err);
    EXPECT_EQ(err, OK);
    EXPECT_EQ(font->get_name(), "My Font");
    EXPECT_EQ(font->get_height(), 20);
    EXPECT_EQ(font->get_ascent(), 16);
    // Line height minus base: 20 - 16 = 4.
    EXPECT_EQ(font->get_descent(), 4);
    EXPECT_EQ(font->get_char_size(' '), Size2(8, 0));
    EXPECT_EQ(font->get_char_size('A'), Size2(9, 11)); // no xadvance: the width
    EXPECT_EQ(font->get_char_size(0), Size2(2, 0));    // no id: character 0
    EXPECT_FALSE(font->has_char('B'));                 // a line starting with a space is no record
    // The characters 0, 32, 65 and 86.
    EXPECT_EQ(font->get_character_count(), 4);
    // The file gives -2 as an amount to add, while the font stores an amount to subtract, so the
    // sign is turned: 'A' before 'V' measures 9 - 2 = 7.
    EXPECT_EQ(font->get_kerning_pair('A', 'V'), 2);
    EXPECT_EQ(font->get_char_size('A', 'V').width, 7);
    // The later amount of 0 removes the pair that the line before it had added.
    EXPECT_EQ(font->get_kerning_pair('A', 'W'), 0);
    EXPECT_TRUE(font->has_char('V'));
    // The texture queries report an error for a page outside the list, so page 0 has to exist
    // before they are made.
    font->add_texture(small_texture());
    EXPECT_EQ(font->get_char_tx_offset('A', 0, false), Vector2(-1, 3));
    EXPECT_EQ(font->get_char_tx_uv_rect('A', 0, false), Rect2(1, 2, 9, 11));
}

TEST_F(FntFileTest, QuotedAndUnquotedValues) {
    // Quotes may hold spaces and equals signs, a repeated key takes its last value, and a quote
    // that isn't closed gives an empty name.
    struct Case {
        const char *line;
        const char *name;
    } cases[] = {
        {"info face=Plain size=12", "Plain"},
        {"info face=\"Two Words\" size=12", "Two Words"},
        {"info size=12 face=\"a=b\"", "a=b"},
        {"info face=\"Unclosed size=12", ""},
        {"info face=First face=Second", "Second"},
        {"info", ""},
    };
    for (const Case &c : cases) {
        // Each case overwrites the same file and loads it into a new font, so a name can't carry
        // over from the case before.
        const Ref<BitmapFont> font = load_fnt(write_text("face.fnt", c.line));
        EXPECT_EQ(text(font->get_name()), c.name) << c.line;
    }
}

TEST_F(FntFileTest, PagesKeepTheirNumbersWhenAnImageFails) {
    const String page_path = path("page1.tres");
    const Ref<ImageTexture> page = small_texture(16);
    // Saved before the font is loaded, because page images are opened while the .fnt is read. The
    // file names it without a folder.
    ASSERT_EQ(ResourceSaver::save(page_path, page), OK);
    const String fnt = write_text("pages.fnt",
                                  "page id=0 file=\"missing.png\"\n"
                                  "page id=1 file=\"page1.tres\"\n"
                                  "char id=65 x=0 y=0 width=4 height=4 page=1\n");
    ReportCounter reports;
    const Ref<BitmapFont> font = load_fnt(fnt);
    // The failed image load may raise reports of its own, so only a minimum is checked, and then
    // the last one, which is the font's.
    EXPECT_GE(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Can't load font texture!");
    ASSERT_EQ(font->get_texture_count(), 2);
    EXPECT_TRUE(font->get_texture(0).is_null());
    ASSERT_TRUE(font->get_texture(1).is_valid());
    EXPECT_EQ(font->get_texture(1)->get_size(), Size2(16, 16));

    reports.clear();
    CanvasItemFixture canvas;
    // The character uses page 1, so it draws normally although page 0 is empty. Its advance falls
    // back to the width, 4.
    EXPECT_EQ(font->draw_char(canvas.item, Point2(), 'A'), 4);
    EXPECT_EQ(reports.count(), 0);
    ASSERT_EQ(canvas.rects().size(), 1u);
    EXPECT_EQ(canvas.rects()[0]->texture, font->get_texture(1)->get_rid());
}

TEST_F(FntFileTest, AMissingFileLeavesTheFontAndTheLoaderFails) {
    Ref<BitmapFont> font;
    font.instance();
    // Differs from the initial height of 1, so the check below shows that a failed load didn't
    // reset the font.
    font->set_height(30);
    const String missing = String(dir.c_str()) + "/absent.fnt";
    ReportCounter reports;
    EXPECT_EQ(font->create_from_fnt(missing), ERR_FILE_NOT_FOUND);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"!f\" is true. Returned: ERR_FILE_NOT_FOUND");
    EXPECT_EQ(text(String(reports.reports()[0].message.c_str())), "Can't open font: " + text(missing) + ".");
    EXPECT_EQ(font->get_height(), 30);

    Ref<ResourceFormatLoaderBMFont> loader;
    loader.instance();
    Error err = OK;
    EXPECT_TRUE(loader->load(missing, "", &err).is_null());
    EXPECT_EQ(err, ERR_FILE_NOT_FOUND);
    // The extension is matched without regard to case, and ".font" doesn't count as ".fnt".
    EXPECT_EQ(loader->get_resource_type("a/b.Fnt"), "BitmapFont");
    EXPECT_EQ(loader->get_resource_type("a/b.font"), "");
    EXPECT_TRUE(loader->handles_type("BitmapFont"));
    // The loader answers for the exact class only, not for its base class.
    EXPECT_FALSE(loader->handles_type("Font"));

    const String fnt = write_text("loaded.fnt", "common lineHeight=12 base=9\n");
    // Goes through ResourceLoader instead of the loader object above, which also shows that the
    // .fnt format is registered.
    const Ref<Resource> loaded = ResourceLoader::load(fnt, "", true, &err);
    EXPECT_EQ(err, OK);
    ASSERT_TRUE(loaded.is_valid());
    EXPECT_EQ(loaded->get_class(), "BitmapFont");
}

TEST_F(FntFileTest, SavedFontRoundTrips) {
    Ref<BitmapFont> font;
    font.instance();
    // Height and ascent differ from those of a new font, 1 and 0, so values lost in saving would
    // be noticed.
    font->set_height(14);
    font->set_ascent(11);
    font->add_char('a', -1, Rect2(1, 1, 5, 7), Size2(0, 4), 6);
    font->add_kerning_pair('a', 'a', 1);
    const Ref<BitmapFont> loaded = round_trip(font, "font.tres");
    ASSERT_TRUE(loaded.is_valid());
    EXPECT_EQ(loaded->get_height(), 14);
    EXPECT_EQ(loaded->get_ascent(), 11);
    // 6 - 1 = 5 with the kerning pair, and 6 without it on the next line, so both the characters
    // and the kernings survived the file.
    EXPECT_EQ(loaded->get_char_size('a', 'a'), Size2(5, 7));
    EXPECT_EQ(loaded->get_char_size('a'), Size2(6, 7));
}
