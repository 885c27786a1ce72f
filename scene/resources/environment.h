/*
 * Declares a resource whose settings are plain fields held on this side and whose rendering
 * counterpart is reached through one RID. Values flow one way: a setter writes its field, then a
 * private _send_ helper, or the setter itself where no helper is declared, pushes it to the
 * server, while the inline getters answer from the fields and make no server call. Enable flags
 * are ordinary members of their group, so switching an effect off keeps its other values for when
 * it is switched on again. The macros at the end let the nested enums pass through Variant.
 */
#ifndef VEXEL_ENVIRONMENT_H
#define VEXEL_ENVIRONMENT_H

// Environment: how a 3D view is lit and post-processed (background, ambient light, fog, tone
// mapping, screen-space reflections and occlusion, depth-of-field blur, glow, colour adjustments).
// It keeps every setting and mirrors them into one server environment, created with it and freed
// with it. Each setter stores its value and resends the whole group the value belongs to, with the
// group's current values, in one server call: there is no comparison with the old value and no
// deferred update. Only the ambient sky contribution is clamped (to [0, 1]) and only the glow-level
// accessors check their argument; every other value, out-of-range enumerations included, is stored
// and sent as given (the ranges of the properties are editor hints).
//
// Properties that do not apply to the current settings are hidden from editors but keep their
// storage flag, so a saved environment always holds every value.

#include "core/io/resource.h"
#include "core/math/basis.h"
#include "core/math/color.h"
#include "core/object/class_db.h"
#include "scene/resources/sky.h"
#include "scene/resources/texture.h"

class Environment : public Resource {
    VXCLASS(Environment, Resource);

public:
    // The values are implicit, from BG_CLEAR_COLOR = 0 to BG_CAMERA_FEED = 6, which makes BG_MAX
    // 7: the number of modes, not a mode. A saved environment holds the mode as a number, so a new
    // one belongs just before BG_MAX; put in the middle, it would shift the meaning of the values
    // already saved.
    enum BGMode : int {
        BG_CLEAR_COLOR,
        BG_COLOR,
        BG_SKY,
        BG_COLOR_SKY,
        BG_CANVAS,
        BG_KEEP,
        BG_CAMERA_FEED,
        BG_MAX
    };
    // Numbered 0 to 4 with no closing count, so a new operator can only go at the end without
    // renumbering the saved ones.
    enum ToneMapper : int {
        TONE_MAPPER_LINEAR,
        TONE_MAPPER_REINHARDT,
        TONE_MAPPER_FILMIC,
        TONE_MAPPER_ACES,
        TONE_MAPPER_ACES_FITTED
    };
    enum GlowBlendMode : int {
        GLOW_BLEND_MODE_ADDITIVE,
        GLOW_BLEND_MODE_SCREEN,
        GLOW_BLEND_MODE_SOFTLIGHT,
        GLOW_BLEND_MODE_REPLACE
    };
    // Shared by the far and the near blur, each of which keeps its own quality field, so the two
    // can differ.
    enum DOFBlurQuality : int { DOF_BLUR_QUALITY_LOW, DOF_BLUR_QUALITY_MEDIUM, DOF_BLUR_QUALITY_HIGH };
    enum SSAOQuality : int { SSAO_QUALITY_LOW, SSAO_QUALITY_MEDIUM, SSAO_QUALITY_HIGH };
    // The number matches the blur size: 0 is off, 1 is 1x1, 2 is 2x2 and 3 is 3x3. Reordering the
    // names would break that match as well as saved values.
    enum SSAOBlur : int { SSAO_BLUR_DISABLED, SSAO_BLUR_1x1, SSAO_BLUR_2x2, SSAO_BLUR_3x3 };

    // The usage of a hidden property: stored and sent, never shown.
    static constexpr uint32_t HIDDEN_USAGE = PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL;

private:
    RID environment; // owned; the empty RID on the headless rasterizer

    // Every field from here on that is a number, flag or enum has an initialiser, so a helper that
    // sends a whole group reads defined values even when it runs before each setter of that group
    // has been called, as can happen during construction.
    BGMode bg_mode = BG_CLEAR_COLOR;
    // Held as a Ref rather than a bare RID, so the sky stays alive for as long as this environment
    // uses it.
    Ref<Sky> bg_sky;
    float bg_sky_custom_fov = 0;
    // The single stored form of the sky's rotation. The basis, radian and degree accessors all
    // work on this field, so the last of their setters to run wins.
    Basis bg_sky_orientation;
    Color bg_color = Color(0, 0, 0, 1);
    float bg_energy = 1;
    int bg_canvas_max_layer = 0;
    Color ambient_color = Color(0, 0, 0, 1);
    float ambient_energy = 1;
    float ambient_sky_contribution = 0; // kept in [0, 1]
    int camera_feed_id = 0;

