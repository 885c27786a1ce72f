/*
 * Checks the Environment resource from three sides: the values it reports, the calls it makes to
 * the scene renderer, and what survives a save and load. A scoped log swaps itself in for the
 * global renderer pointer, so a setter's effect is read back as an operation name plus an argument
 * list. Whether the log is created before or after the environment decides if the construction
 * calls are part of the record. Visibility tests instead read usage flags from the property list,
 * and the file tests combine stored text, reloaded getters and the same call log.
 */
#include "scene/resources/environment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "servers/visual/rasterizer.h"
#include "servers/visual/visual_server_globals.h"
#include "tests/scene/resources/resource_files_test_utils.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Stands in for the scene renderer while alive and records every environment call with its
// arguments after the environment, in order.
class EnvironmentCallLog : public RasterizerScene {
public:
    // One recorded call. The arguments are held as Variants so that colours, numbers, booleans and
    // RIDs fit in one list, which a test can compare whole or by index.
    struct Call {
        std::string op;
        std::vector<Variant> args;
    };
    // Grows in call order and is never cleared, so an index stays tied to the same call for the
    // life of the log.
    std::vector<Call> calls;

private:
    // The renderer that was installed before this log. It must not be null, since creating and
    // freeing environments is forwarded to it without a check.
    RasterizerScene *previous;
    int created = 0;

    // The environment's own RID is dropped by the callers, so entries from two environments can be
    // told apart only by their order in the log.
    void add(const char *p_op, std::vector<Variant> p_args) { calls.push_back({p_op, std::move(p_args)}); }

public:
    // The initialiser reads the global pointer before the body overwrites it. Reversing the two
    // would make the log its own predecessor, and the forwarded calls would then recurse without
    // end.
    EnvironmentCallLog() : previous(VisualComponents::scene_renderer) { VisualComponents::scene_renderer = this; }
    // Puts back exactly the pointer found at construction. Overlapping logs therefore have to end
    // in reverse order of creation, or the global would be left pointing at a log that is already
    // gone. Scoped locals give that order by themselves.
    ~EnvironmentCallLog() override { VisualComponents::scene_renderer = previous; }
    // A copy would restore the global pointer a second time when destroyed, possibly while the
    // original log is still meant to be in place.
    EnvironmentCallLog(const EnvironmentCallLog &) = delete;
    EnvironmentCallLog &operator=(const EnvironmentCallLog &) = delete;

    int created_count() const { return created; }
    // Needs at least one recorded call, because back() on an empty vector is undefined. The
    // reference is also invalidated once a further call makes the vector reallocate, so read it
    // straight away.
    const Call &last() const { return calls.back(); }
    // Reduces the log to its operation names, keeping order and repeats. Comparing this list first
    // pins the number of calls, after which indexing into the log is within bounds.
    std::vector<std::string> ops() const {
        std::vector<std::string> out;
        for (const Call &c : calls) {
            out.push_back(c.op);
        }
        return out;
    }

