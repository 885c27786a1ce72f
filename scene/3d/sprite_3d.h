#ifndef VEXEL_SPRITE_3D_H
#define VEXEL_SPRITE_3D_H

// SpriteBase3D: the abstract base of the nodes that show one textured quad in 3D. The sprite owns
// a one-surface mesh of four vertices (a triangle fan) and one material; it keeps a copy of the
// surface's vertex bytes and rewrites them in place on every rebuild. All changes coalesce into
// one deferred rebuild. A sprite under a parent sprite multiplies its modulate colour into the
// parent's accumulated colour.
//
// Sprite3D shows one texture, optionally a region of it, cut into hframes by vframes frames.
// AnimatedSprite3D shows and plays the frames of a SpriteFrames animation.
//
// Main thread only.

#include "core/math/triangle_mesh.h"
#include "core/templates/list.h"
#include "scene/2d/animated_sprite.h"
#include "scene/2d/sprite.h" // the keying-increments usage bit
#include "scene/3d/visual_instance.h"
#include "scene/resources/texture.h"
#include "servers/physics_server.h" // the variant cast of Vector3::Axis

class SpriteBase3D : public GeometryInstance {
    VXCLASS(SpriteBase3D, GeometryInstance);

public:
    enum DrawFlags : int {
        FLAG_TRANSPARENT,
        FLAG_SHADED,
        FLAG_DOUBLE_SIDED,
        FLAG_DISABLE_DEPTH_TEST,
        FLAG_FIXED_SIZE,
        FLAG_MAX
    };
    enum AlphaCutMode : int { ALPHA_CUT_DISABLED, ALPHA_CUT_DISCARD, ALPHA_CUT_OPAQUE_PREPASS };

private:
    mutable Ref<TriangleMesh> cached_triangle_mesh; // dropped by every queued update
    bool color_stale = true;
    Color accumulated_color = Color(0, 0, 0, 1);
    SpriteBase3D *sprite_parent = nullptr; // not owned; set only while in the tree under a sprite
    List<SpriteBase3D *> *sprite_children = nullptr; // created on the first child, freed when empty
    List<SpriteBase3D *>::Element *sprite_child_entry = nullptr; // this sprite in the parent's list

    bool centered = true;
    Vector2 offset;
    bool flip_h = false;
    bool flip_v = false;
    Color modulate = Color(1, 1, 1, 1);
    int render_priority = 0;
    float opacity = 1.0f;
    Vector3::Axis axis = Vector3::AXIS_Z;
    float pixel_size = 0.01f;
    AABB quad_aabb;
    RID mesh_rid; // owned
    RID material_rid; // owned
    bool flags[FLAG_MAX] = { true, false, true, false, false };
    AlphaCutMode alpha_cut = ALPHA_CUT_DISABLED;
    SpatialMaterial::BillboardMode billboard_mode = SpatialMaterial::BILLBOARD_DISABLED;
    bool update_queued = false;
    uint32_t surface_offsets[VisualServer::ARRAY_MAX] = {};
    PoolVector<uint8_t> vertex_buffer; // the four vertices in the layout of the offsets and strides
    uint32_t surface_strides[VisualServer::ARRAY_MAX] = {};
    uint32_t surface_format = 0;

    void _invalidate_color();

protected:
    void _notification(int p_what);
    static void _bind_methods();

    Color _accumulated_color();
    void _im_update();
    // Writes the quad for dst (in the sprite's plane, in pixels) showing src of p_texture, then
    // sends the bytes, the bounds and the material. A failed region or an empty rectangle keeps
    // the previous quad.
    void _build_quad(const Ref<Texture> &p_texture, const Size2 &p_tsize, const Rect2 &p_dst, const Rect2 &p_src,
                     float p_tangent_sign);
    virtual void _rebuild_quad() = 0;
    RID _get_mesh_rid() const { return mesh_rid; }

public:
    void set_centered(bool p_center);
    bool is_centered() const { return centered; }
    void set_offset(const Vector2 &p_offset);
    Vector2 get_offset() const { return offset; }
    void set_flip_h(bool p_flip);
    bool is_flipped_h() const { return flip_h; }
    void set_flip_v(bool p_flip);
    bool is_flipped_v() const { return flip_v; }
    void set_modulate(const Color &p_color);
    Color get_modulate() const { return modulate; }
    void set_opacity(float p_amount);
    float get_opacity() const { return opacity; }
    void set_render_priority(int p_priority);
    int get_render_priority() const { return render_priority; }
    void set_pixel_size(float p_amount);
    float get_pixel_size() const { return pixel_size; }
    void set_axis(Vector3::Axis p_axis);
    Vector3::Axis get_axis() const { return axis; }
    void set_draw_flag(DrawFlags p_flag, bool p_enable);
    bool get_draw_flag(DrawFlags p_flag) const;
    void set_alpha_cut_mode(AlphaCutMode p_mode);
    AlphaCutMode get_alpha_cut_mode() const { return alpha_cut; }
    void set_billboard_mode(SpatialMaterial::BillboardMode p_mode);
    SpatialMaterial::BillboardMode get_billboard_mode() const { return billboard_mode; }

