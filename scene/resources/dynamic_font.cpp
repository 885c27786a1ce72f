/*
 * Turns font files into glyph atlases through FreeType and answers size, texture and drawing
 * queries for single characters. DynamicFontData holds the font's path and bytes and hands out one
 * shared DynamicFontAtSize per key of size, outline and texture flags; that object owns the
 * FreeType face, the atlas pages and the glyph records. DynamicFont joins a main at-size object,
 * an optional outline one and their fallbacks, and adds spacing. A query goes from DynamicFont to
 * the at-size object, which rasterises the glyph on first use, looks through the fallbacks if it
 * is missing, and reads the record together with the object that owns its page.
 * initialize_dynamic_fonts must run before a font is constructed for refresh_oversampling to reach
 * that font.
 */
#include "scene/resources/dynamic_font.h"

#include <cmath>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_STROKER_H

#include "core/io/file_access.h"
#include "core/object/class_db.h"
#include "servers/visual_server.h"

// The factor for font data that sets no override above 0. At-size objects copy it when they are
// made, so after a change here they keep the old resolution until
// DynamicFont::refresh_oversampling runs.
float global_font_oversampling = 1.0f;

namespace {

// A factor at-size objects can rasterise with: above 0 and at most MAX_OVERSAMPLING, so that the
// pixel size, the page size and the stroker radius it multiplies stay within their integers.
float usable_oversampling(float p_factor) {
    // Written as a negated comparison so that NaN, for which each comparison is false, also ends
    // up as 1 together with zero and negative factors.
    if (!(p_factor > 0)) {
        return 1;
    }
    return p_factor > DynamicFontData::MAX_OVERSAMPLING ? DynamicFontData::MAX_OVERSAMPLING : p_factor;
}

// A product converted to an integer only once it is known to fit.
unsigned int clamped_uint(double p_value, unsigned int p_max) {
    // The negated comparison sends NaN to 0 along with zero and negative values.
    if (!(p_value > 0)) {
        return 0;
    }
    // The limit is tested before the cast, because converting a double that does not fit an
    // unsigned int is undefined behaviour.
    return p_value >= p_max ? p_max : (unsigned int)p_value;
}

} // namespace

// -- DynamicFontData -------------------------------------------------------------------------------

DynamicFontData::~DynamicFontData() {
    // The cache holds plain pointers, so clearing it frees no at-size object. Each of those
    // objects keeps a Ref to this data and closes its face before dropping it, so no open face
    // still reads font_bytes when they are released here.
    at_size_cache.clear();
    font_path = String();
    font_bytes.clear();
}

// An override above 0 wins over the global factor, and the result is limited afterwards. With a
// global factor of 1.5, an override of 2 gives 2 and an override of 0 gives 1.5.
float DynamicFontData::get_effective_oversampling() const {
    return usable_oversampling(override_oversampling > 0 ? override_oversampling : global_font_oversampling);
}

// Returns the object already cached for this key or builds and loads a new one, so fonts that ask
// for the same size and flags share one face and one set of pages. The map does not own what it
// stores: the entry lasts until the at-size destructor erases it. A failed load still returns an
// object, with loaded false, so callers must check that flag and not only the reference.
Ref<DynamicFontAtSize> DynamicFontData::_get_dynamic_font_at_size(FontCacheKey p_key) {
    if (Map<FontCacheKey, DynamicFontAtSize *>::Element *e = at_size_cache.find(p_key)) {
        return Ref<DynamicFontAtSize>(e->get());
    }
    Ref<DynamicFontAtSize> at_size;
    at_size.instance();
    // The data and the factor must be set before _load below, which reads both. This reference
    // also keeps the font bytes alive for as long as the face reads them.
    at_size->font_data = Ref<DynamicFontData>(this);
    at_size->oversampling = get_effective_oversampling();
    at_size_cache[p_key] = at_size.ptr();
    at_size->key = p_key;
    (void)at_size->_load(); // success shows in its loaded flag
    return at_size;
}

// The flag is read when a glyph is rasterised, so it acts on glyphs made from now on; records
// already in a glyph map stay as they are.
void DynamicFontData::set_antialiased(bool p_antialiased) {
    antialiased = p_antialiased;
}

// Opens nothing: the file is read by the first at-size object that loads while font_memory is
// still null.
void DynamicFontData::set_font_path(const String &p_path) {
    font_path = p_path;
}

// Read through _load_flags each time a glyph is loaded, so it applies to glyphs not yet in a glyph
// map.
void DynamicFontData::set_hinting(Hinting p_hinting) {
    hinting = p_hinting;
}

void DynamicFontData::set_override_oversampling(float p_oversampling) {
    // Leaving early on an equal value matters because the refresh below walks the whole list of
    // live fonts and makes them emit their changed signal.
    if (override_oversampling == p_oversampling) {
        return;
    }
    override_oversampling = p_oversampling;
    // The walk is not limited to fonts that use this data. At-size objects whose factor stays the
    // same return early from reapply_oversampling and keep their pages.
    DynamicFont::refresh_oversampling();
}

void DynamicFontData::_bind_methods() {
    ClassDB::bind_method("set_antialiased", &DynamicFontData::set_antialiased);
    ClassDB::bind_method("is_antialiased", &DynamicFontData::is_antialiased);
    ClassDB::bind_method("set_font_path", &DynamicFontData::set_font_path);
    ClassDB::bind_method("get_font_path", &DynamicFontData::get_font_path);
    ClassDB::bind_method("set_hinting", &DynamicFontData::set_hinting);
    ClassDB::bind_method("get_hinting", &DynamicFontData::get_hinting);
    ClassDB::bind_method("get_override_oversampling", &DynamicFontData::get_override_oversampling);
    ClassDB::bind_method("set_override_oversampling", &DynamicFontData::set_override_oversampling);

    const StringName data = "DynamicFontData";
    ClassDB::add_property(data, PropertyInfo(Variant::BOOL, "antialiased"), "set_antialiased", "is_antialiased");
    ClassDB::add_property(data, PropertyInfo(Variant::INT, "hinting", PROPERTY_HINT_ENUM, "None,Light,Normal"),
                          "set_hinting", "get_hinting");
    ClassDB::add_property(data, PropertyInfo(Variant::REAL, "override_oversampling"), "set_override_oversampling",
                          "get_override_oversampling");
    ClassDB::bind_integer_constant(data, "Hinting", "HINTING_NONE", HINTING_NONE);
    ClassDB::bind_integer_constant(data, "Hinting", "HINTING_LIGHT", HINTING_LIGHT);
    ClassDB::bind_integer_constant(data, "Hinting", "HINTING_NORMAL", HINTING_NORMAL);
    ClassDB::add_property(data,
                          PropertyInfo(Variant::STRING, "font_path", PROPERTY_HINT_FILE, "*.ttf,*.otf,*.woff,*.woff2"),
                          "set_font_path", "get_font_path");
}

// -- DynamicFontAtSize: face and metrics -----------------------------------------------------------

DynamicFontAtSize::DynamicFontAtSize() : oversampling(usable_oversampling(global_font_oversampling)) {}

// Closing the library also closes its face, so that must come before the reference to the font
// bytes goes. The cache entry must be erased before the unref too, since dropping the last
// reference destroys the data and the map with it. A load that failed has released its library
// already, which is why loaded guards the first step.
DynamicFontAtSize::~DynamicFontAtSize() {
    if (loaded) {
        FT_Done_FreeType(library);
    }
    if (font_data.is_valid()) {
        font_data->at_size_cache.erase(key);
    }
    font_data.unref();
}

// FT_Done_FreeType destroys the faces opened from the library, so face is merely set to null. The
// loaded flag is not touched here; reapply_oversampling clears it itself.
void DynamicFontAtSize::_unload() {
    FT_Done_FreeType(library);
    library = nullptr;
    face = nullptr;
}

