/*
 * Holds the settings of one rendering environment and mirrors them to an object in the visual
 * server. A setter stores its value in a field and then pushes it: background settings go out one
 * by one, while the other groups pass through a _send_ helper that resends the whole group from
 * the fields. The fields must therefore be filled before a group is first sent, which sets the
 * order in the constructor. Registration exposes the setters and getters as properties with group
 * prefixes, and property hiding relies on those prefixes, the background mode and the group
 * switches.
 */
#include "scene/resources/environment.h"

#include "servers/visual_server.h"

// Contents: construction and destruction; group sends; background and ambient setters; tonemap,
// adjustment, reflection and occlusion setters; glow, blur and fog setters; property hiding;
// bindings.

namespace {

// Single precision on purpose: files and scripts see these exact conversions.
constexpr float PI_F = 3.1415927f;

// Looks the singleton up on each call and keeps no pointer. Callers use the result at once without
// a null test, so the visual server has to exist before the first Environment is built and until
// the last one is destroyed.
VisualServer *vs() {
    return VisualServer::get_singleton();
}

} // namespace

// -- Construction -----------------------------------------------------------------------------------

Environment::Environment() {
    // The handle must come first: the setters called further down pass it to the server, and
    // without it they would address no environment. It belongs to this object until the destructor
    // frees it.
    environment = vs()->environment_create();

    // Plain assignments reach only the fields. Background mode, sky field of view, orientation,
    // energy and canvas layer are not sent by the constructor, so the server keeps what
    // environment_create() gave it until the matching setter runs. Changing one of these defaults
    // changes the field but not what the server holds.
    bg_mode = BG_CLEAR_COLOR;
    bg_sky_custom_fov = 0;
    bg_sky_orientation = Basis();
    bg_energy = 1.0f;
    bg_canvas_max_layer = 0;
    ambient_energy = 1.0f;
    // Called as a setter so that the ambient group is sent once. ambient_energy has to be assigned
    // before it, because the send reads all three ambient fields.
    set_ambient_light_sky_contribution(1.0f);
    set_camera_feed_id(1);

    // The auto exposure values travel in the same server call as the tonemapper, so all of them
    // are assigned before set_tonemapper() below. That single call then sends the whole group,
    // where using the other setters here would repeat the send for each value.
    tonemap_exposure = 1.0f;
    tonemap_white = 1.0f;
    tonemap_auto_exposure = false;
    tonemap_auto_exposure_max = 8.0f;
    tonemap_auto_exposure_min = 0.05f;
    tonemap_auto_exposure_speed = 0.5f;
    tonemap_auto_exposure_grey = 0.4f;
    set_tonemapper(TONE_MAPPER_LINEAR);

    adjustment_contrast = 1.0f;
    adjustment_saturation = 1.0f;
    adjustment_brightness = 1.0f;
    // Sends the group with 1.0 for brightness, contrast and saturation. No colour correction
    // texture has been set yet, so an empty RID goes along for it.
    set_adjustment_enable(false);

    // Reflection settings are only stored here, with no send. The first reflection setter to run
    // delivers all of them together, so set_ssr_enabled(true) on a new object also passes on 64
    // steps, a fade in of 0.15 and the rest.
    ssr_enabled = false;
    ssr_max_steps = 64;
    ssr_fade_in = 0.15f;
    ssr_fade_out = 2.0f;
    ssr_depth_tolerance = 0.2f;
    ssr_roughness = true;

    ssao_enabled = false;
    ssao_radius = 1.0f;
    ssao_intensity = 1.0f;
    ssao_radius2 = 0.0f;
    ssao_intensity2 = 1.0f;
    ssao_bias = 0.01f;
    ssao_direct_light_affect = 0.0f;
    ssao_ao_channel_affect = 0.0f;
    ssao_blur = SSAO_BLUR_3x3;
    // Both of these setters send the occlusion group. They come after the plain assignments so
    // that the sends find the radii, intensities and blur already set, and the second one, with
    // the medium quality, leaves the final state on the server.
    set_ssao_edge_sharpness(4.0f);
    set_ssao_quality(SSAO_QUALITY_MEDIUM);

    glow_enabled = false;
    // One bit per glow level, counted from zero: 4 + 16 = 20 turns on levels 2 and 4. The property
    // names count from one, so these two are glow_levels/3 and glow_levels/5. Like the rest of the
    // glow fields, the mask is not sent until a glow setter runs.
    glow_levels = (1 << 2) | (1 << 4);
    glow_intensity = 0.8f;
    glow_strength = 1.0f;
    glow_bloom = 0.0f;
    glow_blend_mode = GLOW_BLEND_MODE_SOFTLIGHT;
    glow_hdr_bleed_threshold = 1.0f;
    glow_hdr_bleed_scale = 2.0f;
    glow_hdr_luminance_cap = 12.0f;
    glow_bicubic_upscale = false;
    glow_high_quality = false;

    // Far and near blur have separate fields and separate server calls, so a change to one does
    // not resend the other. Neither is sent by the constructor.
    dof_blur_far_enabled = false;
    dof_blur_far_distance = 10.0f;
    dof_blur_far_transition = 5.0f;
    dof_blur_far_amount = 0.1f;
    dof_blur_far_quality = DOF_BLUR_QUALITY_MEDIUM;

    dof_blur_near_enabled = false;
    dof_blur_near_distance = 2.0f;
    dof_blur_near_transition = 1.0f;
    dof_blur_near_amount = 0.1f;
    dof_blur_near_quality = DOF_BLUR_QUALITY_MEDIUM;

    // The first fog send carries this interim sun colour; the second the final one.
    fog_enabled = false;
    fog_sun_color = Color(0.8f, 0.8f, 0.0f, 1.0f);
    fog_sun_amount = 0.0f;
    // Depth and height fog are stored only. The two sends at the end of the constructor cover the
    // fog switch, the two colours and the sun amount; the fields from here on wait for their own
    // setters.
    fog_depth_enabled = true;
    fog_depth_begin = 10.0f;
    fog_depth_end = 100.0f;
    fog_depth_curve = 1.0f;
    fog_transmit_enabled = false;
    fog_transmit_curve = 1.0f;
    fog_height_enabled = false;
    fog_height_min = 10.0f;
    fog_height_max = 0.0f;
    fog_height_curve = 1.0f;
    // Goes through the setter after fog_enabled and the sun fields are filled, because _send_fog()
    // reads all four values.
    set_fog_color(Color(0.5f, 0.6f, 0.7f, 1.0f));
    set_fog_sun_color(Color(1.0f, 0.9f, 0.7f, 1.0f));
}

Environment::~Environment() {
    // A destructor's body runs before its members are destroyed. The server environment, which was
    // given the RIDs of the sky and the correction texture, is therefore released before this
    // object drops its references to them.
    vs()->free(environment);
    // The colour-correction texture, then the sky, go with the members.
}

// -- Group sends ------------------------------------------------------------------------------------

void Environment::_send_ambient_light() {
    // The sky contribution was already limited when it was stored, so the colour and energy
    // setters can resend it without checking it again.
    vs()->environment_set_ambient_light(environment, ambient_color, ambient_energy, ambient_sky_contribution);
}

// Joins the tonemapper and auto exposure fields in one server call. The cast converts by number,
// so the ToneMapper enumerators must keep the same values as those of
// VisualServer::EnvironmentToneMapper. Min is passed before max, the reverse of the order in the
// constructor; both are floats, so a swap would compile unnoticed.
void Environment::_send_tonemap() {
    vs()->environment_set_tonemap(environment, VisualServer::EnvironmentToneMapper(tone_mapper), tonemap_exposure,
                                  tonemap_white, tonemap_auto_exposure, tonemap_auto_exposure_min,
                                  tonemap_auto_exposure_max, tonemap_auto_exposure_speed,
                                  tonemap_auto_exposure_grey);
}

// A missing correction texture is sent as an empty RID, which lets the setter accept null to
// remove a ramp. The texture is asked for its RID at each send and the result is not cached.
// Brightness, contrast and saturation are neighbouring floats, so their order here needs care.
void Environment::_send_adjustment() {
    vs()->environment_set_adjustment(environment, adjustment_enabled, adjustment_brightness, adjustment_contrast,
                                     adjustment_saturation,
                                     adjustment_color_correction.is_valid() ? adjustment_color_correction->get_rid()
                                                                            : RID());
}

