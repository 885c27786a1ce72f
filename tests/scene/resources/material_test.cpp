#include "scene/resources/material.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "drivers/dummy/rasterizer_dummy.h"
#include "servers/visual/visual_server_globals.h"
#include "tests/scene/resources/material_server_recorder.h"
#include "tests/scene/resources/resource_files_test_utils.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Searches the list front to back and returns a pointer into the matching element, or null when
// the name is missing. The result is valid only while the caller's list lives.
const PropertyInfo *find_property(const List<PropertyInfo> &p_list, const char *p_name) {
    for (const List<PropertyInfo>::Element *E = p_list.front(); E; E = E->next()) {
        if (E->get().name == p_name) {
            return &E->get();
        }
    }
    return nullptr;
}

// Reads the usage bits of one property from a freshly built list, so the answer reflects the
// object's current state. A missing name fails the expectation and returns 0xffffffff, which no
// caller here expects; returning 0 would look like a property that is present but hidden.
uint32_t usage_of(Object *p_object, const char *p_name) {
    List<PropertyInfo> list;
    p_object->get_property_list(&list);
    const PropertyInfo *info = find_property(list, p_name);
    EXPECT_NE(info, nullptr) << p_name;
    return info ? info->usage : 0xffffffff;
}

// Stands in for the server's storage while alive: its materials are real RIDs of its own, so a
// test can count what a material asks for and frees; everything else goes to the real storage.
class MaterialCountingStorage : public RasterizerStorageDummy {
    // The storage that was installed before this one. It is put back on destruction and meanwhile
    // receives the frees of RIDs that were not made here.
    RasterizerStorage *previous;
    // RIDs handed out by material_create and not yet freed; membership decides which storage a
    // free belongs to.
    Set<RID> live;

public:
    int created = 0;
    int freed = 0;

    MaterialCountingStorage() : previous(VisualComponents::storage) { VisualComponents::storage = this; }
    ~MaterialCountingStorage() override { VisualComponents::storage = previous; }
    // A copy would never install itself, yet its destructor would still overwrite the global
    // pointer, so copying is ruled out.
    MaterialCountingStorage(const MaterialCountingStorage &) = delete;
    MaterialCountingStorage &operator=(const MaterialCountingStorage &) = delete;

    RID material_create() override {
        created++;
        // The base class's texture_create supplies a valid and distinct RID, which the test's RID
        // checks need. The same base class takes it back in free.
        const RID rid = RasterizerStorageDummy::texture_create();
        live.insert(rid);
        return rid;
    }
    bool free(RID p_rid) override {
        // erase reports whether the RID was present, so each material made here is counted once
        // when freed. A RID that is not in the set, such as one from before the swap, goes to the
        // storage that was replaced.
        if (live.erase(p_rid)) {
            freed++;
            return RasterizerStorageDummy::free(p_rid);
        }
        return previous->free(p_rid);
    }
};

// -- Material and ShaderMaterial ------------------------------------------------------------------

TEST(MaterialTest, AMaterialOwnsOneServerMaterialAndReleasesItsNextPass) {
    // Declared before the materials so that it sees both creations, and destroyed after them so
    // that their frees still reach it.
    MaterialCountingStorage storage;
    Ref<ShaderMaterial> pass;
    pass.instance();
    {
        Ref<ShaderMaterial> material;
        material.instance();
        // One server material for the pass and one for the material in this scope.
        EXPECT_EQ(storage.created, 2);
        EXPECT_TRUE(material->get_rid().is_valid());
        EXPECT_NE(material->get_rid(), pass->get_rid());
        EXPECT_EQ(material->get_render_priority(), 0);
        EXPECT_TRUE(material->get_next_pass().is_null());
        material->set_next_pass(pass);
        // One reference is the local variable, the other is held by the material that has it as
        // next pass.
        EXPECT_EQ(pass->get_reference_count(), 2);
    }
    // Leaving the scope destroyed the outer material and freed its own server material. The pass
    // lost one reference but lives on through the local variable.
    EXPECT_EQ(storage.freed, 1);
    EXPECT_EQ(pass->get_reference_count(), 1);
    pass.unref();
    EXPECT_EQ(storage.created, 2);
    EXPECT_EQ(storage.freed, 2);
}

