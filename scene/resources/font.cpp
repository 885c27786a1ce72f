/*
 * Lays out and draws text one character at a time, and supplies a font whose glyphs are rectangles
 * cut from page textures. The string methods call the per-character virtuals with a character and
 * its follower and add up the advances. In BitmapFont those virtuals start from _find, which turns
 * the two into one char_map entry; a missing character goes on to the fallback font. The tables
 * are filled by the .fnt reader or the array properties, both through add_char and
 * add_kerning_pair. Characters name pages by position in textures, so that order has to survive
 * loading and saving.
 */
#include "scene/resources/font.h"

#include "core/io/file_access.h"
#include "core/math/truncate.h"
#include "core/object/class_db.h"
#include "servers/visual_server.h"

// -- Font ------------------------------------------------------------------------------------------

Size2 Font::get_string_size(const String &p_string) const {
    const int length = p_string.length();
    if (length == 0) {
        return Size2(0, get_height());
    }
    float width = 0;
    for (int i = 0; i < length; i++) {
        // The last character gets a follower of 0. In a BitmapFont a surrogate pair counts once:
        // the high half returns the advance of the whole character and the low half, met on the
        // next turn, has zero size. Three glyphs of advance 10 with 2 subtracted between the first
        // two give 8 + 10 + 10 = 28.
        width += get_char_size(p_string[i], i + 1 < length ? p_string[i + 1] : 0).width;
    }
    return Size2(width, get_height());
}

// Counts rows without building them. Words are measured on their own, so kerning between a word
// and the space after it is left out.
Size2 Font::get_wordwrap_string_size(const String &p_string, float p_width) const {
    // A width that is not positive is reported and answered with zero width and the height of one
    // line.
    ERR_FAIL_COND_V(p_width <= 0, Vector2(0, get_height()));
    if (p_string.empty()) {
        return Size2(p_width, get_height());
    }
    const float space_width = get_char_size(' ', 0).width;
    float height = 0;
    const Vector<String> lines = p_string.split("\n");
    for (int l = 0; l < lines.size(); l++) {
        // Added before the words are looked at, so a blank line between two line breaks still
        // counts as a row.
        height += get_height();
        float line_width = 0;
        const Vector<String> words = lines[l].split(" ");
        for (int w = 0; w < words.size(); w++) {
            const float word_width = get_string_size(words[w]).width;
            // With p_width 100, a space of 5 and words of 40, 50 and 10: 40 becomes 45, then 45 +
            // 50 = 95 fits and becomes 100, then 100 + 10 passes the limit, so a row is added and
            // the count restarts at 10.
            line_width += word_width;
            if (line_width > p_width) {
                height += get_height();
                line_width = word_width;
            } else {
                line_width += space_width;
            }
        }
    }
    return Size2(p_width, height);
}

void Font::draw(RID p_canvas_item, const Point2 &p_pos, const String &p_text, const Color &p_modulate, int p_clip_w,
                const Color &p_outline_modulate) const {
    const bool with_outline = has_outline();
    // The first pass draws outlines if the font has them, otherwise the glyphs themselves, and
    // then one pass is enough.
    const Color first_color = with_outline ? p_outline_modulate : p_modulate;
    const int length = p_text.length();

    float x = 0;
    int drawn = 0;
    for (int i = 0; i < length; i++) {
        // The clip test takes the bare width, without kerning, truncated.
        const int width = truncate_to<int>(get_char_size(p_text[i], 0).width);
        // A negative p_clip_w turns the test off. The first character that would cross the limit
        // ends the line, even if a narrower one follows. With a clip of 20 and widths of 8 the
        // right edges are 8, 16 and 24, so two characters are drawn.
        if (p_clip_w >= 0 && x + width > p_clip_w) {
            break;
        }
        const char32_t next = i + 1 < length ? p_text[i + 1] : 0;
        x += draw_char(p_canvas_item, p_pos + Vector2(x, 0), p_text[i], next, first_color, with_outline);
        drawn++;
    }

    if (!has_outline() || drawn == 0) {
        return;
    }
    // The second pass starts again from the left and needs no clip test, because drawn already
    // holds where the first one stopped. Both passes get the same advances, so each body lands on
    // its outline.
    x = 0;
    for (int j = 0; j < drawn; j++) {
        // The follower is tested against length, not drawn: the last character before the clip
        // must keep the follower it had in the first pass, or its kerning and surrogate joining
        // would differ.
        const char32_t next = j + 1 < length ? p_text[j + 1] : 0;
        x += draw_char(p_canvas_item, p_pos + Vector2(x, 0), p_text[j], next, p_modulate, false);
    }
}

