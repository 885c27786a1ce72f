#ifndef VEXEL_CANVAS_ITEM_H
#define VEXEL_CANVAS_ITEM_H

// CanvasItem: the base of every 2D node and control. It owns one canvas item of the visual server
// and keeps it in step with the node: the canvas or parent item it hangs under and its draw order,
// visibility, modulation, light mask, material and draw-behind-parent flag. It caches its global
// transform, queues transform notifications for the items that asked for them, and runs the
// deferred redraw cycle: update() queues one "_update_callback" per item at a time; the callback
// clears the server item and, when visible, sends NOTIFICATION_DRAW, emits "draw" and calls the
// script's _draw on every level (base first).
//
// A root item of a canvas (its parent is no CanvasItem, or it is top level) draws into the canvas
// of the nearest CanvasLayer above it, or, when a Viewport comes first, into that viewport's 2D
// world; such items join the group "root_canvas" + the canvas id and are renumbered in tree order
// by a unique deferred group call.
//
// Main thread only.

#include "core/math/rect2.h"
#include "core/math/transform_2d.h"
#include "core/math/color.h"
#include "core/os/input_event.h"
#include "core/templates/rid.h"
#include "core/templates/self_list.h"
#include "scene/main/node.h"
#include "scene/resources/material.h"
#include "scene/resources/world_2d.h"

class CanvasLayer;
class Font;
class Mesh;
class MultiMesh;
class StyleBox;
class Texture;

class CanvasItem : public Node {
    VXCLASS(CanvasItem, Node);

public:
    enum {
        NOTIFICATION_TRANSFORM_CHANGED = 2000,
        NOTIFICATION_DRAW = 30,
        NOTIFICATION_VISIBILITY_CHANGED = 31,
        NOTIFICATION_ENTER_CANVAS = 32,
        NOTIFICATION_EXIT_CANVAS = 33,
        NOTIFICATION_LOCAL_TRANSFORM_CHANGED = 35,
    };

private:
    mutable SelfList<Node> transform_notify_link; // linked while a NOTIFICATION_TRANSFORM_CHANGED is pending

    RID canvas_item; // owned
    String canvas_group; // non-empty only while a root of its canvas
    CanvasLayer *canvas_layer = nullptr; // null: the viewport's own canvas

    Color modulate = Color(1, 1, 1, 1);
    Color self_modulate = Color(1, 1, 1, 1);

    List<CanvasItem *> child_items; // child CanvasItems, in the order they entered the tree
    List<CanvasItem *>::Element *parent_list_entry = nullptr;

    int light_mask = 1;

    bool first_draw = false;
    bool visible = true;
    bool update_queued = false;
    bool toplevel = false;
    bool drawing = false;
    bool transform_notify_blocked = false;
    bool draw_behind_parent = false;
    bool use_parent_material = false;
    bool notify_local_transform = false;
    bool notify_transform = false;

    Ref<Resource> material; // a Material

    mutable Transform2D global_transform_cache;
    mutable bool global_transform_dirty = true;

    static CanvasItem *current_item_drawn; // the item whose draw cycle runs; null otherwise

    void _enter_canvas();
    void _exit_canvas();
    void _toplevel_raise_self();
    void _propagate_visibility_changed(bool p_visible);
    void _update_callback();
    // The draw-order counter of the item's canvas: its layer's, or its viewport's.
    void _reset_canvas_sort_counter();
    int _take_canvas_sort_index();

protected:
    void _notification(int p_what);
    static void _bind_methods();

    // The transform-change step subclasses run after they changed their local transform.
    void notify_transform_changed();
    void item_rect_changed(bool p_size_changed = true);
    // While set, transform changes queue no transform notification (for transforms applied from
    // elsewhere, such as a simulated body's).
    void set_block_transform_notify(bool p_block) { transform_notify_blocked = p_block; }
    bool is_block_transform_notify_enabled() const { return transform_notify_blocked; }

public:
    static CanvasItem *get_current_item_drawn() { return current_item_drawn; }
    bool is_drawing() const { return drawing; }

    RID get_canvas_item() const { return canvas_item; }

    void set_visible(bool p_visible);
    bool is_visible() const { return visible; }
    bool is_visible_in_tree() const;
    void show() { set_visible(true); }
    void hide() { set_visible(false); }
    void _toplevel_visibility_changed(bool p_layer_visible);

    void update();

    virtual void set_light_mask(int p_light_mask);
    int get_light_mask() const { return light_mask; }

    void set_modulate(const Color &p_modulate);
    Color get_modulate() const { return modulate; }
    void set_self_modulate(const Color &p_self_modulate);
    Color get_self_modulate() const { return self_modulate; }

    void set_as_toplevel(bool p_toplevel);
    bool is_set_as_toplevel() const { return toplevel; }

    void set_draw_behind_parent(bool p_enable);
    bool is_draw_behind_parent_enabled() const { return draw_behind_parent; }
    void _set_on_top(bool p_on_top) { set_draw_behind_parent(!p_on_top); }
    bool _is_on_top() const { return !draw_behind_parent; }

