/*
 * Works out from the grid, region, offset and flip settings which part of the texture to sample
 * and where to put it, and uses that one calculation both for drawing and for testing the pixel
 * under a point. The setters store their value and then request a redraw, announce a changed
 * rectangle, or both; the draw notification later reads the fields afresh. The texture is watched
 * through its changed signal, so the sprite redraws when the texture's contents change. A frame
 * number is checked against the grid at the moment it is set, so hframes and vframes have to be in
 * place before frame.
 */
#include "scene/2d/sprite.h"

#include <cmath>

#include "core/config/engine.h"
#include "core/math/truncate.h"
#include "core/object/class_db.h"
#include "core/string/core_string_names.h"

// The texture is dereferenced without a check when no region is enabled, so callers test it first.
// Example: a 64x32 texture with hframes 4 and vframes 2 has frames of 16x16; frame 5 is column 5 %
// 4 = 1 and row 5 / 4 = 1, so the source starts at (16, 16).
void Sprite::_get_rects(Rect2 &r_src_rect, Rect2 &r_dst_rect, bool &r_filter_clip) const {
    Rect2 base_rect;
    if (region_enabled) {
        r_filter_clip = region_filter_clip;
        base_rect = region_rect;
    } else {
        r_filter_clip = false;
        base_rect = Rect2(0, 0, texture->get_width(), texture->get_height());
    }
    // A real division: a width of 65 over 2 columns gives 32.5 here, while get_rect divides
    // integers and reports 32.
    const Size2 frame_size = base_rect.size / Size2(hframes, vframes);
    const Point2 frame_offset = Point2(frame % hframes, frame / hframes) * frame_size;
    r_src_rect.size = frame_size;
    r_src_rect.position = base_rect.position + frame_offset;

    Point2 dest_offset = offset;
    if (centered) {
        dest_offset -= frame_size / 2;
    }
    // Floors after centring, because centring is what brings in halves: a 15 pixel frame starts at
    // -7.5 and is snapped to -8.
    if (Engine::get_singleton()->get_use_gpu_pixel_snap()) {
        dest_offset = dest_offset.floor();
    }
    r_dst_rect = Rect2(dest_offset, frame_size);
    // A mirrored axis is passed on as a negative size while the position stays at the top left
    // corner. Code that needs the covered area has to take the absolute size first, as
    // is_pixel_opaque does.
    if (flip_h) {
        r_dst_rect.size.x = -r_dst_rect.size.x;
    }
    if (flip_v) {
        r_dst_rect.size.y = -r_dst_rect.size.y;
    }
}

void Sprite::_notification(int p_what) {
    if (p_what != NOTIFICATION_DRAW || texture.is_null()) {
        return;
    }
    Rect2 src_rect, dst_rect;
    bool filter_clip;
    _get_rects(src_rect, dst_rect, filter_clip);
    texture->draw_rect_region(get_canvas_item(), dst_rect, src_rect, Color(1, 1, 1), false, normal_map, filter_clip);
}

// Disconnects the old texture before the reference is replaced; otherwise its later changes would
// still call this sprite. Setting the same texture again returns early, so there is no second
// connection and no signal. The frame and the region are kept as they were.
void Sprite::set_texture(const Ref<Texture> &p_texture) {
    if (p_texture == texture) {
        return;
    }
    if (texture.is_valid()) {
        texture->disconnect(CoreStringNames::get_singleton()->changed, this, "_texture_changed");
    }
    texture = p_texture;
    if (texture.is_valid()) {
        (void)texture->connect(CoreStringNames::get_singleton()->changed, this, "_texture_changed");
    }
    update();
    (void)emit_signal("texture_changed");
    item_rect_changed();
}

void Sprite::_texture_changed() {
    // A texture changing while set redraws; there is nothing to redraw without one.
    if (texture.is_valid()) {
        update();
    }
}

// The normal map affects the drawing but not the size, so no rectangle change is announced.
void Sprite::set_normal_map(const Ref<Texture> &p_texture) {
    normal_map = p_texture;
    update();
}

void Sprite::set_centered(bool p_center) {
    centered = p_center;
    update();
    item_rect_changed();
}

void Sprite::set_offset(const Point2 &p_offset) {
    offset = p_offset;
    update();
    item_rect_changed();
}