float DeferredGlyphDrawer::draw_char(RID p_canvas_item, const Point2 &p_pos, char32_t p_char, char32_t p_next,
                                     const Color &p_color) {
    if (font.is_null()) {
        return 0;
    }
    // Without outlines there is nothing that could cover a neighbour, so the glyph is drawn
    // directly and the queue stays empty.
    if (!has_outline) {
        return font->draw_char(p_canvas_item, p_pos, p_char, p_next, p_color, false);
    }
    // p_color belongs to the body and waits in the queue; the outline drawn below uses the
    // drawer's own modulate. The canvas item is kept per glyph, so one drawer can serve several.
    PendingDraw draw;
    draw.canvas_item = p_canvas_item;
    draw.pos = p_pos;
    draw.chr = p_char;
    draw.next = p_next;
    draw.modulate = p_color;
    pending_draws.push_back(draw);
    return font->draw_char(p_canvas_item, p_pos, p_char, p_next, modulate, true);
}

void DeferredGlyphDrawer::finish() {
    if (font.is_valid()) {
        for (int i = 0; i < pending_draws.size(); i++) {
            const PendingDraw &draw = pending_draws[i];
            font->draw_char(draw.canvas_item, draw.pos, draw.chr, draw.next, draw.modulate, false);
        }
    }
    // Emptied even without a font. The destructor calls finish() again, and the empty queue keeps
    // the bodies from being drawn twice after an explicit call.
    pending_draws.clear();
}

void Font::_bind_methods() {
    // The values after the method pointer are defaults for the last parameters, in order: here
    // p_modulate, p_clip_w and p_outline_modulate. They repeat the defaults of the class
    // declaration, so the two have to be changed together.
    ClassDB::bind_method("draw", &Font::draw, Color(1, 1, 1), -1, Color(1, 1, 1));
    ClassDB::bind_method("get_ascent", &Font::get_ascent);
    ClassDB::bind_method("get_descent", &Font::get_descent);
    ClassDB::bind_method("get_height", &Font::get_height);
    ClassDB::bind_method("is_distance_field_hint", &Font::is_distance_field_hint);
    // The default follower of 0 means there is none; BitmapFont then skips the kerning lookup.
    ClassDB::bind_method("get_char_size", &Font::_get_char_size_bind, 0);
    ClassDB::bind_method("get_string_size", &Font::get_string_size);
    ClassDB::bind_method("get_wordwrap_string_size", &Font::get_wordwrap_string_size);
    ClassDB::bind_method("has_outline", &Font::has_outline);
    // Scripts that leave the follower out pass -1 here, unlike the other queries.
    ClassDB::bind_method("draw_char", &Font::_draw_char_bind, -1, Color(1, 1, 1), false);
    ClassDB::bind_method("get_char_texture", &Font::_get_char_texture_bind, 0, false);
    ClassDB::bind_method("get_char_texture_size", &Font::_get_char_texture_size_bind, 0, false);
    ClassDB::bind_method("get_char_tx_offset", &Font::_get_char_tx_offset_bind, 0, false);
    ClassDB::bind_method("get_char_tx_size", &Font::_get_char_tx_size_bind, 0, false);
    ClassDB::bind_method("get_char_tx_uv_rect", &Font::_get_char_tx_uv_rect_bind, 0, false);
    ClassDB::bind_method("update_changes", &Font::update_changes);
    ClassDB::bind_method("get_char_contours", &Font::_get_char_contours_bind, 0);
    const StringName font = "Font";
    ClassDB::bind_integer_constant(font, StringName(), "CONTOUR_CURVE_TAG_ON", CONTOUR_CURVE_TAG_ON);
    ClassDB::bind_integer_constant(font, StringName(), "CONTOUR_CURVE_TAG_OFF_CONIC", CONTOUR_CURVE_TAG_OFF_CONIC);
    ClassDB::bind_integer_constant(font, StringName(), "CONTOUR_CURVE_TAG_OFF_CUBIC", CONTOUR_CURVE_TAG_OFF_CUBIC);
}