// Runs after a reflection setter even while ssr_enabled is false, so the server already has the
// current parameters when the effect is switched on.
void Environment::_send_ssr() {
    vs()->environment_set_ssr(environment, ssr_enabled, ssr_max_steps, ssr_fade_in, ssr_fade_out, ssr_depth_tolerance,
                              ssr_roughness);
}

// Radius and intensity come in two pairs, and the second pair directly follows the first in the
// argument list. Quality and blur are cast by number, so both enums have to stay in step with the
// server's own.
void Environment::_send_ssao() {
    vs()->environment_set_ssao(environment, ssao_enabled, ssao_radius, ssao_intensity, ssao_radius2, ssao_intensity2,
                               ssao_bias, ssao_direct_light_affect, ssao_ao_channel_affect, ssao_color,
                               VisualServer::EnvironmentSSAOQuality(ssao_quality),
                               VisualServer::EnvironmentSSAOBlur(ssao_blur), ssao_edge_sharpness);
}

// The levels go out as the bit mask itself, so the server receives the state of all levels at
// once, even when a single level was changed.
void Environment::_send_glow() {
    vs()->environment_set_glow(environment, glow_enabled, glow_levels, glow_intensity, glow_strength, glow_bloom,
                               VisualServer::EnvironmentGlowBlendMode(glow_blend_mode), glow_hdr_bleed_threshold,
                               glow_hdr_bleed_scale, glow_hdr_luminance_cap, glow_bicubic_upscale,
                               glow_high_quality);
}

// The quality enum is shared with the near blur and cast by number. A new quality value therefore
// concerns both calls and both hint strings in the property list.
void Environment::_send_dof_blur_far() {
    vs()->environment_set_dof_blur_far(environment, dof_blur_far_enabled, dof_blur_far_distance,
                                       dof_blur_far_transition, dof_blur_far_amount,
                                       VisualServer::EnvironmentDOFBlurQuality(dof_blur_far_quality));
}

// Same argument order as the far blur but with its own fields, so both blurs can be enabled at
// once with different distances and qualities.
void Environment::_send_dof_blur_near() {
    vs()->environment_set_dof_blur_near(environment, dof_blur_near_enabled, dof_blur_near_distance,
                                        dof_blur_near_transition, dof_blur_near_amount,
                                        VisualServer::EnvironmentDOFBlurQuality(dof_blur_near_quality));
}

// Carries the main switch and the colours only. Depth and height fog have calls of their own, so
// turning fog_enabled off leaves their stored values, and what the server was last sent for them,
// unchanged.
void Environment::_send_fog() {
    vs()->environment_set_fog(environment, fog_enabled, fog_color, fog_sun_color, fog_sun_amount);
}

// The transmission switch and curve travel with the depth settings and have no call of their own,
// which is why their setters end here.
void Environment::_send_fog_depth() {
    vs()->environment_set_fog_depth(environment, fog_depth_enabled, fog_depth_begin, fog_depth_end, fog_depth_curve,
                                    fog_transmit_enabled, fog_transmit_curve);
}

// Separate from the depth call, so moving a height limit does not resend the depth or transmission
// values.
void Environment::_send_fog_height() {
    vs()->environment_set_fog_height(environment, fog_height_enabled, fog_height_min, fog_height_max,
                                     fog_height_curve);
}

// -- Background and ambient light -------------------------------------------------------------------

void Environment::set_background(BGMode p_bg) {
    // The stored mode does more than record the choice: _validate_property() reads it to decide
    // which background properties to hide. The cast below is by number, so BGMode and the server's
    // enum have to keep equal values.
    bg_mode = p_bg;
    vs()->environment_set_background(environment, VisualServer::EnvironmentBG(p_bg));
}

void Environment::set_sky(const Ref<Sky> &p_sky) {
    // Keeping the reference holds the sky alive while the server is given only its RID. A null sky
    // is allowed and goes out as an empty RID in place of the earlier one.
    bg_sky = p_sky;
    vs()->environment_set_sky(environment, bg_sky.is_valid() ? bg_sky->get_rid() : RID());
}

void Environment::set_sky_custom_fov(float p_fov) {
    // Passed on in the unit it arrives in, without conversion or limit. The editor offers 0 to
    // 180.
    bg_sky_custom_fov = p_fov;
    vs()->environment_set_sky_custom_fov(environment, p_fov);
}

void Environment::set_sky_orientation(const Basis &p_orientation) {
    // The basis is the one stored form of the sky's orientation. The rotation setters write to it
    // and the rotation getters derive from it, so the three properties cannot drift apart.
    bg_sky_orientation = p_orientation;
    vs()->environment_set_sky_orientation(environment, bg_sky_orientation);
}

void Environment::set_sky_rotation(const Vector3 &p_euler_rad) {
    // Turns the angles, in radians, into a basis that replaces the old one. The angles themselves
    // are not kept.
    bg_sky_orientation.set_euler(p_euler_rad);
    vs()->environment_set_sky_orientation(environment, bg_sky_orientation);
}

// Derives the angles from the basis, so they can differ from the ones last set while describing
// the same orientation.
Vector3 Environment::get_sky_rotation() const {
    return bg_sky_orientation.get_euler();
}

void Environment::set_sky_rotation_degrees(const Vector3 &p_euler_deg) {
    // Works in single precision, multiplying before dividing: 90 becomes 90 * 3.1415927 / 180,
    // about 1.5707964. Handing over to set_sky_rotation() leaves one path that stores and sends
    // rotations.
    set_sky_rotation(Vector3(p_euler_deg.x * PI_F / 180.0f, p_euler_deg.y * PI_F / 180.0f,
                             p_euler_deg.z * PI_F / 180.0f));
}

Vector3 Environment::get_sky_rotation_degrees() const {
    // Converts the derived angles back, so the input is not always returned as given: a y of 450
    // degrees, set with x and z at 0, comes back as about 90.
    const Vector3 rad = get_sky_rotation();
    return Vector3(rad.x * 180.0f / PI_F, rad.y * 180.0f / PI_F, rad.z * 180.0f / PI_F);
}

void Environment::set_bg_color(const Color &p_color) {
    // Background colour, energy, canvas layer and camera feed each have a direct server call, so
    // none of them resends the others. They are stored as given; the ranges registered below guide
    // the editor but do not bind scripts.
    bg_color = p_color;
    vs()->environment_set_bg_color(environment, bg_color);
}

void Environment::set_bg_energy(float p_energy) {
    bg_energy = p_energy;
    vs()->environment_set_bg_energy(environment, p_energy);
}

void Environment::set_canvas_max_layer(int p_max_layer) {
    // Stored and sent in any background mode, though the property is hidden unless the mode is
    // BG_CANVAS. A value set beforehand is therefore in place when that mode is chosen.
    bg_canvas_max_layer = p_max_layer;
    vs()->environment_set_canvas_max_layer(environment, p_max_layer);
}

void Environment::set_camera_feed_id(int p_camera_feed_id) {
    camera_feed_id = p_camera_feed_id;
    vs()->environment_set_camera_feed_id(environment, p_camera_feed_id);
}

void Environment::set_ambient_light_color(const Color &p_color) {
    // Colour, energy and sky contribution share one server call, so the helper adds the two other
    // stored values to the new colour.
    ambient_color = p_color;
    _send_ambient_light();
}

void Environment::set_ambient_light_energy(float p_energy) {
    ambient_energy = p_energy;
    _send_ambient_light();
}

void Environment::set_ambient_light_sky_contribution(float p_energy) {
    // Limits the share to the range 0 to 1 before storing it, so 1.4 becomes 1 and -0.2 becomes 0,
    // and the field and the server agree on the limited value. The other setters here that take a
    // float store it as given.
    ambient_sky_contribution = p_energy < 0 ? 0.0f : (p_energy > 1 ? 1.0f : p_energy);
    _send_ambient_light();
}

// -- Tonemap, adjustments, reflections, occlusion ---------------------------------------------------

void Environment::set_tonemapper(ToneMapper p_tone_mapper) {
    // Store first, send second: the helper reads the field, so the reverse order would send the
    // previous value. The group setters that follow keep the same order. This field also decides
    // whether tonemap_white is hidden.
    tone_mapper = p_tone_mapper;
    _send_tonemap();
}