// Opens a library, makes sure the font bytes are in memory, opens the face, picks a pixel size and
// derives the metrics. Failures after the library is open release it again, and loaded becomes
// true at the very end, so a half-finished load is never taken for a usable one. font_data, key
// and oversampling must be set before the call.
Error DynamicFontAtSize::_load() {
    int error = FT_Init_FreeType(&library);
    ERR_FAIL_COND_V_MSG(error != 0, ERR_CANT_CREATE, "Error initializing FreeType.");

    // The bytes are read once and shared by the at-size objects of this data. Memory that is
    // already set is used as it is, and with an empty path the check for null memory further down
    // reports the error.
    if (!font_data->font_memory && !font_data->font_path.empty()) {
        FileAccessRef f = FileAccess::open(font_data->font_path, FileAccess::READ);
        if (!f) {
            _unload();
            ERR_FAIL_V_MSG(ERR_CANT_OPEN, "Cannot open font file '" + font_data->font_path + "'.");
        }
        const uint64_t length = f->get_len();
        // The face's memory size is an int.
        if (length > 0x7FFFFFFF) {
            _unload();
            ERR_FAIL_V_MSG(ERR_FILE_CORRUPT, "Font file '" + font_data->font_path + "' is too large.");
        }
        if (font_data->font_bytes.resize(int(length)) != OK) {
            _unload();
            ERR_FAIL_V_MSG(ERR_OUT_OF_MEMORY, "Cannot read font file '" + font_data->font_path + "'.");
        }
        const uint64_t read = f->get_buffer(font_data->font_bytes.ptrw(), length);
        // After a short read the partial bytes are dropped and font_memory stays null, so a later
        // load reads the file again instead of opening a truncated font.
        if (read != length) {
            font_data->font_bytes.clear();
            _unload();
            ERR_FAIL_V_MSG(ERR_FILE_CORRUPT, "Cannot read font file '" + font_data->font_path + "'.");
        }
        // An empty file leaves font_memory null and therefore ends in the uninitialized error
        // below.
        if (length > 0) {
            // This points into font_bytes without copying, so the array must not be resized or
            // cleared while a face is open on it.
            font_data->font_memory = font_data->font_bytes.ptr();
            font_data->font_memory_size = int(length);
        }
    }

    if (!font_data->font_memory) {
        _unload();
        ERR_FAIL_V_MSG(ERR_UNCONFIGURED, "DynamicFont uninitialized.");
    }

    FT_Open_Args args = {};
    // FreeType reads a memory face in place for as long as the face lives; it does not copy the
    // buffer. The index 0 passed below selects the first face of the file.
    args.flags = FT_OPEN_MEMORY;
    args.memory_base = font_data->font_memory;
    args.memory_size = font_data->font_memory_size;
    error = FT_Open_Face(library, &args, 0, &face);
    if (error == FT_Err_Unknown_File_Format) {
        _unload();
        ERR_FAIL_V_MSG(ERR_FILE_CANT_OPEN, "Unknown font format.");
    }
    if (error) {
        _unload();
        ERR_FAIL_V_MSG(ERR_FILE_CANT_OPEN, "Error loading font.");
    }

    // The size in atlas pixels: a font of size 16 at a factor of 2 is rasterised at 32 pixels, and
    // the metrics are divided by 2 again afterwards.
    const float s = key.size() * oversampling;
    // Colour bitmap fonts come in fixed strikes and cannot be rasterised at any size, so the
    // strike nearest in width is selected and scaled when drawn.
    if (FT_HAS_COLOR(face) && face->num_fixed_sizes > 0) {
        // Strikes without a width cannot be scaled to a size: they are passed over.
        int best = -1;
        int best_distance = 0;
        for (int i = 0; i < face->num_fixed_sizes; i++) {
            const int width = face->available_sizes[i].width;
            if (width <= 0) {
                continue;
            }
            // The nearest width wins, and on a tie the earlier strike stays because the comparison
            // is strict. For size 40 with strikes 32 and 64 the distances are 8 and 24, so 32 is
            // chosen.
            const int distance = std::abs(int(key.size()) - width);
            if (best < 0 || distance < best_distance) {
                best = i;
                best_distance = distance;
            }
        }
        if (best < 0) {
            _unload();
            ERR_FAIL_V_MSG(ERR_FILE_CANT_OPEN, "Error loading font.");
        }
        // Size 16 at a factor of 2 with a strike 128 wide gives 32 / 128 = 0.25. Together with the
        // later division by the factor, one strike pixel measures 0.125 units, which is 16 / 128.
        strike_scale = s / float(face->available_sizes[best].width);
        (void)FT_Select_Size(face, best);
    } else {
        // At most 65535 x MAX_OVERSAMPLING pixels.
        (void)FT_Set_Pixel_Sizes(face, 0, clamped_uint(s, 0xFFFFFFu));
    }

    // FreeType gives these metrics in 1/64 pixel at the rasterised size, so they are divided back
    // to layout units. With a strike_scale of 1 and a factor of 2, an ascender of 1920 is 30
    // pixels and an ascent of 15. The descender is negative below the baseline and is negated in
    // the next line to make descent a positive length.
    ascent = float((face->size->metrics.ascender / 64.0) / oversampling * strike_scale);
    descent = float((-face->size->metrics.descender / 64.0) / oversampling * strike_scale);
    atlas_flags = (key.use_mipmaps() ? uint32_t(Texture::FLAG_MIPMAPS) : 0u) | (key.use_filter() ? uint32_t(Texture::FLAG_FILTER) : 0u);
    loaded = true;
    return OK;
}

// Rebuilds the face for a changed factor. Pages and records must go as well, because their
// rectangles and pixels belong to the old resolution; glyphs come back one by one as they are
// asked for. The object has to be loaded when this is called, since _unload closes its library,
// and pointers to earlier glyph records are invalid afterwards.
void DynamicFontAtSize::reapply_oversampling() {
    const float wanted = font_data.is_valid() ? font_data->get_effective_oversampling()
                                              : usable_oversampling(global_font_oversampling);
    if (wanted == oversampling) {
        return;
    }
    _unload();
    textures.clear();
    glyph_map.clear();
    oversampling = wanted;
    // Cleared before loading, so that if _load fails the object stays marked as unusable and its
    // queries give their unloaded answers.
    loaded = false;
    (void)_load();
}

uint32_t DynamicFontAtSize::_load_flags() const {
    // Colour faces return here, so hinting and the forced autohinter do not apply to them.
    if (FT_HAS_COLOR(face)) {
        return FT_LOAD_COLOR;
    }
    uint32_t flags = FT_LOAD_TARGET_NORMAL;
    switch (font_data->hinting) {
        case DynamicFontData::HINTING_NONE: flags = FT_LOAD_NO_HINTING; break;
        case DynamicFontData::HINTING_LIGHT: flags = FT_LOAD_TARGET_LIGHT; break;
        default: break;
    }
    if (font_data->force_autohinter) {
        flags |= FT_LOAD_FORCE_AUTOHINT;
    }
    return flags;
}

// Turns one UTF-16 unit and its successor into a code point. A high surrogate followed by a low
// one gives the combined code and sets r_pair, which tells callers that p_next is part of this
// character and must not be kerned against. A high surrogate without a partner is passed on as its
// own code.
bool DynamicFontAtSize::_code_of(char32_t p_char, char32_t p_next, uint32_t &r_code, bool &r_pair) {
    r_pair = false;
    if (p_char >= 0xD800 && p_char <= 0xDBFF && p_next >= 0xDC00 && p_next <= 0xDFFF) {
        // For U+1F600, stored as D83D DE00: 0x3D shifted left by 10 is 0xF400, plus 0x200 is
        // 0xF600, plus 0x10000 is 0x1F600.
        r_code = ((p_char - 0xD800) << 10) + (p_next - 0xDC00) + 0x10000;
        r_pair = true;
        return true;
    }
    // A low surrogate has been handled with the unit before it. Refusing it here lets callers walk
    // a string unit by unit without measuring or drawing the pair twice.
    if (p_char >= 0xDC00 && p_char <= 0xDFFF) {
        return false;
    }
    r_code = p_char;
    return true;
}