    // Creation is counted apart and does not appear among the recorded calls, so the expected
    // operation lists start with the first setter. The RID comes from the real renderer, which
    // keeps it valid for the forwarded free().
    RID environment_create() override {
        created++;
        return previous->environment_create();
    }
    // Enumerations are converted to int here and in the setters below, which lets the test tables
    // state them as plain numbers and also record values that no enumerator has.
    void environment_set_background(RID, VisualServer::EnvironmentBG p_bg) override {
        add("background", {int(p_bg)});
    }
    void environment_set_sky(RID, RID p_sky) override { add("sky", {p_sky}); }
    void environment_set_sky_custom_fov(RID, float p_fov) override { add("sky_custom_fov", {p_fov}); }
    void environment_set_sky_orientation(RID, const Basis &p_basis) override { add("sky_orientation", {p_basis}); }
    void environment_set_bg_color(RID, const Color &p_color) override { add("bg_color", {p_color}); }
    void environment_set_bg_energy(RID, float p_energy) override { add("bg_energy", {p_energy}); }
    void environment_set_canvas_max_layer(RID, int p_layer) override { add("canvas_max_layer", {p_layer}); }
    void environment_set_ambient_light(RID, const Color &p_color, float p_energy, float p_sky) override {
        add("ambient_light", {p_color, p_energy, p_sky});
    }
    // The recorded name differs from the method name. Expected lists and tables have to spell it
    // "background_feed".
    void environment_set_camera_feed_id(RID, int p_id) override { add("background_feed", {p_id}); }
    void environment_set_dof_blur_near(RID, bool p_on, float p_distance, float p_transition, float p_amount,
                                       VisualServer::EnvironmentDOFBlurQuality p_quality) override {
        // The near and far variants share one argument layout, so the operation name is what shows
        // which of the two was sent.
        add("dof_blur_near", {p_on, p_distance, p_transition, p_amount, int(p_quality)});
    }
    void environment_set_dof_blur_far(RID, bool p_on, float p_distance, float p_transition, float p_amount,
                                      VisualServer::EnvironmentDOFBlurQuality p_quality) override {
        add("dof_blur_far", {p_on, p_distance, p_transition, p_amount, int(p_quality)});
    }
    void environment_set_glow(RID, bool p_on, int p_levels, float p_intensity, float p_strength, float p_bloom,
                              VisualServer::EnvironmentGlowBlendMode p_mode, float p_threshold, float p_scale,
                              float p_cap, bool p_bicubic, bool p_hq) override {
        // The seven glow levels arrive as a single integer at index 1; the tests check that mask
        // instead of separate switches.
        add("glow", {p_on, p_levels, p_intensity, p_strength, p_bloom, int(p_mode), p_threshold, p_scale, p_cap,
                     p_bicubic, p_hq});
    }
    void environment_set_tonemap(RID, VisualServer::EnvironmentToneMapper p_mapper, float p_exposure, float p_white,
                                 bool p_auto, float p_min, float p_max, float p_speed, float p_grey) override {
        add("tonemap", {int(p_mapper), p_exposure, p_white, p_auto, p_min, p_max, p_speed, p_grey});
    }
    void environment_set_adjustment(RID, bool p_on, float p_brightness, float p_contrast, float p_saturation,
                                    RID p_ramp) override {
        add("adjustment", {p_on, p_brightness, p_contrast, p_saturation, p_ramp});
    }
    void environment_set_ssr(RID, bool p_on, int p_steps, float p_in, float p_out, float p_tolerance,
                             bool p_rough) override {
        add("ssr", {p_on, p_steps, p_in, p_out, p_tolerance, p_rough});
    }
    void environment_set_ssao(RID, bool p_on, float p_radius, float p_intensity, float p_radius2, float p_intensity2,
                              float p_bias, float p_light, float p_channel, const Color &p_color,
                              VisualServer::EnvironmentSSAOQuality p_quality, VisualServer::EnvironmentSSAOBlur p_blur,
                              float p_sharpness) override {
        // Argument positions follow the renderer's signature. Quality lands at index 9 and blur at
        // index 10, and the tables below depend on those positions, so a reordering here has to be
        // matched there.
        add("ssao", {p_on, p_radius, p_intensity, p_radius2, p_intensity2, p_bias, p_light, p_channel, p_color,
                     int(p_quality), int(p_blur), p_sharpness});
    }
    void environment_set_fog(RID, bool p_on, const Color &p_color, const Color &p_sun, float p_amount) override {
        add("fog", {p_on, p_color, p_sun, p_amount});
    }
    void environment_set_fog_depth(RID, bool p_on, float p_begin, float p_end, float p_curve, bool p_transmit,
                                   float p_transmit_curve) override {
        add("fog_depth", {p_on, p_begin, p_end, p_curve, p_transmit, p_transmit_curve});
    }
    void environment_set_fog_height(RID, bool p_on, float p_min, float p_max, float p_curve) override {
        add("fog_height", {p_on, p_min, p_max, p_curve});
    }
    // Forwarded because the RIDs were handed out by the previous renderer, which is the one that
    // can release them. The release is not logged.
    bool free(RID p_rid) override { return previous->free(p_rid); }
};

// Construction already sends calls to whichever renderer is installed at that moment. Create the
// log first to capture them, or afterwards to start from an empty record.
Ref<Environment> make_environment() {
    Ref<Environment> env;
    env.instance();
    return env;
}

// Walks the property list as the object reports it now, so the result reflects its current mode
// and switches. A missing name records a non-fatal failure and yields all bits set, a value that
// matches none of the usages expected here, so the caller's comparison fails as well.
uint32_t usage_of(const Ref<Environment> &p_env, const char *p_name) {
    List<PropertyInfo> list;
    p_env->get_property_list(&list);
    for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
        if (E->get().name == p_name) {
            return E->get().usage;
        }
    }
    ADD_FAILURE() << "no property " << p_name;
    return ~0u;
}

// The headless renderer makes no server skies; this one names a texture's RID so that a sent sky
// can be told from none.
class NamedSky : public Sky {
    // Owned by the sky, so the RID it lends out stays alive as long as the sky does.
    Ref<ImageTexture> texture;

protected:
    // Overridden with an empty body so that a change of radiance size needs nothing from the
    // renderer.
    void _radiance_changed() override {}

public:
    NamedSky() { texture.instance(); }
    RID get_rid() const override { return texture->get_rid(); }
};

// Both constants are compared for equality, not tested bit by bit, so an extra or missing flag
// counts as a difference.
constexpr uint32_t HIDDEN = 0x100005;
constexpr uint32_t DEFAULT = PROPERTY_USAGE_DEFAULT;

} // namespace

// -- Construction and defaults ----------------------------------------------------------------------

TEST(EnvironmentTest, ConstructionSendsItsGroupsInOrder) {
    // Has to come before the environment, or the construction calls would go to the real renderer
    // and the list below would be empty.
    EnvironmentCallLog log;
    Ref<Environment> env = make_environment();
    EXPECT_EQ(log.created_count(), 1);
    EXPECT_EQ(env->get_rid(), RID()); // the headless renderer makes no environment
    // Occlusion and fog are each sent twice. Background mode, sky, glow, blur and reflections are
    // absent: construction is expected to send nothing for them, even though their properties do
    // have defaults.
    const std::vector<std::string> expected = {"ambient_light", "background_feed", "tonemap", "adjustment",
                                               "ssao",          "ssao",            "fog",     "fog"};
    // Fatal on mismatch, because the checks below index eight entries directly.
    ASSERT_EQ(log.ops(), expected);
    const auto &c = log.calls;
    EXPECT_EQ(c[0].args, (std::vector<Variant>{Color(0, 0, 0, 1), 1.0f, 1.0f}));
    EXPECT_EQ(c[1].args, (std::vector<Variant>{1}));
    // Minimum before maximum.
    EXPECT_EQ(c[2].args, (std::vector<Variant>{0, 1.0f, 1.0f, false, 0.05f, 8.0f, 0.5f, 0.4f}));
    // Brightness, contrast, saturation, no ramp.
    EXPECT_EQ(c[3].args, (std::vector<Variant>{false, 1.0f, 1.0f, 1.0f, RID()}));
    // Entry 5 is the second occlusion call, the one that leaves the renderer with its final
    // values. Entry 4 is checked by name alone.
    EXPECT_EQ(c[5].args, (std::vector<Variant>{false, 1.0f, 1.0f, 0.0f, 1.0f, 0.01f, 0.0f, 0.0f, Color(0, 0, 0, 1),
                                               1, 3, 4.0f}));
    // The two fog calls differ in the sun colour: the first carries (0.8, 0.8, 0) and the second
    // (1, 0.9, 0.7). The second is the value that fog_sun_color reads back afterwards, so the
    // order of the two calls matters to the renderer's final state.
    EXPECT_EQ(c[6].args, (std::vector<Variant>{false, Color(0.5f, 0.6f, 0.7f, 1), Color(0.8f, 0.8f, 0, 1), 0.0f}));
    EXPECT_EQ(c[7].args, (std::vector<Variant>{false, Color(0.5f, 0.6f, 0.7f, 1), Color(1, 0.9f, 0.7f, 1), 0.0f}));
}