// -- BitmapFont ------------------------------------------------------------------------------------

BitmapFont::~BitmapFont() {
    // clear() does not touch the fallback, so that reference is released separately.
    clear();
    fallback.unref();
}

void BitmapFont::set_distance_field_hint(bool p_distance_field) {
    distance_field_hint = p_distance_field;
    // Listeners hear of this change at once; set_height and set_ascent only store their value.
    emit_changed();
}

void BitmapFont::add_texture(const Ref<Texture> &p_texture) {
    ERR_FAIL_COND_MSG(p_texture.is_null(), "It's not a reference to a valid Texture object.");
    // The new page's number is the page count before the call: the first page is 0, the next 1.
    textures.push_back(p_texture);
}

Ref<Texture> BitmapFont::get_texture(int p_idx) const {
    // A bad index is reported and gives an empty reference. A valid index can give one too, when
    // that page's image did not load.
    ERR_FAIL_INDEX_V(p_idx, textures.size(), Ref<Texture>());
    return textures[p_idx];
}

// An entry already stored for p_char is replaced. p_texture is not checked here but when the glyph
// is drawn or queried, so characters may be added before their pages.
void BitmapFont::add_char(char32_t p_char, int p_texture, const Rect2 &p_rect, const Size2 &p_align,
                          float p_advance) {
    Character c;
    c.texture_idx = p_texture;
    c.rect = p_rect;
    c.h_align = p_align.x;
    c.v_align = p_align.y;
    // A width of 12 with an advance of -1 stores 12; an advance of 0 stays 0, so the glyph takes
    // no room.
    c.advance = p_advance < 0 ? p_rect.size.width : p_advance;
    char_map[p_char] = c;
}

void BitmapFont::add_kerning_pair(char32_t p_first, char32_t p_second, int p_amount) {
    const uint64_t key = _kerning_key(p_first, p_second);
    // get_kerning_pair answers 0 for a pair that is not stored, so erasing the entry gives the
    // same spacing as keeping a 0.
    if (p_amount == 0 && kerning_map.find(key)) {
        kerning_map.erase(key);
        return;
    }
    kerning_map[key] = p_amount;
}

int BitmapFont::get_kerning_pair(char32_t p_first, char32_t p_second) const {
    // The order of the two characters matters: 65 then 86 has the key 86 * 2^32 + 65, while 86
    // then 65 is a separate pair.
    const Map<uint64_t, int>::Element *e = kerning_map.find(_kerning_key(p_first, p_second));
    return e ? e->value() : 0;
}

void BitmapFont::set_fallback(const Ref<BitmapFont> &p_fallback) {
    // Missing characters are looked up by recursion along this chain, which would never end if it
    // looped. With A falling back to B, B.set_fallback(A) visits A, then meets B itself and is
    // refused, keeping B's old fallback. Fallbacks are assigned only after this test, so the walk
    // itself ends. A null argument skips the loop and removes the fallback.
    for (Ref<BitmapFont> fallback_child = p_fallback; fallback_child.is_valid();
         fallback_child = fallback_child->get_fallback()) {
        ERR_FAIL_COND_MSG(fallback_child == this,
                          "Can't set as fallback one of its parents to prevent crashes due to recursive loop.");
    }
    fallback = p_fallback;
}

