/*
 * Checks measuring, drawing, page packing and loading of dynamic fonts against figures worked out
 * independently. TrueTypeTables reads the font file's own tables, and the tests scale those units
 * to pixels and compare them with what DynamicFont reports. The fixture first makes sure that the
 * system font could be read, and afterwards resets the global oversampling factor, which some
 * tests change. Refused input is judged by the messages in a ReportCounter, signals by the event
 * log. The last test builds small font files byte by byte, so that it can choose the width of a
 * bitmap strike.
 */
#include "scene/resources/dynamic_font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "servers/visual/visual_server_canvas.h"
#include "servers/visual/visual_server_globals.h"
#include "tests/scene/resources/resource_files_test_utils.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

const char *const DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The font's own tables, read without FreeType: what the measures must come out as.
class TrueTypeTables {
    // The whole file as read, with big-endian numbers. It stays empty when the file cannot be
    // opened, so valid() has to hold before a table is read.
    std::vector<uint8_t> bytes;

    // Both bytes are promoted to int before the shift, so nothing is lost: 0x08 and 0x00 give
    // 2048.
    uint16_t u16(size_t p_at) const { return uint16_t(bytes[p_at] << 8 | bytes[p_at + 1]); }
    // The cast reads the same 16 bits as two's complement, so 0xFF38 becomes -200. Descenders and
    // kerning values depend on this.
    int16_t s16(size_t p_at) const { return int16_t(u16(p_at)); }
    uint32_t u32(size_t p_at) const { return uint32_t(u16(p_at)) << 16 | u16(p_at + 2); }
    // The directory starts after the 12-byte header and has 16 bytes for each table, with the file
    // offset at byte 8 of an entry. 0 can stand for a missing table because the header itself
    // occupies that offset.
    size_t table(const char *p_tag) const {
        const int count = u16(4);
        for (int i = 0; i < count; i++) {
            const size_t entry = 12 + 16 * i;
            if (memcmp(&bytes[entry], p_tag, 4) == 0) {
                return u32(entry + 8);
            }
        }
        return 0;
    }

public:
    explicit TrueTypeTables(const char *p_path) {
        FILE *f = fopen(p_path, "rb");
        if (!f) {
            return;
        }
        // An int, not a byte, so that EOF stays distinct from a data byte of 0xFF.
        int c;
        while ((c = fgetc(f)) != EOF) {
            bytes.push_back(uint8_t(c));
        }
        fclose(f);
    }
    bool valid() const { return bytes.size() > 12; }
    int units_per_em() const { return u16(table("head") + 18); }
    // Bit 3 of the head flags. When it is set, FreeType rounds the scaled ascender and descender
    // to whole pixels, so the expected metrics must do the same.
    bool rounds_ppem() const { return u16(table("head") + 16) & 8; }
    int ascender() const { return s16(table("hhea") + 4); }
    int descender() const { return s16(table("hhea") + 6); }

    // The glyph of p_code through the (3, 1) format-4 character map; 0 when unmapped.
    int glyph(uint32_t p_code) const {
        const size_t cmap = table("cmap");
        const int count = u16(cmap + 2);
        for (int i = 0; i < count; i++) {
            const size_t record = cmap + 4 + 8 * i;
            if (u16(record) != 3 || u16(record + 2) != 1) {
                continue;
            }
            // The record's offset counts from the start of the cmap table, not from the start of
            // the file.
            const size_t sub = cmap + u32(record + 4);
            // The table stores twice the segment count.
            const int segments = u16(sub + 6) / 2;
            // Four parallel arrays of 16-bit values follow each other. The extra 2 skips the
            // padding word between the end codes and the start codes.
            const size_t ends = sub + 14, starts = ends + 2 * segments + 2, deltas = starts + 2 * segments,
                         ranges = deltas + 2 * segments;
            for (int s = 0; s < segments; s++) {
                if (p_code > u16(ends + 2 * s) || p_code < u16(starts + 2 * s)) {
                    continue;
                }
                const int range = u16(ranges + 2 * s);
                if (range == 0) {
                    // The delta wraps modulo 65536, which is how a negative shift is stored: 'A'
                    // is 65, and with a delta of -64, held as 65472, the sum 65537 becomes glyph
                    // 1.
                    return (p_code + u16(deltas + 2 * s)) & 0xFFFF;
                }
                // A non-zero range offset is counted from the address of its own entry in the
                // ranges array, hence the ranges + 2 * s in the sum.
                const size_t at = ranges + 2 * s + range + 2 * (p_code - u16(starts + 2 * s));
                const int g = u16(at);
                // A 0 in the glyph array means unmapped and must stay 0. Adding the delta would
                // turn it into some other glyph.
                return g == 0 ? 0 : (g + u16(deltas + 2 * s)) & 0xFFFF;
            }
        }
        return 0;
    }
    int advance_units(uint32_t p_code) const {
        const int g = glyph(p_code);
        // The number of full records in hmtx. Glyphs beyond it have no advance of their own and
        // repeat that of the last record.
        const int metrics = u16(table("hhea") + 34);
        return u16(table("hmtx") + 4 * (g < metrics ? g : metrics - 1));
    }
    // The pair's value of the format-0 'kern' subtable, font units.
    int kerning_units(uint32_t p_left, uint32_t p_right) const {
        // Relies on table() returning 0 for a font without kerning, which then counts as a value
        // of 0 for any pair.
        const size_t kern = table("kern");
        if (!kern) {
            return 0;
        }
        // Skips the 4-byte table header and looks at the first subtable only. Its pairs start at
        // byte 14 and take 6 bytes each: left glyph, right glyph, value.
        const size_t sub = kern + 4;
        const int pairs = u16(sub + 6);
        const int left = glyph(p_left), right = glyph(p_right);
        for (int i = 0; i < pairs; i++) {
            const size_t pair = sub + 14 + 6 * i;
            if (u16(pair) == left && u16(pair + 2) == right) {
                return s16(pair + 4);
            }
        }
        return 0;
    }
};