// Reads through the property system by name, so a row covers the registered name, the bound getter
// and the initial value together. Changing a default in the class needs the matching row changed
// here, and possibly the construction arguments in the test above.
TEST(EnvironmentTest, PropertiesReadTheirDefaults) {
    Ref<Environment> env = make_environment();
    struct Case {
        const char *property;
        Variant value;
    };
    // Object properties expect a null object Variant. The glow level names count from 1, so the
    // two true rows, 3 and 5, are indices 2 and 4 in the method interface.
    const Case cases[] = {
        {"background_mode", 0},
        {"background_sky", Variant((Object *)nullptr)},
        {"background_sky_custom_fov", 0.0f},
        {"background_sky_orientation", Basis()},
        {"background_sky_rotation", Vector3()},
        {"background_sky_rotation_degrees", Vector3()},
        {"background_color", Color(0, 0, 0, 1)},
        {"background_energy", 1.0f},
        {"background_canvas_max_layer", 0},
        {"background_camera_feed_id", 1},
        {"ambient_light_color", Color(0, 0, 0, 1)},
        {"ambient_light_energy", 1.0f},
        {"ambient_light_sky_contribution", 1.0f},
        {"tonemap_mode", 0},
        {"tonemap_exposure", 1.0f},
        {"tonemap_white", 1.0f},
        {"auto_exposure_enabled", false},
        {"auto_exposure_max_luma", 8.0f},
        {"auto_exposure_min_luma", 0.05f},
        {"auto_exposure_speed", 0.5f},
        {"auto_exposure_scale", 0.4f},
        {"adjustment_enabled", false},
        {"adjustment_contrast", 1.0f},
        {"adjustment_saturation", 1.0f},
        {"adjustment_brightness", 1.0f},
        {"adjustment_color_correction", Variant((Object *)nullptr)},
        {"ss_reflections_enabled", false},
        {"ss_reflections_max_steps", 64},
        {"ss_reflections_fade_in", 0.15f},
        {"ss_reflections_fade_out", 2.0f},
        {"ss_reflections_depth_tolerance", 0.2f},
        {"ss_reflections_roughness", true},
        {"ssao_enabled", false},
        {"ssao_radius", 1.0f},
        {"ssao_intensity", 1.0f},
        {"ssao_radius2", 0.0f},
        {"ssao_intensity2", 1.0f},
        {"ssao_bias", 0.01f},
        {"ssao_light_affect", 0.0f},
        {"ssao_ao_channel_affect", 0.0f},
        {"ssao_color", Color(0, 0, 0, 1)},
        {"ssao_blur", 3},
        {"ssao_edge_sharpness", 4.0f},
        {"ssao_quality", 1},
        {"glow_enabled", false},
        {"glow_levels/1", false},
        {"glow_levels/2", false},
        {"glow_levels/3", true},
        {"glow_levels/4", false},
        {"glow_levels/5", true},
        {"glow_levels/6", false},
        {"glow_levels/7", false},
        {"glow_intensity", 0.8f},
        {"glow_strength", 1.0f},
        {"glow_bloom", 0.0f},
        {"glow_blend_mode", 2},
        {"glow_hdr_threshold", 1.0f},
        {"glow_hdr_scale", 2.0f},
        {"glow_hdr_luminance_cap", 12.0f},
        {"glow_bicubic_upscale", false},
        {"glow_high_quality", false},
        {"dof_blur_far_enabled", false},
        {"dof_blur_far_distance", 10.0f},
        {"dof_blur_far_transition", 5.0f},
        {"dof_blur_far_amount", 0.1f},
        {"dof_blur_far_quality", 1},
        {"dof_blur_near_enabled", false},
        {"dof_blur_near_distance", 2.0f},
        {"dof_blur_near_transition", 1.0f},
        {"dof_blur_near_amount", 0.1f},
        {"dof_blur_near_quality", 1},
        {"fog_enabled", false},
        {"fog_color", Color(0.5f, 0.6f, 0.7f, 1)},
        {"fog_sun_color", Color(1.0f, 0.9f, 0.7f, 1)},
        {"fog_sun_amount", 0.0f},
        {"fog_depth_enabled", true},
        {"fog_depth_begin", 10.0f},
        {"fog_depth_end", 100.0f},
        {"fog_depth_curve", 1.0f},
        {"fog_transmit_enabled", false},
        {"fog_transmit_curve", 1.0f},
        {"fog_height_enabled", false},
        {"fog_height_min", 10.0f},
        {"fog_height_max", 0.0f},
        {"fog_height_curve", 1.0f},
    };
    for (const Case &c : cases) {
        bool valid = false;
        // The flag separates a property that does not exist from one whose value is merely wrong;
        // both are reported with the property's name.
        const Variant value = env->get(c.property, &valid);
        EXPECT_TRUE(valid) << c.property;
        EXPECT_EQ(value, c.value) << c.property;
    }
}

