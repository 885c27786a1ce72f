/*
 * Setters store a value and ask for a redraw; the picture is worked out when the draw notification
 * arrives. _notification turns the stretch mode into an offset and a draw size, plus a source
 * region for the covering mode, adjusts them for mirroring, and then issues one draw call. A
 * change inside the texture comes back through its changed signal to _texture_changed, which
 * redraws and reports a new minimum size. That signal belongs to whichever texture is held, so
 * set_texture moves the connection whenever it swaps the reference.
 */
#include "scene/gui/texture_rect.h"

#include <cmath>

#include "core/math/truncate.h"
#include "core/object/class_db.h"
#include "core/string/core_string_names.h"

TextureRect::TextureRect() {
    set_mouse_filter(MOUSE_FILTER_PASS);
}

void TextureRect::set_texture(const Ref<Texture> &p_texture) {
    if (p_texture == texture) {
        return;
    }
    // The old texture may live on elsewhere; without the disconnect its changes would still call
    // _texture_changed here.
    if (texture.is_valid()) {
        texture->disconnect(CoreStringNames::get_singleton()->changed, this, "_texture_changed");
    }
    texture = p_texture;
    if (texture.is_valid()) {
        (void)texture->connect(CoreStringNames::get_singleton()->changed, this, "_texture_changed");
    }
    update();
    minimum_size_changed();
}

void TextureRect::_texture_changed() {
    if (texture.is_valid()) {
        update();
        minimum_size_changed();
    }
}

void TextureRect::set_expand(bool p_expand) {
    expand = p_expand;
    update();
    // This flag switches the minimum size between the texture's size and zero, so the layout has
    // to be told.
    minimum_size_changed();
}

void TextureRect::set_flip_h(bool p_flip) {
    hflip = p_flip;
    update();
}

void TextureRect::set_flip_v(bool p_flip) {
    vflip = p_flip;
    update();
}

void TextureRect::set_stretch_mode(StretchMode p_mode) {
    stretch_mode = p_mode; // unchecked: an unknown mode draws nothing
    // No minimum_size_changed here: get_minimum_size reads expand and the texture, not the mode.
    update();
}

Size2 TextureRect::get_minimum_size() const {
    if (!expand && texture.is_valid()) {
        return texture->get_size();
    }
    return Size2();
}

void TextureRect::_notification(int p_what) {
    if (p_what != NOTIFICATION_DRAW || texture.is_null()) {
        return;
    }
    const Size2 size = get_size();
    const Size2 tex_size = texture->get_size();
    // A texture with no area has no aspect: the modes that keep one would divide by zero.
    const bool has_area = tex_size.x > 0 && tex_size.y > 0;
    Point2 offset;
    Size2 draw_size;
    Rect2 region;
    bool tile = false;
    switch (stretch_mode) {
        case STRETCH_SCALE_ON_EXPAND:
            draw_size = expand ? size : tex_size;
            break;
        case STRETCH_SCALE:
            draw_size = size;
            break;
        case STRETCH_TILE:
            draw_size = size;
            tile = true;
            break;
        case STRETCH_KEEP:
            draw_size = tex_size;
            break;
        case STRETCH_KEEP_CENTERED:
            // Negative when the texture is larger than the control: 100 wide with a 160 wide
            // texture gives -30, so both sides overhang equally.
            offset = (size - tex_size) * 0.5f;
            draw_size = tex_size;
            break;
        case STRETCH_KEEP_ASPECT:
        case STRETCH_KEEP_ASPECT_CENTERED: {
            if (!has_area) {
                break;
            }
            const int w = texture->get_width();
            const int h = texture->get_height();
            // Fits by height first, then by width if that comes out too wide. A 200x100 texture in
            // a 100x100 control starts as tw = 200, th = 100; 200 exceeds 100, so tw becomes 100
            // and th = 100 * 100 / 200 = 50. The centered mode then shifts it by (0, 25).
            int tw = truncate_to<int>(w * size.height / h);
            int th = truncate_to<int>(size.height);
            if (tw > size.width) {
                tw = truncate_to<int>(size.width);
                th = (h * tw) / w;
            }
            if (stretch_mode == STRETCH_KEEP_ASPECT_CENTERED) {
                offset = Point2((size.width - tw) * 0.5f, (size.height - th) * 0.5f);
            }
            draw_size = Size2(tw, th);
        } break;
        case STRETCH_KEEP_ASPECT_COVERED: {
            if (!has_area) {
                break;
            }
            draw_size = size;
            // The larger ratio makes both axes fill the control, and the excess is cut evenly from
            // the source. For 200x100 in 100x100 the ratios are 0.5 and 1, so scale is 1, and the
            // region starts at (50, 0) and measures 100x100.
            const float scale = MAX(size.width / tex_size.width, size.height / tex_size.height);
            region.position = Point2(std::fabs((tex_size.x * scale - size.x) / scale) * 0.5f,
                                     std::fabs((tex_size.y * scale - size.y) / scale) * 0.5f);
            region.size = size / scale;
        } break;
    }
    // An empty region stands for the whole texture; only the covering mode fills it in.
    const bool no_region = region.size.x <= 0 || region.size.y <= 0;
    const Ref<AtlasTexture> atlas = texture;
    if (atlas.is_valid() && no_region && has_area) {
        // A flipped atlas piece keeps its margin on the side it was cut from.
        const Rect2 margin = atlas->get_margin();
        // Draw scale times margin times two: a 100 wide piece with left margin 10 drawn 200 wide
        // moves by 2 * 10 * 2 = 40. This has to run while draw_size is still positive, since its
        // sign is flipped further down.
        if (hflip) {
            offset.x += (draw_size.x / texture->get_width()) * margin.position.x * 2;
        }
        if (vflip) {
            offset.y += (draw_size.y / texture->get_height()) * margin.position.y * 2;
        }
    }
    if (hflip) {
        draw_size.x = -draw_size.x;
    }
    if (vflip) {
        draw_size.y = -draw_size.y;
    }
    if (no_region) {
        draw_texture_rect(texture, Rect2(offset, draw_size), tile, Color(1, 1, 1, 1), false, Ref<Texture>());
    } else {
        draw_texture_rect_region(texture, Rect2(offset, draw_size), region, Color(1, 1, 1, 1), false, Ref<Texture>(),
                                 false);
    }
}