    ToneMapper tone_mapper = TONE_MAPPER_LINEAR;
    float tonemap_exposure = 0;
    // The white point, like the exposure above, is sent in the same call as the auto-exposure
    // values below, whether or not auto exposure is on.
    float tonemap_white = 0;
    bool tonemap_auto_exposure = false;
    float tonemap_auto_exposure_max = 0;
    float tonemap_auto_exposure_min = 0;
    float tonemap_auto_exposure_speed = 0;
    float tonemap_auto_exposure_grey = 0;

    bool adjustment_enabled = false;
    float adjustment_contrast = 0;
    float adjustment_saturation = 0;
    float adjustment_brightness = 0;
    Ref<Texture> adjustment_color_correction;

    bool ssr_enabled = false;
    int ssr_max_steps = 0;
    float ssr_fade_in = 0;
    float ssr_fade_out = 0;
    float ssr_depth_tolerance = 0;
    bool ssr_roughness = false;

    bool ssao_enabled = false;
    float ssao_radius = 0;
    float ssao_intensity = 0;
    // A second radius and intensity pair beside the first. Both pairs are independent fields and
    // go out together in the one occlusion call.
    float ssao_radius2 = 0;
    float ssao_intensity2 = 0;
    float ssao_bias = 0;
    float ssao_direct_light_affect = 0;
    float ssao_ao_channel_affect = 0;
    Color ssao_color = Color(0, 0, 0, 1);
    SSAOBlur ssao_blur = SSAO_BLUR_DISABLED;
    float ssao_edge_sharpness = 0;
    SSAOQuality ssao_quality = SSAO_QUALITY_LOW;

    bool glow_enabled = false;
    int glow_levels = 0; // bit i: level i + 1 on
    float glow_intensity = 0;
    float glow_strength = 0;
    float glow_bloom = 0;
    GlowBlendMode glow_blend_mode = GLOW_BLEND_MODE_ADDITIVE;
    float glow_hdr_bleed_threshold = 0;
    float glow_hdr_bleed_scale = 0;
    float glow_hdr_luminance_cap = 0;
    bool glow_bicubic_upscale = false;
    bool glow_high_quality = false;

    // The far and near blocks have the same five fields but share none of them: each has its own
    // helper, so a change to one leaves the other's server state alone.
    bool dof_blur_far_enabled = false;
    float dof_blur_far_distance = 0;
    float dof_blur_far_transition = 0;
    float dof_blur_far_amount = 0;
    DOFBlurQuality dof_blur_far_quality = DOF_BLUR_QUALITY_LOW;

    bool dof_blur_near_enabled = false;
    float dof_blur_near_distance = 0;
    float dof_blur_near_transition = 0;
    float dof_blur_near_amount = 0;
    DOFBlurQuality dof_blur_near_quality = DOF_BLUR_QUALITY_LOW;

    // Fog is split over three helpers: general, depth and height. The transmit pair has no helper
    // of its own, so it travels with one of those groups.
    bool fog_enabled = false;
    Color fog_color = Color(0, 0, 0, 1);
    Color fog_sun_color = Color(0, 0, 0, 1);
    float fog_sun_amount = 0;
    bool fog_depth_enabled = false;
    float fog_depth_begin = 0;
    float fog_depth_end = 0;
    float fog_depth_curve = 0;
    bool fog_transmit_enabled = false;
    float fog_transmit_curve = 0;
    bool fog_height_enabled = false;
    float fog_height_min = 0;
    float fog_height_max = 0;
    float fog_height_curve = 0;