TEST(EnvironmentTest, RegistrationAndTypeInformation) {
    EXPECT_TRUE(ClassDB::can_instance("Environment"));
    EXPECT_EQ(ClassDB::get_parent_class("Environment"), StringName("Resource"));
    EXPECT_EQ(ClassDB::get_integer_constant("Environment", "BG_SKY"), 2);
    EXPECT_EQ(ClassDB::get_integer_constant("Environment", "BG_KEEP"), 5);
    EXPECT_EQ(ClassDB::get_integer_constant("Environment", "TONE_MAPPER_REINHARDT"), 1);
    EXPECT_EQ(ClassDB::get_integer_constant("Environment", "SSAO_BLUR_3x3"), 3);
    // The constant is registered by value but belongs to no named enumeration, hence the empty
    // name. The argument and return types checked below still carry the enumeration's class name.
    EXPECT_EQ(ClassDB::get_integer_constant_enum("Environment", "BG_SKY"), StringName());

    MethodBind *set_bg = ClassDB::get_method("Environment", "set_background");
    ASSERT_NE(set_bg, nullptr);
    // The dotted name is what type information shows for an enumeration parameter, and the usage
    // number is compared whole, so a change in how enumerations are bound shows up here.
    EXPECT_EQ(set_bg->get_argument_info(0).class_name, StringName("Environment.BGMode"));
    EXPECT_EQ(set_bg->get_argument_info(0).usage, 0x40007u);
    MethodBind *get_blur = ClassDB::get_method("Environment", "get_ssao_blur");
    ASSERT_NE(get_blur, nullptr);
    EXPECT_EQ(get_blur->get_return_info().class_name, StringName("Environment.SSAOBlur"));
    MethodBind *set_level = ClassDB::get_method("Environment", "set_glow_level");
    ASSERT_NE(set_level, nullptr);
    EXPECT_EQ(set_level->get_argument_count(), 2);

    // The class heading comes after the parents' properties, before the first group.
    Ref<Environment> env = make_environment();
    List<PropertyInfo> list;
    env->get_property_list(&list);
    const List<PropertyInfo>::Element *E = list.front();
    // Stops at the heading or at the end of the list. The null check that follows keeps a missing
    // heading from being dereferenced.
    while (E && E->get().name != "Environment") {
        E = E->next();
    }
    ASSERT_NE(E, nullptr);
    EXPECT_EQ(E->get().usage, uint32_t(PROPERTY_USAGE_CATEGORY));
    ASSERT_NE(E->next(), nullptr);
    EXPECT_EQ(E->next()->get().name, "Background");
    EXPECT_EQ(E->next()->get().usage, uint32_t(PROPERTY_USAGE_GROUP));
}

// -- Setters and their server groups ----------------------------------------------------------------