const TrueTypeTables &dejavu() {
    // Read from disk on the first call and kept for the rest of the run, so the tests can hold the
    // reference.
    static TrueTypeTables tables(DEJAVU);
    return tables;
}

// FreeType's whole-pixel rounding of a 26.6 value.
double pixel_round(double p_26_6) {
    // A pixel is 64 units. Adding half a pixel and taking the floor rounds negative values
    // properly too: 100 becomes 128, and -100 becomes -128, where a truncating division would give
    // -64.
    return std::floor((p_26_6 + 32) / 64) * 64;
}

// Hinting is off unless a test asks for it, because hinted advances would no longer be the table
// values times the scale. Each call makes new data, so tests do not share cached sizes or glyph
// pages.
Ref<DynamicFontData> dejavu_data(DynamicFontData::Hinting p_hinting = DynamicFontData::HINTING_NONE) {
    Ref<DynamicFontData> data;
    data.instance();
    data->set_font_path(DEJAVU);
    data->set_hinting(p_hinting);
    return data;
}

Ref<DynamicFont> dejavu_font(int p_size, DynamicFontData::Hinting p_hinting = DynamicFontData::HINTING_NONE) {
    Ref<DynamicFont> font;
    font.instance();
    font->set_size(p_size);
    font->set_font_data(dejavu_data(p_hinting));
    return font;
}

// The casts wrap silently, so callers must keep the size within 16 bits and the outline within 8.
// The other fields of the key keep their defaults.
FontCacheKey key_of(int p_size, int p_outline = 0) {
    FontCacheKey key;
    key.set_size(uint16_t(p_size));
    key.set_outline_size(uint8_t(p_outline));
    return key;
}

// Reads the item's command list inside the canvas server, since a drawn glyph shows up there as a
// rectangle. The comparison adds 1 or 0 for each command.
int rect_commands(RID p_item) {
    int count = 0;
    const auto &commands = VisualComponents::canvas->canvas_item_owner.get(p_item)->commands;
    for (int i = 0; i < commands.size(); i++) {
        count += commands[i]->type == RasterizerCanvas::Item::Command::TYPE_RECT;
    }
    return count;
}

// Counts "changed" signals from its construction on. The constructor empties the event log and
// count() returns everything in it, so a second live counter would spoil the first one's figure.
struct ChangedCount {
    SignalLogger *logger = memnew(SignalLogger);
    explicit ChangedCount(Object *p_source) {
        logger->watch(p_source, "changed", "changed");
        event_log().clear();
    }
    ~ChangedCount() { memdelete(logger); }
    size_t count() const { return event_log().events.size(); }
};

// Real files: the fonts are read from the system's font folder.
class DynamicFontTest : public ResourceFilesTest {
protected:
    void SetUp() override {
        ResourceFilesTest::SetUp();
        // A fatal failure here makes the test framework skip the test body, so no table lookup
        // runs on an empty byte array.
        ASSERT_TRUE(dejavu().valid()) << DEJAVU;
    }
    void TearDown() override {
        // The factor is a global that outlives the test. Left at 2 or NaN it would alter the sizes
        // measured by the tests that follow.
        global_font_oversampling = 1;
        ResourceFilesTest::TearDown();
    }
};

} // namespace

// -- DynamicFontData and its loader ----------------------------------------------------------------

TEST_F(DynamicFontTest, DataDefaultsAndLoader) {
    Ref<DynamicFontData> data;
    data.instance();
    EXPECT_TRUE(data->is_antialiased());
    EXPECT_EQ(data->get_hinting(), DynamicFontData::HINTING_NORMAL);
    // 0 means no override: the global factor applies.
    EXPECT_EQ(data->get_override_oversampling(), 0);
    EXPECT_TRUE(data->get_font_path().empty());

    Ref<ResourceFormatLoaderDynamicFont> loader;
    loader.instance();
    // The type follows from the extension alone, whatever its case. The path need not exist.
    EXPECT_EQ(loader->get_resource_type("a/b.TTF"), "DynamicFontData");
    EXPECT_EQ(loader->get_resource_type("a/b.woff2"), "DynamicFontData");
    EXPECT_EQ(loader->get_resource_type("a/b.fnt"), "");
    Error err = FAILED;
    const Ref<DynamicFontData> missing = loader->load("/nonexistent/font.ttf", "", &err);
    // Loading only records the path, so a missing file is no error yet. The file is opened when an
    // object for a size is requested, and the report comes then.
    EXPECT_EQ(err, OK);
    ASSERT_TRUE(missing.is_valid());
    EXPECT_EQ(missing->get_font_path(), "/nonexistent/font.ttf");

    ReportCounter reports;
    const Ref<DynamicFontAtSize> at_size = missing->_get_dynamic_font_at_size(key_of(16));
    EXPECT_FALSE(at_size->is_loaded());
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "Cannot open font file '/nonexistent/font.ttf'.");
    const Vector<Ref<DynamicFontAtSize>> none;
    // A face that failed to load still answers: characters measure 1 x 1, texture rectangles are
    // empty and drawing advances by 0. Callers therefore need no check of their own.
    EXPECT_EQ(at_size->get_char_size('a', 0, none), Size2(1, 1));
    EXPECT_EQ(at_size->get_char_tx_uv_rect('a', 0, none), Rect2());
    EXPECT_EQ(at_size->draw_char(RID(), Point2(), 'a', 0, Color(), none, false, false), 0);
    EXPECT_EQ(at_size->get_available_chars(), "");

    reports.clear();
    Ref<DynamicFontData> empty;
    empty.instance();
    EXPECT_FALSE(empty->_get_dynamic_font_at_size(key_of(16))->is_loaded());
    EXPECT_EQ(reports.last().message, "DynamicFont uninitialized.");
}