// r_stop tells callers not to try the fallback. The result points into char_map, so use it before
// the table changes.
const BitmapFont::Character *BitmapFont::_find(char32_t p_char, char32_t p_next, bool &r_pair, bool &r_stop) const {
    r_pair = false;
    r_stop = false;
    char32_t code = p_char;
    // The mask ignores the low 10 bits, which carry each half's share of the code. For 0xD83D and
    // 0xDE00, 0x3D << 10 is 0xF400, and with 0x200 and 0x10000 added the code is 0x1F600. A high
    // half with no low half after it falls through and is looked up by its own value.
    if ((p_char & 0xFFFFFC00) == 0xD800 && (p_next & 0xFFFFFC00) == 0xDC00) {
        code = 0x10000 + ((p_char - 0xD800) << 10) + (p_next - 0xDC00);
        r_pair = true;
    } else if ((p_char & 0xFFFFFC00) == 0xDC00) {
        // In running text the high half before this one has already answered for the whole
        // character, so the low half must add no advance and draw nothing.
        r_stop = true;
        return nullptr;
    }
    return char_map.getptr(code);
}

Size2 BitmapFont::get_char_size(char32_t p_char, char32_t p_next) const {
    bool pair, stop;
    const Character *c = _find(p_char, p_next, pair, stop);
    if (!c) {
        // The whole question moves to the fallback, so advance, glyph height and kerning all come
        // from one font. A character found nowhere along the chain has zero size.
        if (!stop && fallback.is_valid()) {
            return fallback->get_char_size(p_char, p_next);
        }
        return Size2();
    }
    // The height is that of the glyph's rectangle, not of the line.
    Size2 size(c->advance, c->rect.size.height);
    // In a joined pair p_next is the second half of the same character, so there is nothing to
    // kern against. Otherwise an advance of 10 with a stored amount of 2 gives 8, and with -1
    // gives 11.
    if (p_next && !pair) {
        size.width -= float(get_kerning_pair(p_char, p_next));
    }
    return size;
}

float BitmapFont::draw_char(RID p_canvas_item, const Point2 &p_pos, char32_t p_char, char32_t p_next,
                            const Color &p_modulate, bool p_outline) const {
    bool pair, stop;
    const Character *c = _find(p_char, p_next, pair, stop);
    if (!c) {
        if (!stop && fallback.is_valid()) {
            return fallback->draw_char(p_canvas_item, p_pos, p_char, p_next, p_modulate, p_outline);
        }
        return 0;
    }
    // The page number given to add_char is checked here. One past the list is reported and returns
    // 0, so the pen does not move; -1 is allowed and still returns the advance.
    ERR_FAIL_COND_V(c->texture_idx < -1 || c->texture_idx >= textures.size(), 0);
    // An empty page slot (its image did not load) draws nothing but keeps the advance.
    if (c->texture_idx != -1 && !p_outline && textures[c->texture_idx].is_valid()) {
        // p_pos is on the baseline while v_align counts from the top of the line, so the ascent is
        // taken off first. With p_pos (100, 50), ascent 12, h_align 1 and v_align 3 the glyph's
        // corner is at (101, 41).
        const Point2 at(p_pos.x + c->h_align, p_pos.y - ascent + c->v_align);
        VisualServer *vs = VisualServer::get_singleton();
        if (vs) {
            vs->canvas_item_add_texture_rect_region(p_canvas_item, Rect2(at, c->rect.size),
                                                    textures[c->texture_idx]->get_rid(), c->rect, p_modulate, false,
                                                    RID(), false);
        }
    }
    // Taking the advance from get_char_size keeps drawn and measured text in step, kerning
    // included. Outline calls and runs without a visual server get here too, having drawn nothing.
    return get_char_size(p_char, p_next).width;
}

