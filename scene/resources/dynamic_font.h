#ifndef VEXEL_DYNAMIC_FONT_H
#define VEXEL_DYNAMIC_FONT_H

// Fonts rasterised by FreeType from TrueType, OpenType and WOFF files.
// DynamicFontData: one font file and its size-independent options; it shares one
// DynamicFontAtSize per FontCacheKey among every font that asks for that combination.
// DynamicFontAtSize: one face at one pixel size, outline width, oversampling and texture choice,
// with its character records and the atlas pages its glyphs are packed into.
// DynamicFont: the Font that names a main data and fallbacks, a size, an outline and spacings.
// Glyphs are rasterised at size x oversampling pixels; every measure handed out is divided by the
// oversampling again, so text keeps its size in display units.

#include "core/image.h"
#include "core/io/resource.h"
#include "core/io/resource_loader.h"
#include "core/os/mutex.h"
#include "core/templates/hash_map.h"
#include "core/templates/map.h"
#include "core/templates/pair.h"
#include "core/templates/pool_vector.h"
#include "core/templates/self_list.h"
#include "scene/resources/font.h"
#include "scene/resources/texture.h"

struct FT_LibraryRec_;
struct FT_FaceRec_;
struct FT_Bitmap_;

// Size (bits 0-15), outline width (16-23), mipmaps (24) and filter (25) in one word; the spare bits
// stay 0 so that equal combinations are equal keys.
struct FontCacheKey {
    uint32_t key = 0;

    uint16_t size() const { return key & 0xFFFF; }
    uint8_t outline_size() const { return (key >> 16) & 0xFF; }
    bool use_mipmaps() const { return key & (1u << 24); }
    bool use_filter() const { return key & (1u << 25); }
    void set_size(uint16_t p_size) { key = (key & ~0xFFFFu) | p_size; }
    void set_outline_size(uint8_t p_size) { key = (key & ~0xFF0000u) | (uint32_t(p_size) << 16); }
    void set_use_mipmaps(bool p_use) { key = p_use ? key | (1u << 24) : key & ~(1u << 24); }
    void set_use_filter(bool p_use) { key = p_use ? key | (1u << 25) : key & ~(1u << 25); }

    bool operator<(const FontCacheKey &p_other) const { return key < p_other.key; }
    bool operator==(const FontCacheKey &p_other) const { return key == p_other.key; }
};

class DynamicFontAtSize;
class DynamicFont;

class DynamicFontData : public Resource {
    VXCLASS(DynamicFontData, Resource);

public:
    enum Hinting : int {
        HINTING_NONE,
        HINTING_LIGHT,
        HINTING_NORMAL,
    };

    // The oversampling factors at-size objects rasterise with are kept within (0, this].
    static constexpr float MAX_OVERSAMPLING = 64;

private:
    const uint8_t *font_memory = nullptr; // null until an at-size object read the file, then font_bytes
    int font_memory_size = 0;
    bool antialiased = true;
    bool force_autohinter = false;
    Hinting hinting = HINTING_NORMAL;
    Vector<uint8_t> font_bytes;
    float override_oversampling = 0; // not above 0: the global factor
    String font_path;
    // Every live at-size object of this data; they remove themselves when destroyed.
    Map<FontCacheKey, DynamicFontAtSize *> at_size_cache;

    friend class DynamicFontAtSize;
    friend class DynamicFont;

protected:
    static void _bind_methods();

public:
    // The shared at-size object of p_key, made and loaded on first use (loaded or not).
    Ref<DynamicFontAtSize> _get_dynamic_font_at_size(FontCacheKey p_key);

    void set_antialiased(bool p_antialiased);
    bool is_antialiased() const { return antialiased; }
    void set_font_path(const String &p_path);
    String get_font_path() const { return font_path; }
    void set_hinting(Hinting p_hinting);
    Hinting get_hinting() const { return hinting; }
    bool is_force_autohinter() const { return force_autohinter; }
    float get_override_oversampling() const { return override_oversampling; }
    // A new value makes every loaded at-size object of every dynamic font reload.
    void set_override_oversampling(float p_oversampling);

    // The factor an at-size object of this data rasterises with now.
    float get_effective_oversampling() const;
    bool has_cached_key(FontCacheKey p_key) const { return at_size_cache.find(p_key) != nullptr; }

    ~DynamicFontData() override;
};

class DynamicFontAtSize : public Reference {
    VXCLASS(DynamicFontAtSize, Reference);

public:
    struct Character {
        bool found = false;
        int texture_idx = -1; // page in textures; -1: none
        Rect2 rect;           // display units
        Rect2 uv_rect;        // pixels of the page
        float top_offset = 0; // from the top of the line down to the glyph's top
        float left_bearing = 0;
        float advance = 0;

