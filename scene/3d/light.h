/*
 * Declares the light nodes and the enums they share with the visual server. The base cannot be
 * created on its own, because its constructor is protected and needs a server light type; a
 * derived class supplies that type. Getters read the stored fields without asking the server. The
 * server light is private to the base, so derived classes address it through get_light_rid, and
 * its lifetime stays in the base's hands.
 */
#ifndef VEXEL_LIGHT_H
#define VEXEL_LIGHT_H

// Light: the base of the three 3D lights. The node owns one visual-server light of its type, made
// the base of its instance directly (so VisualInstance::get_base stays empty), keeps a copy of
// every setting for its getters and for saving, and sends each change to the server every time it
// is set. An editor-only light is never shown. Its bounds are the box the light can reach.
//
// DirectionalLight, OmniLight and SpotLight add their shadow settings and bounds by type.

#include "scene/3d/visual_instance.h"

class Light : public VisualInstance {
    VXCLASS(Light, VisualInstance);

public:
    // Values are taken from the server's enum, so set_param can cast without a table. The values
    // also index the param array, and PARAM_MAX is its size.
    enum Param : int {
        PARAM_ENERGY = VisualServer::LIGHT_PARAM_ENERGY,
        PARAM_INDIRECT_ENERGY = VisualServer::LIGHT_PARAM_INDIRECT_ENERGY,
        PARAM_SIZE = VisualServer::LIGHT_PARAM_SIZE,
        PARAM_SPECULAR = VisualServer::LIGHT_PARAM_SPECULAR,
        PARAM_RANGE = VisualServer::LIGHT_PARAM_RANGE,
        PARAM_ATTENUATION = VisualServer::LIGHT_PARAM_ATTENUATION,
        PARAM_SPOT_ANGLE = VisualServer::LIGHT_PARAM_SPOT_ANGLE,
        PARAM_SPOT_ATTENUATION = VisualServer::LIGHT_PARAM_SPOT_ATTENUATION,
        PARAM_CONTACT_SHADOW_SIZE = VisualServer::LIGHT_PARAM_CONTACT_SHADOW_SIZE,
        PARAM_SHADOW_MAX_DISTANCE = VisualServer::LIGHT_PARAM_SHADOW_MAX_DISTANCE,
        PARAM_SHADOW_SPLIT_1_OFFSET = VisualServer::LIGHT_PARAM_SHADOW_SPLIT_1_OFFSET,
        PARAM_SHADOW_SPLIT_2_OFFSET = VisualServer::LIGHT_PARAM_SHADOW_SPLIT_2_OFFSET,
        PARAM_SHADOW_SPLIT_3_OFFSET = VisualServer::LIGHT_PARAM_SHADOW_SPLIT_3_OFFSET,
        PARAM_SHADOW_NORMAL_BIAS = VisualServer::LIGHT_PARAM_SHADOW_NORMAL_BIAS,
        PARAM_SHADOW_BIAS = VisualServer::LIGHT_PARAM_SHADOW_BIAS,
        PARAM_SHADOW_BIAS_SPLIT_SCALE = VisualServer::LIGHT_PARAM_SHADOW_BIAS_SPLIT_SCALE,
        PARAM_MAX = VisualServer::LIGHT_PARAM_MAX,
    };

    // Numbered from 0 in the order that both the inspector's list and the cast in set_bake_mode
    // expect; inserting a value in the middle would shift saved scenes.
    enum BakeMode : int {
        BAKE_DISABLED,
        BAKE_INDIRECT,
        BAKE_ALL,
    };

private:
    Color color;
    // Indexed by Param and zeroed, so a parameter that no constructor sets reads as 0.
    float param[PARAM_MAX] = {};
    Color shadow_color;
    bool shadow = false;
    bool negative = false;
    bool reverse_cull = false;
    uint32_t cull_mask = 0;
    // Fixed at construction: it chose the server light that was created and picks the shape in
    // get_aabb.
    VisualServer::LightType light_type;
    // Kept apart from the node's own visibility, so clearing it brings back whatever the tree
    // says.
    bool editor_only = false;
    BakeMode bake_mode = BAKE_INDIRECT;
    // Owned by this node: created in the constructor and freed in the destructor.
    RID light;

    void _update_visibility();

protected:
    void _notification(int p_what);
    static void _bind_methods();
    void _validate_property(PropertyInfo &r_property) const override;
    void on_owner_changed() override;