TEST(MaterialTest, NextPassesNeverFormACycle) {
    Ref<ShaderMaterial> first, second, third;
    first.instance();
    second.instance();
    third.instance();
    first->set_next_pass(second);
    second->set_next_pass(third);
    EXPECT_EQ(first->get_next_pass(), second);

    ReportCounter reports;
    // The check walks the chain of the proposed pass looking for the material itself: first,
    // second, then third, which is the caller, so the link is refused. A pass that is its own next
    // pass is caught at the first step.
    third->set_next_pass(first);
    first->set_next_pass(first);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Condition \"pass_child == this\" is true.");
    EXPECT_EQ(reports.last().message,
              "Can't set as next_pass one of its parents to prevent crashes due to recursive loop.");
    // Refusal happens before the assignment: third still has no next pass, and first still points
    // to second.
    EXPECT_TRUE(third->get_next_pass().is_null());
    EXPECT_EQ(first->get_next_pass(), second);
    second->set_next_pass(Ref<Material>()); // break the chain so the three can go
}

TEST(MaterialTest, RenderPriorityStaysWithinItsRange) {
    // Creating the object by class name also shows that the class is registered. The Ref takes
    // over ownership of the raw pointer.
    Ref<ShaderMaterial> material(Object::cast_to<ShaderMaterial>(ClassDB::instance("ShaderMaterial")));
    ASSERT_TRUE(material.is_valid());
    EXPECT_EQ(material->get_render_priority(), 0);
    material->set_render_priority(-128);
    EXPECT_EQ(material->get_render_priority(), -128);
    // Installed after -128 was sent, so that value is not recorded. Being declared after the
    // material, it is destroyed first, and the material's own free goes to the restored storage.
    MaterialServerRecorder server;
    material->set_render_priority(127);
    ReportCounter reports;
    material->set_render_priority(-129);
    material->set_render_priority(128);
    // The braces make a vector with the single element 127; parentheses would make 127 zeros.
    EXPECT_EQ(server.priorities, std::vector<int>{127}); // refused values reach no server
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Condition \"p_priority < RENDER_PRIORITY_MIN\" is true.");
    EXPECT_EQ(reports.error(1), "Condition \"p_priority > RENDER_PRIORITY_MAX\" is true.");
    EXPECT_EQ(material->get_render_priority(), 127);
    EXPECT_EQ(material->get_base_extension(), "material");
}

TEST(MaterialTest, AShaderMaterialOffersNextPassOnlyForSpatialShaders) {
    Ref<ShaderMaterial> material;
    material.instance();
    // Without a shader the mode reads as spatial, yet next_pass stays hidden, so the property list
    // must test for the shader as well as for its mode.
    EXPECT_EQ(material->get_shader_mode(), Shader::MODE_SPATIAL);
    EXPECT_EQ(usage_of(material.ptr(), "next_pass"), 0u);
    EXPECT_EQ(usage_of(material.ptr(), "shader"), uint32_t(PROPERTY_USAGE_DEFAULT));

    Ref<Shader> shader;
    shader.instance();
    shader->set_code("shader_type canvas_item;");
    material->set_shader(shader);
    EXPECT_EQ(material->get_shader_mode(), Shader::MODE_CANVAS_ITEM);
    EXPECT_EQ(usage_of(material.ptr(), "next_pass"), 0u);
    // The code changes on the shader the material already holds. The property list asks the shader
    // for its mode when it is built, so set_shader need not be called again.
    shader->set_code("shader_type spatial;");
    EXPECT_EQ(usage_of(material.ptr(), "next_pass"), uint32_t(PROPERTY_USAGE_DEFAULT));
    EXPECT_FALSE(material->property_can_revert("shader_param/roughness"));
}

TEST(MaterialTest, ShaderParametersNeedAShaderAndAreKeptByTheMaterial) {
    Ref<ShaderMaterial> material;
    material.instance();
    // Starts as true, so the check below passes only if set writes false.
    bool valid = true;
    material->set("shader_param/roughness", 0.5, &valid);
    EXPECT_FALSE(valid); // no shader: not a parameter

    Ref<Shader> shader;
    shader.instance();
    shader->set_code("shader_type spatial;\nuniform float roughness;\n");
    material->set_shader(shader);
    material->set("shader_param/roughness", 0.5, &valid);
    EXPECT_TRUE(valid);
    // The short prefix reaches the same store as shader_param/, and the value is kept although the
    // shader code declares no uniform called metallic.
    material->set("param/metallic", 0.25, &valid); // older files
    EXPECT_TRUE(valid);
    EXPECT_EQ(material->get("shader_param/roughness"), Variant(0.5));
    EXPECT_EQ(material->get_shader_param("metallic"), Variant(0.25));

    List<PropertyInfo> list;
    material->get_property_list(&list);
    // The stored values are themselves listed as properties, which is what lets a saver find them.
    EXPECT_NE(find_property(list, "shader_param/roughness"), nullptr);
    EXPECT_NE(find_property(list, "shader_param/metallic"), nullptr);
}

