/*
 * Draws a button as one texture picked by its draw mode, with an optional focus texture on top,
 * and decides which points count as being on it. Setters store a value and ask for a redraw, a new
 * layout or both. Each draw picks the texture, places it according to the stretch mode and leaves
 * the result in _position_rect, _texture_region and _tile. Hit testing against a click mask reads
 * those three fields back to turn a point in the control into a mask pixel, so it follows the last
 * draw rather than the current settings.
 */
#include "scene/gui/texture_button.h"

#include <cmath>

#include "core/object/class_db.h"

// Layout is notified as well as drawing, because this texture is the first choice for the minimum
// size when expand is off.
void TextureButton::set_normal_texture(const Ref<Texture> &p_normal) {
    normal = p_normal;
    update();
    minimum_size_changed();
}

void TextureButton::set_pressed_texture(const Ref<Texture> &p_pressed) {
    pressed_texture = p_pressed;
    update();
    minimum_size_changed();
}

void TextureButton::set_hover_texture(const Ref<Texture> &p_hover) {
    hover = p_hover;
    update();
    minimum_size_changed();
}

void TextureButton::set_disabled_texture(const Ref<Texture> &p_disabled) {
    disabled = p_disabled; // never counts for the minimum size
    update();
}

void TextureButton::set_focused_texture(const Ref<Texture> &p_focused) {
    focused = p_focused;
}

// The mask is never painted, but its size is the last fallback for the minimum size, used when the
// normal, pressed and hover textures are all unset.
void TextureButton::set_click_mask(const Ref<BitMap> &p_click_mask) {
    click_mask = p_click_mask;
    update();
    minimum_size_changed();
}

// Switches two things at once: whether textures dictate the minimum size, and whether _draw()
// looks at stretch_mode at all.
void TextureButton::set_expand(bool p_expand) {
    expand = p_expand;
    minimum_size_changed();
    update();
}

// No layout call is needed, since get_minimum_size() does not depend on the mode. With expand off
// the mode leaves the drawn placement unchanged.
void TextureButton::set_stretch_mode(StretchMode p_mode) {
    stretch_mode = p_mode;
    update();
}

void TextureButton::set_flip_h(bool p_flip) {
    hflip = p_flip;
    update();
}

void TextureButton::set_flip_v(bool p_flip) {
    vflip = p_flip;
    update();
}

// With expand on, the result is the base class minimum, so the button may shrink below its
// texture. With expand off, the base value is always replaced: the first valid resource in the
// chain gives the size, and none at all gives zero.
Size2 TextureButton::get_minimum_size() const {
    Size2 size = Control::get_minimum_size();
    if (!expand) {
        if (normal.is_valid()) {
            size = normal->get_size();
        } else if (pressed_texture.is_valid()) {
            size = pressed_texture->get_size();
        } else if (hover.is_valid()) {
            size = hover->get_size();
        } else if (click_mask.is_valid()) {
            size = click_mask->get_size();
        } else {
            size = Size2();
        }
    }
    return size.abs();
}

// Falls back step by step to a texture that is set: pressed tries hover and then normal, while
// hover and disabled try normal directly. The result is null when the chain ends at an unset
// normal texture, and _draw() has to cope with that.
Ref<Texture> TextureButton::_state_texture() const {
    switch (get_draw_mode()) {
        case DRAW_NORMAL:
            return normal;
        case DRAW_PRESSED:
        case DRAW_HOVER_PRESSED:
            if (pressed_texture.is_valid()) {
                return pressed_texture;
            }
            return hover.is_valid() ? hover : normal;
        case DRAW_HOVER:
            return hover.is_valid() ? hover : normal;
        case DRAW_DISABLED:
            return disabled.is_valid() ? disabled : normal;
    }
    return normal;
}