void Environment::set_tonemap_exposure(float p_exposure) {
    tonemap_exposure = p_exposure;
    _send_tonemap();
}

void Environment::set_tonemap_white(float p_white) {
    tonemap_white = p_white;
    _send_tonemap();
}

void Environment::set_tonemap_auto_exposure(bool p_enabled) {
    // Registered as auto_exposure_enabled, outside the tonemap_ prefix, although the server takes
    // it with the tonemap group. Turning it off keeps the limits, speed and grey value in their
    // fields for the next time it is turned on.
    tonemap_auto_exposure = p_enabled;
    _send_tonemap();
}

void Environment::set_tonemap_auto_exposure_max(float p_exposure_max) {
    // Max and min are stored independently and not compared with each other, so the order in which
    // a caller sets them does not matter to this class.
    tonemap_auto_exposure_max = p_exposure_max;
    _send_tonemap();
}

void Environment::set_tonemap_auto_exposure_min(float p_exposure_min) {
    tonemap_auto_exposure_min = p_exposure_min;
    _send_tonemap();
}

void Environment::set_tonemap_auto_exposure_speed(float p_exposure_speed) {
    tonemap_auto_exposure_speed = p_exposure_speed;
    _send_tonemap();
}

void Environment::set_tonemap_auto_exposure_grey(float p_exposure_grey) {
    // Listed in the editor as auto_exposure_scale, so a search for the property name does not lead
    // straight to this setter.
    tonemap_auto_exposure_grey = p_exposure_grey;
    _send_tonemap();
}

void Environment::set_adjustment_enable(bool p_enable) {
    adjustment_enabled = p_enable;
    _send_adjustment();
}

void Environment::set_adjustment_brightness(float p_brightness) {
    adjustment_brightness = p_brightness;
    _send_adjustment();
}

void Environment::set_adjustment_contrast(float p_contrast) {
    adjustment_contrast = p_contrast;
    _send_adjustment();
}

void Environment::set_adjustment_saturation(float p_saturation) {
    adjustment_saturation = p_saturation;
    _send_adjustment();
}

void Environment::set_adjustment_color_correction(const Ref<Texture> &p_ramp) {
    // The reference is kept because later adjustment sends ask this texture for its RID again.
    adjustment_color_correction = p_ramp;
    _send_adjustment();
}

void Environment::set_ssr_enabled(bool p_enable) {
    ssr_enabled = p_enable;
    _send_ssr();
}

void Environment::set_ssr_max_steps(int p_steps) {
    // No limit is applied, so a script can go beyond the 1 to 512 steps that the editor offers.
    ssr_max_steps = p_steps;
    _send_ssr();
}

void Environment::set_ssr_fade_in(float p_fade_in) {
    ssr_fade_in = p_fade_in;
    _send_ssr();
}

void Environment::set_ssr_fade_out(float p_fade_out) {
    ssr_fade_out = p_fade_out;
    _send_ssr();
}

void Environment::set_ssr_depth_tolerance(float p_depth_tolerance) {
    ssr_depth_tolerance = p_depth_tolerance;
    _send_ssr();
}

void Environment::set_ssr_rough(bool p_enable) {
    // The property for this value is ss_reflections_roughness, while the field and the bound
    // methods use the ssr prefix.
    ssr_roughness = p_enable;
    _send_ssr();
}

void Environment::set_ssao_enabled(bool p_enable) {
    // Switches the effect and leaves its parameters alone. _validate_property() reads this value
    // through the property ssao_enabled to decide whether the rest of the group is hidden.
    ssao_enabled = p_enable;
    _send_ssao();
}

void Environment::set_ssao_radius(float p_radius) {
    ssao_radius = p_radius;
    _send_ssao();
}

void Environment::set_ssao_intensity(float p_intensity) {
    ssao_intensity = p_intensity;
    _send_ssao();
}

void Environment::set_ssao_radius2(float p_radius) {
    // Unlike ssao_radius, whose editor range starts at 0.1, the second radius may go down to 0,
    // which is also its default.
    ssao_radius2 = p_radius;
    _send_ssao();
}

void Environment::set_ssao_intensity2(float p_intensity) {
    ssao_intensity2 = p_intensity;
    _send_ssao();
}

void Environment::set_ssao_bias(float p_bias) {
    ssao_bias = p_bias;
    _send_ssao();
}

void Environment::set_ssao_direct_light_affect(float p_direct_light_affect) {
    // The property name is shorter than the method name: ssao_light_affect.
    ssao_direct_light_affect = p_direct_light_affect;
    _send_ssao();
}

void Environment::set_ssao_ao_channel_affect(float p_ao_channel_affect) {
    ssao_ao_channel_affect = p_ao_channel_affect;
    _send_ssao();
}

void Environment::set_ssao_color(const Color &p_color) {
    ssao_color = p_color;
    _send_ssao();
}

void Environment::set_ssao_blur(SSAOBlur p_blur) {
    ssao_blur = p_blur;
    _send_ssao();
}

void Environment::set_ssao_quality(SSAOQuality p_quality) {
    ssao_quality = p_quality;
    _send_ssao();
}

void Environment::set_ssao_edge_sharpness(float p_edge_sharpness) {
    ssao_edge_sharpness = p_edge_sharpness;
    _send_ssao();
}

// -- Glow, depth-of-field blur, fog -----------------------------------------------------------------

void Environment::set_glow_enabled(bool p_enabled) {
    glow_enabled = p_enabled;
    _send_glow();
}

void Environment::set_glow_level(int p_level, bool p_enabled) {
    // Rejects a negative index, or one at or above MAX_GLOW_LEVELS, before it is used in a shift.
    // The macro reports the error and returns, so the mask stays as it was and nothing is sent.
    ERR_FAIL_INDEX(p_level, VisualServer::MAX_GLOW_LEVELS);
    if (p_enabled) {
        // Touches a single bit. From the default mask 20, enabling level 0 gives 20 | 1 = 21,
        // while disabling level 2 gives 20 & ~4 = 16. Setting a level to the state it already has
        // leaves the mask alone, but the group is still sent.
        glow_levels |= (1 << p_level);
    } else {
        glow_levels &= ~(1 << p_level);
    }
    _send_glow();
}

bool Environment::is_glow_level_enabled(int p_level) const {
    // An index out of range reports an error and reads as off, so the shift below sees valid
    // levels only.
    ERR_FAIL_INDEX_V(p_level, VisualServer::MAX_GLOW_LEVELS, false);
    return (glow_levels & (1 << p_level)) != 0;
}

void Environment::set_glow_intensity(float p_intensity) {
    glow_intensity = p_intensity;
    _send_glow();
}

void Environment::set_glow_strength(float p_strength) {
    glow_strength = p_strength;
    _send_glow();
}

void Environment::set_glow_bloom(float p_threshold) {
    // The parameter is called a threshold, but it is stored as the bloom value and has nothing to
    // do with glow_hdr_bleed_threshold.
    glow_bloom = p_threshold;
    _send_glow();
}

void Environment::set_glow_blend_mode(GlowBlendMode p_mode) {
    glow_blend_mode = p_mode;
    _send_glow();
}

void Environment::set_glow_hdr_bleed_threshold(float p_threshold) {
    // The editor knows this as glow_hdr_threshold, and the bleed scale further down as
    // glow_hdr_scale; the word bleed appears only in the fields and methods.
    glow_hdr_bleed_threshold = p_threshold;
    _send_glow();
}

void Environment::set_glow_hdr_luminance_cap(float p_amount) {
    glow_hdr_luminance_cap = p_amount;
    _send_glow();
}

void Environment::set_glow_hdr_bleed_scale(float p_scale) {
    glow_hdr_bleed_scale = p_scale;
    _send_glow();
}

void Environment::set_glow_bicubic_upscale(bool p_enable) {
    glow_bicubic_upscale = p_enable;
    _send_glow();
}

void Environment::set_glow_high_quality(bool p_enable) {
    glow_high_quality = p_enable;
    _send_glow();
}

void Environment::set_dof_blur_far_enabled(bool p_enable) {
    dof_blur_far_enabled = p_enable;
    _send_dof_blur_far();
}

