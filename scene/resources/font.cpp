#include "scene/resources/font.h"

#include "core/object/class_db.h"

Size2 Font::get_string_size(const String &p_string) const {
    float width = 0;
    const int length = p_string.length();
    for (int i = 0; i < length; i++) {
        width += get_char_size(p_string[i], i + 1 < length ? p_string[i + 1] : 0).width;
    }
    return Size2(width, get_height());
}

void Font::draw(RID p_canvas_item, const Point2 &p_pos, const String &p_text, const Color &p_modulate, int p_clip_w,
                const Color &p_outline_modulate) const {
    const bool with_outline = has_outline();
    for (int pass = with_outline ? 0 : 1; pass < 2; pass++) {
        const bool outline = pass == 0;
        float x = 0;
        const int length = p_text.length();
        for (int i = 0; i < length; i++) {
            const char32_t next = i + 1 < length ? p_text[i + 1] : 0;
            const float advance = get_char_size(p_text[i], next).width;
            if (p_clip_w >= 0 && x + advance > p_clip_w) {
                break;
            }
            draw_char(p_canvas_item, p_pos + Vector2(x, 0), p_text[i], next,
                      outline ? p_outline_modulate : p_modulate, outline);
            x += advance;
        }
    }
}

void Font::_bind_methods() {
    ClassDB::bind_method("get_height", &Font::get_height);
    ClassDB::bind_method("get_ascent", &Font::get_ascent);
    ClassDB::bind_method("get_descent", &Font::get_descent);
    ClassDB::bind_method("get_string_size", &Font::get_string_size);
    ClassDB::bind_method("has_outline", &Font::has_outline);
    ClassDB::bind_method("is_distance_field_hint", &Font::is_distance_field_hint);
}

void BitmapFont::set_height(float p_height) {
    height = p_height;
    emit_changed();
}

void BitmapFont::set_ascent(float p_ascent) {
    ascent = p_ascent;
    emit_changed();
}

void BitmapFont::add_texture(const Ref<Texture> &p_texture) {
    ERR_FAIL_COND_MSG(p_texture.is_null(), "It's not a reference to a valid Texture object.");
    textures.push_back(p_texture);
}

Ref<Texture> BitmapFont::get_texture(int p_index) const {
    ERR_FAIL_INDEX_V(p_index, textures.size(), Ref<Texture>());
    return textures[p_index];
}

void BitmapFont::add_char(char32_t p_char, int p_texture, const Rect2 &p_rect, const Size2 &p_align,
                          float p_advance) {
    Character c;
    c.texture = p_texture;
    c.rect = p_rect;
    c.h_align = p_align.x;
    c.v_align = p_align.y;
    c.advance = p_advance < 0 ? p_rect.size.width : p_advance;
    char_map[p_char] = c;
}

void BitmapFont::add_kerning_pair(char32_t p_a, char32_t p_b, int p_kerning) {
    const uint64_t key = (uint64_t(p_a) << 32) | uint64_t(p_b);
    if (p_kerning == 0) {
        kerning_map.erase(key);
        return;
    }
    kerning_map[key] = p_kerning;
}

int BitmapFont::get_kerning_pair(char32_t p_a, char32_t p_b) const {
    const int *kerning = kerning_map.getptr((uint64_t(p_a) << 32) | uint64_t(p_b));
    return kerning ? *kerning : 0;
}

Size2 BitmapFont::get_char_size(char32_t p_char, char32_t p_next) const {
    const Character *c = char_map.getptr(p_char);
    if (!c) {
        return Size2(0, height);
    }
    float advance = c->advance;
    if (p_next) {
        advance -= get_kerning_pair(p_char, p_next);
    }
    return Size2(advance, height);
}

float BitmapFont::draw_char(RID p_canvas_item, const Point2 &p_pos, char32_t p_char, char32_t p_next,
                            const Color &p_modulate, bool p_outline) const {
    const Character *c = char_map.getptr(p_char);
    if (!c) {
        return 0;
    }
    if (!p_outline && c->texture >= 0 && c->texture < textures.size() && textures[c->texture].is_valid()) {
        const Point2 at(p_pos.x + c->h_align, p_pos.y - ascent + c->v_align);
        textures[c->texture]->draw_rect_region(p_canvas_item, Rect2(at, c->rect.size), c->rect, p_modulate);
    }
    return get_char_size(p_char, p_next).width;
}

void BitmapFont::clear() {
    textures.clear();
    char_map.clear();
    kerning_map.clear();
    height = 1;
    ascent = 0;
    emit_changed();
}

void BitmapFont::_bind_methods() {
    ClassDB::bind_method("set_height", &BitmapFont::set_height);
    ClassDB::bind_method("set_ascent", &BitmapFont::set_ascent);
    ClassDB::bind_method("add_texture", &BitmapFont::add_texture);
    ClassDB::bind_method("get_texture_count", &BitmapFont::get_texture_count);
    ClassDB::bind_method("get_texture", &BitmapFont::get_texture);
    ClassDB::bind_method("clear", &BitmapFont::clear);
    const StringName font = "BitmapFont";
    ClassDB::add_property(font, PropertyInfo(Variant::REAL, "height"), "set_height", "get_height");
    ClassDB::add_property(font, PropertyInfo(Variant::REAL, "ascent"), "set_ascent", "get_ascent");
}