// Makes sure glyph_map has a record for the code, rasterising it on the first request. Misses are
// stored too, as not-found records, so a character the face lacks is looked up in FreeType once
// and then goes straight to the fallbacks. The face must be open.
void DynamicFontAtSize::_ensure_character(uint32_t p_code) {
    if (glyph_map.has(p_code)) {
        return;
    }
    MutexLock lock(mutex);
    if (FT_Get_Char_Index(face, p_code) == 0) {
        glyph_map[p_code] = Character::not_found();
        return;
    }
    if (FT_Load_Char(face, p_code, _load_flags())) {
        glyph_map[p_code] = Character::not_found();
        return;
    }
    Character character;
    // An outlined key loads the glyph a second time inside _build_outline_character, because
    // stroking needs the vector outline, which the load above may have replaced with an embedded
    // bitmap.
    if (key.outline_size() > 0) {
        character = _build_outline_character(p_code);
    } else if (FT_Render_Glyph(face->glyph, font_data->antialiased ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) ==
               0) {
        const FT_GlyphSlot slot = face->glyph;
        // These fields borrow the glyph slot's buffer, which the next load into this face
        // overwrites. _bitmap_to_character copies the pixels into a page before that can happen.
        GlyphBitmap bitmap;
        bitmap.rows = slot->bitmap.rows;
        bitmap.width = slot->bitmap.width;
        bitmap.pitch = slot->bitmap.pitch;
        bitmap.buffer = slot->bitmap.buffer;
        bitmap.pixel_mode = slot->bitmap.pixel_mode;
        // The slot's advance is in 1/64 pixel, unlike the 1/65536 units of the separate glyph
        // object used for outlines.
        character = _bitmap_to_character(bitmap, slot->bitmap_top, slot->bitmap_left, float(slot->advance.x / 64.0));
    }
    glyph_map[p_code] = character;
}

// Returns the record together with the at-size object that owns it: this one, the first loaded
// fallback that has the glyph, or this one again with its replacement character. The owner matters
// because texture_idx indexes the owner's pages. _ensure_character must have run for p_code on
// this object, otherwise the first lookup fails. Callers still have to test found, as the
// replacement may be missing too.
Pair<const DynamicFontAtSize::Character *, DynamicFontAtSize *> DynamicFontAtSize::_find_char_with_font(
    uint32_t p_code, const Vector<Ref<DynamicFontAtSize>> &p_fallbacks) {
    typedef Pair<const Character *, DynamicFontAtSize *> Found;
    const Character *chr = glyph_map.getptr(p_code);
    ERR_FAIL_COND_V(!chr, (Found(nullptr, nullptr)));
    if (chr->found) {
        return Found(chr, this);
    }
    for (int i = 0; i < p_fallbacks.size(); i++) {
        DynamicFontAtSize *fallback = p_fallbacks[i].ptr();
        // A fallback that failed to load has no face, and _ensure_character would need one.
        if (!fallback->loaded) {
            continue;
        }
        // Fills the fallback's own glyph map and pages; the fallback's own fallbacks are not
        // consulted.
        fallback->_ensure_character(p_code);
        const Character *fallback_chr = fallback->glyph_map.getptr(p_code);
        ERR_CONTINUE(!fallback_chr);
        if (fallback_chr->found) {
            return Found(fallback_chr, fallback);
        }
    }
    // Missing everywhere: this face's replacement character, found or not.
    _ensure_character(0xFFFD);
    chr = glyph_map.getptr(0xFFFD);
    ERR_FAIL_COND_V(!chr, (Found(nullptr, nullptr)));
    return Found(chr, this);
}

// Looks up both characters in the face that owns the first glyph, since kerning pairs exist within
// one face. The result is in 1/64 pixel at the rasterised size: a delta of -64 at a factor of 2
// moves the next character by -0.5. If FreeType reports an error the answer is 0.
float DynamicFontAtSize::_kerning_between(const DynamicFontAtSize *p_owner, char32_t p_char, char32_t p_next) const {
    FT_Vector delta = {0, 0};
    const FT_UInt left = FT_Get_Char_Index(p_owner->face, p_char);
    const FT_UInt right = FT_Get_Char_Index(p_owner->face, p_next);
    if (FT_Get_Kerning(p_owner->face, left, right, FT_KERNING_DEFAULT, &delta)) {
        return 0;
    }
    return float(delta.x / 64.0 / oversampling);
}

// The steps every per-character query shares: the record of the character and its owner, or the
// query's empty answer. The queries are const to their callers; filling the cache is not.
#define DYNAMIC_FONT_FIND_CHAR(m_empty)                                                                               \
    if (!loaded) {                                                                                                   \
        return m_empty;                                                                                              \
    }                                                                                                                \
    uint32_t code;                                                                                                   \
    bool pair;                                                                                                       \
    if (!_code_of(p_char, p_next, code, pair)) {                                                                     \
        return m_empty;                                                                                              \
    }                                                                                                                \
    DynamicFontAtSize *self = const_cast<DynamicFontAtSize *>(this);                                                 \
    self->_ensure_character(code);                                                                                   \
    const Pair<const Character *, DynamicFontAtSize *> found = self->_find_char_with_font(code, p_fallbacks);         \
    const Character *ch = found.first;                                                                               \
    const DynamicFontAtSize *font = found.second;                                                                    \
    (void)font;

Size2 DynamicFontAtSize::get_char_size(char32_t p_char, char32_t p_next,
                                       const Vector<Ref<DynamicFontAtSize>> &p_fallbacks) const {
    // Tested before the shared steps because an unloaded font answers 1 x 1 here, while the macro
    // would return the empty size.
    if (!loaded) {
        return Size2(1, 1);
    }
    DYNAMIC_FONT_FIND_CHAR(Size2())
    ERR_FAIL_COND_V(!ch, Size2());
    // The height comes from this object even when a fallback supplies the glyph, so mixing faces
    // does not change the line height. A glyph found nowhere has no advance.
    Size2 size(ch->found ? ch->advance : 0, get_height());
    // Kerning needs a real following character: p_next is 0 at the end of the text, and for a
    // surrogate pair it is the second half of this same character.
    if (!pair && p_next) {
        size.x += _kerning_between(font, p_char, p_next);
    }
    return size;
}

RID DynamicFontAtSize::get_char_texture(char32_t p_char, char32_t p_next,
                                        const Vector<Ref<DynamicFontAtSize>> &p_fallbacks) const {
    DYNAMIC_FONT_FIND_CHAR(RID())
    ERR_FAIL_COND_V(!ch, RID());
    if (!ch->found) {
        return RID();
    }
    // The index refers to the pages of the owner, which may be a fallback, so it is checked
    // against font->textures and not this object's list. The value -1 stands for a glyph without a
    // page.
    ERR_FAIL_COND_V(ch->texture_idx < -1 || ch->texture_idx >= font->textures.size(), RID());
    if (ch->texture_idx == -1 || font->textures[ch->texture_idx].texture.is_null()) {
        return RID();
    }
    return font->textures[ch->texture_idx].texture->get_rid();
}

Size2 DynamicFontAtSize::get_char_texture_size(char32_t p_char, char32_t p_next,
                                               const Vector<Ref<DynamicFontAtSize>> &p_fallbacks) const {
    DYNAMIC_FONT_FIND_CHAR(Size2())
    ERR_FAIL_COND_V(!ch, Size2());
    if (!ch->found) {
        return Size2();
    }
    ERR_FAIL_COND_V(ch->texture_idx < -1 || ch->texture_idx >= font->textures.size(), Size2());
    if (ch->texture_idx == -1) {
        return Size2();
    }
    // Pages are square, and the size is in atlas pixels, not divided by the oversampling factor.
    // That matches the unit of get_char_tx_uv_rect.
    const int page_size = font->textures[ch->texture_idx].page_size;
    return Size2(page_size, page_size);
}

Vector2 DynamicFontAtSize::get_char_tx_offset(char32_t p_char, char32_t p_next,
                                              const Vector<Ref<DynamicFontAtSize>> &p_fallbacks) const {
    DYNAMIC_FONT_FIND_CHAR(Vector2())
    ERR_FAIL_COND_V(!ch, Vector2());
    if (!ch->found) {
        return Vector2();
    }
    // Relative to the baseline. top_offset was computed as the ascent minus the scaled bitmap top,
    // so subtracting the owner's ascent leaves the negative bitmap top: a glyph reaching 10 units
    // above the baseline gives -10.
    return Vector2(ch->left_bearing, ch->top_offset - font->ascent);
}

Size2 DynamicFontAtSize::get_char_tx_size(char32_t p_char, char32_t p_next,
                                          const Vector<Ref<DynamicFontAtSize>> &p_fallbacks) const {
    DYNAMIC_FONT_FIND_CHAR(Size2())
    ERR_FAIL_COND_V(!ch, Size2());
    // The size in layout units, after oversampling and strike scale are applied;
    // get_char_tx_uv_rect gives the same glyph in atlas pixels.
    return ch->found ? ch->rect.size : Size2();
}