void Environment::set_dof_blur_far_distance(float p_distance) {
    dof_blur_far_distance = p_distance;
    _send_dof_blur_far();
}

void Environment::set_dof_blur_far_transition(float p_distance) {
    dof_blur_far_transition = p_distance;
    _send_dof_blur_far();
}

void Environment::set_dof_blur_far_amount(float p_amount) {
    dof_blur_far_amount = p_amount;
    _send_dof_blur_far();
}

void Environment::set_dof_blur_far_quality(DOFBlurQuality p_quality) {
    dof_blur_far_quality = p_quality;
    _send_dof_blur_far();
}

void Environment::set_dof_blur_near_enabled(bool p_enable) {
    dof_blur_near_enabled = p_enable;
    _send_dof_blur_near();
}

void Environment::set_dof_blur_near_distance(float p_distance) {
    dof_blur_near_distance = p_distance;
    _send_dof_blur_near();
}

void Environment::set_dof_blur_near_transition(float p_distance) {
    dof_blur_near_transition = p_distance;
    _send_dof_blur_near();
}

void Environment::set_dof_blur_near_amount(float p_amount) {
    dof_blur_near_amount = p_amount;
    _send_dof_blur_near();
}

void Environment::set_dof_blur_near_quality(DOFBlurQuality p_quality) {
    dof_blur_near_quality = p_quality;
    _send_dof_blur_near();
}

void Environment::set_fog_enabled(bool p_enabled) {
    // The main switch of the fog group. While it is off, _validate_property() hides the other fog_
    // properties, including the separate depth and height switches.
    fog_enabled = p_enabled;
    _send_fog();
}

void Environment::set_fog_color(const Color &p_color) {
    fog_color = p_color;
    _send_fog();
}

void Environment::set_fog_sun_color(const Color &p_color) {
    fog_sun_color = p_color;
    _send_fog();
}

void Environment::set_fog_sun_amount(float p_amount) {
    fog_sun_amount = p_amount;
    _send_fog();
}

void Environment::set_fog_depth_enabled(bool p_enabled) {
    fog_depth_enabled = p_enabled;
    _send_fog_depth();
}

void Environment::set_fog_depth_begin(float p_distance) {
    fog_depth_begin = p_distance;
    _send_fog_depth();
}

void Environment::set_fog_depth_end(float p_distance) {
    fog_depth_end = p_distance;
    _send_fog_depth();
}

void Environment::set_fog_depth_curve(float p_curve) {
    fog_depth_curve = p_curve;
    _send_fog_depth();
}

void Environment::set_fog_transmit_enabled(bool p_enabled) {
    // Part of the depth call, so begin, end and curve are resent along with the transmission
    // values.
    fog_transmit_enabled = p_enabled;
    _send_fog_depth();
}

void Environment::set_fog_transmit_curve(float p_curve) {
    fog_transmit_curve = p_curve;
    _send_fog_depth();
}

void Environment::set_fog_height_enabled(bool p_enabled) {
    fog_height_enabled = p_enabled;
    _send_fog_height();
}

void Environment::set_fog_height_min(float p_distance) {
    // Neither height setter compares or swaps the two limits, so min may lie above max, as it does
    // in the constructor's defaults of 10 and 0.
    fog_height_min = p_distance;
    _send_fog_height();
}

void Environment::set_fog_height_max(float p_distance) {
    fog_height_max = p_distance;
    _send_fog_height();
}

void Environment::set_fog_height_curve(float p_distance) {
    // Holds the curve, despite the parameter name p_distance.
    fog_height_curve = p_distance;
    _send_fog_height();
}

// -- Property hiding --------------------------------------------------------------------------------

void Environment::_validate_property(PropertyInfo &r_property) const {
    // Only the usage flags of the property are changed here; stored values and the server are left
    // alone. The tests compare names as plain text, so they depend on the names registered in
    // _bind_methods(), and a property renamed there would stop being hidden without any error.
    const String &name = r_property.name;
    // BG_COLOR_SKY counts here and again in the colour test below, so that mode shows the sky
    // settings and the colour together.
    const bool sky_shown = bg_mode == BG_SKY || bg_mode == BG_COLOR_SKY;
    // ambient_light_sky_contribution sits in another group but is tied to the same test because it
    // concerns the sky. background_energy is not tested, so it stays visible in any mode.
    if (!sky_shown && (name == "background_sky" || name == "background_sky_custom_fov" ||
                       name == "background_sky_orientation" || name == "background_sky_rotation" ||
                       name == "background_sky_rotation_degrees" || name == "ambient_light_sky_contribution")) {
        r_property.usage = HIDDEN_USAGE;
    }
    if (name == "background_color" && bg_mode != BG_COLOR && bg_mode != BG_COLOR_SKY) {
        r_property.usage = HIDDEN_USAGE;
    }
    if (name == "background_canvas_max_layer" && bg_mode != BG_CANVAS) {
        r_property.usage = HIDDEN_USAGE;
    }
    if (name == "background_camera_feed_id" && bg_mode != BG_CAMERA_FEED) {
        // This branch assigns PROPERTY_USAGE_NOEDITOR directly where the others use HIDDEN_USAGE,
        // which matters if the branches are ever merged.
        r_property.usage = PROPERTY_USAGE_NOEDITOR;
    }
    // Linear is the constructor's default, so on a new object tonemap_white starts out hidden.
    if (name == "tonemap_white" && tone_mapper == TONE_MAPPER_LINEAR) {
        r_property.usage = HIDDEN_USAGE;
    }

    // A group's settings are hidden while its switch is off.
    static const char *const switched[] = {"fog_",          "auto_exposure_", "ss_reflections_", "ssao_",
                                           "dof_blur_far_", "dof_blur_near_", "glow_",           "adjustment_"};
    // A group is found by its prefix and its switch by name, so a new group fits in here if it
    // registers a property made of the prefix plus "enabled". No prefix in the list is the start
    // of another, so a name matches one at most.
    for (const char *prefix : switched) {
        const String switch_name = String(prefix) + "enabled";
        // The switch itself is excluded, or the editor could not turn the group back on. With
        // fog_enabled false, fog_depth_begin is hidden, and so is fog_depth_enabled, since it is
        // not the group's own switch. With fog_enabled true, fog_depth_begin is shown even while
        // fog_depth_enabled is false.
        if (name.begins_with(prefix) && name != switch_name && get(switch_name).is_zero()) {
            r_property.usage = HIDDEN_USAGE;
            // Leaving early loses nothing, because the low-end check below would assign the same
            // usage.
            return;
        }
    }

    // The reduced renderer has none of these effects.
    if (vs()->is_low_end()) {
        // No name is excluded this time, so switches such as ssao_enabled are hidden along with
        // their groups. tonemap_ appears here but not in the first list because that group has no
        // switch property to look up.
        static const char *const unsupported[] = {"auto_exposure_", "tonemap_", "ss_reflections_", "ssao_"};
        for (const char *prefix : unsupported) {
            if (name.begins_with(prefix)) {
                r_property.usage = HIDDEN_USAGE;
                return;
            }
        }
    }
}

// -- Bindings ---------------------------------------------------------------------------------------