    explicit Light(VisualServer::LightType p_type);

public:
    void set_editor_only(bool p_editor_only);
    bool is_editor_only() const { return editor_only; }
    void set_param(Param p_param, float p_value);
    float get_param(Param p_param) const;
    void set_shadow(bool p_enable);
    bool has_shadow() const { return shadow; }
    void set_negative(bool p_enable);
    bool is_negative() const { return negative; }
    void set_cull_mask(uint32_t p_cull_mask);
    uint32_t get_cull_mask() const { return cull_mask; }
    void set_color(const Color &p_color);
    Color get_color() const { return color; }
    void set_shadow_reverse_cull_face(bool p_enable);
    bool get_shadow_reverse_cull_face() const { return reverse_cull; }
    void set_shadow_color(const Color &p_shadow_color);
    Color get_shadow_color() const { return shadow_color; }
    void set_bake_mode(BakeMode p_mode);
    BakeMode get_bake_mode() const { return bake_mode; }
    // Hands out the handle without giving up ownership, so callers must not free it.
    RID get_light_rid() const { return light; }

    AABB get_aabb() const override;
    PoolVector<Face3> get_faces(uint32_t p_usage_flags) const override;

    ~Light() override;
};

class DirectionalLight : public Light {
    VXCLASS(DirectionalLight, Light);

public:
    // The order matters beyond the cast to the server: _validate_property compares with "at most
    // two splits", so the modes with fewer splits must come first.
    enum ShadowMode : int {
        SHADOW_ORTHOGONAL,
        SHADOW_PARALLEL_2_SPLITS,
        SHADOW_PARALLEL_4_SPLITS,
    };
    // Cast to the server's enum by number, and listed in this order in the inspector.
    enum ShadowDepthRange : int {
        SHADOW_DEPTH_RANGE_STABLE,
        SHADOW_DEPTH_RANGE_OPTIMIZED,
    };

private:
    bool blend_splits = false;
    ShadowMode shadow_mode = SHADOW_PARALLEL_4_SPLITS;
    ShadowDepthRange shadow_depth_range = SHADOW_DEPTH_RANGE_STABLE;

protected:
    static void _bind_methods();
    void _validate_property(PropertyInfo &r_property) const override;

public:
    void set_shadow_mode(ShadowMode p_mode);
    ShadowMode get_shadow_mode() const { return shadow_mode; }
    void set_shadow_depth_range(ShadowDepthRange p_range);
    ShadowDepthRange get_shadow_depth_range() const { return shadow_depth_range; }
    void set_blend_splits(bool p_enable);
    bool is_blend_splits_enabled() const { return blend_splits; }

    DirectionalLight();
};

class OmniLight : public Light {
    VXCLASS(OmniLight, Light);

public:
    // Separate from DirectionalLight's enum of the same name; both start at 0, so a raw number
    // means different things in the two classes.
    enum ShadowMode : int {
        SHADOW_DUAL_PARABOLOID,
        SHADOW_CUBE,
    };
    enum ShadowDetail : int {
        SHADOW_DETAIL_VERTICAL,
        SHADOW_DETAIL_HORIZONTAL,
    };

private:
    ShadowMode shadow_mode = SHADOW_CUBE;
    ShadowDetail shadow_detail = SHADOW_DETAIL_HORIZONTAL;

protected:
    static void _bind_methods();

public:
    void set_shadow_mode(ShadowMode p_mode);
    ShadowMode get_shadow_mode() const { return shadow_mode; }
    void set_shadow_detail(ShadowDetail p_detail);
    ShadowDetail get_shadow_detail() const { return shadow_detail; }

    OmniLight();
};

// Adds no fields: its range, attenuation and cone live in the parameter array of Light.
class SpotLight : public Light {
    VXCLASS(SpotLight, Light);

protected:
    static void _bind_methods();

public:
    String get_configuration_warning() const override;

    SpotLight();
};

// These let the bound methods take and return the enums as script values. They name nested types,
// so they stand after the classes.
VARIANT_ENUM_CAST(Light::Param);
VARIANT_ENUM_CAST(Light::BakeMode);
VARIANT_ENUM_CAST(DirectionalLight::ShadowMode);
VARIANT_ENUM_CAST(DirectionalLight::ShadowDepthRange);
VARIANT_ENUM_CAST(OmniLight::ShadowMode);
VARIANT_ENUM_CAST(OmniLight::ShadowDetail);

#endif // VEXEL_LIGHT_H