// Computes the placement first and paints second. The placement fields are written even when only
// the focus overlay is visible, because has_point() relies on them.
void TextureButton::_draw() {
    const bool draw_focus = has_focus() && focused.is_valid();
    Ref<Texture> texture = _state_texture();
    // Without a state texture the focus overlay alone is placed and drawn, once.
    const bool draw_state = texture.is_valid();
    if (!draw_state) {
        if (!draw_focus) {
            // A zero size tells has_point() that nothing is placed, so it does not map points
            // through the rectangle of an earlier draw.
            _position_rect = Rect2();
            return;
        }
        texture = focused;
    }

    const Size2 texture_size = texture->get_size();
    const Size2 control_size = get_size();
    // The aspect-keeping modes divide by the texture's sides: one with no area is placed at no size.
    const bool has_area = texture_size.x > 0 && texture_size.y > 0;
    Size2 size = texture_size;
    Point2 offset;
    // Start from the whole texture, untiled, at its own size. Resetting these on every draw keeps
    // a previous covered or tiled draw from leaking into this one.
    _texture_region = Rect2(Point2(), texture_size);
    _tile = false;
    if (expand) {
        switch (stretch_mode) {
            case STRETCH_SCALE:
                size = control_size;
                break;
            case STRETCH_TILE:
                size = control_size;
                _tile = true;
                break;
            case STRETCH_KEEP_CENTERED:
                // The offset turns negative when the texture is larger than the control: 140 wide
                // in 100 gives -20, so it overhangs equally on both sides.
                offset = Point2((control_size.x - texture_size.x) * 0.5f, (control_size.y - texture_size.y) * 0.5f);
                break;
            case STRETCH_KEEP_ASPECT:
            case STRETCH_KEEP_ASPECT_CENTERED: {
                if (!has_area) {
                    size = Size2();
                    break;
                }
                const float width = texture->get_width();
                const float height = texture->get_height();
                // Fit to the height first and switch to the width if that is too wide. A 100x50
                // texture in a 200x200 control gives w = 400, which exceeds 200, so it becomes
                // 200x100; the centered mode then adds an offset of (0, 50).
                float w = width * control_size.y / height;
                float h = control_size.y;
                if (w > control_size.x) {
                    h = height * control_size.x / width;
                    w = control_size.x;
                }
                size = Size2(w, h);
                if (stretch_mode == STRETCH_KEEP_ASPECT_CENTERED) {
                    offset = Point2((control_size.x - w) * 0.5f, (control_size.y - h) * 0.5f);
                }
            } break;
            case STRETCH_KEEP_ASPECT_COVERED: {
                if (!has_area) {
                    size = Size2();
                    break;
                }
                size = control_size;
                // The larger ratio fills both axes, and the excess is cut evenly from the two
                // sides of the other axis. For a 100x50 texture in 200x200 the scale is max(2, 4)
                // = 4, so the region starts at (25, 0) and measures 50x50 texture pixels.
                const float scale = MAX(control_size.x / texture_size.x, control_size.y / texture_size.y);
                _texture_region = Rect2(std::fabs(texture_size.x * scale - control_size.x) / scale * 0.5f,
                                        std::fabs(texture_size.y * scale - control_size.y) / scale * 0.5f,
                                        control_size.x / scale, control_size.y / scale);
            } break;
            case STRETCH_KEEP:
            default:
                break;
        }
    }

    // Stored before the flips negate the size, because has_point() only maps through a rectangle
    // with positive sides.
    _position_rect = Rect2(offset, size);
    if (hflip) {
        size.x = -size.x;
    }
    if (vflip) {
        size.y = -size.y;
    }
    const Rect2 target(offset, size);
    const Color white(1, 1, 1, 1);
    if (draw_state) {
        if (_tile) {
            draw_texture_rect(texture, target, true, white, false, Ref<Texture>());
        } else {
            draw_texture_rect_region(texture, target, _texture_region, white, false, Ref<Texture>(), false);
        }
    }
    // Painted after the state texture so that it lies on top. It shares the target, flips
    // included, but not the region: the whole focus texture is fitted in even when the state
    // texture is cropped.
    if (draw_focus) {
        // Stretched over a tiled state texture too.
        draw_texture_rect(focused, target, false, white, false, Ref<Texture>());
    }
}