// The five texture queries: the entry's page when it has a usable one, else r_empty.
#define BITMAP_FONT_TEXTURE_QUERY(m_name, m_type, m_empty_text, m_answer)                                           \
    m_type BitmapFont::m_name(char32_t p_char, char32_t p_next, bool p_outline) const {                             \
        bool pair, stop;                                                                                             \
        const Character *c = _find(p_char, p_next, pair, stop);                                                      \
        if (!c) {                                                                                                    \
            if (!stop && fallback.is_valid()) {                                                                      \
                return fallback->m_name(p_char, p_next, p_outline);                                                  \
            }                                                                                                        \
            return m_type();                                                                                         \
        }                                                                                                            \
        ERR_FAIL_COND_V(c->texture_idx < -1 || c->texture_idx >= textures.size(), m_empty_text);                     \
        if (c->texture_idx == -1 || p_outline || textures[c->texture_idx].is_null()) {                               \
            return m_type();                                                                                         \
        }                                                                                                            \
        return m_answer;                                                                                             \
    }

// These follow the same lookup and fallback as draw_char, so their answers describe the glyph it
// would draw. The offset counts from the top of the line, with no ascent taken off, and the uv
// rectangle is in page pixels, not in fractions of the page.
BITMAP_FONT_TEXTURE_QUERY(get_char_texture, RID, RID(), textures[c->texture_idx]->get_rid())
BITMAP_FONT_TEXTURE_QUERY(get_char_texture_size, Size2, Size2(), textures[c->texture_idx]->get_size())
BITMAP_FONT_TEXTURE_QUERY(get_char_tx_offset, Vector2, Vector2(), Vector2(c->h_align, c->v_align))
BITMAP_FONT_TEXTURE_QUERY(get_char_tx_size, Size2, Size2(), c->rect.size)
BITMAP_FONT_TEXTURE_QUERY(get_char_tx_uv_rect, Rect2, Rect2(), c->rect)

#undef BITMAP_FONT_TEXTURE_QUERY

void BitmapFont::clear() {
    // The constructor calls this as well, so these values have to agree with the field
    // initializers.
    height = 1;
    ascent = 0;
    char_map.clear();
    textures.clear();
    kerning_map.clear();
    distance_field_hint = false;
}

void BitmapFont::_set_chars(const PoolVector<int> &p_chars) {
    const int len = p_chars.size();
    // Each character is nine numbers: code, page, x, y, width, height, left offset, top offset,
    // advance. A length such as 20 is refused before anything is stored.
    ERR_FAIL_COND(len % 9);
    const PoolVector<int>::Read r = p_chars.read();
    for (int i = 0; i < len; i += 9) {
        const int *c = &r[i];
        // add_char applies its usual rules: a negative advance becomes the width, and a repeated
        // code keeps its last group. Characters already in the map stay unless a group replaces
        // them.
        add_char(char32_t(c[0]), c[1], Rect2(c[2], c[3], c[4], c[5]), Size2(c[6], c[7]), float(c[8]));
    }
}

namespace {

} // namespace

PoolVector<int> BitmapFont::_get_chars() const {
    PoolVector<int> chars;
    const char32_t *key = nullptr;
    // A null key asks for the first entry, and null comes back after the last one, which ends the
    // loop.
    while ((key = char_map.next(key))) {
        const Character &c = char_map[*key];
        // The order must match what _set_chars reads. The array holds integers, so fractions are
        // dropped: an advance of 7.5 is written as 7.
        const int group[9] = {int(*key),
                              c.texture_idx,
                              truncate_to<int>(c.rect.position.x),
                              truncate_to<int>(c.rect.position.y),
                              truncate_to<int>(c.rect.size.x),
                              truncate_to<int>(c.rect.size.y),
                              truncate_to<int>(c.h_align),
                              truncate_to<int>(c.v_align),
                              truncate_to<int>(c.advance)};
        for (int value : group) {
            chars.push_back(value);
        }
    }
    return chars;
}

void BitmapFont::_set_kernings(const PoolVector<int> &p_kernings) {
    const int len = p_kernings.size();
    // Each pair is three numbers: first character, second character, amount. The amount is already
    // in its stored form, so its sign is not flipped as it is when reading a .fnt file.
    ERR_FAIL_COND(len % 3);
    const PoolVector<int>::Read r = p_kernings.read();
    for (int i = 0; i < len; i += 3) {
        add_kerning_pair(char32_t(r[i]), char32_t(r[i + 1]), r[i + 2]);
    }
}