Rect2 DynamicFontAtSize::get_char_tx_uv_rect(char32_t p_char, char32_t p_next,
                                             const Vector<Ref<DynamicFontAtSize>> &p_fallbacks) const {
    DYNAMIC_FONT_FIND_CHAR(Rect2())
    ERR_FAIL_COND_V(!ch, Rect2());
    // In pixels of the page, without the margin around the glyph, and not normalised to the range
    // 0 to 1.
    return ch->found ? ch->uv_rect : Rect2();
}

// Draws one glyph with p_pos on the baseline and returns how far to move on. With p_advance_only
// nothing is drawn but the advance is the same, which DynamicFont uses to keep its outline pass in
// step with the fill pass.
float DynamicFontAtSize::draw_char(RID p_canvas_item, const Point2 &p_pos, char32_t p_char, char32_t p_next,
                                   const Color &p_modulate, const Vector<Ref<DynamicFontAtSize>> &p_fallbacks,
                                   bool p_advance_only, bool p_outline) const {
    DYNAMIC_FONT_FIND_CHAR(0)
    ERR_FAIL_COND_V(!ch, 0.0);

    float advance = 0;
    if (p_outline && !ch->found) {
        // No outline glyph: the plain glyph's advance, neither drawn nor cached.
        if (FT_Load_Char(face, code, FT_HAS_COLOR(face) ? FT_LOAD_COLOR : FT_LOAD_DEFAULT) == 0 &&
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
            advance = float(face->glyph->advance.x / 64.0 * strike_scale / oversampling);
        }
    }
    if (ch->found) {
        ERR_FAIL_COND_V(ch->texture_idx < -1 || ch->texture_idx >= font->textures.size(), 0);
        if (!p_advance_only && ch->texture_idx != -1 && font->textures[ch->texture_idx].texture.is_valid()) {
            // The ascents cancel out, leaving the baseline minus the glyph's height above it: with
            // the baseline at 100 and a glyph rising 10 units, the top edge is at 90.
            const Point2 corner(p_pos.x + ch->left_bearing, p_pos.y - font->ascent + ch->top_offset);
            Color modulate = p_modulate;
            if (FT_HAS_COLOR(font->face)) {
                // Colour glyphs carry their own colours, so the tint is reset to white while its
                // alpha still fades them.
                modulate.r = modulate.g = modulate.b = 1;
            }
            // Without a visual server nothing is drawn, yet the advance below is still returned.
            if (VisualServer *vs = VisualServer::get_singleton()) {
                vs->canvas_item_add_texture_rect_region(p_canvas_item, Rect2(corner, ch->rect.size),
                                                        font->textures[ch->texture_idx].texture->get_rid(),
                                                        ch->uv_rect, modulate, false, RID(), false);
            }
        }
        advance = ch->advance;
    }
    // The same condition as in get_char_size, so that drawing and measuring apply kerning to the
    // same characters.
    if (!pair && p_next) {
        advance += _kerning_between(font, p_char, p_next);
    }
    return advance;
}

#undef DYNAMIC_FONT_FIND_CHAR

String DynamicFontAtSize::get_available_chars() const {
    String chars;
    if (!loaded) {
        return chars;
    }
    FT_UInt index;
    FT_ULong code = FT_Get_First_Char(face, &index);
    // FreeType marks the end of the character map with a glyph index of 0, so the index and not
    // the code ends the loop. Code 0 itself is left out of the string, but the walk goes on from
    // it.
    while (index != 0) {
        if (code != 0) {
            chars += CharType(code);
        }
        code = FT_Get_Next_Char(face, code, &index);
    }
    return chars;
}

// -- DynamicFontAtSize: glyph rasterisation and atlas packing --------------------------------------

DynamicFontAtSize::Character DynamicFontAtSize::_build_outline_character(uint32_t p_code) {
    // Strokes the glyph's vector outline and rasterises the result like a normal glyph. It starts
    // from a not-found record that the failure paths return unchanged. The glyph is loaded without
    // embedded bitmaps because a bitmap has no contour to stroke.
    Character ret = Character::not_found();
    if (FT_Load_Char(face, p_code, FT_LOAD_NO_BITMAP)) {
        return ret;
    }
    FT_Stroker stroker;
    if (FT_Stroker_New(library, &stroker)) {
        return ret;
    }
    // 26.6 units; at most 255 x MAX_OVERSAMPLING pixels.
    const FT_Fixed radius = FT_Fixed(clamped_uint(double(key.outline_size()) * oversampling * 64.0, 0x7FFFFFFFu));
    // The radius is in 1/64 pixel: an outline size of 2 at a factor of 1.5 gives 192, which is 3
    // pixels in the atlas and 2 units once scaled back.
    FT_Stroker_Set(stroker, radius, FT_STROKER_LINECAP_BUTT, FT_STROKER_LINEJOIN_ROUND, 0);
    FT_Glyph glyph;
    if (FT_Get_Glyph(face->glyph, &glyph) == 0) {
        // Both calls are told to destroy their input, and on success they put the new glyph into
        // the same variable; on failure the old one stays there. The single FT_Done_Glyph below
        // therefore frees whichever glyph is left on each path.
        if (FT_Glyph_Stroke(&glyph, stroker, 1) == 0 &&
            FT_Glyph_To_Bitmap(&glyph, font_data->antialiased ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO, nullptr,
                               1) == 0) {
            // The cast holds because FT_Glyph_To_Bitmap succeeded, after which the variable refers
            // to a bitmap glyph. Its advance is in 16.16 fixed point, so 655360 means 10 pixels.
            const FT_BitmapGlyph bitmap_glyph = reinterpret_cast<FT_BitmapGlyph>(glyph);
            GlyphBitmap bitmap;
            bitmap.rows = bitmap_glyph->bitmap.rows;
            bitmap.width = bitmap_glyph->bitmap.width;
            bitmap.pitch = bitmap_glyph->bitmap.pitch;
            bitmap.buffer = bitmap_glyph->bitmap.buffer;
            bitmap.pixel_mode = bitmap_glyph->bitmap.pixel_mode;
            ret = _bitmap_to_character(bitmap, bitmap_glyph->top, bitmap_glyph->left,
                                       float(glyph->advance.x / 65536.0));
        }
        FT_Done_Glyph(glyph);
    }
    FT_Stroker_Done(stroker);
    return ret;
}

// Finds room for a cell by keeping, for each column of a page, the first row that is still free.
// The first page of the right format with enough room is used, otherwise a new one is added. The
// space is not reserved here: _bitmap_to_character raises the column heights after copying. It
// also treats a negative index as failure.
DynamicFontAtSize::PagePosition DynamicFontAtSize::_find_texture_pos_for_glyph(int p_color_size,
                                                                                Image::Format p_format, int p_width,
                                                                                int p_height) {
    PagePosition ret;
    int mw = p_width;
    int mh = p_height;

    for (int i = 0; i < textures.size(); i++) {
        const GlyphPage &ct = textures[i];
        if (ct.format != p_format) {
            continue;
        }
        // The width test includes equality because the search below runs x up to but excluding
        // page_size - mw, which leaves no start column for a cell as wide as the page.
        if (mw >= ct.page_size || mh > ct.page_size) {
            continue;
        }
        int best_x = 0;
        int best_top = 0x7FFFFFFF;
        // For each start column the cell must sit below the tallest column it covers, and the
        // start with the smallest such row wins, the leftmost on a tie. With heights 12, 12, 5, 5,
        // 5, 9 and a width of 3, x = 0 gives 12 and x = 2 gives 5, so the cell goes to column 2,
        // row 5.
        for (int x = 0; x < ct.page_size - mw; x++) {
            int top = 0;
            for (int k = x; k < x + mw; k++) {
                top = MAX(top, ct.column_heights[k]);
            }
            if (top < best_top) {
                best_top = top;
                best_x = x;
            }
        }
        // If even the lowest position runs past the bottom edge, this page is full for a cell of
        // this size and the next page is tried.
        if (best_top + mh > ct.page_size) {
            continue;
        }
        ret.index = i;
        ret.x = best_x;
        ret.y = best_top;
        return ret;
    }

    // A new page: 8 x the rasterised size, at least 256 and the cell, a power of two up to 4096.
    const double b = double(key.size()) * oversampling * 8;
    // Size 16 at a factor of 1 gives 128 and so a page of 256; size 40 at a factor of 2 gives 640,
    // rounded up to 1024; size 600 at a factor of 1 gives 4800, held to 4096.
    unsigned int texsize = b > 256 ? clamped_uint(b, 4096) : 256;
    texsize = MAX(texsize, (unsigned int)mw);
    texsize = MAX(texsize, (unsigned int)mh);
    texsize = MIN(next_power_of_2(texsize), 4096u);

    GlyphPage tex;
    tex.page_size = int(texsize);
    tex.format = p_format;
    const int bytes = tex.page_size * tex.page_size * p_color_size;
    // A failed allocation is turned into an empty array so that the size check below catches it
    // and no pixel is written.
    if (tex.imgdata.resize(bytes) != OK) {
        tex.imgdata = PoolVector<uint8_t>();
    }
    ERR_FAIL_COND_V(texsize * texsize * p_color_size > (unsigned int)tex.imgdata.size(), ret);
    {
        PoolVector<uint8_t>::Write w = tex.imgdata.write();
        uint8_t *pixels = w.ptr();
        // Empty pixels are white with zero alpha rather than black, so filtering at a glyph's edge
        // changes the alpha without darkening the colour.
        for (int i = 0; i < bytes; i += p_color_size) {
            if (p_color_size == 2) {
                pixels[i] = 255;
                pixels[i + 1] = 0;
            } else {
                pixels[i] = 255;
                pixels[i + 1] = 255;
                pixels[i + 2] = 255;
                pixels[i + 3] = 0;
            }
        }
    }
    if (tex.column_heights.resize(tex.page_size) != OK) {
        ERR_FAIL_V_MSG(ret, "Cannot allocate a glyph page.");
    }
    for (int i = 0; i < tex.page_size; i++) {
        tex.column_heights.write[i] = 0;
    }
    // The page joins the list after both of its arrays are allocated, so a failure leaves the
    // existing pages and their indices untouched.
    textures.push_back(tex);
    ret.index = textures.size() - 1;
    return ret;
}