    // One server call each, with the group's current values.
    void _send_ambient_light();
    // Covers the eight tone-mapping fields. Calling all eight setters in turn makes eight server
    // calls, each carrying all eight values, and until the last one the server holds a mix of new
    // and old settings. A field added to the group has to be added to this call too, or its setter
    // would change nothing on the server.
    void _send_tonemap();
    void _send_adjustment();
    void _send_ssr();
    // The widest group, with twelve values. They are passed together, so the argument order has to
    // be kept in step with the server's signature; neighbouring floats swapped by mistake would
    // still compile.
    void _send_ssao();
    void _send_glow();
    void _send_dof_blur_far();
    void _send_dof_blur_near();
    void _send_fog();
    void _send_fog_depth();
    void _send_fog_height();

protected:
    // Static because it describes the class to the class database, not one instance.
    static void _bind_methods();
    // Const, so it changes only the property description passed in; the current settings merely
    // decide whether that description gets HIDDEN_USAGE.
    void _validate_property(PropertyInfo &r_property) const override;

public:
    // No helper is declared for the background settings, so the setters from here to the camera
    // feed talk to the server themselves.
    void set_background(BGMode p_bg);
    BGMode get_background() const { return bg_mode; }
    void set_sky(const Ref<Sky> &p_sky);
    Ref<Sky> get_sky() const { return bg_sky; }
    void set_sky_custom_fov(float p_fov);
    float get_sky_custom_fov() const { return bg_sky_custom_fov; }
    void set_sky_orientation(const Basis &p_orientation);
    Basis get_sky_orientation() const { return bg_sky_orientation; }
    // Euler angles: rebuild the orientation, which alone is stored.
    void set_sky_rotation(const Vector3 &p_euler_rad);
    // Derived from the stored basis, so the angles may differ from those that were set while
    // describing the same rotation: a turn of 370 degrees about one axis gives the same basis as
    // one of 10, and the getter cannot tell them apart.
    Vector3 get_sky_rotation() const;
    // Same rotation as the radian version after conversion: 90 degrees becomes about 1.5708.
    void set_sky_rotation_degrees(const Vector3 &p_euler_deg);
    Vector3 get_sky_rotation_degrees() const;
    void set_bg_color(const Color &p_color);
    Color get_bg_color() const { return bg_color; }
    void set_bg_energy(float p_energy);
    float get_bg_energy() const { return bg_energy; }
    void set_canvas_max_layer(int p_max_layer);
    int get_canvas_max_layer() const { return bg_canvas_max_layer; }
    void set_camera_feed_id(int p_camera_feed_id);
    int get_camera_feed_id() const { return camera_feed_id; }

    void set_ambient_light_color(const Color &p_color);
    Color get_ambient_light_color() const { return ambient_color; }
    void set_ambient_light_energy(float p_energy);
    float get_ambient_light_energy() const { return ambient_energy; }
    // The argument is the sky's share of the ambient light, not an energy. Because of the clamp
    // the getter may not return what was passed: 1.4 is kept as 1 and -0.2 as 0.
    void set_ambient_light_sky_contribution(float p_energy);
    float get_ambient_light_sky_contribution() const { return ambient_sky_contribution; }

    void set_tonemapper(ToneMapper p_tone_mapper);
    ToneMapper get_tonemapper() const { return tone_mapper; }
    void set_tonemap_exposure(float p_exposure);
    float get_tonemap_exposure() const { return tonemap_exposure; }
    void set_tonemap_white(float p_white);
    float get_tonemap_white() const { return tonemap_white; }
    void set_tonemap_auto_exposure(bool p_enabled);
    bool get_tonemap_auto_exposure() const { return tonemap_auto_exposure; }
    void set_tonemap_auto_exposure_max(float p_exposure_max);
    float get_tonemap_auto_exposure_max() const { return tonemap_auto_exposure_max; }
    // Minimum and maximum are not checked against each other, so they can be set in either order,
    // for instance while loading, without one altering the other.
    void set_tonemap_auto_exposure_min(float p_exposure_min);
    float get_tonemap_auto_exposure_min() const { return tonemap_auto_exposure_min; }
    void set_tonemap_auto_exposure_speed(float p_exposure_speed);
    float get_tonemap_auto_exposure_speed() const { return tonemap_auto_exposure_speed; }
    void set_tonemap_auto_exposure_grey(float p_exposure_grey);
    float get_tonemap_auto_exposure_grey() const { return tonemap_auto_exposure_grey; }