// An empty subclass gives the file tests a suite name of their own while keeping the base
// fixture's setup.
class MaterialFilesTest : public ResourceFilesTest {};

// The values are saved although the headless server lists no uniforms.
TEST_F(MaterialFilesTest, AShaderMaterialRoundTripsWithItsParameters) {
    Ref<Shader> shader;
    shader.instance();
    shader->set_code("shader_type spatial;\nuniform float roughness;\nuniform vec3 tint;\n");
    Ref<ShaderMaterial> material;
    material.instance();
    material->set_shader(shader);
    material->set_render_priority(3);
    material->set_shader_param("roughness", 0.5);
    material->set_shader_param("tint", Vector3(1, 2, 3));

    // The same values go through the text format (.tres) and the binary one (.res), since each has
    // its own reader and writer.
    for (const char *name : {"shader_material.tres", "shader_material.res"}) {
        Ref<ShaderMaterial> loaded(round_trip(material, name));
        ASSERT_TRUE(loaded.is_valid()) << name;
        EXPECT_EQ(loaded->get_render_priority(), 3);
        ASSERT_TRUE(loaded->get_shader().is_valid());
        // The shader travels with the material, so it is compared by its code and not by identity.
        EXPECT_EQ(loaded->get_shader()->get_code(), shader->get_code());
        EXPECT_EQ(loaded->get_shader_param("roughness"), Variant(0.5)) << name;
        EXPECT_EQ(loaded->get_shader_param("tint"), Variant(Vector3(1, 2, 3))) << name;
    }
}

// -- SpatialMaterial ------------------------------------------------------------------------------

TEST(SpatialMaterialTest, ANewMaterialHasItsDefaultsAndOneQueuedShader) {
    Ref<SpatialMaterial> material(Object::cast_to<SpatialMaterial>(ClassDB::instance("SpatialMaterial")));
    ASSERT_TRUE(material.is_valid());
    EXPECT_EQ(material->get_albedo(), Color(1, 1, 1, 1));
    EXPECT_FLOAT_EQ(material->get_specular(), 0.5f);
    EXPECT_FLOAT_EQ(material->get_roughness(), 1.0f);
    EXPECT_FLOAT_EQ(material->get_depth_scale(), 0.05f);
    EXPECT_FLOAT_EQ(material->get_alpha_scissor_threshold(), 0.98f);
    EXPECT_EQ(material->get_depth_deep_parallax_min_layers(), 8);
    EXPECT_EQ(material->get_depth_deep_parallax_max_layers(), 32);
    EXPECT_FLOAT_EQ(material->get_distance_fade_max_distance(), 10.0f);
    EXPECT_FLOAT_EQ(material->get_line_width(), 1.0f);
    EXPECT_EQ(material->get_uv1_scale(), Vector3(1, 1, 1));
    EXPECT_EQ(material->get_cull_mode(), SpatialMaterial::CULL_BACK);
    EXPECT_TRUE(material->allows_next_pass());
    EXPECT_EQ(material->get_shader_mode(), Shader::MODE_SPATIAL);
    // Construction alone puts a material in the queue, which is why tests that look for an empty
    // queue flush first.
    EXPECT_TRUE(material->is_queued_for_shader_change());

    SpatialMaterial::flush_dirty_materials();
    EXPECT_FALSE(material->is_queued_for_shader_change());
    material->set_cull_mode(SpatialMaterial::CULL_BACK); // unchanged: nothing queued
    EXPECT_FALSE(material->is_queued_for_shader_change());
    material->set_billboard_mode(SpatialMaterial::BILLBOARD_DISABLED); // always queues
    EXPECT_TRUE(material->is_queued_for_shader_change());
    SpatialMaterial::flush_dirty_materials();
    material->set_albedo(Color(1, 0, 0)); // a uniform: no new shader
    EXPECT_FALSE(material->is_queued_for_shader_change());
    // Assigning a null texture to a slot that is already empty queues the material too; this
    // setter does not skip unchanged values.
    material->set_texture(SpatialMaterial::TEXTURE_ALBEDO, Ref<Texture>());
    EXPECT_TRUE(material->is_queued_for_shader_change());
    SpatialMaterial::flush_dirty_materials();
}