// Copies a FreeType bitmap into an atlas cell, uploads the page and returns the record in layout
// units. p_yofs is the distance from the baseline up to the bitmap's top row and p_xofs the
// distance to its left edge; both of them and p_advance are in rasterised pixels.
DynamicFontAtSize::Character DynamicFontAtSize::_bitmap_to_character(const GlyphBitmap &p_bitmap, int p_yofs,
                                                                     int p_xofs, float p_advance) {
    const int w = p_bitmap.width;
    const int h = p_bitmap.rows;
    // The cell is larger than the bitmap by a margin on each side, which keeps filtering from
    // picking up the pixels of neighbouring glyphs.
    const int mw = int(w + glyph_margin * 2);
    const int mh = int(h + glyph_margin * 2);
    // 4096 is the largest page that _find_texture_pos_for_glyph creates, so a bigger cell could
    // never be placed.
    ERR_FAIL_COND_V(mw > 4096, Character::not_found());
    ERR_FAIL_COND_V(mh > 4096, Character::not_found());

    // Only a bitmap that has pixels is rejected for its mode. An empty one, such as that of a
    // space, goes on and still gets a record with its advance.
    if (w > 0 && h > 0 && p_bitmap.pixel_mode != FT_PIXEL_MODE_MONO && p_bitmap.pixel_mode != FT_PIXEL_MODE_GRAY &&
        p_bitmap.pixel_mode != FT_PIXEL_MODE_BGRA) {
        ERR_FAIL_V_MSG(Character::not_found(),
                       "Font uses unsupported pixel format: " + itos(p_bitmap.pixel_mode) + ".");
    }
    // Colour glyphs take four bytes per pixel, the others two for luminance and alpha. The two
    // kinds never share a page, because the search compares formats.
    const int color_size = p_bitmap.pixel_mode == FT_PIXEL_MODE_BGRA ? 4 : 2;
    const Image::Format require_format = color_size == 4 ? Image::FORMAT_RGBA8 : Image::FORMAT_LA8;

    const PagePosition tex_pos = _find_texture_pos_for_glyph(color_size, require_format, mw, mh);
    ERR_FAIL_COND_V(tex_pos.index < 0, Character::not_found());

    GlyphPage &tex = textures.write[tex_pos.index];
    const int margin = int(glyph_margin);
    {
        PoolVector<uint8_t>::Write wr = tex.imgdata.write();
        for (int i = 0; i < h; i++) {
            // Rows are found through the pitch and not the width, since FreeType may pad rows and
            // uses a negative pitch for bitmaps stored bottom up. The product is computed in
            // ptrdiff_t for that reason.
            const uint8_t *row = p_bitmap.buffer + ptrdiff_t(i) * p_bitmap.pitch;
            for (int j = 0; j < w; j++) {
                // With a page of 256, a cell at (10, 20), a margin of 1 and two bytes per pixel,
                // the first pixel is at (21 * 256 + 11) * 2 = 10774.
                const int ofs = ((i + tex_pos.y + margin) * tex.page_size + j + tex_pos.x + margin) * color_size;
                ERR_FAIL_COND_V(ofs >= tex.imgdata.size(), Character::not_found());
                switch (p_bitmap.pixel_mode) {
                    case FT_PIXEL_MODE_MONO: {
                        // One bit per pixel with the leftmost in the highest bit: j = 10 reads
                        // byte 1 with the mask 1 << 5.
                        const int bit = row[j / 8] & (1 << (7 - (j % 8)));
                        wr[ofs] = 255;
                        wr[ofs + 1] = bit ? 255 : 0;
                    } break;
                    case FT_PIXEL_MODE_GRAY:
                        // The coverage goes into alpha and the luminance stays white, so the
                        // modulate colour at draw time decides the colour of the text.
                        wr[ofs] = 255;
                        wr[ofs + 1] = row[j];
                        break;
                    case FT_PIXEL_MODE_BGRA:
                        // FreeType stores blue first while the page is RGBA, so red and blue
                        // change places.
                        wr[ofs] = row[j * 4 + 2];
                        wr[ofs + 1] = row[j * 4 + 1];
                        wr[ofs + 2] = row[j * 4];
                        wr[ofs + 3] = row[j * 4 + 3];
                        break;
                    default: break; // an empty bitmap of another mode writes nothing
                }
            }
        }
    }

    {
        Ref<Image> img;
        img.instance();
        // Each new glyph hands the whole page over again. The write access above was closed by its
        // own scope before the pixel array is passed on here.
        img->create(tex.page_size, tex.page_size, false, tex.format, tex.imgdata);
        // The mipmap and filter flags are set when a page gets its first glyph; later glyphs
        // replace the data of the same texture object.
        if (tex.texture.is_null()) {
            tex.texture.instance();
            tex.texture->create_from_image(img, atlas_flags | Texture::FLAG_VIDEO_SURFACE);
        } else {
            tex.texture->set_data(img);
        }
    }

    // Marks the cell as used, margins included. A cell of height 20 placed at row 5 raises its
    // columns to 25; any gap left above it in columns that were lower is not used again.
    for (int k = tex_pos.x; k < tex_pos.x + mw; k++) {
        tex.column_heights.write[k] = tex_pos.y + mh;
    }

    Character chr;
    chr.found = true;
    chr.texture_idx = tex_pos.index;
    // Excludes the margin, so drawing shows the bitmap alone. This rectangle is in page pixels,
    // while the fields below are divided by the oversampling factor: a bitmap of 24 x 30 at a
    // factor of 2 and a strike_scale of 1 is drawn as 12 x 15.
    chr.uv_rect = Rect2(tex_pos.x + margin, tex_pos.y + margin, w, h);
    chr.rect = Rect2(chr.uv_rect.position / oversampling, Size2(w, h) * strike_scale / oversampling);
    // Distance from the top of the line to the top of the glyph: with an ascent of 15 and a bitmap
    // top of 20 pixels at a factor of 2, it is 15 - 10 = 5.
    chr.top_offset = ascent - p_yofs * strike_scale / oversampling;
    chr.left_bearing = p_xofs * strike_scale / oversampling;
    chr.advance = strike_scale * p_advance / oversampling;
    return chr;
}

// -- DynamicFont -----------------------------------------------------------------------------------

Mutex DynamicFont::dynamic_font_mutex;
// The live fonts that refresh_oversampling visits. The list is null before
// initialize_dynamic_fonts and after finish_dynamic_fonts, and its users test for that.
SelfList<DynamicFont>::List *DynamicFont::dynamic_fonts = nullptr;

void DynamicFont::initialize_dynamic_fonts() {
    dynamic_fonts = memnew(SelfList<DynamicFont>::List);
}

