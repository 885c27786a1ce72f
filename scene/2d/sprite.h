#ifndef VEXEL_SPRITE_H
#define VEXEL_SPRITE_H

// Sprite: a Node2D that draws one texture, or one frame of a texture cut into hframes columns and
// vframes rows of equal frames (counted row by row), optionally from a region of the texture only,
// at an offset from the origin, optionally centred and mirrored. It answers its local rectangle
// and whether a local point falls on an opaque pixel.
//
// Main thread only.

#include "scene/2d/node_2d.h"
#include "scene/resources/texture.h"

// Usage bit of a frame index that an editor keys in whole steps; the runtime only sets it.
constexpr uint32_t PROPERTY_USAGE_KEYING_INCREMENTS = 1u << 25;

class Sprite : public Node2D {
    VXCLASS(Sprite, Node2D);

    Ref<Texture> texture;
    Ref<Texture> normal_map;
    bool centered = true;
    Vector2 offset;
    bool flip_h = false;
    bool flip_v = false;
    bool region_enabled = false;
    Rect2 region_rect; // texture pixels
    bool region_filter_clip = false;
    int frame = 0; // 0 .. hframes * vframes - 1 when set through set_frame
    int vframes = 1; // at least 1
    int hframes = 1; // at least 1

    void _texture_changed();

protected:
    void _notification(int p_what);
    void _validate_property(PropertyInfo &r_property) const override;
    static void _bind_methods();

public:
    // The source and destination rectangles of a draw and its clip flag; needs a texture.
    void _get_rects(Rect2 &r_src_rect, Rect2 &r_dst_rect, bool &r_filter_clip) const;

    void set_texture(const Ref<Texture> &p_texture);
    Ref<Texture> get_texture() const { return texture; }
    void set_normal_map(const Ref<Texture> &p_texture);
    Ref<Texture> get_normal_map() const { return normal_map; }

    void set_centered(bool p_center);
    bool is_centered() const { return centered; }
    void set_offset(const Point2 &p_offset);
    Point2 get_offset() const { return offset; }
    void set_flip_h(bool p_flip);
    bool is_flipped_h() const { return flip_h; }
    void set_flip_v(bool p_flip);
    bool is_flipped_v() const { return flip_v; }

    void set_region(bool p_region);
    bool is_region() const { return region_enabled; }
    void set_region_rect(const Rect2 &p_region_rect);
    Rect2 get_region_rect() const { return region_rect; }
    void set_region_filter_clip(bool p_enable);
    bool is_region_filter_clip_enabled() const { return region_filter_clip; }

    void set_frame(int p_frame);
    int get_frame() const { return frame; }
    void set_frame_coords(const Vector2 &p_coord);
    Vector2 get_frame_coords() const;
    void set_vframes(int p_amount);
    int get_vframes() const { return vframes; }
    void set_hframes(int p_amount);
    int get_hframes() const { return hframes; }

    // The frame's area in local coordinates: (0, 0, 1, 1) without a texture; never of size 0.
    Rect2 get_rect() const;
    Rect2 get_own_rect() const override { return get_rect(); }
    bool is_pixel_opaque(const Point2 &p_point) const;

    Sprite() {}
};

#endif // VEXEL_SPRITE_H