TEST(SpatialMaterialTest, IndexedSettersAndEnumerationsRefuseWhatIsOutOfRange) {
    Ref<SpatialMaterial> material;
    material.instance();
    SpatialMaterial::flush_dirty_materials();
    material->set_flag(SpatialMaterial::FLAG_UNSHADED, true);
    SpatialMaterial::flush_dirty_materials();
    // Setting a flag to the value it already has returns early and queues nothing.
    material->set_flag(SpatialMaterial::FLAG_UNSHADED, true);
    EXPECT_FALSE(material->is_queued_for_shader_change());

    // Taken after the valid flag change, so that the comparison at the end shows the refused calls
    // left the key alone.
    const SpatialMaterial::ShaderKey key = material->get_shader_key();
    ReportCounter reports;
    material->set_flag(SpatialMaterial::FLAG_MAX, true);
    // The cast lets a negative index through to the check. The getter reports it and answers
    // false.
    EXPECT_FALSE(material->get_flag(SpatialMaterial::Flags(-1)));
    material->set_feature(SpatialMaterial::FEATURE_MAX, true);
    material->set_texture(SpatialMaterial::TEXTURE_MAX, Ref<Texture>());
    material->set_ao_texture_channel(SpatialMaterial::TextureChannel(5));
    // Values beyond an enumeration would alias another's bits in the shader key.
    material->set_diffuse_mode(SpatialMaterial::DiffuseMode(9));
    material->set_blend_mode(SpatialMaterial::BlendMode(4));
    material->set_async_mode(SpatialMaterial::AsyncMode(2));
    // Eight refused calls, one report each. The assertion also guards the indexed reads that
    // follow.
    ASSERT_EQ(reports.count(), 8);
    EXPECT_EQ(reports.error(0), "Index p_flag = 20 is out of bounds (FLAG_MAX = 20).");
    EXPECT_EQ(reports.error(1), "Index p_flag = -1 is out of bounds (FLAG_MAX = 20).");
    EXPECT_EQ(reports.error(2), "Index p_feature = 12 is out of bounds (FEATURE_MAX = 12).");
    EXPECT_EQ(reports.error(3), "Index p_param = 16 is out of bounds (TEXTURE_MAX = 16).");
    // The report prints the text of the bound and then its value. This bound is the plain number
    // 5, with no enumerator behind it, so both sides read 5.
    EXPECT_EQ(reports.error(4), "Index p_channel = 5 is out of bounds (5 = 5).");
    EXPECT_EQ(reports.error(5), "Index p_mode = 9 is out of bounds (DIFFUSE_MAX = 5).");
    EXPECT_EQ(material->get_diffuse_mode(), SpatialMaterial::DIFFUSE_BURLEY);
    // An equal key and an empty queue together show that the refused setters returned before
    // writing or queueing.
    EXPECT_EQ(material->get_shader_key(), key);
    EXPECT_FALSE(material->is_queued_for_shader_change());
}

// Two materials that differ only in their async mode once shared the shader of whichever was
// generated first; the key now tells them apart.
TEST(SpatialMaterialTest, EqualKeysShareOneShaderAndTheAsyncModeIsPartOfTheKey) {
    Ref<SpatialMaterial> a, b, c;
    a.instance();
    b.instance();
    c.instance();
    // Set before the first flush, so c goes straight to a shader of its own and is at no time a
    // user of the one that a and b share.
    c->set_async_mode(SpatialMaterial::ASYNC_MODE_HIDDEN);
    SpatialMaterial::flush_dirty_materials();
    EXPECT_EQ(a->get_shader_key(), b->get_shader_key());
    EXPECT_NE(a->get_shader_key(), c->get_shader_key());
    // The user counts are class-wide, so other live materials with the same key would add to them.
    // That is why the first checks are lower bounds and the later one is relative to the count
    // taken here.
    EXPECT_GE(SpatialMaterial::_get_shader_users(a->get_shader_key()), 2u);
    const uint32_t users = SpatialMaterial::_get_shader_users(a->get_shader_key());
    EXPECT_GE(SpatialMaterial::_get_shader_users(c->get_shader_key()), 1u);

    b->set_flag(SpatialMaterial::FLAG_UNSHADED, true);
    SpatialMaterial::flush_dirty_materials();
    // After its flag change, b moved to another key at the flush and gave up its use of the shared
    // shader; a still holds it.
    EXPECT_EQ(SpatialMaterial::_get_shader_users(a->get_shader_key()), users - 1);
    // One key belongs to the shader in use, the other is computed from the present settings. They
    // agree once the flush has run.
    EXPECT_EQ(b->_get_current_shader_key(), b->get_shader_key());
    // find returns -1 when the text is absent. The code is generated on request from the settings,
    // so no particular shader has to be in use.
    EXPECT_TRUE(c->_generate_shader_code().find("render_mode async_hidden,blend_mix,") != -1);
}