void Environment::_bind_methods() {
    // Scripts call the methods by these strings, and the property entries further down name their
    // setters and getters by the same strings. A method renamed here has to be renamed there too.
    ClassDB::bind_method("set_background", &Environment::set_background);
    ClassDB::bind_method("set_sky", &Environment::set_sky);
    ClassDB::bind_method("set_sky_custom_fov", &Environment::set_sky_custom_fov);
    ClassDB::bind_method("set_sky_orientation", &Environment::set_sky_orientation);
    ClassDB::bind_method("set_sky_rotation", &Environment::set_sky_rotation);
    ClassDB::bind_method("set_sky_rotation_degrees", &Environment::set_sky_rotation_degrees);
    ClassDB::bind_method("set_bg_color", &Environment::set_bg_color);
    ClassDB::bind_method("set_bg_energy", &Environment::set_bg_energy);
    ClassDB::bind_method("set_canvas_max_layer", &Environment::set_canvas_max_layer);
    ClassDB::bind_method("set_ambient_light_color", &Environment::set_ambient_light_color);
    ClassDB::bind_method("set_ambient_light_energy", &Environment::set_ambient_light_energy);
    ClassDB::bind_method("set_ambient_light_sky_contribution", &Environment::set_ambient_light_sky_contribution);
    ClassDB::bind_method("set_camera_feed_id", &Environment::set_camera_feed_id);

    ClassDB::bind_method("get_background", &Environment::get_background);
    ClassDB::bind_method("get_sky", &Environment::get_sky);
    ClassDB::bind_method("get_sky_custom_fov", &Environment::get_sky_custom_fov);
    ClassDB::bind_method("get_sky_orientation", &Environment::get_sky_orientation);
    ClassDB::bind_method("get_sky_rotation", &Environment::get_sky_rotation);
    ClassDB::bind_method("get_sky_rotation_degrees", &Environment::get_sky_rotation_degrees);
    ClassDB::bind_method("get_bg_color", &Environment::get_bg_color);
    ClassDB::bind_method("get_bg_energy", &Environment::get_bg_energy);
    ClassDB::bind_method("get_canvas_max_layer", &Environment::get_canvas_max_layer);
    ClassDB::bind_method("get_ambient_light_color", &Environment::get_ambient_light_color);
    ClassDB::bind_method("get_ambient_light_energy", &Environment::get_ambient_light_energy);
    ClassDB::bind_method("get_ambient_light_sky_contribution", &Environment::get_ambient_light_sky_contribution);
    ClassDB::bind_method("get_camera_feed_id", &Environment::get_camera_feed_id);

    ClassDB::bind_method("set_fog_enabled", &Environment::set_fog_enabled);
    ClassDB::bind_method("is_fog_enabled", &Environment::is_fog_enabled);
    ClassDB::bind_method("set_fog_color", &Environment::set_fog_color);
    ClassDB::bind_method("get_fog_color", &Environment::get_fog_color);
    ClassDB::bind_method("set_fog_sun_color", &Environment::set_fog_sun_color);
    ClassDB::bind_method("get_fog_sun_color", &Environment::get_fog_sun_color);
    ClassDB::bind_method("set_fog_sun_amount", &Environment::set_fog_sun_amount);
    ClassDB::bind_method("get_fog_sun_amount", &Environment::get_fog_sun_amount);
    ClassDB::bind_method("set_fog_depth_enabled", &Environment::set_fog_depth_enabled);
    ClassDB::bind_method("is_fog_depth_enabled", &Environment::is_fog_depth_enabled);
    ClassDB::bind_method("set_fog_depth_begin", &Environment::set_fog_depth_begin);
    ClassDB::bind_method("get_fog_depth_begin", &Environment::get_fog_depth_begin);
    ClassDB::bind_method("set_fog_depth_end", &Environment::set_fog_depth_end);
    ClassDB::bind_method("get_fog_depth_end", &Environment::get_fog_depth_end);
    ClassDB::bind_method("set_fog_depth_curve", &Environment::set_fog_depth_curve);
    ClassDB::bind_method("get_fog_depth_curve", &Environment::get_fog_depth_curve);
    ClassDB::bind_method("set_fog_transmit_enabled", &Environment::set_fog_transmit_enabled);
    ClassDB::bind_method("is_fog_transmit_enabled", &Environment::is_fog_transmit_enabled);
    ClassDB::bind_method("set_fog_transmit_curve", &Environment::set_fog_transmit_curve);
    ClassDB::bind_method("get_fog_transmit_curve", &Environment::get_fog_transmit_curve);
    ClassDB::bind_method("set_fog_height_enabled", &Environment::set_fog_height_enabled);
    ClassDB::bind_method("is_fog_height_enabled", &Environment::is_fog_height_enabled);
    ClassDB::bind_method("set_fog_height_min", &Environment::set_fog_height_min);
    ClassDB::bind_method("get_fog_height_min", &Environment::get_fog_height_min);
    ClassDB::bind_method("set_fog_height_max", &Environment::set_fog_height_max);
    ClassDB::bind_method("get_fog_height_max", &Environment::get_fog_height_max);
    ClassDB::bind_method("set_fog_height_curve", &Environment::set_fog_height_curve);
    ClassDB::bind_method("get_fog_height_curve", &Environment::get_fog_height_curve);

    ClassDB::bind_method("set_tonemapper", &Environment::set_tonemapper);
    ClassDB::bind_method("get_tonemapper", &Environment::get_tonemapper);
    ClassDB::bind_method("set_tonemap_exposure", &Environment::set_tonemap_exposure);
    ClassDB::bind_method("get_tonemap_exposure", &Environment::get_tonemap_exposure);
    ClassDB::bind_method("set_tonemap_white", &Environment::set_tonemap_white);
    ClassDB::bind_method("get_tonemap_white", &Environment::get_tonemap_white);
    // These methods keep tonemap_ in their names, while the matching properties are registered
    // under auto_exposure_.
    ClassDB::bind_method("set_tonemap_auto_exposure", &Environment::set_tonemap_auto_exposure);
    ClassDB::bind_method("get_tonemap_auto_exposure", &Environment::get_tonemap_auto_exposure);
    ClassDB::bind_method("set_tonemap_auto_exposure_max", &Environment::set_tonemap_auto_exposure_max);
    ClassDB::bind_method("get_tonemap_auto_exposure_max", &Environment::get_tonemap_auto_exposure_max);
    ClassDB::bind_method("set_tonemap_auto_exposure_min", &Environment::set_tonemap_auto_exposure_min);
    ClassDB::bind_method("get_tonemap_auto_exposure_min", &Environment::get_tonemap_auto_exposure_min);
    ClassDB::bind_method("set_tonemap_auto_exposure_speed", &Environment::set_tonemap_auto_exposure_speed);
    ClassDB::bind_method("get_tonemap_auto_exposure_speed", &Environment::get_tonemap_auto_exposure_speed);
    ClassDB::bind_method("set_tonemap_auto_exposure_grey", &Environment::set_tonemap_auto_exposure_grey);
    ClassDB::bind_method("get_tonemap_auto_exposure_grey", &Environment::get_tonemap_auto_exposure_grey);

    ClassDB::bind_method("set_ssr_enabled", &Environment::set_ssr_enabled);
    ClassDB::bind_method("is_ssr_enabled", &Environment::is_ssr_enabled);
    ClassDB::bind_method("set_ssr_max_steps", &Environment::set_ssr_max_steps);
    ClassDB::bind_method("get_ssr_max_steps", &Environment::get_ssr_max_steps);
    ClassDB::bind_method("set_ssr_fade_in", &Environment::set_ssr_fade_in);
    ClassDB::bind_method("get_ssr_fade_in", &Environment::get_ssr_fade_in);
    ClassDB::bind_method("set_ssr_fade_out", &Environment::set_ssr_fade_out);
    ClassDB::bind_method("get_ssr_fade_out", &Environment::get_ssr_fade_out);
    ClassDB::bind_method("set_ssr_depth_tolerance", &Environment::set_ssr_depth_tolerance);
    ClassDB::bind_method("get_ssr_depth_tolerance", &Environment::get_ssr_depth_tolerance);
    ClassDB::bind_method("set_ssr_rough", &Environment::set_ssr_rough);
    ClassDB::bind_method("is_ssr_rough", &Environment::is_ssr_rough);

    ClassDB::bind_method("set_ssao_enabled", &Environment::set_ssao_enabled);
    ClassDB::bind_method("is_ssao_enabled", &Environment::is_ssao_enabled);
    ClassDB::bind_method("set_ssao_radius", &Environment::set_ssao_radius);
    ClassDB::bind_method("get_ssao_radius", &Environment::get_ssao_radius);
    ClassDB::bind_method("set_ssao_intensity", &Environment::set_ssao_intensity);
    ClassDB::bind_method("get_ssao_intensity", &Environment::get_ssao_intensity);
    ClassDB::bind_method("set_ssao_radius2", &Environment::set_ssao_radius2);
    ClassDB::bind_method("get_ssao_radius2", &Environment::get_ssao_radius2);
    ClassDB::bind_method("set_ssao_intensity2", &Environment::set_ssao_intensity2);
    ClassDB::bind_method("get_ssao_intensity2", &Environment::get_ssao_intensity2);
    ClassDB::bind_method("set_ssao_bias", &Environment::set_ssao_bias);
    ClassDB::bind_method("get_ssao_bias", &Environment::get_ssao_bias);
    ClassDB::bind_method("set_ssao_direct_light_affect", &Environment::set_ssao_direct_light_affect);
    ClassDB::bind_method("get_ssao_direct_light_affect", &Environment::get_ssao_direct_light_affect);
    ClassDB::bind_method("set_ssao_ao_channel_affect", &Environment::set_ssao_ao_channel_affect);
    ClassDB::bind_method("get_ssao_ao_channel_affect", &Environment::get_ssao_ao_channel_affect);
    ClassDB::bind_method("set_ssao_color", &Environment::set_ssao_color);
    ClassDB::bind_method("get_ssao_color", &Environment::get_ssao_color);
    ClassDB::bind_method("set_ssao_blur", &Environment::set_ssao_blur);
    ClassDB::bind_method("get_ssao_blur", &Environment::get_ssao_blur);
    ClassDB::bind_method("set_ssao_quality", &Environment::set_ssao_quality);
    ClassDB::bind_method("get_ssao_quality", &Environment::get_ssao_quality);
    ClassDB::bind_method("set_ssao_edge_sharpness", &Environment::set_ssao_edge_sharpness);
    ClassDB::bind_method("get_ssao_edge_sharpness", &Environment::get_ssao_edge_sharpness);

    ClassDB::bind_method("set_dof_blur_far_enabled", &Environment::set_dof_blur_far_enabled);
    ClassDB::bind_method("is_dof_blur_far_enabled", &Environment::is_dof_blur_far_enabled);
    ClassDB::bind_method("set_dof_blur_far_distance", &Environment::set_dof_blur_far_distance);
    ClassDB::bind_method("get_dof_blur_far_distance", &Environment::get_dof_blur_far_distance);
    ClassDB::bind_method("set_dof_blur_far_transition", &Environment::set_dof_blur_far_transition);
    ClassDB::bind_method("get_dof_blur_far_transition", &Environment::get_dof_blur_far_transition);
    ClassDB::bind_method("set_dof_blur_far_amount", &Environment::set_dof_blur_far_amount);
    ClassDB::bind_method("get_dof_blur_far_amount", &Environment::get_dof_blur_far_amount);
    ClassDB::bind_method("set_dof_blur_far_quality", &Environment::set_dof_blur_far_quality);
    ClassDB::bind_method("get_dof_blur_far_quality", &Environment::get_dof_blur_far_quality);
    ClassDB::bind_method("set_dof_blur_near_enabled", &Environment::set_dof_blur_near_enabled);
    ClassDB::bind_method("is_dof_blur_near_enabled", &Environment::is_dof_blur_near_enabled);
    ClassDB::bind_method("set_dof_blur_near_distance", &Environment::set_dof_blur_near_distance);
    ClassDB::bind_method("get_dof_blur_near_distance", &Environment::get_dof_blur_near_distance);
    ClassDB::bind_method("set_dof_blur_near_transition", &Environment::set_dof_blur_near_transition);
    ClassDB::bind_method("get_dof_blur_near_transition", &Environment::get_dof_blur_near_transition);
    ClassDB::bind_method("set_dof_blur_near_amount", &Environment::set_dof_blur_near_amount);
    ClassDB::bind_method("get_dof_blur_near_amount", &Environment::get_dof_blur_near_amount);
    ClassDB::bind_method("set_dof_blur_near_quality", &Environment::set_dof_blur_near_quality);
    ClassDB::bind_method("get_dof_blur_near_quality", &Environment::get_dof_blur_near_quality);

    ClassDB::bind_method("set_glow_enabled", &Environment::set_glow_enabled);
    ClassDB::bind_method("is_glow_enabled", &Environment::is_glow_enabled);
    // This setter and its getter take the level index as first argument, so one pair serves all
    // the glow level properties. The index is supplied when those properties are registered.
    ClassDB::bind_method("set_glow_level", &Environment::set_glow_level);
    ClassDB::bind_method("is_glow_level_enabled", &Environment::is_glow_level_enabled);
    ClassDB::bind_method("set_glow_intensity", &Environment::set_glow_intensity);
    ClassDB::bind_method("get_glow_intensity", &Environment::get_glow_intensity);
    ClassDB::bind_method("set_glow_strength", &Environment::set_glow_strength);
    ClassDB::bind_method("get_glow_strength", &Environment::get_glow_strength);
    ClassDB::bind_method("set_glow_bloom", &Environment::set_glow_bloom);
    ClassDB::bind_method("get_glow_bloom", &Environment::get_glow_bloom);
    ClassDB::bind_method("set_glow_blend_mode", &Environment::set_glow_blend_mode);
    ClassDB::bind_method("get_glow_blend_mode", &Environment::get_glow_blend_mode);
    ClassDB::bind_method("set_glow_hdr_bleed_threshold", &Environment::set_glow_hdr_bleed_threshold);
    ClassDB::bind_method("get_glow_hdr_bleed_threshold", &Environment::get_glow_hdr_bleed_threshold);
    ClassDB::bind_method("set_glow_hdr_luminance_cap", &Environment::set_glow_hdr_luminance_cap);
    ClassDB::bind_method("get_glow_hdr_luminance_cap", &Environment::get_glow_hdr_luminance_cap);
    ClassDB::bind_method("set_glow_hdr_bleed_scale", &Environment::set_glow_hdr_bleed_scale);
    ClassDB::bind_method("get_glow_hdr_bleed_scale", &Environment::get_glow_hdr_bleed_scale);
    ClassDB::bind_method("set_glow_bicubic_upscale", &Environment::set_glow_bicubic_upscale);
    ClassDB::bind_method("is_glow_bicubic_upscale_enabled", &Environment::is_glow_bicubic_upscale_enabled);
    ClassDB::bind_method("set_glow_high_quality", &Environment::set_glow_high_quality);
    ClassDB::bind_method("is_glow_high_quality_enabled", &Environment::is_glow_high_quality_enabled);

    ClassDB::bind_method("set_adjustment_enable", &Environment::set_adjustment_enable);
    ClassDB::bind_method("is_adjustment_enabled", &Environment::is_adjustment_enabled);
    ClassDB::bind_method("set_adjustment_brightness", &Environment::set_adjustment_brightness);
    ClassDB::bind_method("get_adjustment_brightness", &Environment::get_adjustment_brightness);
    ClassDB::bind_method("set_adjustment_contrast", &Environment::set_adjustment_contrast);
    ClassDB::bind_method("get_adjustment_contrast", &Environment::get_adjustment_contrast);
    ClassDB::bind_method("set_adjustment_saturation", &Environment::set_adjustment_saturation);
    ClassDB::bind_method("get_adjustment_saturation", &Environment::get_adjustment_saturation);
    ClassDB::bind_method("set_adjustment_color_correction", &Environment::set_adjustment_color_correction);
    ClassDB::bind_method("get_adjustment_color_correction", &Environment::get_adjustment_color_correction);

    // The lambda below captures this name by reference, which holds because the lambda is used
    // only inside this function.
    const StringName cls = "Environment";
    // One row of the property table. The brace lists below fill the fields in this order, setter
    // before getter. Both are plain strings, so the compiler does not notice a misspelt or swapped
    // name.
    struct Prop {
        Variant::Type type;
        const char *name;
        PropertyHint hint;
        const char *hint_string;
        const char *setter;
        const char *getter;
    };
    // Usage is a separate argument so that rows can leave it out and get the default. The two
    // derived sky rotation rows are the ones that pass their own.
    auto add = [&cls](const Prop &p_prop, uint32_t p_usage = PROPERTY_USAGE_DEFAULT) {
        ClassDB::add_property(cls, PropertyInfo(p_prop.type, p_prop.name, p_prop.hint, p_prop.hint_string, p_usage),
                              p_prop.setter, p_prop.getter);
    };
    // Short names for the bool, integer, real and colour types, and for the hints, that keep the
    // rows below compact.
    const Variant::Type B = Variant::BOOL, I = Variant::INT, R = Variant::REAL, C = Variant::COLOR;
    const PropertyHint NONE = PROPERTY_HINT_NONE, RANGE = PROPERTY_HINT_RANGE, ENUM = PROPERTY_HINT_ENUM,
                       EASE = PROPERTY_HINT_EXP_EASING, EXP = PROPERTY_HINT_EXP_RANGE,
                       RES = PROPERTY_HINT_RESOURCE_TYPE;

    // Properties registered after this call whose names start with background_ appear under this
    // heading in the editor. That makes the order matter for every group here: heading first, then
    // its properties.
    ClassDB::add_property_group(cls, "Background", "background_");
    // Labels in an enum hint stand for 0, 1, 2 and so on by position, so the list has to follow
    // the numeric order of BGMode. The same holds for the other enum hints below.
    add({I, "background_mode", ENUM, "Clear Color,Custom Color,Sky,Color+Sky,Canvas,Keep,Camera Feed",
         "set_background", "get_background"});
    add({Variant::OBJECT, "background_sky", RES, "Sky", "set_sky", "get_sky"});
    add({R, "background_sky_custom_fov", RANGE, "0,180,0.1", "set_sky_custom_fov", "get_sky_custom_fov"});
    add({Variant::BASIS, "background_sky_orientation", NONE, "", "set_sky_orientation", "get_sky_orientation"});
    // Orientation, radians and degrees are three views of one basis, and of these only the
    // orientation is registered with the default usage. Usage 0 leaves the radians form reachable
    // by name but neither listed in the editor nor saved, and the degrees form is for the editor
    // alone. Saving one form keeps a file from holding angles that disagree with the basis.
    add({Variant::VECTOR3, "background_sky_rotation", NONE, "", "set_sky_rotation", "get_sky_rotation"}, 0);
    add({Variant::VECTOR3, "background_sky_rotation_degrees", NONE, "", "set_sky_rotation_degrees",
         "get_sky_rotation_degrees"},
        PROPERTY_USAGE_EDITOR);
    add({C, "background_color", NONE, "", "set_bg_color", "get_bg_color"});
    add({R, "background_energy", RANGE, "0,16,0.01", "set_bg_energy", "get_bg_energy"});
    add({I, "background_canvas_max_layer", RANGE, "-1000,1000,1", "set_canvas_max_layer", "get_canvas_max_layer"});
    // The range starts at 1, the same id the constructor sends.
    add({I, "background_camera_feed_id", RANGE, "1,10,1", "set_camera_feed_id", "get_camera_feed_id"});

    ClassDB::add_property_group(cls, "Ambient Light", "ambient_light_");
    add({C, "ambient_light_color", NONE, "", "set_ambient_light_color", "get_ambient_light_color"});
    add({R, "ambient_light_energy", RANGE, "0,16,0.01", "set_ambient_light_energy", "get_ambient_light_energy"});
    // The range matches the limits that the setter enforces itself, so scripts are held to it as
    // well.
    add({R, "ambient_light_sky_contribution", RANGE, "0,1,0.01", "set_ambient_light_sky_contribution",
         "get_ambient_light_sky_contribution"});

    ClassDB::add_property_group(cls, "Fog", "fog_");
    add({B, "fog_enabled", NONE, "", "set_fog_enabled", "is_fog_enabled"});
    add({C, "fog_color", NONE, "", "set_fog_color", "get_fog_color"});
    add({C, "fog_sun_color", NONE, "", "set_fog_sun_color", "get_fog_sun_color"});
    add({R, "fog_sun_amount", RANGE, "0,1,0.01", "set_fog_sun_amount", "get_fog_sun_amount"});
    add({B, "fog_depth_enabled", NONE, "", "set_fog_depth_enabled", "is_fog_depth_enabled"});
    add({R, "fog_depth_begin", RANGE, "0,4000,0.1", "set_fog_depth_begin", "get_fog_depth_begin"});
    // The or_greater option lets the editor accept an end distance above 4000; the begin distance
    // has no such option. The height limits below are open in both directions.
    add({R, "fog_depth_end", RANGE, "0,4000,0.1,or_greater", "set_fog_depth_end", "get_fog_depth_end"});
    add({R, "fog_depth_curve", EASE, "", "set_fog_depth_curve", "get_fog_depth_curve"});
    add({B, "fog_transmit_enabled", NONE, "", "set_fog_transmit_enabled", "is_fog_transmit_enabled"});
    add({R, "fog_transmit_curve", EASE, "", "set_fog_transmit_curve", "get_fog_transmit_curve"});
    add({B, "fog_height_enabled", NONE, "", "set_fog_height_enabled", "is_fog_height_enabled"});
    add({R, "fog_height_min", RANGE, "-4000,4000,0.1,or_lesser,or_greater", "set_fog_height_min",
         "get_fog_height_min"});
    add({R, "fog_height_max", RANGE, "-4000,4000,0.1,or_lesser,or_greater", "set_fog_height_max",
         "get_fog_height_max"});
    add({R, "fog_height_curve", EASE, "", "set_fog_height_curve", "get_fog_height_curve"});

    ClassDB::add_property_group(cls, "Tonemap", "tonemap_");
    add({I, "tonemap_mode", ENUM, "Linear,Reinhard,Filmic,ACES,ACES Fitted", "set_tonemapper", "get_tonemapper"});
    add({R, "tonemap_exposure", RANGE, "0,16,0.01", "set_tonemap_exposure", "get_tonemap_exposure"});
    add({R, "tonemap_white", RANGE, "0,16,0.01", "set_tonemap_white", "get_tonemap_white"});

    ClassDB::add_property_group(cls, "Auto Exposure", "auto_exposure_");
    add({B, "auto_exposure_enabled", NONE, "", "set_tonemap_auto_exposure", "get_tonemap_auto_exposure"});
    // Property and method names part ways in this group: scale stands for the grey value, and
    // min_luma and max_luma for the exposure limits.
    add({R, "auto_exposure_scale", RANGE, "0.01,64,0.01", "set_tonemap_auto_exposure_grey",
         "get_tonemap_auto_exposure_grey"});
    add({R, "auto_exposure_min_luma", RANGE, "0,16,0.01", "set_tonemap_auto_exposure_min",
         "get_tonemap_auto_exposure_min"});
    add({R, "auto_exposure_max_luma", RANGE, "0,16,0.01", "set_tonemap_auto_exposure_max",
         "get_tonemap_auto_exposure_max"});
    add({R, "auto_exposure_speed", RANGE, "0.01,64,0.01", "set_tonemap_auto_exposure_speed",
         "get_tonemap_auto_exposure_speed"});

    ClassDB::add_property_group(cls, "SS Reflections", "ss_reflections_");
    add({B, "ss_reflections_enabled", NONE, "", "set_ssr_enabled", "is_ssr_enabled"});
    add({I, "ss_reflections_max_steps", RANGE, "1,512,1", "set_ssr_max_steps", "get_ssr_max_steps"});
    add({R, "ss_reflections_fade_in", EASE, "", "set_ssr_fade_in", "get_ssr_fade_in"});
    add({R, "ss_reflections_fade_out", EASE, "", "set_ssr_fade_out", "get_ssr_fade_out"});
    add({R, "ss_reflections_depth_tolerance", RANGE, "0.1,128,0.1", "set_ssr_depth_tolerance",
         "get_ssr_depth_tolerance"});
    add({B, "ss_reflections_roughness", NONE, "", "set_ssr_rough", "is_ssr_rough"});

    ClassDB::add_property_group(cls, "SSAO", "ssao_");
    add({B, "ssao_enabled", NONE, "", "set_ssao_enabled", "is_ssao_enabled"});
    add({R, "ssao_radius", RANGE, "0.1,128,0.01", "set_ssao_radius", "get_ssao_radius"});
    add({R, "ssao_intensity", RANGE, "0.0,128,0.01", "set_ssao_intensity", "get_ssao_intensity"});
    add({R, "ssao_radius2", RANGE, "0.0,128,0.01", "set_ssao_radius2", "get_ssao_radius2"});
    add({R, "ssao_intensity2", RANGE, "0.0,128,0.01", "set_ssao_intensity2", "get_ssao_intensity2"});
    add({R, "ssao_bias", RANGE, "0.001,8,0.001", "set_ssao_bias", "get_ssao_bias"});
    add({R, "ssao_light_affect", RANGE, "0.00,1,0.01", "set_ssao_direct_light_affect",
         "get_ssao_direct_light_affect"});
    add({R, "ssao_ao_channel_affect", RANGE, "0.00,1,0.01", "set_ssao_ao_channel_affect",
         "get_ssao_ao_channel_affect"});
    add({C, "ssao_color", PROPERTY_HINT_COLOR_NO_ALPHA, "", "set_ssao_color", "get_ssao_color"});
    add({I, "ssao_quality", ENUM, "Low,Medium,High", "set_ssao_quality", "get_ssao_quality"});
    add({I, "ssao_blur", ENUM, "Disabled,1x1,2x2,3x3", "set_ssao_blur", "get_ssao_blur"});
    add({R, "ssao_edge_sharpness", RANGE, "0,32,0.01", "set_ssao_edge_sharpness", "get_ssao_edge_sharpness"});

    ClassDB::add_property_group(cls, "DOF Far Blur", "dof_blur_far_");
    add({B, "dof_blur_far_enabled", NONE, "", "set_dof_blur_far_enabled", "is_dof_blur_far_enabled"});
    // An exponential range gives the slider finer control near its low end, which suits distances
    // that run from 0.01 to 8192.
    add({R, "dof_blur_far_distance", EXP, "0.01,8192,0.01", "set_dof_blur_far_distance", "get_dof_blur_far_distance"});
    add({R, "dof_blur_far_transition", EXP, "0.01,8192,0.01", "set_dof_blur_far_transition",
         "get_dof_blur_far_transition"});
    add({R, "dof_blur_far_amount", RANGE, "0,1,0.01", "set_dof_blur_far_amount", "get_dof_blur_far_amount"});
    add({I, "dof_blur_far_quality", ENUM, "Low,Medium,High", "set_dof_blur_far_quality", "get_dof_blur_far_quality"});

    ClassDB::add_property_group(cls, "DOF Near Blur", "dof_blur_near_");
    add({B, "dof_blur_near_enabled", NONE, "", "set_dof_blur_near_enabled", "is_dof_blur_near_enabled"});
    add({R, "dof_blur_near_distance", EXP, "0.01,8192,0.01", "set_dof_blur_near_distance",
         "get_dof_blur_near_distance"});
    add({R, "dof_blur_near_transition", EXP, "0.01,8192,0.01", "set_dof_blur_near_transition",
         "get_dof_blur_near_transition"});
    add({R, "dof_blur_near_amount", RANGE, "0,1,0.01", "set_dof_blur_near_amount", "get_dof_blur_near_amount"});
    add({I, "dof_blur_near_quality", ENUM, "Low,Medium,High", "set_dof_blur_near_quality",
         "get_dof_blur_near_quality"});

    ClassDB::add_property_group(cls, "Glow", "glow_");
    add({B, "glow_enabled", NONE, "", "set_glow_enabled", "is_glow_enabled"});
    // Registers one bool per level. The name counts from 1, but the last argument passes the
    // zero-based i to the setter and getter: for i = 2 the property is glow_levels/3 and writes
    // bit 2. The add helper has no place for an index, hence the direct call. The names start with
    // glow_, so the group switch hides them too.
    for (int i = 0; i < VisualServer::MAX_GLOW_LEVELS; i++) {
        ClassDB::add_property(cls, PropertyInfo(B, "glow_levels/" + itos(i + 1)), "set_glow_level",
                              "is_glow_level_enabled", i);
    }
    add({R, "glow_intensity", RANGE, "0.0,8.0,0.01", "set_glow_intensity", "get_glow_intensity"});
    add({R, "glow_strength", RANGE, "0.0,2.0,0.01", "set_glow_strength", "get_glow_strength"});
    add({R, "glow_bloom", RANGE, "0.0,1.0,0.01", "set_glow_bloom", "get_glow_bloom"});
    add({I, "glow_blend_mode", ENUM, "Additive,Screen,Softlight,Replace", "set_glow_blend_mode",
         "get_glow_blend_mode"});
    add({R, "glow_hdr_threshold", RANGE, "0.0,4.0,0.01", "set_glow_hdr_bleed_threshold",
         "get_glow_hdr_bleed_threshold"});
    add({R, "glow_hdr_luminance_cap", RANGE, "0.0,256.0,0.01", "set_glow_hdr_luminance_cap",
         "get_glow_hdr_luminance_cap"});
    add({R, "glow_hdr_scale", RANGE, "0.0,4.0,0.01", "set_glow_hdr_bleed_scale", "get_glow_hdr_bleed_scale"});
    add({B, "glow_bicubic_upscale", NONE, "", "set_glow_bicubic_upscale", "is_glow_bicubic_upscale_enabled"});
    add({B, "glow_high_quality", NONE, "", "set_glow_high_quality", "is_glow_high_quality_enabled"});

    ClassDB::add_property_group(cls, "Adjustments", "adjustment_");
    add({B, "adjustment_enabled", NONE, "", "set_adjustment_enable", "is_adjustment_enabled"});
    add({R, "adjustment_brightness", RANGE, "0.01,8,0.01", "set_adjustment_brightness", "get_adjustment_brightness"});
    add({R, "adjustment_contrast", RANGE, "0.01,8,0.01", "set_adjustment_contrast", "get_adjustment_contrast"});
    add({R, "adjustment_saturation", RANGE, "0.01,8,0.01", "set_adjustment_saturation", "get_adjustment_saturation"});
    // The hint string names the resource class that the editor accepts for this slot.
    add({Variant::OBJECT, "adjustment_color_correction", RES, "Texture", "set_adjustment_color_correction",
         "get_adjustment_color_correction"});

    // Pairs the name scripts will see with the number behind it.
    struct Constant {
        const char *name;
        int value;
    };
    // Each row carries its own value, so the order of the rows does not affect the numbers. An
    // enumerator added to one of these enums stays unknown to scripts until it gets a row here.
    static const Constant constants[] = {
        {"BG_KEEP", BG_KEEP},
        {"BG_CLEAR_COLOR", BG_CLEAR_COLOR},
        {"BG_COLOR", BG_COLOR},
        {"BG_SKY", BG_SKY},
        {"BG_COLOR_SKY", BG_COLOR_SKY},
        {"BG_CANVAS", BG_CANVAS},
        {"BG_CAMERA_FEED", BG_CAMERA_FEED},
        {"BG_MAX", BG_MAX},
        {"GLOW_BLEND_MODE_ADDITIVE", GLOW_BLEND_MODE_ADDITIVE},
        {"GLOW_BLEND_MODE_SCREEN", GLOW_BLEND_MODE_SCREEN},
        {"GLOW_BLEND_MODE_SOFTLIGHT", GLOW_BLEND_MODE_SOFTLIGHT},
        {"GLOW_BLEND_MODE_REPLACE", GLOW_BLEND_MODE_REPLACE},
        {"TONE_MAPPER_LINEAR", TONE_MAPPER_LINEAR},
        {"TONE_MAPPER_REINHARDT", TONE_MAPPER_REINHARDT},
        {"TONE_MAPPER_FILMIC", TONE_MAPPER_FILMIC},
        {"TONE_MAPPER_ACES", TONE_MAPPER_ACES},
        {"TONE_MAPPER_ACES_FITTED", TONE_MAPPER_ACES_FITTED},
        {"DOF_BLUR_QUALITY_LOW", DOF_BLUR_QUALITY_LOW},
        {"DOF_BLUR_QUALITY_MEDIUM", DOF_BLUR_QUALITY_MEDIUM},
        {"DOF_BLUR_QUALITY_HIGH", DOF_BLUR_QUALITY_HIGH},
        {"SSAO_BLUR_DISABLED", SSAO_BLUR_DISABLED},
        {"SSAO_BLUR_1x1", SSAO_BLUR_1x1},
        {"SSAO_BLUR_2x2", SSAO_BLUR_2x2},
        {"SSAO_BLUR_3x3", SSAO_BLUR_3x3},
        {"SSAO_QUALITY_LOW", SSAO_QUALITY_LOW},
        {"SSAO_QUALITY_MEDIUM", SSAO_QUALITY_MEDIUM},
        {"SSAO_QUALITY_HIGH", SSAO_QUALITY_HIGH},
    };
    for (const Constant &c : constants) {
        ClassDB::bind_integer_constant(cls, StringName(), c.name, c.value);
    }
}