PoolVector<int> BitmapFont::_get_kernings() const {
    PoolVector<int> kernings;
    for (const Map<uint64_t, int>::Element *e = kerning_map.front(); e; e = e->next()) {
        // Undoes _kerning_key: the low half is the first character, the high half the second.
        kernings.push_back(int(e->key() & 0xFFFFFFFF));
        kernings.push_back(int(e->key() >> 32));
        kernings.push_back(e->value());
    }
    return kernings;
}

void BitmapFont::_set_textures(const Array &p_textures) {
    textures.clear();
    for (int i = 0; i < p_textures.size(); i++) {
        Ref<Texture> tex;
        if (Texture *texture = Object::cast_to<Texture>(p_textures[i].operator Object *())) {
            tex = Ref<Texture>(texture);
        }
        // A page that is not a texture keeps its slot empty: the characters after it name their
        // pages by number.
        if (!tex.is_valid()) {
            textures.push_back(Ref<Texture>());
        }
        // Reports the bad page and goes on to the next. Its empty slot has to be stored before
        // this, since the rest of the turn is skipped.
        ERR_CONTINUE(!tex.is_valid());
        textures.push_back(tex);
    }
}

Array BitmapFont::_get_textures() const {
    Array pages;
    // An empty page becomes a nil entry instead of being left out. If page 1 of three is empty,
    // characters that name page 2 still find it once _set_textures has read the array back.
    for (int i = 0; i < textures.size(); i++) {
        (void)pages.push_back(textures[i].is_valid() ? Variant(textures[i].ptr()) : Variant());
    }
    return pages;
}

namespace {

// The key=value pairs of one .fnt record; a key given twice keeps its last value.
HashMap<String, String> parse_fnt_pairs(const String &p_line, String &r_tag) {
    HashMap<String, String> pairs;
    const int length = p_line.length();
    // The text before the first space is the tag: "char id=65 x=10" gives the tag "char" and the
    // pairs id=65 and x=10. A line without a space is all tag.
    const int space = p_line.find(" ");
    r_tag = space < 0 ? p_line : p_line.substr(0, space);
    int pos = space < 0 ? 0 : space + 1;
    while (pos < length && p_line[pos] == ' ') {
        pos++;
    }
    while (pos < length) {
        const int eq = p_line.find("=", pos);
        // Text left over without an equals sign ends the parsing; the pairs found so far are kept.
        if (eq < 0) {
            break;
        }
        const String key = p_line.substr(pos, eq - pos);
        String value;
        // Quoted values may contain spaces. In face="My Font" the equals sign is at 4 and the
        // closing quote at 13, so the value starts at 6 and has 13 - 4 - 2 = 7 characters.
        if (eq + 1 < length && p_line[eq + 1] == '"') {
            const int close = p_line.find("\"", eq + 2);
            // A quote that is never closed drops this pair and the rest of the line.
            if (close < 0) {
                break;
            }
            value = p_line.substr(eq + 2, close - eq - 2);
            pos = close + 1;
        } else {
            int end = p_line.find(" ", eq + 1);
            if (end < 0) {
                end = length;
            }
            value = p_line.substr(eq + 1, end - eq - 1);
            pos = end;
        }
        // Columns may be padded with several spaces; without this skip the next key would begin
        // with them and not be found by name.
        while (pos < length && p_line[pos] == ' ') {
            pos++;
        }
        pairs[key] = value;
    }
    return pairs;
}

int fnt_int(const HashMap<String, String> &p_pairs, const char *p_key, int p_default) {
    // The default is used only when the key is absent, not when its value is 0.
    const String *value = p_pairs.getptr(p_key);
    return value ? value->to_int() : p_default;
}

} // namespace