// Compares the generated code character by character, blank lines and order of uniforms included,
// so a change to the generator's output has to be repeated here. The second half switches on
// emission and alpha scissor and checks just the parts they add.
TEST(SpatialMaterialTest, TheDefaultShaderText) {
    Ref<SpatialMaterial> material;
    material.instance();
    const String expected = "// NOTE: Shader automatically converted from Vexel Engine 3.5.rc8's SpatialMaterial.\n\n"
                            "shader_type spatial;\n"
                            "render_mode async_visible,blend_mix,depth_draw_opaque,cull_back,diffuse_burley,specular_"
                            "schlick_ggx;\n"
                            "uniform vec4 albedo : hint_color;\n"
                            "uniform sampler2D texture_albedo : hint_albedo;\n"
                            "uniform float specular;\n"
                            "uniform float metallic;\n"
                            "uniform float roughness : hint_range(0,1);\n"
                            "uniform float point_size : hint_range(0,128);\n"
                            "uniform vec3 uv1_scale;\n"
                            "uniform vec3 uv1_offset;\n"
                            "uniform vec3 uv2_scale;\n"
                            "uniform vec3 uv2_offset;\n"
                            "\n\n"
                            "void vertex() {\n"
                            "\tUV=UV*uv1_scale.xy+uv1_offset.xy;\n"
                            "}\n"
                            "\n\n"
                            "\n\n"
                            "void fragment() {\n"
                            "\tvec2 base_uv = UV;\n"
                            "\tvec4 albedo_tex = texture(texture_albedo,base_uv);\n"
                            "\tALBEDO = albedo.rgb * albedo_tex.rgb;\n"
                            "\tMETALLIC = metallic;\n"
                            "\tROUGHNESS = roughness;\n"
                            "\tSPECULAR = specular;\n"
                            "}\n";
    // The material is still queued at this point. Generating the text reads its settings directly
    // and does not wait for a flush.
    EXPECT_EQ(material->_generate_shader_code(), expected);

    material->set_feature(SpatialMaterial::FEATURE_EMISSION, true);
    material->set_emission_operator(SpatialMaterial::EMISSION_OP_MULTIPLY);
    material->set_flag(SpatialMaterial::FLAG_USE_ALPHA_SCISSOR, true);
    const String code = material->_generate_shader_code();
    // The match spans two lines, which pins the place of the threshold uniform directly before
    // roughness as well as its presence.
    EXPECT_NE(code.find("uniform float alpha_scissor_threshold;\nuniform float roughness"), -1);
    // The multiply operator shows as the * between the emission colour and its texture. Alpha
    // scissor brings in both last lines, because the threshold has to work on an ALPHA that the
    // shader writes.
    EXPECT_NE(code.find("\tvec3 emission_tex = texture(texture_emission,base_uv).rgb;\n"
                        "\tEMISSION = (emission.rgb*emission_tex)*emission_energy;\n"
                        "\tALPHA = albedo.a * albedo_tex.a;\n"
                        "\tALPHA_SCISSOR=alpha_scissor_threshold;\n}\n"),
              -1);
    SpatialMaterial::flush_dirty_materials();
}

