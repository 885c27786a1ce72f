#ifndef VEXEL_FONT_H
#define VEXEL_FONT_H

// Font: what text controls measure and draw characters with, in pixels. BitmapFont: a font made
// of page textures and per-character rectangles, advances and offsets, with kerning pairs; the
// default theme builds its built-in font this way. Characters a font lacks measure 0 wide.

#include "core/io/resource.h"
#include "core/math/color.h"
#include "core/math/rect2.h"
#include "core/templates/hash_map.h"
#include "core/templates/rid.h"
#include "core/templates/vector.h"
#include "scene/resources/texture.h"

class Font : public Resource {
    VXCLASS(Font, Resource);

protected:
    static void _bind_methods();

public:
    virtual float get_height() const = 0;
    virtual float get_ascent() const = 0;
    virtual float get_descent() const = 0;
    // Width: the advance of p_char kerned against p_next (0: none); height: the font height.
    virtual Size2 get_char_size(char32_t p_char, char32_t p_next = 0) const = 0;
    virtual bool has_outline() const { return false; }
    virtual bool is_distance_field_hint() const { return false; }
    // Draws one glyph at the baseline start p_pos and answers its advance.
    virtual float draw_char(RID p_canvas_item, const Point2 &p_pos, char32_t p_char, char32_t p_next = 0,
                            const Color &p_modulate = Color(1, 1, 1), bool p_outline = false) const = 0;

    // One line: the sum of the kerned advances, and the font height.
    Size2 get_string_size(const String &p_string) const;
    // Character by character; a clip width of -1 draws the whole text.
    void draw(RID p_canvas_item, const Point2 &p_pos, const String &p_text, const Color &p_modulate = Color(1, 1, 1),
              int p_clip_w = -1, const Color &p_outline_modulate = Color(1, 1, 1)) const;
};

class BitmapFont : public Font {
    VXCLASS(BitmapFont, Font);

public:
    struct Character {
        int texture = -1; // page index; -1: nothing to draw
        Rect2 rect;       // on the page, pixels
        float v_align = 0;
        float h_align = 0;
        float advance = 0;
    };

private:
    Vector<Ref<Texture>> textures;
    HashMap<char32_t, Character> char_map;
    HashMap<uint64_t, int> kerning_map; // (first << 32 | second) -> pixels added to the advance
    float height = 1;
    float ascent = 0;

protected:
    static void _bind_methods();

public:
    void set_height(float p_height);
    float get_height() const override { return height; }
    void set_ascent(float p_ascent);
    float get_ascent() const override { return ascent; }
    float get_descent() const override { return height - ascent; }

    void add_texture(const Ref<Texture> &p_texture);
    int get_texture_count() const { return textures.size(); }
    Ref<Texture> get_texture(int p_index) const;
    // A negative advance takes the rectangle's width.
    void add_char(char32_t p_char, int p_texture, const Rect2 &p_rect, const Size2 &p_align = Size2(),
                  float p_advance = -1);
    bool has_char(char32_t p_char) const { return char_map.has(p_char); }
    int get_character_count() const { return char_map.size(); }
    void add_kerning_pair(char32_t p_a, char32_t p_b, int p_kerning);
    int get_kerning_pair(char32_t p_a, char32_t p_b) const;

    Size2 get_char_size(char32_t p_char, char32_t p_next = 0) const override;
    float draw_char(RID p_canvas_item, const Point2 &p_pos, char32_t p_char, char32_t p_next = 0,
                    const Color &p_modulate = Color(1, 1, 1), bool p_outline = false) const override;

    void clear();
};

#endif // VEXEL_FONT_H