// Each property, set through the property system, resends its whole group with the new value in
// the group's argument position (counted after the environment).
TEST(EnvironmentTest, EachPropertyResendsItsGroupWithTheNewValueInPlace) {
    // The argument index counts from 0 after the environment, and the group size is the full
    // number of recorded arguments. For example, tonemap_white at index 2 of 8 means the third
    // value of the tone mapping call.
    struct Case {
        const char *property;
        Variant value;
        const char *op;
        int arg;
        int group_size;
    };
    // Each value differs from the property's default, so a setter that ignored its input would
    // fail the read-back. Glow levels, the sky and the colour correction ramp have no row, because
    // the renderer receives a mask or a RID for them and not the property's own value; they have
    // tests of their own.
    const Case cases[] = {
        {"background_mode", 2, "background", 0, 1},
        {"background_sky_custom_fov", 200.0f, "sky_custom_fov", 0, 1}, // above the hint's 180: kept
        {"background_color", Color(0.1f, 0.2f, 0.3f, 1), "bg_color", 0, 1},
        {"background_energy", 3.5f, "bg_energy", 0, 1},
        {"background_canvas_max_layer", -4, "canvas_max_layer", 0, 1},
        {"background_camera_feed_id", 7, "background_feed", 0, 1},
        {"ambient_light_color", Color(1, 0, 0, 1), "ambient_light", 0, 3},
        {"ambient_light_energy", 2.5f, "ambient_light", 1, 3},
        {"ambient_light_sky_contribution", 0.25f, "ambient_light", 2, 3},
        {"tonemap_mode", 3, "tonemap", 0, 8},
        {"tonemap_exposure", 1.5f, "tonemap", 1, 8},
        {"tonemap_white", 6.0f, "tonemap", 2, 8},
        {"auto_exposure_enabled", true, "tonemap", 3, 8},
        {"auto_exposure_min_luma", 0.25f, "tonemap", 4, 8},
        {"auto_exposure_max_luma", 9.0f, "tonemap", 5, 8},
        {"auto_exposure_speed", 0.75f, "tonemap", 6, 8},
        {"auto_exposure_scale", 0.6f, "tonemap", 7, 8},
        {"adjustment_enabled", true, "adjustment", 0, 5},
        {"adjustment_brightness", 1.25f, "adjustment", 1, 5},
        {"adjustment_contrast", 1.5f, "adjustment", 2, 5},
        {"adjustment_saturation", 1.75f, "adjustment", 3, 5},
        {"ss_reflections_enabled", true, "ssr", 0, 6},
        {"ss_reflections_max_steps", 32, "ssr", 1, 6},
        {"ss_reflections_fade_in", 0.5f, "ssr", 2, 6},
        {"ss_reflections_fade_out", 3.0f, "ssr", 3, 6},
        {"ss_reflections_depth_tolerance", 0.75f, "ssr", 4, 6},
        {"ss_reflections_roughness", false, "ssr", 5, 6},
        {"ssao_enabled", true, "ssao", 0, 12},
        {"ssao_radius", 2.0f, "ssao", 1, 12},
        {"ssao_intensity", 3.0f, "ssao", 2, 12},
        {"ssao_radius2", 4.0f, "ssao", 3, 12},
        {"ssao_intensity2", 5.0f, "ssao", 4, 12},
        {"ssao_bias", 0.5f, "ssao", 5, 12},
        {"ssao_light_affect", 0.25f, "ssao", 6, 12},
        {"ssao_ao_channel_affect", 0.75f, "ssao", 7, 12},
        {"ssao_color", Color(0, 1, 0, 1), "ssao", 8, 12},
        {"ssao_quality", 2, "ssao", 9, 12}, // quality before blur
        {"ssao_blur", 1, "ssao", 10, 12},
        {"ssao_edge_sharpness", 8.0f, "ssao", 11, 12},
        {"glow_enabled", true, "glow", 0, 11},
        {"glow_intensity", 1.5f, "glow", 2, 11},
        {"glow_strength", 1.25f, "glow", 3, 11},
        {"glow_bloom", 0.5f, "glow", 4, 11},
        {"glow_blend_mode", 3, "glow", 5, 11},
        {"glow_hdr_threshold", 1.5f, "glow", 6, 11},
        {"glow_hdr_scale", 2.5f, "glow", 7, 11}, // the scale before the cap
        {"glow_hdr_luminance_cap", 20.0f, "glow", 8, 11},
        {"glow_bicubic_upscale", true, "glow", 9, 11},
        {"glow_high_quality", true, "glow", 10, 11},
        {"dof_blur_far_enabled", true, "dof_blur_far", 0, 5},
        {"dof_blur_far_distance", 20.0f, "dof_blur_far", 1, 5},
        {"dof_blur_far_transition", 6.0f, "dof_blur_far", 2, 5},
        {"dof_blur_far_amount", 0.5f, "dof_blur_far", 3, 5},
        {"dof_blur_far_quality", 2, "dof_blur_far", 4, 5},
        {"dof_blur_near_enabled", true, "dof_blur_near", 0, 5},
        {"dof_blur_near_distance", 3.0f, "dof_blur_near", 1, 5},
        {"dof_blur_near_transition", 1.5f, "dof_blur_near", 2, 5},
        {"dof_blur_near_amount", 0.25f, "dof_blur_near", 3, 5},
        {"dof_blur_near_quality", 0, "dof_blur_near", 4, 5},
        {"fog_enabled", true, "fog", 0, 4},
        {"fog_color", Color(0.25f, 0.5f, 0.75f, 1), "fog", 1, 4},
        {"fog_sun_color", Color(1, 1, 0, 1), "fog", 2, 4},
        {"fog_sun_amount", 0.5f, "fog", 3, 4},
        {"fog_depth_enabled", false, "fog_depth", 0, 6},
        {"fog_depth_begin", -5.0f, "fog_depth", 1, 6}, // negative distances are kept
        {"fog_depth_end", 5000.0f, "fog_depth", 2, 6},
        {"fog_depth_curve", 2.0f, "fog_depth", 3, 6},
        {"fog_transmit_enabled", true, "fog_depth", 4, 6},
        {"fog_transmit_curve", 0.5f, "fog_depth", 5, 6},
        {"fog_height_enabled", true, "fog_height", 0, 4},
        {"fog_height_min", -20.0f, "fog_height", 1, 4},
        {"fog_height_max", 30.0f, "fog_height", 2, 4},
        {"fog_height_curve", 0.5f, "fog_height", 3, 4},
    };
    for (const Case &c : cases) {
        // A fresh environment per row keeps one row's setting out of the next. It is built before
        // the log, so the construction calls stay out and exactly one call is expected.
        Ref<Environment> env = make_environment();
        EnvironmentCallLog log;
        bool valid = false;
        env->set(c.property, c.value, &valid);
        EXPECT_TRUE(valid) << c.property;
        EXPECT_EQ(env->get(c.property), c.value) << c.property;
        ASSERT_EQ(log.calls.size(), 1u) << c.property;
        EXPECT_EQ(log.last().op, c.op) << c.property;
        // Fatal on a wrong size, since the next line indexes the arguments with the row's
        // position.
        ASSERT_EQ(int(log.last().args.size()), c.group_size) << c.property;
        EXPECT_EQ(log.last().args[c.arg], c.value) << c.property;
    }
}