// Without a mask the base class decides. Otherwise the point is converted to mask pixels, checked
// against the visible part of the mask, and answered by the bit found there.
bool TextureButton::has_point(const Point2 &p_point) const {
    if (click_mask.is_null()) {
        return Control::has_point(p_point);
    }
    const Size2 mask_size = click_mask->get_size();
    if (mask_size.x <= 0 || mask_size.y <= 0) {
        return false; // an empty mask holds no point
    }
    Point2 point = p_point;
    Rect2 test(Point2(), mask_size);
    // With nothing placed, the point is taken as mask pixels directly, at no scale.
    if (_position_rect.size.x > 0 && _position_rect.size.y > 0) {
        if (_tile) {
            // Fold the point into the first tile. Doubles keep the tile counts exact for any size.
            if (_position_rect.has_point(point)) {
                const double cols = std::ceil(double(_position_rect.size.x) / mask_size.x);
                const double rows = std::ceil(double(_position_rect.size.y) / mask_size.y);
                // The tile period is the mask's size. With a mask 32 wide in a rectangle 100 wide
                // there are 4 columns; x = 70 lies in column 2, so 64 is subtracted and 6 remains.
                point.x -= mask_size.x * std::fmod(std::trunc(double(point.x) / mask_size.x), cols);
                point.y -= mask_size.y * std::fmod(std::trunc(double(point.y) / mask_size.y), rows);
            }
        } else {
            Vector2 scale(mask_size.x / _position_rect.size.x, mask_size.y / _position_rect.size.y);
            Point2 offset = _position_rect.position;
            if (stretch_mode == STRETCH_KEEP_ASPECT_COVERED) {
                // The smaller ratio is the inverse of the scale _draw() used when mask and texture
                // have the same size. For a 100x50 mask in 200x200 it is 0.25, and a region start
                // of 25 shifts the offset to -100, so x = 0 maps to mask pixel 25 and x = 200 to
                // 75.
                const float smaller = MIN(scale.x, scale.y);
                scale = Vector2(smaller, smaller);
                offset -= _texture_region.position / smaller;
            }
            point = (point - offset) * scale;
            test = Rect2(MAX(0.0f, _texture_region.position.x), MAX(0.0f, _texture_region.position.y),
                         MIN(mask_size.x, _texture_region.size.x), MIN(mask_size.y, _texture_region.size.y));
        }
    }
    // The right and bottom edges are exclusive. Testing for inside and negating the result also
    // rejects NaN coordinates, since every comparison with NaN is false.
    if (!(point.x >= test.position.x && point.x < test.position.x + test.size.x && point.y >= test.position.y &&
          point.y < test.position.y + test.size.y)) {
        return false;
    }
    // A region wider than the mask would reach past it: such a point is not in the mask either.
    if (point.x >= mask_size.x || point.y >= mask_size.y) {
        return false;
    }
    // Both coordinates are now at least zero and below the mask size, so truncating yields a valid
    // pixel index.
    return click_mask->get_bit(Point2(std::trunc(point.x), std::trunc(point.y)));
}

// Placement is refreshed only here, so after a setter call has_point() keeps using the old
// placement until the next draw notification.
void TextureButton::_notification(int p_what) {
    if (p_what == NOTIFICATION_DRAW) {
        _draw();
    }
}