TEST_F(DynamicFontTest, AtSizeObjectsAreSharedByKey) {
    const Ref<DynamicFontData> data = dejavu_data();
    // Equal to the plain key except for the filter flag, which is enough to get a separate object.
    FontCacheKey filtered = key_of(16);
    filtered.set_use_filter(true);
    Ref<DynamicFontAtSize> a = data->_get_dynamic_font_at_size(key_of(16));
    Ref<DynamicFontAtSize> b = data->_get_dynamic_font_at_size(key_of(16));
    Ref<DynamicFontAtSize> c = data->_get_dynamic_font_at_size(filtered);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_TRUE(a->is_loaded());
    // The data does not keep its cached objects alive. Dropping the last two references removes
    // the plain key, while c still holds the filtered one.
    a.unref();
    b.unref();
    EXPECT_FALSE(data->has_cached_key(key_of(16)));
    EXPECT_TRUE(data->has_cached_key(filtered));
}

// -- Measures against the font's own tables --------------------------------------------------------

TEST_F(DynamicFontTest, AdvancesAndLineMetricsComeFromTheFontTables) {
    // At 32 pixels and 2048 units per em the scale is exactly 1/64 pixel per unit.
    const TrueTypeTables &tt = dejavu();
    // The later exact comparisons rest on this: 32 x 64 / 2048 makes one 26.6 unit of each font
    // unit, so no advance loses a fraction.
    ASSERT_EQ(tt.units_per_em(), 2048);
    const Ref<DynamicFont> font = dejavu_font(32);
    const double scale = 32.0 * 64 / tt.units_per_em(); // 26.6 units per font unit
    const double ascent = (tt.rounds_ppem() ? pixel_round(tt.ascender() * scale) : tt.ascender() * scale) / 64;
    // The table gives the descender as a negative number below the baseline, while the font
    // reports a positive distance.
    const double descent = -(tt.rounds_ppem() ? pixel_round(tt.descender() * scale) : tt.descender() * scale) / 64;
    EXPECT_FLOAT_EQ(font->get_ascent(), ascent);
    EXPECT_FLOAT_EQ(font->get_descent(), descent);
    EXPECT_FLOAT_EQ(font->get_height(), ascent + descent);

    for (char32_t c : {U'A', U'W', U'i', U' ', U'\u00e9'}) {
        // A next character of 0 means that nothing follows, so this is the bare advance without
        // kerning.
        const Size2 size = font->get_char_size(c, 0);
        EXPECT_FLOAT_EQ(size.x, tt.advance_units(c) * scale / 64) << uint32_t(c);
        EXPECT_FLOAT_EQ(size.y, ascent + descent);
    }
    // Kerning: the pair's value scaled and rounded to whole pixels.
    const int kern = tt.kerning_units('A', 'V');
    // With a value of 0 the comparisons below would pass even if kerning were ignored.
    ASSERT_NE(kern, 0);
    EXPECT_FLOAT_EQ(font->get_char_size('A', 'V').x, (tt.advance_units('A') * scale + pixel_round(kern * scale)) / 64);
    // Kerning is added once, to the 'A'. The 'V' has no successor and contributes its plain
    // advance.
    EXPECT_FLOAT_EQ(font->get_string_size("AV").x,
                    (tt.advance_units('A') * scale + pixel_round(kern * scale) + tt.advance_units('V') * scale) / 64);
}

// A factor of 2 doubles the pixels of the glyph and its page but must not change the reported
// sizes, so texture rectangles are in raster pixels and the other measures are divided by the
// factor.
TEST_F(DynamicFontTest, OversamplingRasterisesLargerAndMeasuresTheSame) {
    const TrueTypeTables &tt = dejavu();
    const Ref<DynamicFont> font = dejavu_font(16);
    const Ref<DynamicFontData> data = font->get_font_data();
    data->set_override_oversampling(2);
    ASSERT_EQ(font->get_main_at_size()->get_oversampling(), 2);
    // Rasterised at 32 pixels (exact scale), handed out in 16-pixel units.
    EXPECT_FLOAT_EQ(font->get_char_size('W').x, tt.advance_units('W') / 64.0 / 2);
    const Rect2 uv = font->get_char_tx_uv_rect('W', 0, false);
    EXPECT_EQ(font->get_char_tx_size('W', 0, false), uv.size / 2);
    EXPECT_EQ(font->get_char_texture_size('W', 0, false), Size2(256, 256)); // 16 x 2 x 8

    data->set_override_oversampling(0); // the global factor again
    EXPECT_EQ(font->get_main_at_size()->get_oversampling(), 1);
    EXPECT_EQ(font->get_main_at_size()->get_page_count(), 0); // pages dropped with the reload
}