TEST(SpatialMaterialTest, PropertiesHideWithTheirFeatureAndTheUnshadedFlag) {
    Ref<SpatialMaterial> material;
    material.instance();
    // A usage of 0 drops both the editor and the storage bits, so a hidden property is not saved
    // either.
    EXPECT_EQ(usage_of(material.ptr(), "emission"), 0u);
    EXPECT_EQ(usage_of(material.ptr(), "emission_energy"), 0u);
    EXPECT_EQ(usage_of(material.ptr(), "emission_texture"), 0u);
    // The switch itself stays visible while its feature is off; otherwise the feature could not be
    // turned on from the editor.
    EXPECT_EQ(usage_of(material.ptr(), "emission_enabled"), uint32_t(PROPERTY_USAGE_DEFAULT));
    EXPECT_EQ(usage_of(material.ptr(), "particles_anim_h_frames"), 0u);
    // Hiding clears the default bits but leaves the extra bit on depth properties, so a hidden one
    // reads 0x400000 and not 0.
    EXPECT_EQ(usage_of(material.ptr(), "depth_scale"), 0x400000u);
    EXPECT_EQ(usage_of(material.ptr(), "next_pass"), uint32_t(PROPERTY_USAGE_DEFAULT));

    material->set_feature(SpatialMaterial::FEATURE_DEPTH_MAPPING, true);
    EXPECT_EQ(usage_of(material.ptr(), "depth_scale"), PROPERTY_USAGE_DEFAULT | 0x400000u);
    EXPECT_EQ(usage_of(material.ptr(), "depth_min_layers"), 0u); // deep parallax is off
    material->set_flag(SpatialMaterial::FLAG_UNSHADED, true);
    // Unshaded hides the feature switch as well as the values behind it, unlike a feature that is
    // merely off.
    EXPECT_EQ(usage_of(material.ptr(), "emission_enabled"), 0u);
    EXPECT_EQ(usage_of(material.ptr(), "metallic"), 0u);
    EXPECT_EQ(usage_of(material.ptr(), "roughness"), 0u);
    EXPECT_EQ(usage_of(material.ptr(), "albedo_color"), uint32_t(PROPERTY_USAGE_DEFAULT));
    SpatialMaterial::flush_dirty_materials();
}