// Properties refer to their accessors by name, so renaming a bound method means changing its
// string in the property registration too.
void TextureButton::_bind_methods() {
    ClassDB::bind_method("set_normal_texture", &TextureButton::set_normal_texture);
    ClassDB::bind_method("set_pressed_texture", &TextureButton::set_pressed_texture);
    ClassDB::bind_method("set_hover_texture", &TextureButton::set_hover_texture);
    ClassDB::bind_method("set_disabled_texture", &TextureButton::set_disabled_texture);
    ClassDB::bind_method("set_focused_texture", &TextureButton::set_focused_texture);
    ClassDB::bind_method("set_click_mask", &TextureButton::set_click_mask);
    ClassDB::bind_method("set_expand", &TextureButton::set_expand);
    ClassDB::bind_method("set_stretch_mode", &TextureButton::set_stretch_mode);
    ClassDB::bind_method("set_flip_h", &TextureButton::set_flip_h);
    ClassDB::bind_method("is_flipped_h", &TextureButton::is_flipped_h);
    ClassDB::bind_method("set_flip_v", &TextureButton::set_flip_v);
    ClassDB::bind_method("is_flipped_v", &TextureButton::is_flipped_v);
    ClassDB::bind_method("get_normal_texture", &TextureButton::get_normal_texture);
    ClassDB::bind_method("get_pressed_texture", &TextureButton::get_pressed_texture);
    ClassDB::bind_method("get_hover_texture", &TextureButton::get_hover_texture);
    ClassDB::bind_method("get_disabled_texture", &TextureButton::get_disabled_texture);
    ClassDB::bind_method("get_focused_texture", &TextureButton::get_focused_texture);
    ClassDB::bind_method("get_click_mask", &TextureButton::get_click_mask);
    ClassDB::bind_method("get_expand", &TextureButton::get_expand);
    ClassDB::bind_method("get_stretch_mode", &TextureButton::get_stretch_mode);

    const StringName cls = "TextureButton";
    // Grouping works by prefix: the properties starting with texture_ appear under this heading,
    // while expand, stretch_mode and the flips do not match it.
    ClassDB::add_property_group(cls, "Textures", "texture_");
    ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "texture_normal", PROPERTY_HINT_RESOURCE_TYPE, "Texture"),
                          "set_normal_texture", "get_normal_texture");
    ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "texture_pressed", PROPERTY_HINT_RESOURCE_TYPE, "Texture"),
                          "set_pressed_texture", "get_pressed_texture");
    ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "texture_hover", PROPERTY_HINT_RESOURCE_TYPE, "Texture"),
                          "set_hover_texture", "get_hover_texture");
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::OBJECT, "texture_disabled", PROPERTY_HINT_RESOURCE_TYPE, "Texture"),
                          "set_disabled_texture", "get_disabled_texture");
    ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "texture_focused", PROPERTY_HINT_RESOURCE_TYPE, "Texture"),
                          "set_focused_texture", "get_focused_texture");
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::OBJECT, "texture_click_mask", PROPERTY_HINT_RESOURCE_TYPE, "BitMap"),
                          "set_click_mask", "get_click_mask");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "expand"), "set_expand", "get_expand");
    // The labels stand for the values 0, 1, 2 and so on by position, so their order has to follow
    // the StretchMode values.
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::INT, "stretch_mode", PROPERTY_HINT_ENUM,
                                       "Scale,Tile,Keep,Keep Centered,Keep Aspect,Keep Aspect Centered,Keep Aspect "
                                       "Covered"),
                          "set_stretch_mode", "get_stretch_mode");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "flip_h"), "set_flip_h", "is_flipped_h");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "flip_v"), "set_flip_v", "is_flipped_v");

    // Exposes the modes to scripts by name; a new mode needs an entry here as well as a label in
    // the hint above.
    ClassDB::bind_integer_constant(cls, "StretchMode", "STRETCH_SCALE", STRETCH_SCALE);
    ClassDB::bind_integer_constant(cls, "StretchMode", "STRETCH_TILE", STRETCH_TILE);
    ClassDB::bind_integer_constant(cls, "StretchMode", "STRETCH_KEEP", STRETCH_KEEP);
    ClassDB::bind_integer_constant(cls, "StretchMode", "STRETCH_KEEP_CENTERED", STRETCH_KEEP_CENTERED);
    ClassDB::bind_integer_constant(cls, "StretchMode", "STRETCH_KEEP_ASPECT", STRETCH_KEEP_ASPECT);
    ClassDB::bind_integer_constant(cls, "StretchMode", "STRETCH_KEEP_ASPECT_CENTERED", STRETCH_KEEP_ASPECT_CENTERED);
    ClassDB::bind_integer_constant(cls, "StretchMode", "STRETCH_KEEP_ASPECT_COVERED", STRETCH_KEEP_ASPECT_COVERED);
}