TEST(EnvironmentTest, SameValueStillSendsAndEnumerationsAreNotChecked) {
    Ref<Environment> env = make_environment();
    EnvironmentCallLog log;
    // The second call passes a value that is already stored. Two entries are expected, so callers
    // cannot count on an unchanged value being filtered out.
    env->set_fog_sun_amount(0.5f);
    env->set_fog_sun_amount(0.5f);
    EXPECT_EQ(log.ops(), (std::vector<std::string>{"fog", "fog"}));

    // Starts counting after the fog calls and covers the two enumeration writes, which are
    // expected to be accepted silently.
    ReportCounter reports;
    env->set("background_mode", 9);
    env->set("ssao_quality", 7);
    EXPECT_EQ(reports.count(), 0);
    EXPECT_EQ(int(env->get_background()), 9);
    // Calls 0 and 1 are the fog calls from above, so index 2 is the background write. The
    // occlusion call comes last, with its quality at index 9.
    EXPECT_EQ(log.calls[2].args[0], Variant(9));
    EXPECT_EQ(log.last().args[9], Variant(7));
}

TEST(EnvironmentTest, AmbientSkyContributionIsClamped) {
    struct Case {
        float in;
        float stored;
    };
    // Covers both sides of the range, both ends and one value inside it: 1.5 becomes 1, -0.25
    // becomes 0, and 0.3 passes through unchanged.
    const Case cases[] = {{1.5f, 1.0f}, {-0.25f, 0.0f}, {0.3f, 0.3f}, {0.0f, 0.0f}, {1.0f, 1.0f}};
    for (const Case &c : cases) {
        Ref<Environment> env = make_environment();
        EnvironmentCallLog log;
        env->set_ambient_light_sky_contribution(c.in);
        EXPECT_EQ(env->get_ambient_light_sky_contribution(), c.stored) << c.in;
        ASSERT_EQ(log.calls.size(), 1u);
        // The renderer has to receive the clamped number as well, so clamping must come before the
        // send and not just in the getter.
        EXPECT_EQ(log.last().args[2], Variant(c.stored)) << c.in;
    }
}

TEST(EnvironmentTest, GlowLevelsAreBitsOfOneMask) {
    Ref<Environment> env = make_environment();
    for (int level = 0; level < 7; level++) {
        // Indices 2 and 4 are on by default, which makes the starting mask 4 + 16 = 20.
        EXPECT_EQ(env->is_glow_level_enabled(level), level == 2 || level == 4) << level;
    }
    EnvironmentCallLog log;
    env->set_glow_level(0, true);
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.last().op, "glow");
    // Switching on index 0 adds 1 to the default 20, giving 21. The other bits have to survive the
    // change.
    EXPECT_EQ(log.last().args[1], Variant(21));
    EXPECT_EQ(env->get("glow_levels/1"), Variant(true));

    // Property names count from 1 and method indices from 0, so "glow_levels/3" clears bit 2: 21 -
    // 4 = 17.
    env->set("glow_levels/3", false); // index 2
    EXPECT_FALSE(env->is_glow_level_enabled(2));
    EXPECT_EQ(log.last().args[1], Variant(17));
}

TEST(EnvironmentTest, GlowLevelOutsideTheRangeIsRefused) {
    Ref<Environment> env = make_environment();
    EnvironmentCallLog log;
    ReportCounter reports;
    // 7 is the first index past the end and -1 the last one before the start, so both bounds of
    // the check are exercised.
    for (int level : {7, -1}) {
        env->set_glow_level(level, true);
    }
    EXPECT_FALSE(env->is_glow_level_enabled(7));
    // Two reports come from the setter and the third from the getter, which answers false for an
    // index it refuses. The count is fatal because the entries are indexed next.
    ASSERT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.reports()[0].function, "set_glow_level");
    EXPECT_EQ(reports.reports()[0].file, "scene/resources/environment.cpp");
    EXPECT_EQ(reports.reports()[0].error,
              "Index p_level = 7 is out of bounds (VisualServer::MAX_GLOW_LEVELS = 7).");
    EXPECT_EQ(reports.reports()[1].error,
              "Index p_level = -1 is out of bounds (VisualServer::MAX_GLOW_LEVELS = 7).");
    EXPECT_EQ(reports.reports()[2].function, "is_glow_level_enabled");
    // A refused index must return before anything is sent, and the loop below confirms that the
    // stored mask is also untouched.
    EXPECT_TRUE(log.calls.empty());
    for (int level = 0; level < 7; level++) {
        EXPECT_EQ(env->is_glow_level_enabled(level), level == 2 || level == 4) << level;
    }
}

TEST(EnvironmentTest, SkyAndRampSendTheirRids) {
    Ref<Environment> env = make_environment();
    Ref<Sky> sky(memnew(NamedSky));
    // Without a valid RID here, a sky that was sent could not be told from the cleared one, and
    // the comparisons below would prove nothing.
    ASSERT_TRUE(sky->get_rid().is_valid());
    EnvironmentCallLog log;
    env->set_sky(sky);
    // Setting the same sky again is expected to send again, and a null reference is expected to
    // send an empty RID, which is how the renderer learns that the sky was removed.
    env->set_sky(sky);
    env->set_sky(Ref<Sky>());
    ASSERT_EQ(log.ops(), (std::vector<std::string>{"sky", "sky", "sky"}));
    EXPECT_EQ(log.calls[0].args[0], Variant(sky->get_rid()));
    EXPECT_EQ(log.calls[1].args[0], Variant(sky->get_rid()));
    EXPECT_EQ(log.calls[2].args[0], Variant(RID()));
    EXPECT_TRUE(env->get_sky().is_null());

    Ref<ImageTexture> ramp;
    ramp.instance();
    // The ramp has no call of its own. It travels as the last argument, index 4, of the adjustment
    // group, so changing it resends brightness, contrast and saturation too.
    env->set_adjustment_color_correction(ramp);
    EXPECT_EQ(log.last().op, "adjustment");
    EXPECT_EQ(log.last().args[4], Variant(ramp->get_rid()));
    EXPECT_EQ(env->get_adjustment_color_correction(), ramp);
    env->set_adjustment_color_correction(Ref<Texture>());
    EXPECT_EQ(log.last().args[4], Variant(RID()));
}