// Mirroring happens inside the same rectangle, and get_rect does not read the flip flags, so a
// redraw is enough.
void Sprite::set_flip_h(bool p_flip) {
    flip_h = p_flip;
    update();
}

void Sprite::set_flip_v(bool p_flip) {
    flip_v = p_flip;
    update();
}

void Sprite::set_region(bool p_region) {
    if (p_region == region_enabled) {
        return;
    }
    region_enabled = p_region;
    update();
}

void Sprite::set_region_rect(const Rect2 &p_region_rect) {
    // Component by component, so that a NaN always counts as a change.
    if (region_rect.position.x == p_region_rect.position.x && region_rect.position.y == p_region_rect.position.y &&
        region_rect.size.x == p_region_rect.size.x && region_rect.size.y == p_region_rect.size.y) {
        return;
    }
    region_rect = p_region_rect;
    // While the region is off, neither get_rect nor _get_rects reads this rectangle, so storing it
    // has no visible effect.
    if (region_enabled) {
        item_rect_changed();
    }
}

void Sprite::set_region_filter_clip(bool p_enable) {
    region_filter_clip = p_enable;
    update();
}

// An index outside 0 .. vframes * hframes - 1 is reported and the old frame stays. The
// frame_changed signal goes out even when the same frame is set again.
void Sprite::set_frame(int p_frame) {
    ERR_FAIL_INDEX(p_frame, vframes * hframes);
    if (frame != p_frame) {
        item_rect_changed();
    }
    frame = p_frame;
    (void)emit_signal("frame_changed");
}

// Fractions are cut towards zero, so (1.9, 0.2) selects column 1, row 0. Column and row are
// checked separately because their combined index could hide a bad column: with 4 columns, (5, 0)
// would become frame 5, which is really column 1 of row 1.
void Sprite::set_frame_coords(const Vector2 &p_coords) {
    ERR_FAIL_COND(!is_finite_vector(p_coords));
    const Vector2i p_coord(truncate_to<int>(p_coords.x), truncate_to<int>(p_coords.y));
    ERR_FAIL_INDEX(int(p_coord.x), hframes);
    ERR_FAIL_INDEX(int(p_coord.y), vframes);
    set_frame(int(p_coord.y) * hframes + int(p_coord.x));
}

// The inverse of set_frame_coords: with 4 columns, frame 6 is (2, 1).
Vector2 Sprite::get_frame_coords() const {
    return Vector2(frame % hframes, frame / hframes);
}

void Sprite::set_vframes(int p_amount) {
    ERR_FAIL_COND_MSG(p_amount < 1, "Amount of vframes cannot be smaller than 1.");
    vframes = p_amount;
    update();
    item_rect_changed();
}

// The amount must be at least 1 because it is used as a divisor and a modulus. The frame number is
// kept, so the same number can name another cell afterwards: frame 5 is (1, 1) with 4 columns and
// (2, 1) with 3.
void Sprite::set_hframes(int p_amount) {
    ERR_FAIL_COND_MSG(p_amount < 1, "Amount of hframes cannot be smaller than 1.");
    hframes = p_amount;
    update();
    item_rect_changed();
}

// Works in whole pixels: the region or texture size is truncated before it is divided by the grid.
// The position may still hold a half when centred, as -7.5 for a width of 15, unless pixel snap
// floors it.
Rect2 Sprite::get_rect() const {
    if (texture.is_null()) {
        return Rect2(0, 0, 1, 1);
    }
    Size2i size;
    if (region_enabled) {
        size = Size2i(truncate_to<int32_t>(region_rect.size.x), truncate_to<int32_t>(region_rect.size.y));
    } else {
        const Size2 texture_size = texture->get_size();
        size = Size2i(int(texture_size.x), int(texture_size.y));
    }
    size.x /= hframes;
    size.y /= vframes;

    Point2 position = offset;
    if (centered) {
        position -= Size2(size.x, size.y) * 0.5f;
    }
    if (Engine::get_singleton()->get_use_gpu_pixel_snap()) {
        position = position.floor();
    }
    // Replaces the size only when both components are 0, as for a 3x3 texture cut into 4 by 4
    // frames.
    if (size == Size2i(0, 0)) {
        size = Size2i(1, 1);
    }
    return Rect2(position, Size2(size.x, size.y));
}

