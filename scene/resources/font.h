#ifndef VEXEL_FONT_H
#define VEXEL_FONT_H

// Font: what text controls measure and draw characters with, in pixels. Every per-character query
// takes the character and the one that follows it (0 at the end of the text): the follower drives
// kerning, and a high surrogate followed by a low one is one supplementary character.
// BitmapFont: a font made of page textures and per-character rectangles, advances and offsets,
// with kerning pairs and a fallback font; read from BMFont text files (.fnt) by its loader.

#include "core/io/resource.h"
#include "core/io/resource_loader.h"
#include "core/math/color.h"
#include "core/math/rect2.h"
#include "core/templates/hash_map.h"
#include "core/templates/map.h"
#include "core/templates/rid.h"
#include "core/templates/vector.h"
#include "core/variant/dictionary.h"
#include "scene/resources/texture.h"

class Font : public Resource {
    VXCLASS(Font, Resource);

protected:
    static void _bind_methods();

    // Script entry points: characters travel as integers.
    Size2 _get_char_size_bind(int64_t p_char, int64_t p_next) const { return get_char_size(p_char, p_next); }
    float _draw_char_bind(RID p_canvas_item, const Point2 &p_pos, int64_t p_char, int64_t p_next,
                          const Color &p_modulate, bool p_outline) const {
        return draw_char(p_canvas_item, p_pos, p_char, p_next, p_modulate, p_outline);
    }
    RID _get_char_texture_bind(int64_t p_char, int64_t p_next, bool p_outline) const {
        return get_char_texture(p_char, p_next, p_outline);
    }
    Size2 _get_char_texture_size_bind(int64_t p_char, int64_t p_next, bool p_outline) const {
        return get_char_texture_size(p_char, p_next, p_outline);
    }
    Vector2 _get_char_tx_offset_bind(int64_t p_char, int64_t p_next, bool p_outline) const {
        return get_char_tx_offset(p_char, p_next, p_outline);
    }
    Size2 _get_char_tx_size_bind(int64_t p_char, int64_t p_next, bool p_outline) const {
        return get_char_tx_size(p_char, p_next, p_outline);
    }
    Rect2 _get_char_tx_uv_rect_bind(int64_t p_char, int64_t p_next, bool p_outline) const {
        return get_char_tx_uv_rect(p_char, p_next, p_outline);
    }
    Dictionary _get_char_contours_bind(int64_t p_char, int64_t p_next) const {
        return get_char_contours(p_char, p_next);
    }

public:
    // Tags of the points of get_char_contours.
    enum {
        CONTOUR_CURVE_TAG_ON = 1,
        CONTOUR_CURVE_TAG_OFF_CONIC = 0,
        CONTOUR_CURVE_TAG_OFF_CUBIC = 2,
    };

    virtual float get_height() const = 0;
    virtual float get_ascent() const = 0;
    virtual float get_descent() const = 0;
    // x: the advance of p_char kerned against p_next; y: a height (each font says which).
    virtual Size2 get_char_size(char32_t p_char, char32_t p_next = 0) const = 0;
    virtual bool is_distance_field_hint() const = 0;
    virtual bool has_outline() const { return false; }
    // Draws one glyph (only its outline when p_outline) with its baseline start at p_pos and
    // answers its advance, the same for both values of p_outline.
    virtual float draw_char(RID p_canvas_item, const Point2 &p_pos, char32_t p_char, char32_t p_next = 0,
                            const Color &p_modulate = Color(1, 1, 1), bool p_outline = false) const = 0;
    // Where the glyph draw_char would draw lies; empty values for a character without one.
    virtual RID get_char_texture(char32_t p_char, char32_t p_next, bool p_outline) const = 0;
    virtual Size2 get_char_texture_size(char32_t p_char, char32_t p_next, bool p_outline) const = 0;
    virtual Vector2 get_char_tx_offset(char32_t p_char, char32_t p_next, bool p_outline) const = 0;
    virtual Size2 get_char_tx_size(char32_t p_char, char32_t p_next, bool p_outline) const = 0;
    virtual Rect2 get_char_tx_uv_rect(char32_t p_char, char32_t p_next, bool p_outline) const = 0;
    // "points" (x, y, tag), "contours" (last point of each) and "orientation"; empty without one.
    virtual Dictionary get_char_contours(char32_t /*p_char*/, char32_t /*p_next*/ = 0) const { return Dictionary(); }