TEST(EnvironmentTest, SkyRotationIsDerivedFromTheOrientation) {
    Ref<Environment> env = make_environment();
    Ref<Environment> radians = make_environment();
    // Created after both environments so that it holds just the two rotation calls, the first from
    // the degrees setter and the second from the radians setter.
    EnvironmentCallLog log;
    env->set_sky_rotation_degrees(Vector3(0, 90, 0));
    // The angles are recomputed from a basis, so rounding is expected and the comparison uses a
    // tolerance. The one for degrees is wider than the one for radians and vector components.
    const Vector3 degrees = env->get_sky_rotation_degrees();
    EXPECT_NEAR(degrees.x, 0, 1e-3);
    EXPECT_NEAR(degrees.y, 90, 1e-3);
    EXPECT_NEAR(degrees.z, 0, 1e-3);
    // A quarter turn about y maps x onto -z.
    const Vector3 x = env->get_sky_orientation().xform(Vector3(1, 0, 0));
    EXPECT_NEAR(x.x, 0, 1e-6);
    EXPECT_NEAR(x.z, -1, 1e-6);

    // Pi / 2 radians is the same turn as 90 degrees, so both setters have to arrive at the same
    // orientation.
    radians->set_sky_rotation(Vector3(0, float(Math_PI / 2), 0));
    EXPECT_TRUE(radians->get_sky_orientation().is_equal_approx(env->get_sky_orientation()));
    EXPECT_NEAR(radians->get_sky_rotation().y, Math_PI / 2, 1e-6);

    // Neither rotation setter has a renderer call of its own; both reach it as a full orientation
    // basis.
    ASSERT_EQ(log.ops(), (std::vector<std::string>{"sky_orientation", "sky_orientation"}));
    EXPECT_EQ(log.calls[0].args[0], Variant(env->get_sky_orientation()));
}

// -- Property hiding --------------------------------------------------------------------------------

TEST(EnvironmentTest, BackgroundModeDecidesWhatIsShown) {
    struct Case {
        Environment::BGMode mode;
        const char *property;
        uint32_t usage;
    };
    // Rows pair a mode with a property's exact usage. Hiding replaces the usage instead of masking
    // it: background_sky_rotation has usage 0 in sky mode but HIDDEN in clear colour mode. The
    // camera feed id is the exception, taking the no-editor usage when it does not apply.
    // BG_COLOR_SKY shows both the sky and the colour settings.
    const Case cases[] = {
        {Environment::BG_CLEAR_COLOR, "background_color", HIDDEN},
        {Environment::BG_CLEAR_COLOR, "background_sky", HIDDEN},
        {Environment::BG_CLEAR_COLOR, "background_sky_custom_fov", HIDDEN},
        {Environment::BG_CLEAR_COLOR, "background_sky_orientation", HIDDEN},
        {Environment::BG_CLEAR_COLOR, "background_sky_rotation", HIDDEN},
        {Environment::BG_CLEAR_COLOR, "background_sky_rotation_degrees", HIDDEN},
        {Environment::BG_CLEAR_COLOR, "ambient_light_sky_contribution", HIDDEN},
        {Environment::BG_CLEAR_COLOR, "background_canvas_max_layer", HIDDEN},
        {Environment::BG_CLEAR_COLOR, "background_camera_feed_id", PROPERTY_USAGE_NOEDITOR},
        {Environment::BG_CLEAR_COLOR, "background_mode", DEFAULT},
        {Environment::BG_CLEAR_COLOR, "background_energy", DEFAULT},
        {Environment::BG_SKY, "background_sky", DEFAULT},
        {Environment::BG_SKY, "ambient_light_sky_contribution", DEFAULT},
        {Environment::BG_SKY, "background_sky_rotation", 0},
        {Environment::BG_SKY, "background_sky_rotation_degrees", PROPERTY_USAGE_EDITOR},
        {Environment::BG_SKY, "background_color", HIDDEN},
        {Environment::BG_COLOR_SKY, "background_sky", DEFAULT},
        {Environment::BG_COLOR_SKY, "background_color", DEFAULT},
        {Environment::BG_COLOR, "background_color", DEFAULT},
        {Environment::BG_COLOR, "background_sky", HIDDEN},
        {Environment::BG_CANVAS, "background_canvas_max_layer", DEFAULT},
        {Environment::BG_CAMERA_FEED, "background_camera_feed_id", DEFAULT},
    };
    for (const Case &c : cases) {
        Ref<Environment> env = make_environment();
        env->set_background(c.mode);
        EXPECT_EQ(usage_of(env, c.property), c.usage) << c.property << " in mode " << int(c.mode);
    }
}