    // The quad's rectangle in texture pixels in the sprite's plane, before pixel_size.
    virtual Rect2 get_item_rect() const = 0;
    Ref<TriangleMesh> generate_triangle_mesh() const;
    void _queue_update();

    bool is_update_queued() const { return update_queued; }
    // The node's copy of the surface bytes and their layout, as last written.
    const PoolVector<uint8_t> &get_vertex_buffer() const { return vertex_buffer; }
    uint32_t get_surface_offset(int p_array) const { return surface_offsets[p_array]; }
    uint32_t get_surface_stride(int p_array) const { return surface_strides[p_array]; }
    RID get_mesh() const { return mesh_rid; }
    RID get_material() const { return material_rid; }

    AABB get_aabb() const override { return quad_aabb; }
    PoolVector<Face3> get_faces(uint32_t p_usage_flags) const override;

    SpriteBase3D();
    ~SpriteBase3D() override;
};

class Sprite3D : public SpriteBase3D {
    VXCLASS(Sprite3D, SpriteBase3D);

    Ref<Texture> texture;
    bool region = false;
    Rect2 region_rect;
    int frame = 0;
    int vframes = 1;
    int hframes = 1;

protected:
    void _rebuild_quad() override;
    void _validate_property(PropertyInfo &r_property) const override;
    static void _bind_methods();

public:
    void set_texture(const Ref<Texture> &p_texture);
    Ref<Texture> get_texture() const { return texture; }
    void set_region(bool p_region);
    bool is_region() const { return region; }
    void set_region_rect(const Rect2 &p_rect);
    Rect2 get_region_rect() const { return region_rect; }
    void set_frame(int p_frame);
    int get_frame() const { return frame; }
    void set_frame_coords(const Vector2 &p_coord);
    Vector2 get_frame_coords() const;
    void set_vframes(int p_amount);
    int get_vframes() const { return vframes; }
    void set_hframes(int p_amount);
    int get_hframes() const { return hframes; }

    Rect2 get_item_rect() const override;
};

class AnimatedSprite3D : public SpriteBase3D {
    VXCLASS(AnimatedSprite3D, SpriteBase3D);

    Ref<SpriteFrames> frames;
    bool playing = false;
    StringName animation = "default";
    int frame = 0;
    float frame_time_left = 0; // seconds until the next frame step while playing

    void _res_changed();
    void _restart_frame_timer();

protected:
    void _notification(int p_what);
    void _rebuild_quad() override;
    void _validate_property(PropertyInfo &r_property) const override;
    static void _bind_methods();

public:
    void set_sprite_frames(const Ref<SpriteFrames> &p_frames);
    Ref<SpriteFrames> get_sprite_frames() const { return frames; }
    void set_animation(const StringName &p_animation);
    StringName get_animation() const { return animation; }
    void _set_playing(bool p_playing);
    bool _is_playing() const { return playing; }
    void play(const StringName &p_animation = StringName());
    void stop();
    bool is_playing() const { return playing; }
    void set_frame(int p_frame);
    int get_frame() const { return frame; }
    float get_frame_time_left() const { return frame_time_left; }

    Rect2 get_item_rect() const override;
    String get_configuration_warning() const override;
    void get_argument_options(const StringName &p_function, int p_idx, List<String> *r_options) const override;
};

VARIANT_ENUM_CAST(SpriteBase3D::DrawFlags);
VARIANT_ENUM_CAST(SpriteBase3D::AlphaCutMode);

#endif // VEXEL_SPRITE_3D_H