TEST_F(DynamicFontTest, OversamplingFactorsAreKeptFinite) {
    // A factor too large to multiply into the pixel, page and stroker sizes is held at the cap;
    // the measures stay those of the font's 16-pixel units (1/128 pixel per font unit).
    const TrueTypeTables &tt = dejavu();
    // The first value is finite but overflows integer sizes once multiplied, the second is
    // infinite from the start. Both must end at the same cap.
    for (float factor : {1e30f, INFINITY}) {
        const Ref<DynamicFont> font = dejavu_font(16);
        font->set_outline_size(1);
        font->get_font_data()->set_override_oversampling(factor);
        const Ref<DynamicFontAtSize> at_size = font->get_main_at_size();
        ASSERT_TRUE(at_size->is_loaded());
        EXPECT_EQ(at_size->get_oversampling(), DynamicFontData::MAX_OVERSAMPLING);
        // Compared with a tolerance of 1/64, since the advance is scaled up for the raster size
        // and divided down again.
        EXPECT_NEAR(font->get_char_size('W').x, tt.advance_units('W') / 128.0, 1.0 / 64) << factor;
        EXPECT_TRUE(std::isfinite(font->get_ascent()));
        EXPECT_EQ(font->get_char_texture_size('.', 0, false), Size2(4096, 4096)); // 16 x 64 x 8, capped
        EXPECT_TRUE(std::isfinite(font->get_char_tx_size('.', 0, true).x));
    }
    // NaN fails ordinary comparisons, so a plain upper limit would let it through. It has to count
    // as 1. TearDown restores the global.
    global_font_oversampling = NAN;
    const Ref<DynamicFont> font = dejavu_font(16);
    EXPECT_EQ(font->get_main_at_size()->get_oversampling(), 1);
}

// -- DynamicFont -----------------------------------------------------------------------------------

TEST_F(DynamicFontTest, NewFontAndSizes) {
    Ref<DynamicFont> font;
    font.instance();
    EXPECT_EQ(font->get_size(), 16);
    EXPECT_EQ(font->get_outline_size(), 0);
    EXPECT_EQ(font->get_outline_color(), Color(1, 1, 1, 1));
    EXPECT_FALSE(font->get_use_mipmaps());
    // Without font data the measures are the same placeholders of 1 that a face which failed to
    // load gives.
    EXPECT_EQ(font->get_height(), 1);
    EXPECT_EQ(font->get_ascent(), 1);
    EXPECT_EQ(font->get_char_size('a'), Size2(1, 1));
    EXPECT_EQ(font->get_available_chars(), "");
    EXPECT_EQ(font->draw_char(RID(), Point2(), 'a'), 0);

    // Sizes the 16-bit key cannot hold are refused before anything is stored.
    const Ref<DynamicFont> sized = dejavu_font(16);
    // Kept to compare identity: a refused size must leave the very same object in place, not build
    // an equal one.
    const Ref<DynamicFontAtSize> at_16 = sized->get_main_at_size();
    ReportCounter reports;
    for (int size : {0, 65556, -3}) { // 65556 would be 20 in 16 bits
        sized->set_size(size);
        EXPECT_EQ(sized->get_size(), 16) << size;
        EXPECT_EQ(sized->get_main_at_size(), at_16);
    }
    EXPECT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.error(0), "Condition \"p_size < 1 || p_size > 0xFFFF\" is true.");
    sized->set_size(65535);
    EXPECT_EQ(sized->get_size(), 65535);

    sized->set_outline_size(256);
    // 256 and -1 lie just outside the 8-bit outline field. Neither may leave an outline behind,
    // which has_outline() confirms.
    sized->set_outline_size(-1);
    EXPECT_EQ(reports.last().error, "Condition \"p_size < 0 || p_size > (255)\" is true.");
    EXPECT_FALSE(sized->has_outline());
    sized->set_outline_size(3);
    EXPECT_TRUE(sized->has_outline());
}