Error BitmapFont::create_from_fnt(const String &p_path) {
    FileAccessRef f = FileAccess::open(p_path, FileAccess::READ);
    ERR_FAIL_COND_V_MSG(!f, ERR_FILE_NOT_FOUND, "Can't open font: " + p_path + ".");

    // Old pages have to go first: the file's characters count pages from 0, and leftover ones
    // would shift those numbers. A fallback set earlier stays in place.
    clear();
    while (true) {
        const String line = f->get_line();
        String tag;
        const HashMap<String, String> keys = parse_fnt_pairs(line, tag);

        if (tag == "info") {
            if (const String *face = keys.getptr("face")) {
                set_name(*face);
            }
        } else if (tag == "common") {
            // A missing key leaves the value set by clear(). A lineHeight of 32 with a base of 26
            // gives a descent of 6.
            if (keys.has("lineHeight")) {
                set_height(fnt_int(keys, "lineHeight", 0));
            }
            if (keys.has("base")) {
                set_ascent(fnt_int(keys, "base", 0));
            }
        } else if (tag == "page") {
            if (const String *file = keys.getptr("file")) {
                // Page images are named relative to the font file: "a_0.png" in "fonts/a.fnt" is
                // loaded from "fonts/a_0.png".
                const String base_dir = p_path.get_base_dir();
                const String file_path = base_dir.plus_file(*file);
                const Ref<Resource> loaded = ResourceLoader::load(file_path);
                Ref<Texture> tex;
                // A resource of another type leaves tex null and is then treated like an image
                // that failed to load. Neither case stops the reading.
                if (Texture *texture = Object::cast_to<Texture>(loaded.ptr())) {
                    tex = Ref<Texture>(texture);
                }
                if (tex.is_null()) {
                    ERR_PRINT("Can't load font texture!");
                    // The page keeps its number, empty: characters name pages by their order.
                    textures.push_back(Ref<Texture>());
                } else {
                    add_texture(tex);
                }
            }
        } else if (tag == "char") {
            // Missing keys count as 0, except xadvance: its -1 makes add_char use the glyph's
            // width.
            const Rect2 rect(fnt_int(keys, "x", 0), fnt_int(keys, "y", 0), fnt_int(keys, "width", 0),
                             fnt_int(keys, "height", 0));
            const Size2 align(fnt_int(keys, "xoffset", 0), fnt_int(keys, "yoffset", 0));
            add_char(char32_t(fnt_int(keys, "id", 0)), fnt_int(keys, "page", 0), rect, align,
                     float(fnt_int(keys, "xadvance", -1)));
        } else if (tag == "kerning") {
            // Stored amounts are subtracted from the advance; the file's are added.
            const int amount = fnt_int(keys, "amount", 0); // negated below: the lowest int has no opposite
            // An amount of -2 in the file is stored as 2, and get_char_size then turns an advance
            // of 10 into 8.
            add_kerning_pair(char32_t(fnt_int(keys, "first", 0)), char32_t(fnt_int(keys, "second", 0)),
                             amount == INT32_MIN ? INT32_MAX : -amount);
        }

        // Tested after the line has been handled, so a last line without a line break is still
        // used.
        if (f->eof_reached()) {
            break;
        }
    }
    return OK;
}