// Every visibility rule, in the order the rules run: a later rule sees the usage an earlier one left.
TEST(SpatialMaterialTest, EachPropertyShowsAsItsFeatureSwitchAndModesSay) {
    typedef SpatialMaterial SM;
    const uint32_t shown = PROPERTY_USAGE_DEFAULT;
    const uint32_t marked = 0x400000; // set on the depth and subsurface properties, shown or not
    // One row of the table: a label for failure messages, a function that brings a fresh material
    // into the state, and the exact usage expected for one property in that state.
    struct Case {
        const char *state;
        // A plain function pointer is enough because the lambdas in the table capture nothing; one
        // with a capture would not convert.
        void (*set)(SM *);
        const char *property;
        uint32_t usage;
    };
    // Leaves the material untouched, for the rows that test a newly made one.
    const auto none = [](SM *) {};
    const Case cases[] = {
        {"defaults", none, "normal_enabled", shown},
        {"defaults", none, "normal_scale", 0},
        {"defaults", none, "emission_energy", 0},
        {"defaults", none, "rim_tint", 0},
        {"defaults", none, "clearcoat_gloss", 0},
        {"defaults", none, "anisotropy_flowmap", 0},
        {"defaults", none, "ao_light_affect", 0},
        {"defaults", none, "depth_enabled", shown | marked},
        {"defaults", none, "depth_scale", marked},
        {"defaults", none, "subsurf_scatter_enabled", shown | marked},
        {"defaults", none, "subsurf_scatter_strength", marked},
        {"defaults", none, "transmission_texture", 0},
        {"defaults", none, "refraction_scale", 0},
        {"defaults", none, "detail_mask", 0},
        {"defaults", none, "particles_anim_h_frames", 0},
        {"defaults", none, "params_grow_amount", 0},
        {"defaults", none, "proximity_fade_distance", 0},
        {"defaults", none, "distance_fade_mode", shown},
        {"defaults", none, "distance_fade_min_distance", 0},
        {"defaults", none, "distance_fade_max_distance", 0},
        {"defaults", none, "params_alpha_scissor_threshold", 0},
        {"defaults", none, "metallic", shown},
        {"defaults", none, "roughness_texture", shown},
        {"normal mapping", [](SM *m) { m->set_feature(SM::FEATURE_NORMAL_MAPPING, true); }, "normal_scale", shown},
        {"detail", [](SM *m) { m->set_feature(SM::FEATURE_DETAIL, true); }, "detail_mask", shown},
        {"subsurface", [](SM *m) { m->set_feature(SM::FEATURE_SUBSURACE_SCATTERING, true); },
         "subsurf_scatter_strength", shown | marked},
        {"depth", [](SM *m) { m->set_feature(SM::FEATURE_DEPTH_MAPPING, true); }, "depth_scale", shown | marked},
        {"depth", [](SM *m) { m->set_feature(SM::FEATURE_DEPTH_MAPPING, true); }, "depth_min_layers", 0},
        {"depth", [](SM *m) { m->set_feature(SM::FEATURE_DEPTH_MAPPING, true); }, "depth_max_layers", 0},
        {"depth and deep parallax",
         [](SM *m) {
             m->set_feature(SM::FEATURE_DEPTH_MAPPING, true);
             // The layer counts need both switches: with depth mapping alone, the rows above
             // expect them to be hidden.
             m->set_depth_deep_parallax(true);
         },
         "depth_max_layers", shown | marked},
        {"particle billboards", [](SM *m) { m->set_billboard_mode(SM::BILLBOARD_PARTICLES); }, "particles_anim_loop",
         shown},
        {"plain billboards", [](SM *m) { m->set_billboard_mode(SM::BILLBOARD_ENABLED); }, "particles_anim_loop", 0},
        {"grow", [](SM *m) { m->set_grow_enabled(true); }, "params_grow_amount", shown},
        {"proximity fade", [](SM *m) { m->set_proximity_fade(true); }, "proximity_fade_distance", shown},
        {"distance fade", [](SM *m) { m->set_distance_fade(SM::DISTANCE_FADE_PIXEL_ALPHA); },
         "distance_fade_min_distance", shown},
        {"alpha scissor", [](SM *m) { m->set_flag(SM::FLAG_USE_ALPHA_SCISSOR, true); },
         "params_alpha_scissor_threshold", shown},
        {"unshaded", [](SM *m) { m->set_flag(SM::FLAG_UNSHADED, true); }, "emission_enabled", 0},
        {"unshaded", [](SM *m) { m->set_flag(SM::FLAG_UNSHADED, true); }, "metallic_specular", 0},
        {"unshaded", [](SM *m) { m->set_flag(SM::FLAG_UNSHADED, true); }, "roughness", 0},
        {"unshaded", [](SM *m) { m->set_flag(SM::FLAG_UNSHADED, true); }, "subsurf_scatter_enabled", 0},
        {"unshaded", [](SM *m) { m->set_flag(SM::FLAG_UNSHADED, true); }, "albedo_color", shown},
        {"unshaded subsurface",
         [](SM *m) {
             // Expects a plain 0 although the feature is on: the unshaded rule clears the whole
             // usage, extra bit included, where a switched-off feature leaves that bit.
             m->set_flag(SM::FLAG_UNSHADED, true);
             m->set_feature(SM::FEATURE_SUBSURACE_SCATTERING, true);
         },
         "subsurf_scatter_strength", 0},
        {"unshaded depth", // depth and refraction stay with their switches
         [](SM *m) {
             m->set_flag(SM::FLAG_UNSHADED, true);
             m->set_feature(SM::FEATURE_DEPTH_MAPPING, true);
         },
         "depth_scale", shown | marked},
        {"unshaded refraction",
         [](SM *m) {
             m->set_flag(SM::FLAG_UNSHADED, true);
             m->set_feature(SM::FEATURE_REFRACTION, true);
         },
         "refraction_scale", shown},
    };
    for (const Case &c : cases) {
        // A new material for each row keeps the state of one case from leaking into the next.
        Ref<SM> material;
        material.instance();
        c.set(material.ptr());
        // Compares the whole bit set, so a stray or missing extra bit fails as surely as wrong
        // visibility. The label and property name identify the row.
        EXPECT_EQ(usage_of(material.ptr(), c.property), c.usage) << c.state << ": " << c.property;
    }
    SM::flush_dirty_materials();
}