    void set_adjustment_enable(bool p_enable);
    bool is_adjustment_enabled() const { return adjustment_enabled; }
    void set_adjustment_brightness(float p_brightness);
    float get_adjustment_brightness() const { return adjustment_brightness; }
    void set_adjustment_contrast(float p_contrast);
    float get_adjustment_contrast() const { return adjustment_contrast; }
    void set_adjustment_saturation(float p_saturation);
    float get_adjustment_saturation() const { return adjustment_saturation; }
    // The Ref is stored, which keeps the texture alive while the environment refers to it.
    void set_adjustment_color_correction(const Ref<Texture> &p_ramp);
    Ref<Texture> get_adjustment_color_correction() const { return adjustment_color_correction; }

    void set_ssr_enabled(bool p_enable);
    bool is_ssr_enabled() const { return ssr_enabled; }
    void set_ssr_max_steps(int p_steps);
    int get_ssr_max_steps() const { return ssr_max_steps; }
    void set_ssr_fade_in(float p_fade_in);
    float get_ssr_fade_in() const { return ssr_fade_in; }
    void set_ssr_fade_out(float p_fade_out);
    float get_ssr_fade_out() const { return ssr_fade_out; }
    void set_ssr_depth_tolerance(float p_depth_tolerance);
    float get_ssr_depth_tolerance() const { return ssr_depth_tolerance; }
    void set_ssr_rough(bool p_enable);
    bool is_ssr_rough() const { return ssr_roughness; }

    void set_ssao_enabled(bool p_enable);
    bool is_ssao_enabled() const { return ssao_enabled; }
    void set_ssao_radius(float p_radius);
    float get_ssao_radius() const { return ssao_radius; }
    void set_ssao_intensity(float p_intensity);
    float get_ssao_intensity() const { return ssao_intensity; }
    void set_ssao_radius2(float p_radius);
    float get_ssao_radius2() const { return ssao_radius2; }
    void set_ssao_intensity2(float p_intensity);
    float get_ssao_intensity2() const { return ssao_intensity2; }
    void set_ssao_bias(float p_bias);
    float get_ssao_bias() const { return ssao_bias; }
    void set_ssao_direct_light_affect(float p_direct_light_affect);
    float get_ssao_direct_light_affect() const { return ssao_direct_light_affect; }
    void set_ssao_ao_channel_affect(float p_ao_channel_affect);
    float get_ssao_ao_channel_affect() const { return ssao_ao_channel_affect; }
    void set_ssao_color(const Color &p_color);
    Color get_ssao_color() const { return ssao_color; }
    void set_ssao_blur(SSAOBlur p_blur);
    SSAOBlur get_ssao_blur() const { return ssao_blur; }
    void set_ssao_quality(SSAOQuality p_quality);
    SSAOQuality get_ssao_quality() const { return ssao_quality; }
    void set_ssao_edge_sharpness(float p_edge_sharpness);
    float get_ssao_edge_sharpness() const { return ssao_edge_sharpness; }

    void set_glow_enabled(bool p_enabled);
    bool is_glow_enabled() const { return glow_enabled; }
    // p_level from 0 to VisualServer::MAX_GLOW_LEVELS - 1; another reports and changes nothing.
    void set_glow_level(int p_level, bool p_enabled);
    // Tests one bit of glow_levels, with p_level counted from 0. A mask of 5 (binary 101) answers
    // true for 0 and 2, which are levels 1 and 3, and false for 1. The argument is range-checked
    // because it is used as a bit position, and shifting by a negative or too large amount is
    // undefined in C++.
    bool is_glow_level_enabled(int p_level) const;
    void set_glow_intensity(float p_intensity);
    float get_glow_intensity() const { return glow_intensity; }
    void set_glow_strength(float p_strength);
    float get_glow_strength() const { return glow_strength; }
    // Sets the bloom amount despite the parameter's name; the threshold is the separate HDR bleed
    // setting below.
    void set_glow_bloom(float p_threshold);
    float get_glow_bloom() const { return glow_bloom; }
    void set_glow_blend_mode(GlowBlendMode p_mode);
    GlowBlendMode get_glow_blend_mode() const { return glow_blend_mode; }
    void set_glow_hdr_bleed_threshold(float p_threshold);
    float get_glow_hdr_bleed_threshold() const { return glow_hdr_bleed_threshold; }
    void set_glow_hdr_luminance_cap(float p_amount);
    float get_glow_hdr_luminance_cap() const { return glow_hdr_luminance_cap; }
    void set_glow_hdr_bleed_scale(float p_scale);
    float get_glow_hdr_bleed_scale() const { return glow_hdr_bleed_scale; }
    void set_glow_bicubic_upscale(bool p_enable);
    bool is_glow_bicubic_upscale_enabled() const { return glow_bicubic_upscale; }
    void set_glow_high_quality(bool p_enable);
    bool is_glow_high_quality_enabled() const { return glow_high_quality; }