        static Character not_found() { return Character(); }
    };

    // One atlas page. The page's format is kept here: its texture is empty until the first glyph
    // written to it is uploaded, and a failed first write leaves it so.
    struct GlyphPage {
        PoolVector<uint8_t> imgdata; // page_size x page_size pixels, 2 or 4 bytes each
        int page_size = 0;
        Image::Format format = Image::FORMAT_LA8;
        Vector<int> column_heights; // first free row of each column
        Ref<ImageTexture> texture;
    };

    struct PagePosition {
        int index = -1; // -1: no page
        int x = 0;
        int y = 0;
    };

    // FreeType's pixel modes of the bitmaps the pages take.
    enum {
        PIXEL_MODE_MONO = 1,
        PIXEL_MODE_GRAY = 2,
        PIXEL_MODE_BGRA = 7,
    };

    // A FreeType bitmap as the glyph writer reads it.
    struct GlyphBitmap {
        int rows = 0;
        int width = 0;
        int pitch = 0;
        const uint8_t *buffer = nullptr;
        int pixel_mode = 0;
    };

private:
    Mutex mutex;
    FT_LibraryRec_ *library = nullptr;
    FT_FaceRec_ *face = nullptr;
    float ascent = 1;
    float descent = 1;
    float glyph_margin = 1;
    float oversampling;
    float strike_scale = 1;
    uint32_t atlas_flags = 0;
    bool loaded = false;
    Vector<GlyphPage> textures;
    HashMap<uint32_t, Character> glyph_map;
    Ref<DynamicFontData> font_data;
    FontCacheKey key;

    friend class DynamicFontData;
    friend class DynamicFont;

    void _unload();
    uint32_t _load_flags() const;
    // Joins a surrogate pair into r_code; false for a lone low surrogate (nothing to answer).
    static bool _code_of(char32_t p_char, char32_t p_next, uint32_t &r_code, bool &r_pair);
    Character _build_outline_character(uint32_t p_code);
    float _kerning_between(const DynamicFontAtSize *p_owner, char32_t p_char, char32_t p_next) const;

public:
    Error _load();
    void _ensure_character(uint32_t p_code);
    Pair<const Character *, DynamicFontAtSize *> _find_char_with_font(
        uint32_t p_code, const Vector<Ref<DynamicFontAtSize>> &p_fallbacks);
    Character _bitmap_to_character(const GlyphBitmap &p_bitmap, int p_yofs, int p_xofs, float p_advance);
    PagePosition _find_texture_pos_for_glyph(int p_color_size, Image::Format p_format, int p_width, int p_height);

    bool is_loaded() const { return loaded; }
    float get_oversampling() const { return oversampling; }
    float get_strike_scale() const { return strike_scale; }
    FontCacheKey get_key() const { return key; }
    int get_page_count() const { return textures.size(); }
    const GlyphPage &get_page(int p_index) const { return textures[p_index]; }
    // The record of p_code, null when it was never asked for.
    const Character *get_character(uint32_t p_code) const { return glyph_map.getptr(p_code); }

    float get_height() const { return ascent + descent; }
    float get_ascent() const { return ascent; }
    float get_descent() const { return descent; }

    Size2 get_char_size(char32_t p_char, char32_t p_next, const Vector<Ref<DynamicFontAtSize>> &p_fallbacks) const;
    RID get_char_texture(char32_t p_char, char32_t p_next, const Vector<Ref<DynamicFontAtSize>> &p_fallbacks) const;
    Size2 get_char_texture_size(char32_t p_char, char32_t p_next,
                                const Vector<Ref<DynamicFontAtSize>> &p_fallbacks) const;
    Vector2 get_char_tx_offset(char32_t p_char, char32_t p_next,
                               const Vector<Ref<DynamicFontAtSize>> &p_fallbacks) const;
    Size2 get_char_tx_size(char32_t p_char, char32_t p_next, const Vector<Ref<DynamicFontAtSize>> &p_fallbacks) const;
    Rect2 get_char_tx_uv_rect(char32_t p_char, char32_t p_next,
                              const Vector<Ref<DynamicFontAtSize>> &p_fallbacks) const;
    float draw_char(RID p_canvas_item, const Point2 &p_pos, char32_t p_char, char32_t p_next, const Color &p_modulate,
                    const Vector<Ref<DynamicFontAtSize>> &p_fallbacks, bool p_advance_only, bool p_outline) const;
    // Every code of the face's character map, ascending, 0 left out; empty when not loaded.
    String get_available_chars() const;
    // Reloads at the factor now wanted when it differs; for loaded objects only.
    void reapply_oversampling();

    DynamicFontAtSize();
    ~DynamicFontAtSize() override;
};

