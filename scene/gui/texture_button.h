#ifndef VEXEL_TEXTURE_BUTTON_H
#define VEXEL_TEXTURE_BUTTON_H

// TextureButton: a BaseButton drawn from one texture per state instead of theme items, with an
// optional focus overlay, stretch modes, mirroring and a one-bit click mask. The mask is read
// through the placement of the last draw, so until the button has drawn once a mask is tested at
// its own, unscaled coordinates. It reads no theme items.

#include "scene/gui/base_button.h"
#include "scene/resources/bit_map.h"
#include "scene/resources/texture.h"

class TextureButton : public BaseButton {
    VXCLASS(TextureButton, BaseButton);

public:
    enum StretchMode : int {
        STRETCH_SCALE,
        STRETCH_TILE,
        STRETCH_KEEP,
        STRETCH_KEEP_CENTERED,
        STRETCH_KEEP_ASPECT,
        STRETCH_KEEP_ASPECT_CENTERED,
        STRETCH_KEEP_ASPECT_COVERED,
    };

private:
    // Declared in this order so that destruction releases the mask first and the normal texture last.
    Ref<Texture> normal;
    Ref<Texture> pressed_texture;
    Ref<Texture> hover;
    Ref<Texture> disabled;
    Ref<Texture> focused;
    Ref<BitMap> click_mask;
    bool expand = false;
    StretchMode stretch_mode = STRETCH_SCALE; // any integer is stored; unknown ones draw as STRETCH_KEEP
    bool hflip = false;
    bool vflip = false;

    // Written by the draw only, read by the hit test: where the texture went (unmirrored), the part
    // of it shown, and whether it was tiled. All zero until the first draw.
    Rect2 _position_rect;
    Rect2 _texture_region;
    bool _tile = false;

    Ref<Texture> _state_texture() const;
    void _draw();

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    Size2 get_minimum_size() const override;
    bool has_point(const Point2 &p_point) const override;

    void set_normal_texture(const Ref<Texture> &p_normal);
    Ref<Texture> get_normal_texture() const { return normal; }
    void set_pressed_texture(const Ref<Texture> &p_pressed);
    Ref<Texture> get_pressed_texture() const { return pressed_texture; }
    void set_hover_texture(const Ref<Texture> &p_hover);
    Ref<Texture> get_hover_texture() const { return hover; }
    void set_disabled_texture(const Ref<Texture> &p_disabled);
    Ref<Texture> get_disabled_texture() const { return disabled; }
    // Shown from the next redraw on: setting it queues none.
    void set_focused_texture(const Ref<Texture> &p_focused);
    Ref<Texture> get_focused_texture() const { return focused; }
    void set_click_mask(const Ref<BitMap> &p_click_mask);
    Ref<BitMap> get_click_mask() const { return click_mask; }
    void set_expand(bool p_expand);
    bool get_expand() const { return expand; }
    void set_stretch_mode(StretchMode p_mode);
    StretchMode get_stretch_mode() const { return stretch_mode; }
    void set_flip_h(bool p_flip);
    bool is_flipped_h() const { return hflip; }
    void set_flip_v(bool p_flip);
    bool is_flipped_v() const { return vflip; }
};

VARIANT_ENUM_CAST(TextureButton::StretchMode);

#endif // VEXEL_TEXTURE_BUTTON_H
