/*
 * Checks lights at two levels: the values the node reports and the state that reached the visual
 * server. Server state is read from the instance record behind the node's instance RID, which
 * shows the base and the effective visibility. Other tests cover index checks on parameters, the
 * bounding box of each light type and the property usage that the inspector sees. Lights left
 * outside the tree are freed by the tests, and a light below a parent goes with that parent.
 */
#include "scene/3d/light.h"

#include <gtest/gtest.h>

#include "servers/visual/visual_server_globals.h"
#include "servers/visual/visual_server_scene.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Resolves the node's instance RID to the server's own record, so a test sees what was sent and
// not what the node remembers.
const VisualServerScene::Instance *server_instance(const VisualInstance *p_node) {
    return VisualComponents::scene->instance_owner.get(p_node->get_instance());
}

class LightTest : public SceneTreeTest {};

TEST_F(LightTest, TheServerLightIsTheInstanceBase) {
    OmniLight *light = memnew(OmniLight);
    EXPECT_FALSE(light->get_base().is_valid()); // set on the server directly
    // The headless storage hands out empty light RIDs; the instance gets whatever it was given.
    const VisualServerScene::Instance *instance = server_instance(light);
    EXPECT_EQ(instance->base, light->get_light_rid());
    EXPECT_EQ(light->get_faces(VisualInstance::FACES_SOLID).size(), 0);
    memdelete(light);
}

TEST_F(LightTest, ParametersAreCheckedByIndex) {
    SpotLight *light = memnew(SpotLight);
    ReportCounter reports;
    light->set_param(Light::Param(16), 3);
    light->set_param(Light::Param(-1), 3);
    EXPECT_FLOAT_EQ(light->get_param(Light::Param(16)), 0.0f);
    // Two refused setters and the getter, which answers 0 for the invalid index.
    ASSERT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.error(0), "Index p_param = 16 is out of bounds (PARAM_MAX = 16).");
    light->set_param(Light::PARAM_ENERGY, 2.5f);
    EXPECT_FLOAT_EQ(light->get_param(Light::PARAM_ENERGY), 2.5f);
    // The scripting property reads the same stored parameter as the typed getter.
    EXPECT_EQ(light->get("light_energy"), Variant(2.5f));
    memdelete(light);
}

TEST_F(LightTest, BoundsFollowTheLightType) {
    DirectionalLight *sun = memnew(DirectionalLight);
    OmniLight *omni = memnew(OmniLight);
    SpotLight *spot = memnew(SpotLight);
    sun->set_param(Light::PARAM_RANGE, 50);
    // The range of 50 does not enter: the directional light reports a fixed box of side 2 around
    // its origin.
    EXPECT_EQ(sun->get_aabb(), AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2)));
    // A radius of 5, the initial range, in both directions of each axis.
    EXPECT_EQ(omni->get_aabb(), AABB(Vector3(-5, -5, -5), Vector3(10, 10, 10)));
    spot->set_param(Light::PARAM_RANGE, 10);
    // The cone opens along -z: with range 10 and the initial angle of 45 degrees its half width is
    // 10 * tan 45 = 10, and z runs from -10 to 0.
    const AABB cone = spot->get_aabb(); // tan 45 degrees is 1
    EXPECT_NEAR(cone.position.x, -10, 1e-4);
    EXPECT_NEAR(cone.position.y, -10, 1e-4);
    EXPECT_FLOAT_EQ(cone.position.z, -10);
    EXPECT_NEAR(cone.size.x, 20, 1e-4);
    EXPECT_FLOAT_EQ(cone.size.z, 10);
    memdelete(sun);
    memdelete(omni);
    memdelete(spot);
}

TEST_F(LightTest, EditorOnlyLightsAreNeverShown) {
    Spatial *parent = memnew(Spatial);
    OmniLight *light = memnew(OmniLight);
    parent->add_child(light);
    light->set_editor_only(true); // outside the tree: only stored
    EXPECT_TRUE(server_instance(light)->visible);
    // Entering the tree is what applies the stored editor-only flag to the server.
    root()->add_child(parent);
    EXPECT_FALSE(server_instance(light)->visible);
    light->set_editor_only(false);
    EXPECT_TRUE(server_instance(light)->visible);
    parent->hide();
    EXPECT_FALSE(server_instance(light)->visible);
    parent->show();
    EXPECT_TRUE(server_instance(light)->visible);
    light->set_editor_only(true);
    EXPECT_FALSE(server_instance(light)->visible);
    // Showing the parent again makes the light recompute its visibility; the editor-only flag must
    // still win over the parent's state.
    parent->hide();
    parent->show();
    EXPECT_FALSE(server_instance(light)->visible);
    memdelete(parent);
}

TEST_F(LightTest, InspectorHidesSettingsThatDoNotApply) {
    // The usage value that the bake-dependent properties report while they do not apply.
    constexpr uint32_t HIDDEN = 0x100005;
    DirectionalLight *light = memnew(DirectionalLight);
    EXPECT_EQ(usage_of(light, "light_size"), HIDDEN);
    EXPECT_EQ(usage_of(light, "shadow_contact"), HIDDEN);
    // Baking everything makes the size relevant, while the contact shadow setting stays hidden.
    light->set_bake_mode(Light::BAKE_ALL);
    EXPECT_EQ(usage_of(light, "light_size"), (uint32_t)PROPERTY_USAGE_DEFAULT);
    EXPECT_EQ(usage_of(light, "shadow_contact"), HIDDEN);

    // Four splits show every offset; two hide the last two; one hides the blending settings too.
    EXPECT_EQ(usage_of(light, "directional_shadow_split_3"), (uint32_t)PROPERTY_USAGE_DEFAULT);
    light->set_shadow_mode(DirectionalLight::SHADOW_PARALLEL_2_SPLITS);
    EXPECT_EQ(usage_of(light, "directional_shadow_split_1"), (uint32_t)PROPERTY_USAGE_DEFAULT);
    EXPECT_EQ(usage_of(light, "directional_shadow_split_2"), (uint32_t)PROPERTY_USAGE_NOEDITOR);
    light->set_shadow_mode(DirectionalLight::SHADOW_ORTHOGONAL);
    EXPECT_EQ(usage_of(light, "directional_shadow_split_1"), (uint32_t)PROPERTY_USAGE_NOEDITOR);
    EXPECT_EQ(usage_of(light, "directional_shadow_blend_splits"), (uint32_t)PROPERTY_USAGE_NOEDITOR);
    // The setter does no range check, so the inspector logic has to cope with a value that matches
    // no mode.
    light->set_shadow_mode(DirectionalLight::ShadowMode(-3)); // stored as given; counts as four
    EXPECT_EQ(usage_of(light, "directional_shadow_split_3"), (uint32_t)PROPERTY_USAGE_DEFAULT);
    EXPECT_EQ(light->get_shadow_mode(), -3);
    memdelete(light);
}

} // namespace