void TextureRect::_bind_methods() {
    const StringName cls = "TextureRect";
    ClassDB::bind_method("set_texture", &TextureRect::set_texture);
    ClassDB::bind_method("get_texture", &TextureRect::get_texture);
    ClassDB::bind_method("set_expand", &TextureRect::set_expand);
    ClassDB::bind_method("has_expand", &TextureRect::has_expand);
    ClassDB::bind_method("set_flip_h", &TextureRect::set_flip_h);
    ClassDB::bind_method("is_flipped_h", &TextureRect::is_flipped_h);
    ClassDB::bind_method("set_flip_v", &TextureRect::set_flip_v);
    ClassDB::bind_method("is_flipped_v", &TextureRect::is_flipped_v);
    ClassDB::bind_method("set_stretch_mode", &TextureRect::set_stretch_mode);
    ClassDB::bind_method("get_stretch_mode", &TextureRect::get_stretch_mode);
    // Bound although private, because set_texture connects the signal to this handler by name.
    ClassDB::bind_method("_texture_changed", &TextureRect::_texture_changed);
    ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture"),
                          "set_texture", "get_texture");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "expand"), "set_expand", "has_expand");
    // The names are matched to enum values by position, so their order has to follow StretchMode,
    // from 0 for Scale On Expand to 7 for Keep Aspect Covered.
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::INT, "stretch_mode", PROPERTY_HINT_ENUM,
                                       "Scale On Expand (Compat),Scale,Tile,Keep,Keep Centered,Keep Aspect,Keep "
                                       "Aspect Centered,Keep Aspect Covered"),
                          "set_stretch_mode", "get_stretch_mode");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "flip_h"), "set_flip_h", "is_flipped_h");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "flip_v"), "set_flip_v", "is_flipped_v");
    ClassDB::bind_integer_constant(cls, "StretchMode", "STRETCH_SCALE_ON_EXPAND", STRETCH_SCALE_ON_EXPAND);
    ClassDB::bind_integer_constant(cls, "StretchMode", "STRETCH_SCALE", STRETCH_SCALE);
    ClassDB::bind_integer_constant(cls, "StretchMode", "STRETCH_TILE", STRETCH_TILE);
    ClassDB::bind_integer_constant(cls, "StretchMode", "STRETCH_KEEP", STRETCH_KEEP);
    ClassDB::bind_integer_constant(cls, "StretchMode", "STRETCH_KEEP_CENTERED", STRETCH_KEEP_CENTERED);
    ClassDB::bind_integer_constant(cls, "StretchMode", "STRETCH_KEEP_ASPECT", STRETCH_KEEP_ASPECT);
    ClassDB::bind_integer_constant(cls, "StretchMode", "STRETCH_KEEP_ASPECT_CENTERED", STRETCH_KEEP_ASPECT_CENTERED);
    ClassDB::bind_integer_constant(cls, "StretchMode", "STRETCH_KEEP_ASPECT_COVERED", STRETCH_KEEP_ASPECT_COVERED);
}