// Resetting the pointer lets fonts that are destroyed later skip their removal from the list.
void DynamicFont::finish_dynamic_fonts() {
    memdelete(dynamic_fonts);
    dynamic_fonts = nullptr;
}

// Counts the fonts registered in the list by walking it under the lock; without a list the answer
// is 0.
int DynamicFont::get_live_font_count() {
    MutexLock lock(dynamic_font_mutex);
    int count = 0;
    for (const SelfList<DynamicFont> *e = dynamic_fonts ? dynamic_fonts->first() : nullptr; e; e = e->next()) {
        count++;
    }
    return count;
}

// Both keys start at the same size. The setters for size, mipmaps and filter write both, so fill
// and outline glyphs are made alike and differ in the outline size alone.
DynamicFont::DynamicFont() : font_list(this) {
    cache_id.set_size(16);
    outline_cache_id.set_size(16);
    MutexLock lock(dynamic_font_mutex);
    if (dynamic_fonts) {
        dynamic_fonts->add(&font_list);
    }
}

DynamicFont::~DynamicFont() {
    {
        // The font leaves the list first, under the lock, so that refresh_oversampling cannot
        // reach it while its references are being dropped below.
        MutexLock lock(dynamic_font_mutex);
        if (font_list.in_list() && dynamic_fonts) {
            dynamic_fonts->remove(&font_list);
        }
    }
    fallback_outline_data_at_size.clear();
    fallback_data_at_size.clear();
    fallbacks.clear();
    outline_data_at_size.unref();
    data_at_size.unref();
    data.unref();
}

// Looks up the at-size objects again after a key or the main data changed. After a run with font
// data, fallback_data_at_size matches fallbacks index by index, and the outline array has the same
// length when an outline is set and is empty otherwise. Objects for a key that no font uses any
// more go away with their last reference.
void DynamicFont::_reload_cache() {
    ERR_FAIL_COND(cache_id.size() < 1);
    if (data.is_null()) {
        // Only the objects made from the main data go; the user's fallbacks stay, and their
        // at-size objects serve whatever font data comes next.
        data_at_size.unref();
        outline_data_at_size.unref();
        return;
    }
    data_at_size = data->_get_dynamic_font_at_size(cache_id);
    const bool outline = outline_cache_id.outline_size() > 0;
    if (outline) {
        outline_data_at_size = data->_get_dynamic_font_at_size(outline_cache_id);
        (void)fallback_outline_data_at_size.resize(fallback_data_at_size.size());
    } else {
        outline_data_at_size.unref();
        fallback_outline_data_at_size.clear();
    }
    for (int i = 0; i < fallbacks.size(); i++) {
        fallback_data_at_size.write[i] = fallbacks.write[i]->_get_dynamic_font_at_size(cache_id);
        if (outline) {
            fallback_outline_data_at_size.write[i] = fallbacks.write[i]->_get_dynamic_font_at_size(outline_cache_id);
        }
    }
    emit_changed();
}

// Null is accepted: the reload then drops the main and outline objects, and the queries give their
// answers for a font without data.
void DynamicFont::set_font_data(const Ref<DynamicFontData> &p_data) {
    data = p_data;
    _reload_cache();
}

// The size is part of the key, so a change switches to other at-size objects instead of resizing
// the current ones, which other fonts may share.
void DynamicFont::set_size(int p_size) {
    if (p_size == cache_id.size()) {
        return;
    }
    // The key holds 16 bits: a size past them would be stored as another size.
    ERR_FAIL_COND(p_size < 1 || p_size > 0xFFFF);
    cache_id.set_size(uint16_t(p_size));
    outline_cache_id.set_size(uint16_t(p_size));
    _reload_cache();
}

// Written to the outline key alone, so the fill glyphs keep their object and pages. A size of 0
// switches the outline off, and the reload releases its objects.
void DynamicFont::set_outline_size(int p_size) {
    if (p_size == outline_cache_id.outline_size()) {
        return;
    }
    // The key stores the outline size in eight bits, so 255 is the largest value it can hold.
    ERR_FAIL_COND(p_size < 0 || p_size > (255));
    outline_cache_id.set_outline_size(uint8_t(p_size));
    _reload_cache();
}

void DynamicFont::set_outline_color(const Color &p_color) {
    if (p_color == outline_color) {
        return;
    }
    // The colour is multiplied in when the outline is drawn, so a change needs no glyph to be
    // rasterised again, just the signal.
    outline_color = p_color;
    emit_changed();
}

// Texture flags are derived from the key when an at-size object loads, so switching them means
// moving to the object of another key.
void DynamicFont::set_use_mipmaps(bool p_enable) {
    if (p_enable == cache_id.use_mipmaps()) {
        return;
    }
    cache_id.set_use_mipmaps(p_enable);
    outline_cache_id.set_use_mipmaps(p_enable);
    _reload_cache();
}

void DynamicFont::set_use_filter(bool p_enable) {
    if (p_enable == cache_id.use_filter()) {
        return;
    }
    cache_id.set_use_filter(p_enable);
    outline_cache_id.set_use_filter(p_enable);
    _reload_cache();
}

// Spacing is added when measuring and drawing, so the cached glyphs stay valid and no reload is
// needed. An unknown type changes no value.
void DynamicFont::set_spacing(int p_type, int p_value) {
    switch (p_type) {
        case SPACING_TOP: spacing_top = p_value; break;
        case SPACING_BOTTOM: spacing_bottom = p_value; break;
        case SPACING_CHAR: spacing_char = p_value; break;
        case SPACING_SPACE: spacing_space = p_value; break;
        default: break;
    }
    emit_changed();
}

int DynamicFont::get_spacing(int p_type) const {
    switch (p_type) {
        case SPACING_TOP: return spacing_top;
        case SPACING_BOTTOM: return spacing_bottom;
        case SPACING_CHAR: return spacing_char;
        case SPACING_SPACE: return spacing_space;
        default: return 0;
    }
}

// The at-size objects are fetched right away and appended at the same position as the data,
// because lookups walk the at-size array and not fallbacks.
void DynamicFont::add_fallback(const Ref<DynamicFontData> &p_data) {
    ERR_FAIL_COND(p_data.is_null());
    fallbacks.push_back(p_data);
    fallback_data_at_size.push_back(fallbacks.write[fallbacks.size() - 1]->_get_dynamic_font_at_size(cache_id));
    if (outline_cache_id.outline_size() > 0) {
        fallback_outline_data_at_size.push_back(
            fallbacks.write[fallbacks.size() - 1]->_get_dynamic_font_at_size(outline_cache_id));
    }
    emit_changed();
}

// Replaces an existing entry at the same index in each array; appending is left to add_fallback.
void DynamicFont::set_fallback(int p_idx, const Ref<DynamicFontData> &p_data) {
    ERR_FAIL_COND(p_data.is_null());
    ERR_FAIL_INDEX(p_idx, fallbacks.size());
    fallbacks.write[p_idx] = p_data;
    fallback_data_at_size.write[p_idx] = fallbacks.write[p_idx]->_get_dynamic_font_at_size(cache_id);
    if (outline_cache_id.outline_size() > 0) {
        fallback_outline_data_at_size.write[p_idx] = fallbacks.write[p_idx]->_get_dynamic_font_at_size(outline_cache_id);
    }
}

Ref<DynamicFontData> DynamicFont::get_fallback(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, fallbacks.size(), Ref<DynamicFontData>());
    return fallbacks[p_idx];
}

// The same index is removed from the parallel arrays to keep them aligned, and later fallbacks
// move down by one.
void DynamicFont::remove_fallback(int p_idx) {
    ERR_FAIL_INDEX(p_idx, fallbacks.size());
    fallbacks.remove(p_idx);
    fallback_data_at_size.remove(p_idx);
    if (outline_cache_id.outline_size() > 0) {
        fallback_outline_data_at_size.remove(p_idx);
    }
    emit_changed();
}

