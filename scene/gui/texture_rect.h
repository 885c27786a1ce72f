#ifndef VEXEL_TEXTURE_RECT_H
#define VEXEL_TEXTURE_RECT_H

// TextureRect: draws one texture inside the control's rectangle, scaled, tiled, kept at its own
// size, fitted or covering with its aspect kept, and optionally mirrored. Its minimum size is the
// texture's unless `expand` is on.

#include "scene/gui/control.h"
#include "scene/resources/texture.h"

class TextureRect : public Control {
    VXCLASS(TextureRect, Control);

public:
    enum StretchMode : int {
        STRETCH_SCALE_ON_EXPAND,
        STRETCH_SCALE,
        STRETCH_TILE,
        STRETCH_KEEP,
        STRETCH_KEEP_CENTERED,
        STRETCH_KEEP_ASPECT,
        STRETCH_KEEP_ASPECT_CENTERED,
        STRETCH_KEEP_ASPECT_COVERED,
    };

private:
    bool expand = false;
    bool hflip = false;
    bool vflip = false;
    Ref<Texture> texture;
    StretchMode stretch_mode = STRETCH_SCALE_ON_EXPAND;

    void _texture_changed();

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    void set_texture(const Ref<Texture> &p_texture);
    Ref<Texture> get_texture() const { return texture; }
    void set_expand(bool p_expand);
    bool has_expand() const { return expand; }
    void set_flip_h(bool p_flip);
    bool is_flipped_h() const { return hflip; }
    void set_flip_v(bool p_flip);
    bool is_flipped_v() const { return vflip; }
    void set_stretch_mode(StretchMode p_mode);
    StretchMode get_stretch_mode() const { return stretch_mode; }
    Size2 get_minimum_size() const override;

    TextureRect();
};

VARIANT_ENUM_CAST(TextureRect::StretchMode);

#endif // VEXEL_TEXTURE_RECT_H