TEST(EnvironmentTest, GroupSwitchesAndTheReducedRendererHideSettings) {
    // The hiding expected further down holds for the reduced renderer, so the test stops here if
    // another kind is running.
    ASSERT_TRUE(VisualServer::get_singleton()->is_low_end());
    Ref<Environment> env = make_environment();
    EXPECT_EQ(usage_of(env, "fog_enabled"), DEFAULT);
    EXPECT_EQ(usage_of(env, "fog_color"), HIDDEN);
    EXPECT_EQ(usage_of(env, "fog_depth_enabled"), HIDDEN); // a setting of the fog group, not its switch
    EXPECT_EQ(usage_of(env, "glow_levels/3"), HIDDEN);
    EXPECT_EQ(usage_of(env, "adjustment_brightness"), HIDDEN);
    EXPECT_EQ(usage_of(env, "dof_blur_near_amount"), HIDDEN);
    env->set_fog_enabled(true);
    env->set_glow_enabled(true);
    env->set_adjustment_enable(true);
    EXPECT_EQ(usage_of(env, "fog_color"), DEFAULT);
    EXPECT_EQ(usage_of(env, "glow_levels/3"), DEFAULT);
    EXPECT_EQ(usage_of(env, "adjustment_brightness"), DEFAULT);

    // The reduced renderer has no tone mapping, exposure, reflections or occlusion, switched on or
    // not; tonemap_white is hidden under the linear mapper anyway.
    env->set_ssao_enabled(true);
    env->set_ssr_enabled(true);
    env->set_tonemap_auto_exposure(true);
    env->set_tonemapper(Environment::TONE_MAPPER_FILMIC);
    for (const char *name : {"tonemap_mode", "tonemap_exposure", "tonemap_white", "auto_exposure_enabled",
                             "auto_exposure_scale", "ss_reflections_enabled", "ss_reflections_max_steps",
                             "ssao_enabled", "ssao_radius"}) {
        EXPECT_EQ(usage_of(env, name), HIDDEN) << name;
    }
    // Glow is on and remains available on the reduced renderer, so its settings keep the default
    // usage.
    EXPECT_EQ(usage_of(env, "glow_hdr_scale"), DEFAULT);
}

// -- Files ------------------------------------------------------------------------------------------

class EnvironmentFilesTest : public ResourceFilesTest {};

TEST_F(EnvironmentFilesTest, HiddenSettingsAreStoredAndLoadedBack) {
    Ref<Environment> env = make_environment();
    env->set_fog_color(Color(0.25f, 0.5f, 0.75f, 1)); // fog is off: hidden, yet stored
    // Index 6 is written to the file as "glow_levels/7", the name looked for in the text below.
    env->set_glow_level(6, true);
    env->set_sky_rotation_degrees(Vector3(0, 90, 0));
    env->set_ssao_quality(Environment::SSAO_QUALITY_HIGH);
    // The same environment goes through the text and the binary format, and both have to restore
    // it equally.
    for (const char *name : {"env.tres", "env.res"}) {
        Ref<Environment> loaded = round_trip(env, name);
        ASSERT_TRUE(loaded.is_valid()) << name;
        EXPECT_EQ(loaded->get_fog_color(), Color(0.25f, 0.5f, 0.75f, 1)) << name;
        EXPECT_TRUE(loaded->is_glow_level_enabled(6)) << name;
        // Compared approximately, since the orientation may pass through decimal text and through
        // rotation angles on its way back.
        EXPECT_TRUE(loaded->get_sky_orientation().is_equal_approx(env->get_sky_orientation())) << name;
        EXPECT_EQ(loaded->get_ssao_quality(), Environment::SSAO_QUALITY_HIGH) << name;
    }
    // The text file written in the loop is still in place, so its raw content can be searched.
    // This shows that the values are really in the file, which matching getters alone would not
    // prove for a setting equal to its default.
    const std::string text = text_of(path("env.tres"));
    EXPECT_NE(text.find("fog_color = Color( 0.25, 0.5, 0.75, 1 )"), std::string::npos) << text;
    EXPECT_NE(text.find("glow_levels/7 = true"), std::string::npos) << text;
    // Outside the sky modes the hidden rotations take a storing usage, so they are written too.
    EXPECT_NE(text.find("background_sky_orientation = Basis("), std::string::npos) << text;
    EXPECT_NE(text.find("background_sky_rotation_degrees = Vector3("), std::string::npos) << text;
}

TEST_F(EnvironmentFilesTest, AStoredSkyBackgroundSendsTheSky) {
    const String file = path("sky_env.tres");
    {
        FileAccessRef f = FileAccess::open(file, FileAccess::WRITE);
        ASSERT_TRUE(bool(f));
        f->store_string("[vx_resource type=\"Environment\" load_steps=2 format=2]\n\n"
                        "[sub_resource type=\"PanoramaSky\" id=1]\n\n"
                        "[resource]\nbackground_mode = 2\nbackground_sky = SubResource( 1 )\n");
    }
    // Installed before loading, because the sky is sent while the loader fills in the properties.
    EnvironmentCallLog log;
    Ref<Environment> env = ResourceLoader::load(file, "", true);
    ASSERT_TRUE(env.is_valid());
    EXPECT_EQ(env->get_background(), Environment::BG_SKY);
    ASSERT_TRUE(env->get_sky().is_valid());
    EXPECT_TRUE(env->get_sky()->is_class("PanoramaSky"));
    bool sent = false;
    // Loading also constructs the environment and sets its background mode, so other calls are in
    // the log. The scan accepts the sky call at any position and does not depend on the order in
    // which the loader applies properties.
    for (const EnvironmentCallLog::Call &c : log.calls) {
        sent = sent || (c.op == "sky" && c.args[0] == Variant(env->get_sky()->get_rid()));
    }
    EXPECT_TRUE(sent);
}
