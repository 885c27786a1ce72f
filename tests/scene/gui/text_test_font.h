/*
 * Gives text tests a font whose layout can be worked out by hand: measuring and drawing use the
 * same advance, and each draw call is logged instead of rendered. The factory at the end hands out
 * a new instance with its own log.
 */
#ifndef VEXEL_TESTS_SCENE_GUI_TEXT_TEST_FONT_H
#define VEXEL_TESTS_SCENE_GUI_TEXT_TEST_FONT_H

// A font for the text controls' tests: every glyph `advance` wide (10 unless set), lines 12 high
// with 9 above the baseline and 3 below; it records every glyph it is asked to draw.

#include <vector>

#include "core/object/class_db.h"
#include "scene/resources/font.h"

class TextTestFont : public Font {
    VXCLASS(TextTestFont, Font);

public:
    struct Draw {
        char32_t chr;
        Point2 pos;
        Color color;
        bool outline;
    };
    float advance = 10;
    bool outline = false;
    // Mutable because draw_char() is const. Entries stay in call order and pile up until a test
    // clears them.
    mutable std::vector<Draw> draws;

    float get_height() const override { return 12; }
    float get_ascent() const override { return 9; }
    float get_descent() const override { return 3; }
    // Both characters are ignored, so there is no kerning: at advance 10, three glyphs measure 30.
    Size2 get_char_size(char32_t, char32_t) const override { return Size2(advance, 12); }
    bool is_distance_field_hint() const override { return false; }
    bool has_outline() const override { return outline; }
    float draw_char(RID, const Point2 &p_pos, char32_t p_char, char32_t, const Color &p_modulate,
                    bool p_outline) const override {
        // The braces fill Draw by position, so this order must match its fields.
        draws.push_back({p_char, p_pos, p_modulate, p_outline});
        return advance;
    }
    RID get_char_texture(char32_t, char32_t, bool) const override { return RID(); }
    Size2 get_char_texture_size(char32_t, char32_t, bool) const override { return Size2(); }
    Vector2 get_char_tx_offset(char32_t, char32_t, bool) const override { return Vector2(); }
    Size2 get_char_tx_size(char32_t, char32_t, bool) const override { return Size2(); }
    Rect2 get_char_tx_uv_rect(char32_t, char32_t, bool) const override { return Rect2(); }
};

inline Ref<TextTestFont> text_test_font() {
    // Repeated calls from several tests register the class just once.
    if (!ClassDB::class_exists("TextTestFont")) {
        ClassDB::register_class<TextTestFont>();
    }
    Ref<TextTestFont> font;
    font.instance();
    return font;
}

#endif // VEXEL_TESTS_SCENE_GUI_TEXT_TEST_FONT_H