void BitmapFont::_bind_methods() {
    ClassDB::bind_method("create_from_fnt", &BitmapFont::create_from_fnt);
    ClassDB::bind_method("set_height", &BitmapFont::set_height);
    ClassDB::bind_method("set_ascent", &BitmapFont::set_ascent);
    ClassDB::bind_method("add_kerning_pair", &BitmapFont::_add_kerning_pair_bind);
    ClassDB::bind_method("get_kerning_pair", &BitmapFont::_get_kerning_pair_bind);
    ClassDB::bind_method("add_texture", &BitmapFont::add_texture);
    // Without the last two arguments a script gets no offset and an advance equal to the
    // rectangle's width.
    ClassDB::bind_method("add_char", &BitmapFont::_add_char_bind, Vector2(0, 0), -1.0f);
    ClassDB::bind_method("get_texture_count", &BitmapFont::get_texture_count);
    ClassDB::bind_method("get_texture", &BitmapFont::get_texture);
    ClassDB::bind_method("set_distance_field_hint", &BitmapFont::set_distance_field_hint);
    ClassDB::bind_method("clear", &BitmapFont::clear);
    ClassDB::bind_method("_set_chars", &BitmapFont::_set_chars);
    ClassDB::bind_method("_get_chars", &BitmapFont::_get_chars);
    ClassDB::bind_method("_set_kernings", &BitmapFont::_set_kernings);
    ClassDB::bind_method("_get_kernings", &BitmapFont::_get_kernings);
    ClassDB::bind_method("_set_textures", &BitmapFont::_set_textures);
    ClassDB::bind_method("_get_textures", &BitmapFont::_get_textures);
    ClassDB::bind_method("set_fallback", &BitmapFont::set_fallback);
    ClassDB::bind_method("get_fallback", &BitmapFont::get_fallback);

    const StringName font = "BitmapFont";
    // Marks the three raw tables, which are meant for storage and not for editing by hand.
    // Accessors are given by name below, so the names must match the methods bound above.
    const uint32_t internal = PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL;
    ClassDB::add_property(font, PropertyInfo(Variant::ARRAY, "textures", PROPERTY_HINT_NONE, "", internal),
                          "_set_textures", "_get_textures");
    ClassDB::add_property(font, PropertyInfo(Variant::POOL_INT_ARRAY, "chars", PROPERTY_HINT_NONE, "", internal),
                          "_set_chars", "_get_chars");
    ClassDB::add_property(font, PropertyInfo(Variant::POOL_INT_ARRAY, "kernings", PROPERTY_HINT_NONE, "", internal),
                          "_set_kernings", "_get_kernings");
    // The ranges here are hints for the editor; the setters store what they are given without
    // clamping.
    ClassDB::add_property(font, PropertyInfo(Variant::REAL, "height", PROPERTY_HINT_RANGE, "1,1024,1"), "set_height",
                          "get_height");
    ClassDB::add_property(font, PropertyInfo(Variant::REAL, "ascent", PROPERTY_HINT_RANGE, "0,1024,1"), "set_ascent",
                          "get_ascent");
    ClassDB::add_property(font, PropertyInfo(Variant::BOOL, "distance_field"), "set_distance_field_hint",
                          "is_distance_field_hint");
    ClassDB::add_property(font, PropertyInfo(Variant::OBJECT, "fallback", PROPERTY_HINT_RESOURCE_TYPE, "BitmapFont"),
                          "set_fallback", "get_fallback");
}

// -- ResourceFormatLoaderBMFont --------------------------------------------------------------------

Ref<Resource> ResourceFormatLoaderBMFont::load(const String &p_path, const String &p_original_path,
                                                Error *r_error) {
    (void)p_original_path;
    // r_error is optional, so each write to it is guarded. This first value is replaced on both
    // the failing and the successful path.
    if (r_error) {
        *r_error = ERR_FILE_CANT_OPEN;
    }
    Ref<BitmapFont> font;
    font.instance();
    const Error err = font->create_from_fnt(p_path);
    // A font that could not be read is dropped, and the caller gets an empty reference with the
    // reader's error code.
    if (err != OK) {
        if (r_error) {
            *r_error = err;
        }
        return Ref<Resource>();
    }
    if (r_error) {
        *r_error = OK;
    }
    return font;
}

void ResourceFormatLoaderBMFont::get_recognized_extensions(List<String> *p_extensions) const {
    p_extensions->push_back("fnt");
}

bool ResourceFormatLoaderBMFont::handles_type(const String &p_type) const {
    // Only this exact name matches; asking for the base type "Font" answers false.
    return p_type == "BitmapFont";
}

String ResourceFormatLoaderBMFont::get_resource_type(const String &p_path) const {
    // The extension is lowered first, so "TITLE.FNT" is recognized too.
    if (p_path.get_extension().to_lower() == "fnt") {
        return "BitmapFont";
    }
    return "";
}