    void set_dof_blur_far_enabled(bool p_enable);
    bool is_dof_blur_far_enabled() const { return dof_blur_far_enabled; }
    void set_dof_blur_far_distance(float p_distance);
    float get_dof_blur_far_distance() const { return dof_blur_far_distance; }
    // The transition is a length, like the blur distance, and is stored apart from it: moving the
    // distance leaves the transition's width as it was.
    void set_dof_blur_far_transition(float p_distance);
    float get_dof_blur_far_transition() const { return dof_blur_far_transition; }
    void set_dof_blur_far_amount(float p_amount);
    float get_dof_blur_far_amount() const { return dof_blur_far_amount; }
    void set_dof_blur_far_quality(DOFBlurQuality p_quality);
    DOFBlurQuality get_dof_blur_far_quality() const { return dof_blur_far_quality; }

    void set_dof_blur_near_enabled(bool p_enable);
    bool is_dof_blur_near_enabled() const { return dof_blur_near_enabled; }
    void set_dof_blur_near_distance(float p_distance);
    float get_dof_blur_near_distance() const { return dof_blur_near_distance; }
    void set_dof_blur_near_transition(float p_distance);
    float get_dof_blur_near_transition() const { return dof_blur_near_transition; }
    void set_dof_blur_near_amount(float p_amount);
    float get_dof_blur_near_amount() const { return dof_blur_near_amount; }
    void set_dof_blur_near_quality(DOFBlurQuality p_quality);
    DOFBlurQuality get_dof_blur_near_quality() const { return dof_blur_near_quality; }

    void set_fog_enabled(bool p_enabled);
    bool is_fog_enabled() const { return fog_enabled; }
    void set_fog_color(const Color &p_color);
    Color get_fog_color() const { return fog_color; }
    void set_fog_sun_color(const Color &p_color);
    Color get_fog_sun_color() const { return fog_sun_color; }
    void set_fog_sun_amount(float p_amount);
    float get_fog_sun_amount() const { return fog_sun_amount; }
    void set_fog_depth_enabled(bool p_enabled);
    bool is_fog_depth_enabled() const { return fog_depth_enabled; }
    // Begin and end are stored independently and in any order; a begin beyond the end is kept and
    // sent as it is.
    void set_fog_depth_begin(float p_distance);
    float get_fog_depth_begin() const { return fog_depth_begin; }
    void set_fog_depth_end(float p_distance);
    float get_fog_depth_end() const { return fog_depth_end; }
    void set_fog_depth_curve(float p_curve);
    float get_fog_depth_curve() const { return fog_depth_curve; }
    void set_fog_transmit_enabled(bool p_enabled);
    bool is_fog_transmit_enabled() const { return fog_transmit_enabled; }
    void set_fog_transmit_curve(float p_curve);
    float get_fog_transmit_curve() const { return fog_transmit_curve; }
    void set_fog_height_enabled(bool p_enabled);
    bool is_fog_height_enabled() const { return fog_height_enabled; }
    void set_fog_height_min(float p_distance);
    float get_fog_height_min() const { return fog_height_min; }
    void set_fog_height_max(float p_distance);
    float get_fog_height_max() const { return fog_height_max; }
    // The argument is the curve, not a distance, and goes to fog_height_curve.
    void set_fog_height_curve(float p_distance);
    float get_fog_height_curve() const { return fog_height_curve; }

    // Hands out the handle without giving up ownership: callers must not free it, and it stops
    // being valid once this object is destroyed.
    RID get_rid() const override { return environment; }

    Environment();
    ~Environment() override;
};

// These stand outside the class, after its closing brace, because they need the complete nested
// enum types. An enum newly used in a bound method or property needs its own line here.
VARIANT_ENUM_CAST(Environment::BGMode);
VARIANT_ENUM_CAST(Environment::ToneMapper);
VARIANT_ENUM_CAST(Environment::GlowBlendMode);
VARIANT_ENUM_CAST(Environment::DOFBlurQuality);
VARIANT_ENUM_CAST(Environment::SSAOQuality);
VARIANT_ENUM_CAST(Environment::SSAOBlur);

#endif // VEXEL_ENVIRONMENT_H