    // Drawing: valid inside the draw cycle only (mesh and multimesh records excepted); each call
    // appends records to the item's server canvas item, kept until the next cycle clears it.
    void draw_line(const Point2 &p_from, const Point2 &p_to, const Color &p_color, float p_width = 1.0f,
                   bool p_antialiased = false);
    void draw_polyline(const Vector<Point2> &p_points, const Color &p_color, float p_width = 1.0f,
                       bool p_antialiased = false);
    void draw_polyline_colors(const Vector<Point2> &p_points, const Vector<Color> &p_colors, float p_width = 1.0f,
                              bool p_antialiased = false);
    void draw_arc(const Vector2 &p_center, float p_radius, float p_start_angle, float p_end_angle, int p_point_count,
                  const Color &p_color, float p_width = 1.0f, bool p_antialiased = false);
    void draw_multiline(const Vector<Point2> &p_points, const Color &p_color, float p_width = 1.0f,
                        bool p_antialiased = false);
    void draw_multiline_colors(const Vector<Point2> &p_points, const Vector<Color> &p_colors, float p_width = 1.0f,
                               bool p_antialiased = false);
    void draw_rect(const Rect2 &p_rect, const Color &p_color, bool p_filled = true, float p_width = 1.0f,
                   bool p_antialiased = false);
    void draw_circle(const Point2 &p_pos, float p_radius, const Color &p_color);
    // Defaults of the resource-taking methods live in their script binds.
    void draw_texture(const Ref<Texture> &p_texture, const Point2 &p_pos, const Color &p_modulate,
                      const Ref<Texture> &p_normal_map);
    void draw_texture_rect(const Ref<Texture> &p_texture, const Rect2 &p_rect, bool p_tile,
                           const Color &p_modulate, bool p_transpose,
                           const Ref<Texture> &p_normal_map);
    void draw_texture_rect_region(const Ref<Texture> &p_texture, const Rect2 &p_rect, const Rect2 &p_src_rect,
                                  const Color &p_modulate, bool p_transpose,
                                  const Ref<Texture> &p_normal_map, bool p_clip_uv);
    void draw_style_box(const Ref<StyleBox> &p_style_box, const Rect2 &p_rect);
    void draw_primitive(const Vector<Point2> &p_points, const Vector<Color> &p_colors, const Vector<Point2> &p_uvs,
                        const Ref<Texture> &p_texture, float p_width,
                        const Ref<Texture> &p_normal_map);
    void draw_polygon(const Vector<Point2> &p_points, const Vector<Color> &p_colors,
                      const Vector<Point2> &p_uvs, const Ref<Texture> &p_texture,
                      const Ref<Texture> &p_normal_map, bool p_antialiased);
    void draw_colored_polygon(const Vector<Point2> &p_points, const Color &p_color,
                              const Vector<Point2> &p_uvs,
                              const Ref<Texture> &p_texture,
                              const Ref<Texture> &p_normal_map, bool p_antialiased);
    void draw_string(const Ref<Font> &p_font, const Point2 &p_pos, const String &p_text,
                     const Color &p_modulate, int p_clip_w);
    float draw_char(const Ref<Font> &p_font, const Point2 &p_pos, const String &p_char, const String &p_next,
                    const Color &p_modulate);
    void draw_mesh(const Ref<Mesh> &p_mesh, const Ref<Texture> &p_texture,
                   const Ref<Texture> &p_normal_map, const Transform2D &p_transform,
                   const Color &p_modulate);
    void draw_multimesh(const Ref<MultiMesh> &p_multimesh, const Ref<Texture> &p_texture,
                        const Ref<Texture> &p_normal_map);
    void draw_set_transform(const Point2 &p_offset, float p_rot, const Size2 &p_scale);
    void draw_set_transform_matrix(const Transform2D &p_matrix);

    virtual void set_material(const Ref<Resource> &p_material);
    Ref<Resource> get_material() const { return material; }
    virtual void set_use_parent_material(bool p_use);
    bool get_use_parent_material() const { return use_parent_material; }

    // The local transform; provided by Node2D and Control.
    virtual Transform2D get_transform() const = 0;
    virtual Transform2D get_global_transform() const;
    virtual Transform2D get_global_transform_with_canvas() const;
    virtual Rect2 get_child_anchor_rect() const { return Rect2(); }
    // The item's own area in local coordinates, for those that draw one (sprites); empty here.
    virtual Rect2 get_own_rect() const { return Rect2(); }

    Transform2D get_canvas_transform() const;
    Transform2D get_viewport_transform() const;
    Rect2 get_viewport_rect() const;
    RID get_canvas() const;
    Ref<World2D> get_world_2d() const;
    CanvasLayer *get_canvas_layer() const { return canvas_layer; }

    // Null when top level; else the parent node when it is a CanvasItem.
    CanvasItem *get_parent_item() const;