    // One line: the sum of the kerned advances, and the font height.
    Size2 get_string_size(const String &p_string) const;
    // Wrapped at spaces into p_width; the width answered is p_width.
    Size2 get_wordwrap_string_size(const String &p_string, float p_width) const;
    // One line from p_pos; a clip width of -1 draws the whole text. With an outline, the outline
    // pass first, then the glyphs of exactly the characters it drew.
    void draw(RID p_canvas_item, const Point2 &p_pos, const String &p_text, const Color &p_modulate = Color(1, 1, 1),
              int p_clip_w = -1, const Color &p_outline_modulate = Color(1, 1, 1)) const;
    void update_changes() { emit_changed(); }
};

// Draws a control's glyphs through a font. With an outlined font each glyph's outline is drawn at
// once and its body queued; finishing (or destroying) the drawer draws the queued bodies in order,
// so no outline covers a neighbouring glyph's body.
struct DeferredGlyphDrawer {
    struct PendingDraw {
        RID canvas_item;
        Point2 pos;
        char32_t chr = 0;
        char32_t next = 0;
        Color modulate;
    };

    const Ref<Font> &font; // the caller's holder: it outlives the drawer, which takes no reference
    Color modulate;        // of the outline pass
    bool has_outline = false;
    Vector<PendingDraw> pending_draws;

    DeferredGlyphDrawer(const Ref<Font> &p_font, const Color &p_modulate)
        : font(p_font), modulate(p_modulate), has_outline(p_font.is_valid() && p_font->has_outline()) {}
    DeferredGlyphDrawer(const DeferredGlyphDrawer &) = delete;
    DeferredGlyphDrawer &operator=(const DeferredGlyphDrawer &) = delete;
    ~DeferredGlyphDrawer() { finish(); }

    // The advance the font gives; 0 without a font.
    float draw_char(RID p_canvas_item, const Point2 &p_pos, char32_t p_char, char32_t p_next, const Color &p_color);
    // Draws the queued bodies and empties the queue.
    void finish();
};

class BitmapFont : public Font {
    VXCLASS(BitmapFont, Font);

public:
    struct Character {
        int texture_idx = -1; // page index; -1: nothing to draw, only an advance
        Rect2 rect;           // on the page, pixels; also the size the glyph is drawn at
        float v_align = 0;    // from the top of the line down to the glyph's top edge
        float h_align = 0;    // from the pen to the glyph's left edge
        float advance = 0;
    };

private:
    // Pages. A page of a .fnt file whose image failed to load keeps its slot, empty, so the pages
    // after it keep the numbers the characters name; add_texture never stores an empty one.
    Vector<Ref<Texture>> textures;
    HashMap<char32_t, Character> char_map;
    // Key: first character in the low 32 bits, second in the high ones; amounts are subtracted.
    Map<uint64_t, int> kerning_map;
    float height = 1;
    float ascent = 0;
    bool distance_field_hint = false;
    Ref<BitmapFont> fallback;

    static uint64_t _kerning_key(uint32_t p_first, uint32_t p_second) {
        return uint64_t(p_first) | (uint64_t(p_second) << 32);
    }
    // The entry of p_char (joined with p_next when they are a surrogate pair); r_pair tells which.
    // Null for a lone low surrogate (r_stop) and for a character this font lacks.
    const Character *_find(char32_t p_char, char32_t p_next, bool &r_pair, bool &r_stop) const;

protected:
    static void _bind_methods();