// Handles properties named "fallback/N". With two fallbacks, setting "fallback/2" appends,
// "fallback/1" replaces the second, and "fallback/1" set to null removes it. Indices outside that
// range, and other names, return false.
bool DynamicFont::_set(const StringName &p_name, const Variant &p_value) {
    const String name = p_name;
    if (!name.begins_with("fallback/")) {
        return false;
    }
    const int idx = name.get_slicec('/', 1).to_int();
    Ref<DynamicFontData> fd;
    // A value that is no DynamicFontData casts to null and is then treated like null, which
    // removes the entry.
    if (DynamicFontData *value = Object::cast_to<DynamicFontData>(p_value.operator Object *())) {
        fd = Ref<DynamicFontData>(value);
    }
    if (fd.is_valid()) {
        if (idx == fallbacks.size()) {
            add_fallback(fd);
            return true;
        }
        if (idx >= 0 && idx < fallbacks.size()) {
            set_fallback(idx, fd);
            return true;
        }
        return false;
    }
    if (idx >= 0 && idx < fallbacks.size()) {
        remove_fallback(idx);
        return true;
    }
    return false;
}

bool DynamicFont::_get(const StringName &p_name, Variant &r_ret) const {
    const String name = p_name;
    if (!name.begins_with("fallback/")) {
        return false;
    }
    const int idx = name.get_slicec('/', 1).to_int();
    // The index just past the end is the empty slot that _get_property_list adds, so it reads as
    // null instead of failing.
    if (idx == fallbacks.size()) {
        r_ret = Variant((Object *)nullptr);
        return true;
    }
    if (idx >= 0 && idx < fallbacks.size()) {
        r_ret = Variant(get_fallback(idx).ptr());
        return true;
    }
    return false;
}

void DynamicFont::_get_property_list(List<PropertyInfo> *p_list) const {
    // Running to size() inclusive lists one empty slot after the existing fallbacks; assigning to
    // it appends a new one through _set.
    for (int i = 0; i <= fallbacks.size(); i++) {
        p_list->push_back(
            PropertyInfo(Variant::OBJECT, "fallback/" + itos(i), PROPERTY_HINT_RESOURCE_TYPE, "DynamicFontData"));
    }
}

// With an ascent of 15, a descent of 4, a top spacing of 2 and a bottom spacing of 1, the height
// is 22. A font without data answers 1, as get_ascent and get_descent do.
float DynamicFont::get_height() const {
    if (data_at_size.is_null()) {
        return 1;
    }
    return data_at_size->get_ascent() + data_at_size->get_descent() + spacing_top + spacing_bottom;
}

float DynamicFont::get_ascent() const {
    if (data_at_size.is_null()) {
        return 1;
    }
    // The top spacing counts as ascent, so it moves the baseline down within the line; the bottom
    // spacing goes to the descent in the same way.
    return data_at_size->get_ascent() + spacing_top;
}

float DynamicFont::get_descent() const {
    if (data_at_size.is_null()) {
        return 1;
    }
    return data_at_size->get_descent() + spacing_bottom;
}

Size2 DynamicFont::get_char_size(char32_t p_char, char32_t p_next) const {
    if (data_at_size.is_null()) {
        return Size2(1, 1);
    }
    Size2 size = data_at_size->get_char_size(p_char, p_next, fallback_data_at_size);
    // A space gets both spacings even at the end of the text, other characters get the character
    // spacing when something follows. With a character spacing of 2 and a space spacing of 3, a
    // space grows by 5 and a last letter by 0.
    if (p_char == ' ') {
        size.width += spacing_char + spacing_space;
    } else if (p_next) {
        size.width += spacing_char;
    }
    return size;
}

// The outline is a separate pass with p_outline set, so a caller can draw it beneath the fill.
// Both passes return the advance of the main object, which keeps the outline and the fill of each
// character on the same pen position.
float DynamicFont::draw_char(RID p_canvas_item, const Point2 &p_pos, char32_t p_char, char32_t p_next,
                             const Color &p_modulate, bool p_outline) const {
    if (data_at_size.is_null()) {
        return 0;
    }
    int spacing = spacing_char;
    if (p_char == ' ') {
        spacing += spacing_space;
    }
    if (p_outline) {
        if (outline_data_at_size.is_valid() && outline_cache_id.outline_size() > 0) {
            (void)outline_data_at_size->draw_char(p_canvas_item, p_pos, p_char, p_next, p_modulate * outline_color,
                                                  fallback_outline_data_at_size, false, true);
        }
        // Asks the main object for its advance without drawing; the advance of the outline object
        // is ignored.
        return data_at_size->draw_char(p_canvas_item, p_pos, p_char, p_next, p_modulate, fallback_data_at_size, true,
                                       false) +
               spacing;
    }
    return data_at_size->draw_char(p_canvas_item, p_pos, p_char, p_next, p_modulate, fallback_data_at_size, false,
                                   false) +
           spacing;
}

// One body for the five texture queries. p_outline chooses the outline object with its own
// fallbacks, and where there is no data or no outline the answer is an empty value of the query's
// type.
#define DYNAMIC_FONT_TEXTURE_QUERY(m_name, m_type)                                                                   \
    m_type DynamicFont::m_name(char32_t p_char, char32_t p_next, bool p_outline) const {                            \
        if (data_at_size.is_null()) {                                                                                \
            return m_type();                                                                                         \
        }                                                                                                            \
        if (!p_outline) {                                                                                            \
            return data_at_size->m_name(p_char, p_next, fallback_data_at_size);                                      \
        }                                                                                                            \
        if (outline_data_at_size.is_valid() && outline_cache_id.outline_size() > 0) {                                \
            return outline_data_at_size->m_name(p_char, p_next, fallback_outline_data_at_size);                      \
        }                                                                                                            \
        return m_type();                                                                                             \
    }

DYNAMIC_FONT_TEXTURE_QUERY(get_char_texture, RID)
DYNAMIC_FONT_TEXTURE_QUERY(get_char_texture_size, Size2)
DYNAMIC_FONT_TEXTURE_QUERY(get_char_tx_offset, Vector2)
DYNAMIC_FONT_TEXTURE_QUERY(get_char_tx_size, Size2)
DYNAMIC_FONT_TEXTURE_QUERY(get_char_tx_uv_rect, Rect2)

#undef DYNAMIC_FONT_TEXTURE_QUERY

Dictionary DynamicFont::get_char_contours(char32_t p_char, char32_t p_next) const {
    // Returns the glyph's vector outline: its points, the end of each contour and the fill
    // orientation. The usual lookup decides which face has the glyph, then that face loads it
    // again, as the atlas record keeps no outline. An unloaded font or a glyph found nowhere gives
    // an empty dictionary.
    if (data_at_size.is_null() || !data_at_size->loaded) {
        return Dictionary();
    }
    uint32_t code;
    bool pair;
    if (!DynamicFontAtSize::_code_of(p_char, p_next, code, pair)) {
        return Dictionary();
    }
    DynamicFontAtSize *main = data_at_size.ptr();
    main->_ensure_character(code);
    const Pair<const DynamicFontAtSize::Character *, DynamicFontAtSize *> found =
        main->_find_char_with_font(code, fallback_data_at_size);
    if (!found.first || !found.first->found) {
        return Dictionary();
    }
    FT_Face face = found.second->face;
    // Without this flag a face with embedded bitmaps could deliver a bitmap, which has no points.
    const int error = FT_Load_Char(face, code, FT_LOAD_NO_BITMAP);
    ERR_FAIL_COND_V(error, Dictionary());

    // Points are in 1/64 pixel at the rasterised size: with a factor of 2 and a strike_scale of 1,
    // a coordinate of 640 becomes 5.
    const double scale = (1.0 / 64.0) / main->oversampling * main->strike_scale;
    const FT_Outline &outline = face->glyph->outline;
    PoolVector3Array points;
    PoolIntArray contours;
    for (int i = 0; i < outline.n_points; i++) {
        // FreeType's y axis points up and the canvas's points down, hence the sign. The z
        // component carries the point's curve tag, which tells points on the curve from conic and
        // cubic control points.
        points.push_back(Vector3(float(outline.points[i].x * scale), float(-outline.points[i].y * scale),
                                 float(FT_CURVE_TAG(outline.tags[i]))));
    }
    for (int i = 0; i < outline.n_contours; i++) {
        // Each entry is the index of the contour's last point, so the next contour starts one
        // after it.
        contours.push_back(outline.contours[i]);
    }
    Dictionary out;
    out["points"] = points;
    out["contours"] = contours;
    out["orientation"] = FT_Outline_Get_Orientation(const_cast<FT_Outline *>(&outline)) == FT_ORIENTATION_FILL_RIGHT;
    return out;
}