// Takes a point in local coordinates and runs the drawing backwards: local point, fraction of the
// destination, source pixel. Example: a centred 16x16 frame starts at (-8, -8), so (-4, 0) gives
// the fractions (0.25, 0.5); flip_h turns 0.25 into 0.75, and a source at (16, 16) leads to pixel
// (28, 24).
bool Sprite::is_pixel_opaque(const Point2 &p_point) const {
    if (texture.is_null()) {
        return false;
    }
    const Size2 texture_size = texture->get_size();
    if (texture_size.x == 0 || texture_size.y == 0) {
        return false;
    }
    Rect2 src_rect, dst_rect;
    bool filter_clip;
    _get_rects(src_rect, dst_rect, filter_clip);
    // Undoes the negative size of a flipped axis so that the containment test and the division
    // work; the flip itself is applied to the fraction below.
    dst_rect.size = dst_rect.size.abs();
    if (!dst_rect.has_point(p_point)) {
        return false;
    }

    Vector2 q = (p_point - dst_rect.position) / dst_rect.size;
    if (flip_h) {
        q.x = 1.0f - q.x;
    }
    if (flip_v) {
        q.y = 1.0f - q.y;
    }
    q = q * src_rect.size + src_rect.position;

    const float width = texture_size.x;
    const float height = texture_size.y;
    const uint32_t flags = texture->get_flags();
    if (flags & Texture::FLAG_REPEAT) {
        // Odd repeats run backwards: at width 16, x = 20 lies in repeat 1 at remainder 4 and reads
        // pixel 16 - 4 - 1 = 11.
        if (flags & Texture::FLAG_MIRRORED_REPEAT) {
            const int px = truncate_to<int32_t>(q.x / width);
            const int py = truncate_to<int32_t>(q.y / height);
            q.x = std::fmod(q.x, width);
            q.y = std::fmod(q.y, height);
            if (px % 2 == 1) {
                q.x = width - q.x - 1;
            }
            if (py % 2 == 1) {
                q.y = height - q.y - 1;
            }
        } else {
            q.x = std::fmod(q.x, width);
            q.y = std::fmod(q.y, height);
        }
    } else {
        // A flipped point on the left or top edge has a fraction of exactly 1 and lands one past
        // the source, which at the texture's border is outside it; the minimum brings it back to
        // the last pixel.
        q.x = MIN(q.x, width - 1);
        q.y = MIN(q.y, height - 1);
    }
    return texture->is_pixel_opaque(truncate_to<int32_t>(q.x), truncate_to<int32_t>(q.y));
}

void Sprite::_validate_property(PropertyInfo &r_property) const {
    if (r_property.name == "frame") {
        r_property.hint = PROPERTY_HINT_RANGE;
        // The product is taken in 64 bits since two large counts can exceed an int. A grid of 4 by
        // 2 gives the range "0,7,1".
        r_property.hint_string = "0," + itos(int64_t(vframes) * hframes - 1) + ",1";
        r_property.usage |= PROPERTY_USAGE_KEYING_INCREMENTS;
    } else if (r_property.name == "frame_coords") {
        r_property.usage |= PROPERTY_USAGE_KEYING_INCREMENTS;
    }
}

