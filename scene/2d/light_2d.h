#ifndef VEXEL_LIGHT_2D_H
#define VEXEL_LIGHT_2D_H

// Light2D: a light of the canvas it is drawn in. It owns one canvas light at the visual server for
// its whole life and keeps a copy of every setting; each setter stores its value and sends it at
// once. The server light follows the node's global transform, is attached to the node's canvas
// while the node is in the tree, and is enabled exactly while `enabled` is set, the node is
// visible in the tree and `editor_only` is clear (an editor-only light never shines in this
// runtime). The node checks no value: the server refuses what it must (shadow buffer sizes, a
// negative gradient length) and the getters still answer what was set.
//
// Main thread only.

#include "scene/2d/node_2d.h"
#include "scene/resources/texture.h"

class Light2D : public Node2D {
    VXCLASS(Light2D, Node2D);

public:
    // Fixed width: a scene stores any integer here; the values are the server's own.
    enum Mode : int32_t {
        MODE_ADD = 0,
        MODE_SUB,
        MODE_MIX,
        MODE_MASK,
    };
    enum ShadowFilter : int32_t {
        SHADOW_FILTER_NONE = 0,
        SHADOW_FILTER_PCF3,
        SHADOW_FILTER_PCF5,
        SHADOW_FILTER_PCF7,
        SHADOW_FILTER_PCF9,
        SHADOW_FILTER_PCF13,
    };

private:
    RID canvas_light; // owned: created with the node, freed with it
    bool enabled = true;
    bool editor_only = false;
    bool shadow = false;
    Color color = Color(1, 1, 1, 1);
    Color shadow_color = Color(0, 0, 0, 0);
    float height = 0.0f;
    float texture_scale = 1.0f; // never exactly 0 (0.00001 instead)
    float energy = 1.0f;
    int z_min = -1024;
    int z_max = 1024;
    int layer_min = 0;
    int layer_max = 0;
    int item_mask = 1;
    int item_shadow_mask = 1;
    int shadow_buffer_size = 2048; // as set; the server keeps its own power of two
    float shadow_smooth = 0.0f;
    float shadow_gradient_length = 0.0f;
    Mode mode = MODE_ADD;
    Ref<Texture> texture;
    Vector2 texture_offset;
    ShadowFilter shadow_filter = SHADOW_FILTER_NONE;

    // Sends the enabled rule; callers check that the node is inside the tree.
    void _update_light_visibility();

protected:
    void _notification(int p_what);
    static void _bind_methods();
    void on_owner_changed() override;

public:
    void set_enabled(bool p_enabled);
    bool is_enabled() const { return enabled; }
    void set_editor_only(bool p_editor_only);
    bool is_editor_only() const { return editor_only; }
    // Sends the texture every time, even the one already held.
    void set_texture(const Ref<Texture> &p_texture);
    Ref<Texture> get_texture() const { return texture; }
    void set_texture_offset(const Vector2 &p_offset);
    Vector2 get_texture_offset() const { return texture_offset; }
    void set_color(const Color &p_color);
    Color get_color() const { return color; }
    void set_height(float p_height);
    float get_height() const { return height; }
    void set_energy(float p_energy);
    float get_energy() const { return energy; }
    void set_texture_scale(float p_scale);
    float get_texture_scale() const { return texture_scale; }
    void set_z_range_min(int p_min_z);
    int get_z_range_min() const { return z_min; }
    void set_z_range_max(int p_max_z);
    int get_z_range_max() const { return z_max; }
    void set_layer_range_min(int p_min_layer);
    int get_layer_range_min() const { return layer_min; }
    void set_layer_range_max(int p_max_layer);
    int get_layer_range_max() const { return layer_max; }
    void set_item_cull_mask(int p_mask);
    int get_item_cull_mask() const { return item_mask; }
    void set_item_shadow_cull_mask(int p_mask);
    int get_item_shadow_cull_mask() const { return item_shadow_mask; }
    void set_mode(Mode p_mode);
    Mode get_mode() const { return mode; }
    void set_shadow_enabled(bool p_enabled);
    bool is_shadow_enabled() const { return shadow; }
    void set_shadow_buffer_size(int p_size);
    int get_shadow_buffer_size() const { return shadow_buffer_size; }
    void set_shadow_smooth(float p_amount);
    float get_shadow_smooth() const { return shadow_smooth; }
    void set_shadow_gradient_length(float p_multiplier);
    float get_shadow_gradient_length() const { return shadow_gradient_length; }
    void set_shadow_filter(ShadowFilter p_filter);
    ShadowFilter get_shadow_filter() const { return shadow_filter; }
    void set_shadow_color(const Color &p_shadow_color);
    Color get_shadow_color() const { return shadow_color; }

    // The texture's size times the scale, centred on the offset; empty without a texture.
    Rect2 get_own_rect() const override;
    String get_configuration_warning() const override;

    RID get_light_rid() const { return canvas_light; }

    Light2D();
    ~Light2D() override;
};

VARIANT_ENUM_CAST(Light2D::Mode);
VARIANT_ENUM_CAST(Light2D::ShadowFilter);

#endif // VEXEL_LIGHT_2D_H