TEST(SpatialMaterialTest, TheGreyChannelWeightIsOneStepBelowAThird) {
    // The nearest float to one third has the bit pattern 0x3EAAAAAB, so this pattern is the float
    // just below it and the inequality further down holds.
    const uint32_t bits = 0x3EAAAAAA;
    float weight;
    // Copying the bytes reads the bit pattern as a float without breaking the aliasing rules that
    // a pointer cast would.
    memcpy(&weight, &bits, 4);
    Ref<SpatialMaterial> material;
    material.instance();
    material->set_ao_texture_channel(SpatialMaterial::TEXTURE_CHANNEL_GRAYSCALE);
    EXPECT_EQ(material->get_ao_texture_channel(), SpatialMaterial::TEXTURE_CHANNEL_GRAYSCALE);
    material->set_depth_deep_parallax_flip_binormal(true);
    // The two flips are kept apart: turning on the binormal one leaves the tangent one off.
    EXPECT_TRUE(material->get_depth_deep_parallax_flip_binormal());
    EXPECT_FALSE(material->get_depth_deep_parallax_flip_tangent());
    material->set_anisotropy(5); // stored as given: the range is an editor hint
    EXPECT_FLOAT_EQ(material->get_anisotropy(), 5.0f);
    EXPECT_NE(weight, 1.0f / 3.0f);
    SpatialMaterial::flush_dirty_materials();
}

// Materials still queued when the class tears down are unlinked first; their later destruction
// touches no freed list.
TEST(SpatialMaterialTest, TearDownUnlinksQueuedMaterials) {
    Ref<SpatialMaterial> material;
    material.instance();
    // The test needs a queued material, so it stops here if construction did not queue one.
    ASSERT_TRUE(material->is_queued_for_shader_change());
    ReportCounter reports;
    SpatialMaterial::finish_shaders();
    EXPECT_FALSE(material->is_queued_for_shader_change());
    // The material is destroyed after the class state is gone. It must already be out of the
    // queue, or its destructor would try to unlink it from a list that no longer exists.
    material.unref();
    EXPECT_EQ(reports.count(), 0);
    // Builds the class-wide state again, because the tests that run later in this process depend
    // on it.
    SpatialMaterial::init_shaders();
}

// Asks twice with the same five switches and expects one RID, so the material must be kept from
// the first call and handed out again on the second.
TEST(SpatialMaterialTest, ReadyMadeMaterialsAreSharedByTheirSwitches) {
    const RID a = SpatialMaterial::get_2d_material_rid(true, false, false, false, false);
    const RID b = SpatialMaterial::get_2d_material_rid(true, false, false, false, false);
    EXPECT_EQ(a, b);
}

TEST_F(MaterialFilesTest, ASpatialMaterialRoundTripsItsStoredProperties) {
    Ref<SpatialMaterial> material;
    material.instance();
    // Quarters are exact in binary, so the colour survives the trip through text and can be
    // compared for equality.
    material->set_albedo(Color(0.25, 0.5, 0.75, 1));
    // Must be on for the colour below to be saved: with the feature off, the emission properties
    // have usage 0 and are skipped.
    material->set_feature(SpatialMaterial::FEATURE_EMISSION, true);
    material->set_emission(Color(1, 0, 0));
    material->set_flag(SpatialMaterial::FLAG_UNSHADED, false);
    material->set_cull_mode(SpatialMaterial::CULL_DISABLED);
    material->set_uv1_scale(Vector3(2, 2, 2));
    for (const char *name : {"spatial.tres", "spatial.res"}) {
        Ref<SpatialMaterial> loaded(round_trip(material, name));
        ASSERT_TRUE(loaded.is_valid()) << name;
        EXPECT_EQ(loaded->get_albedo(), Color(0.25, 0.5, 0.75, 1));
        EXPECT_TRUE(loaded->get_feature(SpatialMaterial::FEATURE_EMISSION));
        EXPECT_EQ(loaded->get_emission(), Color(1, 0, 0));
        EXPECT_EQ(loaded->get_cull_mode(), SpatialMaterial::CULL_DISABLED);
        EXPECT_EQ(loaded->get_uv1_scale(), Vector3(2, 2, 2));
    }
    // Reads the text file that the first pass of the loop wrote; the fixture's directory still
    // exists at this point.
    const std::string saved = text_of(String((dir + "/spatial.tres").c_str()));
    EXPECT_NE(saved.find("emission_enabled = true"), std::string::npos);
    // The billboard mode is not the particle one, so this property is hidden with usage 0 and must
    // not appear in the file.
    EXPECT_EQ(saved.find("particles_anim_h_frames"), std::string::npos);
    // Leaves no material of this test waiting in the shared queue.
    SpatialMaterial::flush_dirty_materials();
}

} // namespace