class DynamicFont : public Font {
    VXCLASS(DynamicFont, Font);

public:
    enum SpacingType : int {
        SPACING_TOP,
        SPACING_BOTTOM,
        SPACING_CHAR,
        SPACING_SPACE,
    };

private:
    Ref<DynamicFontData> data;
    Ref<DynamicFontAtSize> data_at_size;
    Ref<DynamicFontAtSize> outline_data_at_size;
    Vector<Ref<DynamicFontData>> fallbacks;
    Vector<Ref<DynamicFontAtSize>> fallback_data_at_size;
    Vector<Ref<DynamicFontAtSize>> fallback_outline_data_at_size;
    FontCacheKey cache_id;
    FontCacheKey outline_cache_id;
    int spacing_top = 0;
    int spacing_bottom = 0;
    int spacing_char = 0;
    int spacing_space = 0;
    Color outline_color = Color(1, 1, 1);
    SelfList<DynamicFont> font_list;

    static Mutex dynamic_font_mutex;
    static SelfList<DynamicFont>::List *dynamic_fonts;

    void _reload_cache();

protected:
    static void _bind_methods();
    bool _set(const StringName &p_name, const Variant &p_value);
    bool _get(const StringName &p_name, Variant &r_ret) const;
    void _get_property_list(List<PropertyInfo> *p_list) const;

public:
    void set_font_data(const Ref<DynamicFontData> &p_data);
    Ref<DynamicFontData> get_font_data() const { return data; }
    // Sizes outside 1..65535 are refused before anything is stored.
    void set_size(int p_size);
    int get_size() const { return cache_id.size(); }
    void set_outline_size(int p_size);
    int get_outline_size() const { return outline_cache_id.outline_size(); }
    void set_outline_color(const Color &p_color);
    Color get_outline_color() const { return outline_color; }
    void set_use_mipmaps(bool p_enable);
    bool get_use_mipmaps() const { return cache_id.use_mipmaps(); }
    void set_use_filter(bool p_enable);
    bool get_use_filter() const { return cache_id.use_filter(); }
    void set_spacing(int p_type, int p_value);
    int get_spacing(int p_type) const;

    void add_fallback(const Ref<DynamicFontData> &p_data);
    void set_fallback(int p_idx, const Ref<DynamicFontData> &p_data);
    int get_fallback_count() const { return fallbacks.size(); }
    Ref<DynamicFontData> get_fallback(int p_idx) const;
    void remove_fallback(int p_idx);

    String get_available_chars() const;
    const Ref<DynamicFontAtSize> &get_main_at_size() const { return data_at_size; }
    const Ref<DynamicFontAtSize> &get_outline_at_size() const { return outline_data_at_size; }

    float get_height() const override;
    float get_ascent() const override;
    float get_descent() const override;
    Size2 get_char_size(char32_t p_char, char32_t p_next = 0) const override;
    bool is_distance_field_hint() const override { return false; }
    bool has_outline() const override { return outline_cache_id.outline_size() > 0; }
    float draw_char(RID p_canvas_item, const Point2 &p_pos, char32_t p_char, char32_t p_next = 0,
                    const Color &p_modulate = Color(1, 1, 1), bool p_outline = false) const override;
    RID get_char_texture(char32_t p_char, char32_t p_next, bool p_outline) const override;
    Size2 get_char_texture_size(char32_t p_char, char32_t p_next, bool p_outline) const override;
    Vector2 get_char_tx_offset(char32_t p_char, char32_t p_next, bool p_outline) const override;
    Size2 get_char_tx_size(char32_t p_char, char32_t p_next, bool p_outline) const override;
    Rect2 get_char_tx_uv_rect(char32_t p_char, char32_t p_next, bool p_outline) const override;
    Dictionary get_char_contours(char32_t p_char, char32_t p_next = 0) const override;

    // Re-rasterises every live dynamic font at the factor now wanted, then emits their "changed".
    static void refresh_oversampling();
    // The list of live fonts, made and freed with the scene classes.
    static void initialize_dynamic_fonts();
    static void finish_dynamic_fonts();
    static int get_live_font_count();

    DynamicFont();
    ~DynamicFont() override;
};

// The process-wide oversampling factor; the scene tree sets it, then calls refresh_oversampling.
extern float global_font_oversampling;

class ResourceFormatLoaderDynamicFont : public ResourceFormatLoader {
    VXCLASS(ResourceFormatLoaderDynamicFont, ResourceFormatLoader);

public:
    Ref<Resource> load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
    void get_recognized_extensions(List<String> *p_extensions) const override;
    bool handles_type(const String &p_type) const override;
    String get_resource_type(const String &p_path) const override;
};

VARIANT_ENUM_CAST(DynamicFontData::Hinting);
VARIANT_ENUM_CAST(DynamicFont::SpacingType);

#endif // VEXEL_DYNAMIC_FONT_H