// Lists the main face's characters first, then those that each fallback adds, in fallback order.
// The map of seen codes keeps a character that several faces have from appearing twice.
String DynamicFont::get_available_chars() const {
    if (data_at_size.is_null()) {
        return "";
    }
    String chars = data_at_size->get_available_chars();
    HashMap<uint32_t, bool> seen;
    for (int j = 0; j < chars.length(); j++) {
        seen[chars[j]] = true;
    }
    for (int i = 0; i < fallback_data_at_size.size(); i++) {
        const String fallback_chars = fallback_data_at_size[i]->get_available_chars();
        for (int j = 0; j < fallback_chars.length(); j++) {
            if (!seen.has(fallback_chars[j])) {
                seen[fallback_chars[j]] = true;
                chars += fallback_chars[j];
            }
        }
    }
    return chars;
}

// Brings the at-size objects of the listed fonts to their current factor in two phases: rebuild
// under the lock, then emit the signals. An object shared by several fonts is rebuilt at the first
// one; for the others its factor already matches and it returns early.
void DynamicFont::refresh_oversampling() {
    Vector<Ref<DynamicFont>> changed;
    {
        MutexLock lock(dynamic_font_mutex);
        for (SelfList<DynamicFont> *e = dynamic_fonts ? dynamic_fonts->first() : nullptr; e; e = e->next()) {
            DynamicFont *font = e->self();
            if (font->data_at_size.is_null()) {
                continue;
            }
            // Objects that failed to load are passed over, because reapply_oversampling starts by
            // closing a library they no longer have.
            if (font->data_at_size->loaded) {
                font->data_at_size->reapply_oversampling();
            }
            if (font->outline_data_at_size.is_valid() && font->outline_data_at_size->loaded) {
                font->outline_data_at_size->reapply_oversampling();
            }
            for (int i = 0; i < font->fallback_data_at_size.size(); i++) {
                if (font->fallback_data_at_size[i].is_valid() && font->fallback_data_at_size[i]->loaded) {
                    font->fallback_data_at_size.write[i]->reapply_oversampling();
                }
                if (font->has_outline() && i < font->fallback_outline_data_at_size.size() &&
                    font->fallback_outline_data_at_size[i].is_valid() &&
                    font->fallback_outline_data_at_size[i]->loaded) {
                    font->fallback_outline_data_at_size.write[i]->reapply_oversampling();
                }
            }
            // A font being destroyed (no references left) is not collected.
            if (font->get_reference_count() > 0) {
                changed.push_back(Ref<DynamicFont>(font));
            }
        }
    }
    // Signals go out after the lock is released, since a handler may create or destroy a font,
    // which takes the same mutex. The references collected above keep the fonts alive until then.
    for (int i = 0; i < changed.size(); i++) {
        changed.write[i]->emit_changed();
    }
}

void DynamicFont::_bind_methods() {
    ClassDB::bind_method("set_font_data", &DynamicFont::set_font_data);
    ClassDB::bind_method("get_font_data", &DynamicFont::get_font_data);
    ClassDB::bind_method("get_available_chars", &DynamicFont::get_available_chars);
    ClassDB::bind_method("set_size", &DynamicFont::set_size);
    ClassDB::bind_method("get_size", &DynamicFont::get_size);
    ClassDB::bind_method("set_outline_size", &DynamicFont::set_outline_size);
    ClassDB::bind_method("get_outline_size", &DynamicFont::get_outline_size);
    ClassDB::bind_method("set_outline_color", &DynamicFont::set_outline_color);
    ClassDB::bind_method("get_outline_color", &DynamicFont::get_outline_color);
    ClassDB::bind_method("set_use_mipmaps", &DynamicFont::set_use_mipmaps);
    ClassDB::bind_method("get_use_mipmaps", &DynamicFont::get_use_mipmaps);
    ClassDB::bind_method("set_use_filter", &DynamicFont::set_use_filter);
    ClassDB::bind_method("get_use_filter", &DynamicFont::get_use_filter);
    ClassDB::bind_method("set_spacing", &DynamicFont::set_spacing);
    ClassDB::bind_method("get_spacing", &DynamicFont::get_spacing);
    ClassDB::bind_method("add_fallback", &DynamicFont::add_fallback);
    ClassDB::bind_method("set_fallback", &DynamicFont::set_fallback);
    ClassDB::bind_method("get_fallback", &DynamicFont::get_fallback);
    ClassDB::bind_method("remove_fallback", &DynamicFont::remove_fallback);
    ClassDB::bind_method("get_fallback_count", &DynamicFont::get_fallback_count);

    const StringName font = "DynamicFont";
    ClassDB::add_property_group(font, "Settings", "");
    // The range is a hint for the property; set_size itself accepts sizes up to 65535.
    ClassDB::add_property(font, PropertyInfo(Variant::INT, "size", PROPERTY_HINT_RANGE, "1,1024,1"), "set_size",
                          "get_size");
    ClassDB::add_property(font, PropertyInfo(Variant::INT, "outline_size", PROPERTY_HINT_RANGE, "0,255,1"),
                          "set_outline_size", "get_outline_size");
    ClassDB::add_property(font, PropertyInfo(Variant::COLOR, "outline_color"), "set_outline_color",
                          "get_outline_color");
    ClassDB::add_property(font, PropertyInfo(Variant::BOOL, "use_mipmaps"), "set_use_mipmaps", "get_use_mipmaps");
    ClassDB::add_property(font, PropertyInfo(Variant::BOOL, "use_filter"), "set_use_filter", "get_use_filter");
    ClassDB::add_property_group(font, "Extra Spacing", "extra_spacing");
    // The four spacing properties share one setter and getter, and the last argument is passed to
    // them as p_type.
    ClassDB::add_property(font, PropertyInfo(Variant::INT, "extra_spacing_top"), "set_spacing", "get_spacing",
                          SPACING_TOP);
    ClassDB::add_property(font, PropertyInfo(Variant::INT, "extra_spacing_bottom"), "set_spacing", "get_spacing",
                          SPACING_BOTTOM);
    ClassDB::add_property(font, PropertyInfo(Variant::INT, "extra_spacing_char"), "set_spacing", "get_spacing",
                          SPACING_CHAR);
    ClassDB::add_property(font, PropertyInfo(Variant::INT, "extra_spacing_space"), "set_spacing", "get_spacing",
                          SPACING_SPACE);
    ClassDB::add_property_group(font, "Font", "");
    ClassDB::add_property(font, PropertyInfo(Variant::OBJECT, "font_data", PROPERTY_HINT_RESOURCE_TYPE,
                                             "DynamicFontData"),
                          "set_font_data", "get_font_data");
    ClassDB::bind_integer_constant(font, "SpacingType", "SPACING_TOP", SPACING_TOP);
    ClassDB::bind_integer_constant(font, "SpacingType", "SPACING_BOTTOM", SPACING_BOTTOM);
    ClassDB::bind_integer_constant(font, "SpacingType", "SPACING_CHAR", SPACING_CHAR);
    ClassDB::bind_integer_constant(font, "SpacingType", "SPACING_SPACE", SPACING_SPACE);
}

// -- ResourceFormatLoaderDynamicFont ---------------------------------------------------------------

Ref<Resource> ResourceFormatLoaderDynamicFont::load(const String &p_path, const String &p_original_path,
                                                    Error *r_error) {
    (void)p_original_path;
    if (r_error) {
        *r_error = ERR_FILE_CANT_OPEN;
    }
    Ref<DynamicFontData> data;
    data.instance();
    // Nothing is opened here. A missing or damaged file therefore still loads as a resource with
    // OK, and the error appears when a font first asks for an at-size object.
    data->set_font_path(p_path);
    if (r_error) {
        *r_error = OK;
    }
    return data;
}

// The same four extensions are tested in get_resource_type and listed in the font_path property
// hint, so a new format has to be added in all three places.
void ResourceFormatLoaderDynamicFont::get_recognized_extensions(List<String> *p_extensions) const {
    p_extensions->push_back("ttf");
    p_extensions->push_back("otf");
    p_extensions->push_back("woff");
    p_extensions->push_back("woff2");
}

bool ResourceFormatLoaderDynamicFont::handles_type(const String &p_type) const {
    return p_type == "DynamicFontData";
}

String ResourceFormatLoaderDynamicFont::get_resource_type(const String &p_path) const {
    // Lower-cased first, so a file ending in "TTF" is recognised as well.
    const String el = p_path.get_extension().to_lower();
    if (el == "ttf" || el == "otf" || el == "woff" || el == "woff2") {
        return "DynamicFontData";
    }
    return "";
}