    Vector2 get_global_mouse_position() const;
    Vector2 get_local_mouse_position() const;
    Vector2 make_canvas_position_local(const Vector2 &p_screen_point) const;
    Ref<InputEvent> make_input_local(const Ref<InputEvent> &p_event) const;

    void set_notify_transform(bool p_enable);
    bool is_transform_notification_enabled() const { return notify_transform; }
    void set_notify_local_transform(bool p_enable) { notify_local_transform = p_enable; }
    bool is_local_transform_notification_enabled() const { return notify_local_transform; }
    void force_update_transform();

    // Marks p_item's global transform dirty, queues its transform notification when it asked for
    // one, and walks its child items that are neither top level nor dirty already.
    static void queue_transform_notification(CanvasItem *p_item);

    CanvasItem();
    ~CanvasItem() override;
};

// CanvasItemMaterial: a canvas-item material whose shader is generated from three settings: a
// blend mode, a light mode and the particle-sheet animation switch. Materials with equal settings
// share one server shader through a process-wide cache keyed by the packed settings. A change of a
// setting only queues the material; the scene tree's idle callback (apply_pending_shaders) brings
// every queued material's shader up to date once per idle step. The three animation uniforms are
// sent to the server material at once, whether or not the animation is on.
//
// The constructor, the shader setters and the destructor may run on any thread: the pending list,
// the cache and each material's link and key are touched only under shader_cache_mutex.
class CanvasItemMaterial : public Material {
    VXCLASS(CanvasItemMaterial, Material);

public:
    // Fixed width: any integer is stored; the key keeps its low four bits.
    enum BlendMode : int32_t {
        BLEND_MODE_MIX = 0,
        BLEND_MODE_ADD,
        BLEND_MODE_SUB,
        BLEND_MODE_MUL,
        BLEND_MODE_PREMULT_ALPHA,
        BLEND_MODE_DISABLED, // known to the generator only; no constant is registered
    };
    enum LightMode : int32_t {
        LIGHT_MODE_NORMAL = 0,
        LIGHT_MODE_UNSHADED,
        LIGHT_MODE_LIGHT_ONLY,
    };

    // Bits 0-3 the blend mode, 4-7 the light mode, 8 the animation switch, 9 INVALID_KEY.
    typedef uint32_t ShaderKey;
    static constexpr ShaderKey INVALID_KEY = 1u << 9; // differs from every computed key

private:
    struct ShaderNames;
    static Mutex shader_cache_mutex;
    static SelfList<CanvasItemMaterial>::List *pending_materials; // null before init, after finish
    static KeyedShaderCache<ShaderKey> shader_cache;
    static ShaderNames *shader_names;

    SelfList<CanvasItemMaterial> pending_link;
    ShaderKey active_key = INVALID_KEY;
    bool initialized = false; // queueing is ignored until the constructor is done

    BlendMode blend_mode = BLEND_MODE_MIX;
    LightMode light_mode = LIGHT_MODE_NORMAL;
    bool particles_animation = false;
    int particles_anim_h_frames = 1;
    int particles_anim_v_frames = 1;
    bool particles_anim_loop = false;

    void _queue_shader_update();
    // Rebuilds or reuses the shader for the current settings; the caller holds the mutex.
    void _update_shader();

protected:
    static void _bind_methods();
    void _validate_property(PropertyInfo &r_property) const override;

public:
    void set_blend_mode(BlendMode p_blend_mode);
    BlendMode get_blend_mode() const { return blend_mode; }
    void set_light_mode(LightMode p_light_mode);
    LightMode get_light_mode() const { return light_mode; }
    void set_particles_animation(bool p_particles_anim);
    bool get_particles_animation() const { return particles_animation; }
    void set_particles_anim_h_frames(int p_frames);
    int get_particles_anim_h_frames() const { return particles_anim_h_frames; }
    void set_particles_anim_v_frames(int p_frames);
    int get_particles_anim_v_frames() const { return particles_anim_v_frames; }
    void set_particles_anim_loop(bool p_loop);
    bool get_particles_anim_loop() const { return particles_anim_loop; }

    ShaderKey get_shader_key() const;
    // The generated shader text for p_key's settings.
    static String generate_shader_code(ShaderKey p_key);

    static void init_shader_cache();
    static void apply_pending_shaders();
    static void finish_shader_cache();

    // For inspection.
    ShaderKey get_active_key() const;
    bool is_pending() const;
    static uint32_t get_shader_users(ShaderKey p_key);

    bool allows_next_pass() const override { return false; }
    Shader::Mode get_shader_mode() const override { return Shader::MODE_CANVAS_ITEM; }

    CanvasItemMaterial();
    ~CanvasItemMaterial() override;
};

VARIANT_ENUM_CAST(CanvasItemMaterial::BlendMode);
VARIANT_ENUM_CAST(CanvasItemMaterial::LightMode);

#endif // VEXEL_CANVAS_ITEM_H