void Sprite::_bind_methods() {
    ClassDB::bind_method("set_texture", &Sprite::set_texture);
    ClassDB::bind_method("get_texture", &Sprite::get_texture);
    ClassDB::bind_method("set_normal_map", &Sprite::set_normal_map);
    ClassDB::bind_method("get_normal_map", &Sprite::get_normal_map);
    ClassDB::bind_method("set_centered", &Sprite::set_centered);
    ClassDB::bind_method("is_centered", &Sprite::is_centered);
    ClassDB::bind_method("set_offset", &Sprite::set_offset);
    ClassDB::bind_method("get_offset", &Sprite::get_offset);
    ClassDB::bind_method("set_flip_h", &Sprite::set_flip_h);
    ClassDB::bind_method("is_flipped_h", &Sprite::is_flipped_h);
    ClassDB::bind_method("set_flip_v", &Sprite::set_flip_v);
    ClassDB::bind_method("is_flipped_v", &Sprite::is_flipped_v);
    ClassDB::bind_method("set_region", &Sprite::set_region);
    ClassDB::bind_method("is_region", &Sprite::is_region);
    ClassDB::bind_method("is_pixel_opaque", &Sprite::is_pixel_opaque);
    ClassDB::bind_method("set_region_rect", &Sprite::set_region_rect);
    ClassDB::bind_method("get_region_rect", &Sprite::get_region_rect);
    ClassDB::bind_method("set_region_filter_clip", &Sprite::set_region_filter_clip);
    ClassDB::bind_method("is_region_filter_clip_enabled", &Sprite::is_region_filter_clip_enabled);
    ClassDB::bind_method("set_frame", &Sprite::set_frame);
    ClassDB::bind_method("get_frame", &Sprite::get_frame);
    ClassDB::bind_method("set_frame_coords", &Sprite::set_frame_coords);
    ClassDB::bind_method("get_frame_coords", &Sprite::get_frame_coords);
    ClassDB::bind_method("set_vframes", &Sprite::set_vframes);
    ClassDB::bind_method("get_vframes", &Sprite::get_vframes);
    ClassDB::bind_method("set_hframes", &Sprite::set_hframes);
    ClassDB::bind_method("get_hframes", &Sprite::get_hframes);
    ClassDB::bind_method("get_rect", &Sprite::get_rect);
    // Bound because set_texture connects the changed signal to this method by name.
    ClassDB::bind_method("_texture_changed", &Sprite::_texture_changed);

    const StringName sprite_class = "Sprite";
    ClassDB::add_signal(sprite_class, MethodInfo("frame_changed"));
    ClassDB::add_signal(sprite_class, MethodInfo("texture_changed"));

    ClassDB::add_property(sprite_class, PropertyInfo(Variant::OBJECT, "texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture"),
                          "set_texture", "get_texture");
    ClassDB::add_property(sprite_class,
                          PropertyInfo(Variant::OBJECT, "normal_map", PROPERTY_HINT_RESOURCE_TYPE, "Texture"),
                          "set_normal_map", "get_normal_map");
    ClassDB::add_property_group(sprite_class, "Offset", "");
    ClassDB::add_property(sprite_class, PropertyInfo(Variant::BOOL, "centered"), "set_centered", "is_centered");
    ClassDB::add_property(sprite_class, PropertyInfo(Variant::VECTOR2, "offset"), "set_offset", "get_offset");
    ClassDB::add_property(sprite_class, PropertyInfo(Variant::BOOL, "flip_h"), "set_flip_h", "is_flipped_h");
    ClassDB::add_property(sprite_class, PropertyInfo(Variant::BOOL, "flip_v"), "set_flip_v", "is_flipped_v");
    ClassDB::add_property_group(sprite_class, "Animation", "");
    // Registered before frame: if values are restored in this order, set_frame checks them against
    // the restored grid and not against the default 1 by 1.
    ClassDB::add_property(sprite_class, PropertyInfo(Variant::INT, "hframes", PROPERTY_HINT_RANGE, "1,16384,1"),
                          "set_hframes", "get_hframes");
    ClassDB::add_property(sprite_class, PropertyInfo(Variant::INT, "vframes", PROPERTY_HINT_RANGE, "1,16384,1"),
                          "set_vframes", "get_vframes");
    ClassDB::add_property(sprite_class, PropertyInfo(Variant::INT, "frame"), "set_frame", "get_frame");
    // Offered to the editor only, since the value is derived from frame and hframes.
    ClassDB::add_property(sprite_class,
                          PropertyInfo(Variant::VECTOR2, "frame_coords", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR),
                          "set_frame_coords", "get_frame_coords");
    ClassDB::add_property_group(sprite_class, "Region", "region_");
    ClassDB::add_property(sprite_class, PropertyInfo(Variant::BOOL, "region_enabled"), "set_region", "is_region");
    ClassDB::add_property(sprite_class, PropertyInfo(Variant::RECT2, "region_rect"), "set_region_rect",
                          "get_region_rect");
    ClassDB::add_property(sprite_class, PropertyInfo(Variant::BOOL, "region_filter_clip"), "set_region_filter_clip",
                          "is_region_filter_clip_enabled");
}