    void _set_chars(const PoolVector<int> &p_chars);
    PoolVector<int> _get_chars() const;
    void _set_kernings(const PoolVector<int> &p_kernings);
    PoolVector<int> _get_kernings() const;
    void _set_textures(const Array &p_textures);
    Array _get_textures() const;
    void _add_char_bind(int64_t p_char, int p_texture, const Rect2 &p_rect, const Vector2 &p_align, float p_advance) {
        add_char(p_char, p_texture, p_rect, p_align, p_advance);
    }
    void _add_kerning_pair_bind(int64_t p_first, int64_t p_second, int p_amount) {
        add_kerning_pair(p_first, p_second, p_amount);
    }
    int _get_kerning_pair_bind(int64_t p_first, int64_t p_second) const { return get_kerning_pair(p_first, p_second); }

public:
    // Reads a BMFont text file; ERR_FILE_NOT_FOUND leaves the font as it was.
    Error create_from_fnt(const String &p_path);

    void set_height(float p_height) { height = p_height; }
    float get_height() const override { return height; }
    void set_ascent(float p_ascent) { ascent = p_ascent; }
    float get_ascent() const override { return ascent; }
    float get_descent() const override { return height - ascent; }
    void set_distance_field_hint(bool p_distance_field);
    bool is_distance_field_hint() const override { return distance_field_hint; }

    void add_texture(const Ref<Texture> &p_texture);
    int get_texture_count() const { return textures.size(); }
    Ref<Texture> get_texture(int p_idx) const;
    // A negative advance takes the rectangle's width.
    void add_char(char32_t p_char, int p_texture, const Rect2 &p_rect, const Size2 &p_align = Size2(),
                  float p_advance = -1);
    bool has_char(char32_t p_char) const { return char_map.has(p_char); }
    int get_character_count() const { return char_map.size(); }
    // An amount of 0 removes a stored pair (and stores 0 for an absent one).
    void add_kerning_pair(char32_t p_first, char32_t p_second, int p_amount);
    int get_kerning_pair(char32_t p_first, char32_t p_second) const;

    // Refused when the chain from p_fallback leads back to this font.
    void set_fallback(const Ref<BitmapFont> &p_fallback);
    Ref<BitmapFont> get_fallback() const { return fallback; }

    Size2 get_char_size(char32_t p_char, char32_t p_next = 0) const override;
    float draw_char(RID p_canvas_item, const Point2 &p_pos, char32_t p_char, char32_t p_next = 0,
                    const Color &p_modulate = Color(1, 1, 1), bool p_outline = false) const override;
    RID get_char_texture(char32_t p_char, char32_t p_next, bool p_outline) const override;
    Size2 get_char_texture_size(char32_t p_char, char32_t p_next, bool p_outline) const override;
    Vector2 get_char_tx_offset(char32_t p_char, char32_t p_next, bool p_outline) const override;
    Size2 get_char_tx_size(char32_t p_char, char32_t p_next, bool p_outline) const override;
    Rect2 get_char_tx_uv_rect(char32_t p_char, char32_t p_next, bool p_outline) const override;

    String get_base_extension() const override { return "font"; }
    static void register_custom_data_to_otdb() { ClassDB::add_resource_base_extension("font", "BitmapFont"); }

    // Height 1, ascent 0, no pages, characters or pairs; the fallback stays.
    void clear();

    BitmapFont() { clear(); }
    ~BitmapFont() override;
};

class ResourceFormatLoaderBMFont : public ResourceFormatLoader {
    VXCLASS(ResourceFormatLoaderBMFont, ResourceFormatLoader);

public:
    Ref<Resource> load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
    void get_recognized_extensions(List<String> *p_extensions) const override;
    bool handles_type(const String &p_type) const override;
    String get_resource_type(const String &p_path) const override;
};

#endif // VEXEL_FONT_H
