/*
 * Checks how CanvasItemMaterial turns its settings into a packed key and the key into shader text.
 * A setter stores its value and leaves the material pending; apply_pending_shaders() then moves it
 * to the shader for its key, which materials with equal keys share and which counts its users.
 * Those counts belong to the whole process, so the exact numbers expected here hold only while no
 * other live material uses the same key. Tests therefore apply or free their pending materials
 * before they end.
 */
#include "scene/2d/canvas_item.h"

#include <gtest/gtest.h>

#include "tests/scene/scene_test_utils.h"

namespace {

typedef CanvasItemMaterial CIM;

// Ends right after the render_mode keyword and its space, so a test appends the mode words, or
// just a semicolon when there are none.
const char *const HEADER = "// NOTE: Shader automatically converted from Vexel Engine 3.5.rc8's CanvasItemMaterial.\n\n"
                           "shader_type canvas_item;\nrender_mode ";

Ref<CIM> make_material() {
    Ref<CIM> material;
    material.instance();
    return material;
}

TEST(CanvasItemMaterialTest, MaterialsWithEqualSettingsShareOneShader) {
    Ref<CIM> a = make_material();
    Ref<CIM> b = make_material();
    EXPECT_TRUE(a->is_pending());
    // Key 0 is a real key, that of the default settings, so a material that has no shader yet
    // needs a separate invalid value.
    EXPECT_EQ(a->get_active_key(), CIM::INVALID_KEY);
    CIM::apply_pending_shaders();
    EXPECT_FALSE(a->is_pending());
    EXPECT_EQ(a->get_active_key(), 0u);
    EXPECT_EQ(CIM::get_shader_users(0), 2u);
    EXPECT_EQ(text(CIM::generate_shader_code(0)), std::string(HEADER) + "blend_mix;\n");

    // A change made and undone between idle steps costs no rebuild.
    a->set_blend_mode(CIM::BLEND_MODE_ADD);
    a->set_blend_mode(CIM::BLEND_MODE_MIX);
    // Still pending although the settings are back where they were: undoing a change does not
    // withdraw the request, which is settled only when pending materials are applied.
    EXPECT_TRUE(a->is_pending());
    CIM::apply_pending_shaders();
    EXPECT_EQ(CIM::get_shader_users(0), 2u);

    // Moving one material away and back: the unshaded shader lives while it has a user.
    const CIM::ShaderKey unshaded = CIM::LIGHT_MODE_UNSHADED << 4;
    a->set_light_mode(CIM::LIGHT_MODE_UNSHADED);
    CIM::apply_pending_shaders();
    EXPECT_EQ(a->get_active_key(), unshaded);
    EXPECT_EQ(CIM::get_shader_users(0), 1u);
    EXPECT_EQ(CIM::get_shader_users(unshaded), 1u);
    EXPECT_EQ(text(CIM::generate_shader_code(unshaded)), std::string(HEADER) + "blend_mix,unshaded;\n");
    a->set_light_mode(CIM::LIGHT_MODE_NORMAL);
    CIM::apply_pending_shaders();
    EXPECT_EQ(CIM::get_shader_users(0), 2u);
    EXPECT_EQ(CIM::get_shader_users(unshaded), 0u);

    // Dropping the last reference gives up the shader at once, with no idle step in between.
    b.unref();
    EXPECT_EQ(CIM::get_shader_users(0), 1u);
}

TEST(CanvasItemMaterialTest, KeysPackTheLowBitsOfEachSetting) {
    Ref<CIM> material = make_material();
    material->set_blend_mode(CIM::BLEND_MODE_PREMULT_ALPHA);
    material->set_light_mode(CIM::LIGHT_MODE_LIGHT_ONLY);
    material->set_particles_animation(true);
    // Blend mode fills bits 0 to 3, light mode starts at bit 4 and the animation flag is bit 8: 4
    // + 32 + 256 = 292.
    EXPECT_EQ(material->get_shader_key(), 4u | (2u << 4) | (1u << 8));
    material->set_blend_mode(CIM::BlendMode(0x13)); // stored as given, keyed by its low four bits
    EXPECT_EQ(material->get_blend_mode(), CIM::BlendMode(0x13));
    // 0x13 is 19, and its low four bits are 3. Without that mask its bit 4 would spill into the
    // light mode; with it the key is 3 + 32 + 256 = 291.
    EXPECT_EQ(material->get_shader_key(), 3u | (2u << 4) | (1u << 8));
    CIM::apply_pending_shaders();
}

TEST(CanvasItemMaterialTest, TheAnimatedShaderTextIsGeneratedPieceByPiece) {
    const CIM::ShaderKey key = CIM::BLEND_MODE_PREMULT_ALPHA | (CIM::LIGHT_MODE_LIGHT_ONLY << 4) | (1u << 8);
    // The text must match to the last character, including the missing line break before the first
    // UV line. As an example of its arithmetic, 4 by 2 frames make 8 in total; a custom z of 0.7
    // gives floor(5.6) = 5, which is column 1 and row floor(5.5 / 4) = 1. At z = 1 the frame is 8,
    // which clamps to 7 without looping and wraps to 0 with it.
    const std::string expected = std::string(HEADER) +
                                 "blend_premul_alpha,light_only;\n"
                                 "uniform int particles_anim_h_frames;\n"
                                 "uniform int particles_anim_v_frames;\n"
                                 "uniform bool particles_anim_loop;\n"
                                 "void vertex() {\n"
                                 "\tfloat h_frames = float(particles_anim_h_frames);\n"
                                 "\tfloat v_frames = float(particles_anim_v_frames);\n"
                                 "\tVERTEX.xy /= vec2(h_frames, v_frames);\n"
                                 "\tfloat particle_total_frames = float(particles_anim_h_frames * "
                                 "particles_anim_v_frames);\n"
                                 "\tfloat particle_frame = floor(INSTANCE_CUSTOM.z * float(particle_total_frames));\n"
                                 "\tif (!particles_anim_loop) {\n"
                                 "\t\tparticle_frame = clamp(particle_frame, 0.0, particle_total_frames - 1.0);\n"
                                 "\t} else {\n"
                                 "\t\tparticle_frame = mod(particle_frame, particle_total_frames);\n"
                                 "\t}\tUV /= vec2(h_frames, v_frames);\n"
                                 "\tUV += vec2(mod(particle_frame, h_frames) / h_frames, floor((particle_frame + 0.5) / "
                                 "h_frames) / v_frames);\n"
                                 "}\n";
    EXPECT_EQ(text(CIM::generate_shader_code(key)), expected);
    // Values outside the lists add no render-mode word; 5 is blending disabled.
    EXPECT_EQ(text(CIM::generate_shader_code(9 | (7 << 4))), std::string(HEADER) + ";\n");
    EXPECT_EQ(text(CIM::generate_shader_code(5)), std::string(HEADER) + "blend_disabled;\n");
}

TEST(CanvasItemMaterialTest, AMaterialFreedBeforeItsIdleStepLeavesNothingBehind) {
    Ref<CIM> material = make_material();
    material->set_light_mode(CIM::LIGHT_MODE_LIGHT_ONLY);
    EXPECT_TRUE(material->is_pending());
    material.unref();
    CIM::apply_pending_shaders(); // would reach the freed material if it were still linked
    // The key never became active, so no user was ever counted for it.
    EXPECT_EQ(CIM::get_shader_users(CIM::LIGHT_MODE_LIGHT_ONLY << 4), 0u);
}

TEST(CanvasItemMaterialTest, AnimationPropertiesShowOnlyWithTheAnimationOn) {
    Ref<CIM> material = make_material();
    material->set_particles_anim_h_frames(0); // a hint only: stored as given
    EXPECT_EQ(material->get("particles_anim_h_frames"), Variant(0));
    // Builds the property list afresh at each call, so the answer follows the current settings. A
    // property with usage 0 is present but hidden, and gives false just like a name that is not in
    // the list.
    auto listed = [&material](const char *p_name) {
        List<PropertyInfo> list;
        material->get_property_list(&list);
        for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
            if (e->get().name == p_name) {
                return e->get().usage != 0;
            }
        }
        return false;
    };
    EXPECT_TRUE(listed("blend_mode"));
    EXPECT_FALSE(listed("particles_anim_h_frames"));
    EXPECT_FALSE(listed("particles_anim_loop"));
    // Set by property name rather than through the setter, as an editor or script would do it.
    material->set("particles_animation", true);
    EXPECT_TRUE(listed("particles_anim_h_frames"));
    EXPECT_TRUE(listed("particles_anim_loop"));
    EXPECT_FALSE(material->allows_next_pass());
    EXPECT_EQ(material->get_shader_mode(), Shader::MODE_CANVAS_ITEM);
    CIM::apply_pending_shaders();
}

} // namespace