TEST_F(DynamicFontTest, FallbacksSurviveChangesWithoutFontData) {
    Ref<DynamicFont> font;
    font.instance();
    font->add_fallback(dejavu_data());
    font->add_fallback(dejavu_data());
    // Every setter that rebuilds the cache, without font data.
    font->set_size(32);
    // The fallbacks were added while the font had no data to rebuild from, and each of these calls
    // must still leave both of them in the list.
    font->set_use_filter(true);
    font->set_use_mipmaps(true);
    font->set_outline_size(2);
    font->set_outline_size(0);
    font->set_font_data(Ref<DynamicFontData>());
    EXPECT_EQ(font->get_fallback_count(), 2);

    // A main face without the character: the fallback measures it.
    Ref<DynamicFontData> mono;
    mono.instance();
    mono->set_font_path("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
    mono->set_hinting(DynamicFontData::HINTING_NONE);
    font->set_font_data(mono);
    const TrueTypeTables mono_tables("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
    // Looks for a character that the main face lacks and the fallback has. The search stops at
    // 0xFFFF because glyph() reads a 16-bit map, and the assertion after the loop catches a search
    // that found none.
    char32_t only_in_sans = 0x100;
    while (only_in_sans < 0xFFFF && !(dejavu().glyph(only_in_sans) && !mono_tables.glyph(only_in_sans))) {
        only_in_sans++;
    }
    ASSERT_LT(only_in_sans, 0xFFFFu);
    // The size of 32 set before any data was present still applies, so the advance is the table
    // value divided by 64.
    EXPECT_FLOAT_EQ(font->get_char_size(only_in_sans).x, dejavu().advance_units(only_in_sans) / 64.0);
    // Only the width comes from the fallback. The line height stays that of the main face, so
    // mixed text keeps one line height.
    EXPECT_EQ(font->get_char_size(only_in_sans).y, font->get_main_at_size()->get_height());
}

TEST_F(DynamicFontTest, FallbackPropertiesAndSpacing) {
    Ref<DynamicFont> font = dejavu_font(16);
    font->add_fallback(dejavu_data());
    font->add_fallback(dejavu_data());
    const Ref<DynamicFontData> third = dejavu_data();
    bool handled = false;
    // Setting the index just past the end appends, here as the third entry.
    font->set("fallback/2", Variant(third.ptr()), &handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(font->get_fallback(2), third);
    // Setting a null value removes the entry and moves the later ones down, so the third entry is
    // now at index 1.
    font->set("fallback/0", Variant(), &handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(font->get_fallback_count(), 2);
    EXPECT_EQ(font->get_fallback(1), third);
    bool valid = true;
    // The index equal to the count is valid to read and holds a null object. Beyond it, as with 7
    // below, the property is not handled.
    const Variant empty_slot = font->get("fallback/2", &valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(empty_slot.get_type(), Variant::OBJECT);
    EXPECT_EQ(empty_slot.operator Object *(), nullptr);
    font->set("fallback/7", Variant(third.ptr()), &handled);
    EXPECT_FALSE(handled);
    List<PropertyInfo> properties;
    font->get_property_list(&properties);
    std::vector<std::string> names;
    for (const List<PropertyInfo>::Element *e = properties.front(); e; e = e->next()) {
        names.push_back(text(e->get().name));
    }
    const auto font_data_at = std::find(names.begin(), names.end(), "font_data");
    ASSERT_NE(font_data_at, names.end());
    // Two fallbacks are listed as three properties, the last being the empty slot, and they come
    // directly after font_data.
    EXPECT_EQ(std::vector<std::string>(font_data_at + 1, font_data_at + 4),
              (std::vector<std::string>{"fallback/0", "fallback/1", "fallback/2"}));
    EXPECT_EQ(std::find(names.begin(), names.end(), "fallback/3"), names.end());

    ReportCounter reports;
    // An index past the end, a negative index and null data: each is reported once and changes
    // nothing.
    font->set_fallback(5, third);
    font->remove_fallback(-1);
    font->add_fallback(Ref<DynamicFontData>());
    ASSERT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.error(2), "Condition \"p_data.is_null()\" is true.");

    const float plain = font->get_char_size(' ').x;
    const float a = font->get_char_size('a').x;
    ChangedCount changed(font.ptr());
    font->set_spacing(DynamicFont::SPACING_CHAR, 2);
    font->set_spacing(DynamicFont::SPACING_SPACE, 3);
    font->set_spacing(DynamicFont::SPACING_TOP, 1);
    font->set_spacing(9, 5);
    // The unknown spacing type 9 also emits the signal, although no value is stored for it, hence
    // 4 and not 3.
    EXPECT_EQ(changed.count(), 4u);
    EXPECT_EQ(font->get_spacing(9), 0);
    // A space takes both values, 2 + 3, even with nothing after it. The 'a' gets the character
    // spacing only when another character follows, as the next two checks show.
    EXPECT_FLOAT_EQ(font->get_char_size(' ').x, plain + 5);
    EXPECT_FLOAT_EQ(font->get_char_size('a', 0).x, a);
    const Vector<Ref<DynamicFontAtSize>> none;
    EXPECT_FLOAT_EQ(font->get_char_size('a', 'b').x, font->get_main_at_size()->get_char_size('a', 'b', none).x + 2);
    EXPECT_FLOAT_EQ(font->get_char_size(0xDE00, 'a').x, 2); // a lone low surrogate: nothing but the spacing
}

TEST_F(DynamicFontTest, DrawingWithAndWithoutOutline) {
    const Ref<DynamicFont> font = dejavu_font(16);
    const RID item = VisualServer::get_singleton()->canvas_item_create();
    const float advance = font->draw_char(item, Point2(), 'A', 0, Color(1, 1, 1), false);
    EXPECT_EQ(rect_commands(item), 1);
    // The outline pass returns the advance even when it draws nothing, so a caller can move the
    // pen the same way in both passes.
    EXPECT_EQ(font->draw_char(item, Point2(), 'A', 0, Color(1, 1, 1), true), advance); // no outline: nothing
    EXPECT_EQ(rect_commands(item), 1);

    font->set_outline_size(2);
    font->set_outline_color(Color(0, 0, 0, 0.5f));
    EXPECT_EQ(font->draw_char(item, Point2(), 'A', 0, Color(1, 1, 1), true), advance);
    ASSERT_EQ(rect_commands(item), 2);
    const auto &commands = VisualComponents::canvas->canvas_item_owner.get(item)->commands;
    // Commands are appended, so the last one is the outline just drawn. The cast is valid because
    // the item holds rectangles only.
    const auto *outline = static_cast<const RasterizerCanvas::Item::CommandRect *>(commands[commands.size() - 1]);
    // The colour passed in was white, so what reaches the command is the font's outline colour,
    // including its alpha.
    EXPECT_EQ(outline->modulate, Color(0, 0, 0, 0.5f));
    EXPECT_EQ(outline->texture, font->get_char_texture('A', 0, true));
    EXPECT_GT(font->get_char_tx_size('A', 0, true).x, font->get_char_tx_size('A', 0, false).x);
    // An RID is only a handle. The server keeps the item until it is freed explicitly.
    VisualServer::get_singleton()->free(item);
}

TEST_F(DynamicFontTest, ContoursAndAvailableCharacters) {
    const Ref<DynamicFont> font = dejavu_font(32);
    Dictionary contours = font->get_char_contours('L');
    const PoolVector3Array points = contours["points"];
    const PoolIntArray ends = contours["contours"];
    // 'L' is one closed contour of six corners: everything on the curve, above the baseline.
    ASSERT_EQ(ends.size(), 1);
    EXPECT_EQ(points.size(), 6);
    // The entries are the index of each contour's last point, not a count: 5 for six corners.
    EXPECT_EQ(ends[0], points.size() - 1);
    float lowest = 1;
    for (int i = 0; i < points.size(); i++) {
        EXPECT_EQ(points[i].z, Font::CONTOUR_CURVE_TAG_ON);
        // The sign is turned so that heights above the baseline are positive. Starting from 1, the
        // minimum drops below 0 only if some point lies under the baseline.
        lowest = MIN(lowest, -points[i].y);
    }
    EXPECT_GE(lowest, 0); // y grows downwards
    EXPECT_TRUE(bool(contours["orientation"]));
    EXPECT_TRUE(font->get_char_contours(0xDE00).empty());

    const String chars = font->get_available_chars();
    ASSERT_GT(chars.length(), 100);
    EXPECT_EQ(chars[0], ' ');
    for (int i = 1; i < chars.length(); i++) {
        // Strictly ascending order also rules out duplicates, which a merge of several character
        // maps could bring in.
        ASSERT_LT(uint32_t(chars[i - 1]), uint32_t(chars[i]));
    }
    EXPECT_NE(chars.find("A"), -1);
}

TEST_F(DynamicFontTest, RefreshReloadsEveryFontAtTheGlobalFactor) {
    const Ref<DynamicFont> font = dejavu_font(16);
    (void)font->get_char_size('A');
    // Measuring 'A' has already rasterised it onto a page. Without this the later page count of 0
    // would prove nothing.
    ASSERT_GT(font->get_main_at_size()->get_page_count(), 0);
    ChangedCount changed(font.ptr());
    global_font_oversampling = 2;
    // Static, and reaches the font without being handed it. The font must drop its old pages, take
    // the new factor and emit "changed" so that its users measure again.
    DynamicFont::refresh_oversampling();
    EXPECT_EQ(font->get_main_at_size()->get_oversampling(), 2);
    EXPECT_EQ(font->get_main_at_size()->get_page_count(), 0);
    EXPECT_GE(changed.count(), 1u);
    EXPECT_GE(DynamicFont::get_live_font_count(), 1);
}

// -- Glyph pages -----------------------------------------------------------------------------------

TEST_F(DynamicFontTest, GlyphsArePackedOnASkyline) {
    const Ref<DynamicFontData> data = dejavu_data();
    const Ref<DynamicFontAtSize> at_size = data->_get_dynamic_font_at_size(key_of(16));
    ASSERT_TRUE(at_size->is_loaded());
    std::vector<uint8_t> grey(12 * 10, 7);
    // The order is rows, width, pitch, so this glyph is 10 wide and 12 high.
    DynamicFontAtSize::GlyphBitmap bitmap{12, 10, 10, grey.data(), DynamicFontAtSize::PIXEL_MODE_GRAY};
    const DynamicFontAtSize::Character first = at_size->_bitmap_to_character(bitmap, 9, 1, 11);
    ASSERT_TRUE(first.found);
    // One pixel of margin surrounds each glyph. The cell is therefore 12 x 14 and the glyph starts
    // at (1, 1).
    EXPECT_EQ(first.uv_rect, Rect2(1, 1, 10, 12));
    ASSERT_EQ(at_size->get_page_count(), 1);
    const DynamicFontAtSize::GlyphPage &page = at_size->get_page(0);
    // 16 x 8 would be 128, so the page takes the smallest size, 256.
    EXPECT_EQ(page.page_size, 256);
    for (int k = 0; k < 12; k++) {
        // The skyline holds the first free row of each column. The cell raises columns 0 to 11 to
        // 14 and leaves column 12 at 0.
        EXPECT_EQ(page.column_heights[k], 14);
    }
    EXPECT_EQ(page.column_heights[12], 0);
    // Grey pages store two bytes a pixel, luminance and then alpha, and the coverage goes into
    // alpha. Untouched pixels are white with alpha 0, as the next two checks show, so filtering at
    // the edges does not darken the glyph.
    EXPECT_EQ(page.imgdata[(1 * 256 + 1) * 2 + 1], 7);
    EXPECT_EQ(page.imgdata[0], 255);
    EXPECT_EQ(page.imgdata[1], 0);
    // The 9 is the glyph's top above the baseline. Subtracted from the ascent, it gives the
    // distance down from the top of the line.
    EXPECT_FLOAT_EQ(first.top_offset, at_size->get_ascent() - 9);
    EXPECT_FLOAT_EQ(first.advance, 11);

    std::vector<uint8_t> eight(8 * 8, 1);
    bitmap = {8, 8, 8, eight.data(), DynamicFontAtSize::PIXEL_MODE_GRAY};
    const DynamicFontAtSize::Character second = at_size->_bitmap_to_character(bitmap, 0, 0, 8);
    // The 10 x 10 cell goes where the skyline is lowest, beside the first cell at row 0 and not on
    // top of it at row 14.
    EXPECT_EQ(second.uv_rect.position, Vector2(13, 1)); // cell at x 12, y 0

    // Mono bits, most significant first; BGRA to RGBA on a page of its own.
    const uint8_t mono_row[1] = {0xA0};
    bitmap = {1, 8, 1, mono_row, DynamicFontAtSize::PIXEL_MODE_MONO};
    const DynamicFontAtSize::Character mono = at_size->_bitmap_to_character(bitmap, 0, 0, 8);
    std::vector<int> bits;
    for (int j = 0; j < 8; j++) {
        const int x = int(mono.uv_rect.position.x) + j, y = int(mono.uv_rect.position.y);
        bits.push_back(at_size->get_page(0).imgdata[(y * 256 + x) * 2 + 1]);
    }
    EXPECT_EQ(bits, (std::vector<int>{255, 0, 255, 0, 0, 0, 0, 0}));
    const uint8_t bgra[4] = {10, 20, 30, 40};
    bitmap = {1, 1, 4, bgra, DynamicFontAtSize::PIXEL_MODE_BGRA};
    const DynamicFontAtSize::Character colour = at_size->_bitmap_to_character(bitmap, 0, 0, 1);
    // Asserted before the page is read: a four-byte glyph cannot go onto the two-byte page 0.
    ASSERT_EQ(colour.texture_idx, 1);
    const DynamicFontAtSize::GlyphPage &colour_page = at_size->get_page(1);
    EXPECT_EQ(colour_page.format, Image::FORMAT_RGBA8);
    const int at = (1 * colour_page.page_size + 1) * 4;
    EXPECT_EQ((std::vector<int>{colour_page.imgdata[at], colour_page.imgdata[at + 1], colour_page.imgdata[at + 2],
                                colour_page.imgdata[at + 3]}),
              (std::vector<int>{30, 20, 10, 40}));

    // Refused bitmaps reserve nothing.
    ReportCounter reports;
    bitmap = {1, 1, 1, eight.data(), 3};
    EXPECT_FALSE(at_size->_bitmap_to_character(bitmap, 0, 0, 1).found);
    EXPECT_EQ(reports.last().message, "Font uses unsupported pixel format: 3.");
    // With the margin the cell is 4097 wide, one more than the limit. The null buffer is never
    // read, because the size is refused first.
    bitmap = {1, 4095, 4095, nullptr, DynamicFontAtSize::PIXEL_MODE_GRAY};
    EXPECT_FALSE(at_size->_bitmap_to_character(bitmap, 0, 0, 1).found);
    EXPECT_EQ(reports.last().error, "Condition \"mw > 4096\" is true. Returned: Character::not_found()");
    EXPECT_EQ(at_size->get_page_count(), 2);
    bitmap = {0, 0, 0, nullptr, 3}; // an empty bitmap of any mode is placed like a space
    const DynamicFontAtSize::Character space = at_size->_bitmap_to_character(bitmap, 0, 0, 5);
    EXPECT_TRUE(space.found);
    EXPECT_EQ(space.rect.size, Size2());
}

TEST_F(DynamicFontTest, PageSearchUsesTheFormatRecordedWithThePage) {
    const Ref<DynamicFontAtSize> at_size = dejavu_data()->_get_dynamic_font_at_size(key_of(16));
    // A page made by the search has no texture until a glyph is written to it.
    const DynamicFontAtSize::PagePosition grey = at_size->_find_texture_pos_for_glyph(2, Image::FORMAT_LA8, 10, 12);
    EXPECT_EQ(grey.index, 0);
    EXPECT_TRUE(at_size->get_page(0).texture.is_null());
    const DynamicFontAtSize::PagePosition colour =
        at_size->_find_texture_pos_for_glyph(4, Image::FORMAT_RGBA8, 8, 8);
    EXPECT_EQ(colour.index, 1);
    // The search goes back to the first page of the right format with room, although a colour page
    // was added after it.
    EXPECT_EQ(at_size->_find_texture_pos_for_glyph(2, Image::FORMAT_LA8, 5, 5).index, 0);
    // A cell as wide as a page never goes into it.
    EXPECT_EQ(at_size->_find_texture_pos_for_glyph(2, Image::FORMAT_LA8, 256, 5).index, 2);
    // A cell of exactly 256 still gets a page of 256, once that page is new. A width of 300 needs
    // the next power of two, 512.
    EXPECT_EQ(at_size->get_page(2).page_size, 256);
    EXPECT_EQ(at_size->_find_texture_pos_for_glyph(2, Image::FORMAT_LA8, 300, 5).index, 3);
    EXPECT_EQ(at_size->get_page(3).page_size, 512);
}

// -- Colour faces with bitmap strikes --------------------------------------------------------------

namespace {

// Big-endian bytes of a font file made in the test.
struct FontBytes {
    std::vector<uint8_t> bytes;
    // Takes an int so that negative values can be written as they are: -64 becomes the bytes 0xFF
    // 0xC0.
    FontBytes &u16(int p_value) {
        bytes.push_back(uint8_t(p_value >> 8));
        bytes.push_back(uint8_t(p_value));
        return *this;
    }
    FontBytes &u32(uint32_t p_value) { return u16(int(p_value >> 16)).u16(int(p_value & 0xFFFF)); }
    FontBytes &tag(const char *p_tag) {
        bytes.insert(bytes.end(), p_tag, p_tag + 4);
        return *this;
    }
    FontBytes &zeros(int p_count) {
        bytes.insert(bytes.end(), p_count, 0);
        return *this;
    }
};

// A face with one colour bitmap strike (sbix, 64 pixels per em, no glyph images) and the character
// 'A'. A bitmap strike's width is the average character width of the OS/2 table scaled to the
// strike, so an average of 0 makes a strike 0 pixels wide.
std::vector<uint8_t> colour_strike_font(int p_average_width) {
    const int upem = 1024, glyphs = 2;
    // A map, because the table directory must be sorted by tag, and iterating it gives that order.
    std::map<std::string, FontBytes> t;
    t["head"].u32(0x10000).u32(0x10000).u32(0).u32(0x5F0F3CF5).u16(0x000B).u16(upem).zeros(16).u16(0).u16(0xFF38)
        .u16(1000).u16(800).u16(0).u16(8).u16(2).u16(0).u16(0);
    t["hhea"].u32(0x10000).u16(800).u16(0xFF38).u16(0).u16(1000).zeros(22).u16(glyphs);
    t["maxp"].u32(0x5000).u16(glyphs);
    t["hmtx"].u16(500).u16(0).u16(1000).u16(0);
    // Format 4: 'A' -> glyph 1, and the closing segment.
    FontBytes map;
    // The stated length of 32 covers these seven words and the nine that follow. The closing
    // segment, 0xFFFF with delta 1, wraps to glyph 0.
    map.u16(4).u16(32).u16(0).u16(4).u16(2).u16(0).u16(2);
    map.u16('A').u16(0xFFFF).u16(0).u16('A').u16(0xFFFF).u16(1 - 'A').u16(1).u16(0).u16(0);
    t["cmap"].u16(0).u16(1).u16(3).u16(1).u32(12);
    t["cmap"].bytes.insert(t["cmap"].bytes.end(), map.bytes.begin(), map.bytes.end());
    t["name"].u16(0).u16(0).u16(6);
    t["post"].u32(0x30000).zeros(28);
    // The second field is the average character width, the only value that differs between the
    // fonts made here.
    t["OS/2"].u16(1).u16(p_average_width).u16(400).u16(5).zeros(24).zeros(10).zeros(16).tag("VXL ").u16(0).u16('A')
        .u16('A').u16(800).u16(0xFF38).u16(0).u16(1000).u16(200).u32(1).u32(0);
    // One offset more than there are glyphs. Equal offsets mean that both glyphs have empty
    // outlines.
    t["loca"].u16(0).u16(0).u16(0);
    t["glyf"].u32(0);
    t["sbix"].u16(1).u16(1).u32(1).u32(12).u16(64).u16(72);
    for (int i = 0; i <= glyphs; i++) {
        // All offsets point just past the offset array, at 4 + 4 x 3 = 16. Two equal neighbours
        // mean an image of length 0.
        t["sbix"].u32(4 + 4 * (glyphs + 1)); // every glyph without an image
    }

    FontBytes file;
    file.u32(0x10000).u16(int(t.size())).u16(0).u16(0).u16(0);
    uint32_t offset = 12 + 16 * uint32_t(t.size());
    std::vector<uint8_t> body;
    for (auto &table : t) {
        // The offset is taken before the table is appended and the length excludes padding.
        // Checksums are left at 0.
        file.tag(table.first.c_str()).u32(0).u32(offset + uint32_t(body.size())).u32(uint32_t(table.second.bytes.size()));
        body.insert(body.end(), table.second.bytes.begin(), table.second.bytes.end());
        // Pads to a multiple of 4 so that the next table starts aligned: the 6 bytes of maxp
        // become 8.
        body.resize((body.size() + 3) & ~size_t(3));
    }
    file.bytes.insert(file.bytes.end(), body.begin(), body.end());
    return file.bytes;
}

} // namespace

TEST_F(DynamicFontTest, StrikesWithoutAWidthAreNotUsed) {
    Ref<DynamicFontData> usable;
    usable.instance();
    usable->set_font_path(write_bytes("usable.ttf", colour_strike_font(500)));
    // The strike is 500 x 64 / 1024 = 31 pixels wide (rounded): scaled by 16 / 31 at size 16.
    const Ref<DynamicFontAtSize> at_size = usable->_get_dynamic_font_at_size(key_of(16));
    ASSERT_TRUE(at_size->is_loaded());
    EXPECT_FLOAT_EQ(at_size->get_strike_scale(), 16.0f / 31);
    EXPECT_TRUE(std::isfinite(at_size->get_ascent()));

    Ref<DynamicFontData> zero_width;
    zero_width.instance();
    // An average of 0 gives a strike 0 pixels wide, and 16 / 0 would make the scale infinite. The
    // face has to be refused at load.
    zero_width->set_font_path(write_bytes("zero_width.ttf", colour_strike_font(0)));
    ReportCounter reports;
    Ref<DynamicFont> font;
    font.instance();
    font->set_font_data(zero_width);
    EXPECT_FALSE(font->get_main_at_size()->is_loaded());
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "Error loading font.");
    // The refused face leaves the font with the same measures of 1 as a font without data, so
    // nothing infinite reaches a layout.
    EXPECT_EQ(font->get_ascent(), 1);
    EXPECT_EQ(font->get_char_size('A'), Size2(1, 1));
}
