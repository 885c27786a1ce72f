#ifndef VEXEL_VISUAL_INSTANCE_H
#define VEXEL_VISUAL_INSTANCE_H

// VisualInstance: the base of the 3D nodes the visual server draws. Each owns one server instance
// for its whole life and keeps it in step with the node: the scenario of its World, its global
// transform (sent only while visible in the tree, or while physics-interpolated), its visibility
// and its render layers. What the instance shows is its base, a server resource a subclass sets.
//
// GeometryInstance: a VisualInstance with geometry: material override and overlay, shadow casting,
// baked-light flags, LOD distances (kept for scripts and scenes; the server ignores them) and the
// extra cull margin.
//
// Main thread only.

#include "core/math/face3.h"
#include "scene/3d/cull_instance.h"
#include "scene/resources/material.h"
#include "servers/visual_server.h"

class VisualInstance : public CullInstance {
    VXCLASS(VisualInstance, CullInstance);

    RID base; // shown by the instance; changed only by set_base, never freed here
    RID instance; // owned: created with the node, freed with it
    uint32_t layers = 1;
    bool visible_in_tree_sent = false; // the visibility last sent to the server

    RID _get_visual_instance_rid() const { return instance; }
    void _update_visibility();
    // The identity while the node asked for it, else the global transform.
    Transform _instance_transform() const;

protected:
    void _notification(int p_what);
    static void _bind_methods();
    void on_physics_interpolated_changed() override;
    // Sends the stored portal mode to the instance at once, in the tree or not.
    void _portal_mode_changed() override;
    // While on, the instance holds the identity transform and the node's moves are not sent: for
    // subclasses whose geometry is already in world space. Inside the tree the switch sends the
    // transform that now applies at once.
    void set_instance_use_identity_transform(bool p_enable);

public:
    enum GetFacesFlags {
        FACES_SOLID = 1,
        FACES_ENCLOSING = 2,
        FACES_DYNAMIC = 4,
    };

    RID get_instance() const { return instance; }
    void set_base(const RID &p_base);
    RID get_base() const { return base; }

    void set_layer_mask(uint32_t p_mask);
    uint32_t get_layer_mask() const { return layers; }
    void set_layer_mask_bit(int p_layer, bool p_enable);
    bool get_layer_mask_bit(int p_layer) const;

    virtual AABB get_aabb() const = 0;
    virtual PoolVector<Face3> get_faces(uint32_t p_usage_flags) const = 0;
    // get_aabb carried into world space by the global transform, kept tight for any rotation.
    virtual AABB get_transformed_aabb() const;

    VisualInstance();
    ~VisualInstance() override;
};

class GeometryInstance : public VisualInstance {
    VXCLASS(GeometryInstance, VisualInstance);

public:
    enum Flags : int {
        FLAG_USE_BAKED_LIGHT = VisualServer::INSTANCE_FLAG_USE_BAKED_LIGHT,
        FLAG_DRAW_NEXT_FRAME_IF_VISIBLE = VisualServer::INSTANCE_FLAG_DRAW_NEXT_FRAME_IF_VISIBLE,
        FLAG_MAX = VisualServer::INSTANCE_FLAG_MAX,
    };

    enum LightmapScale : int {
        LIGHTMAP_SCALE_1X,
        LIGHTMAP_SCALE_2X,
        LIGHTMAP_SCALE_4X,
        LIGHTMAP_SCALE_8X,
        LIGHTMAP_SCALE_MAX,
    };

    enum ShadowCastingSetting : int {
        SHADOW_CASTING_SETTING_OFF = VisualServer::SHADOW_CASTING_SETTING_OFF,
        SHADOW_CASTING_SETTING_ON = VisualServer::SHADOW_CASTING_SETTING_ON,
        SHADOW_CASTING_SETTING_DOUBLE_SIDED = VisualServer::SHADOW_CASTING_SETTING_DOUBLE_SIDED,
        SHADOW_CASTING_SETTING_SHADOWS_ONLY = VisualServer::SHADOW_CASTING_SETTING_SHADOWS_ONLY,
    };

private:
    bool flags[FLAG_MAX] = {false, false};
    bool generate_lightmap = true;
    LightmapScale lightmap_scale = LIGHTMAP_SCALE_1X;
    ShadowCastingSetting shadow_casting_setting = SHADOW_CASTING_SETTING_ON;
    Ref<Material> material_override;
    Ref<Material> material_overlay;
    float lod_min_distance = 0;
    float lod_max_distance = 0;
    float lod_min_hysteresis = 0;
    float lod_max_hysteresis = 0;
    float extra_cull_margin = 0;

    void _send_draw_range();

protected:
    static void _bind_methods();

public:
    void set_flag(Flags p_flag, bool p_value);
    bool get_flag(Flags p_flag) const;
    void set_cast_shadows_setting(ShadowCastingSetting p_shadow_casting_setting);
    ShadowCastingSetting get_cast_shadows_setting() const { return shadow_casting_setting; }
    void set_generate_lightmap(bool p_enabled) { generate_lightmap = p_enabled; }
    bool get_generate_lightmap() { return generate_lightmap; }
    void set_lightmap_scale(LightmapScale p_scale);
    LightmapScale get_lightmap_scale() const { return lightmap_scale; }

    void set_lod_min_distance(float p_dist);
    float get_lod_min_distance() const { return lod_min_distance; }
    void set_lod_max_distance(float p_dist);
    float get_lod_max_distance() const { return lod_max_distance; }
    void set_lod_min_hysteresis(float p_dist);
    float get_lod_min_hysteresis() const { return lod_min_hysteresis; }
    void set_lod_max_hysteresis(float p_dist);
    float get_lod_max_hysteresis() const { return lod_max_hysteresis; }

    virtual void set_material_override(const Ref<Material> &p_material);
    Ref<Material> get_material_override() const { return material_override; }
    virtual void set_material_overlay(const Ref<Material> &p_material);
    Ref<Material> get_material_overlay() const { return material_overlay; }

    void set_extra_cull_margin(float p_margin);
    float get_extra_cull_margin() const { return extra_cull_margin; }
    void set_custom_aabb(AABB p_aabb);
};

VARIANT_ENUM_CAST(GeometryInstance::Flags);
VARIANT_ENUM_CAST(GeometryInstance::LightmapScale);
VARIANT_ENUM_CAST(GeometryInstance::ShadowCastingSetting);

#endif // VEXEL_VISUAL_INSTANCE_H
