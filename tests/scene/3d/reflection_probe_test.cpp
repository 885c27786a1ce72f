/*
 * Exercises a reflection probe through its setters, its named properties and, in one test, the
 * instance record held by the visual server. Each test makes its own probe, keeps it out of the
 * tree and frees it by hand. The offset is limited by the extents, so changing either can alter it
 * and the order of the two calls matters. The probe's box follows from both.
 */
#include "scene/3d/reflection_probe.h"

#include <gtest/gtest.h>

#include "servers/visual/visual_server_globals.h"
#include "servers/visual/visual_server_scene.h"
#include "tests/scene/scene_test_utils.h"

namespace {

class ReflectionProbeTest : public SceneTreeTest {};

// On each axis the offset is held 0.01 short of the extent and keeps its sign. With an extent of
// 1, an offset of 10 becomes 0.99 and -10 becomes -0.99, while -0.98 is inside and stays.
TEST_F(ReflectionProbeTest, ExtentsStayAboveTheMinimumAndHoldTheOriginOffset) {
    struct Case {
        const char *name;
        Vector3 extents_before;
        Vector3 offset_before;
        bool set_extents_last; // otherwise the offset is set last
        Vector3 value;
        Vector3 extents;
        Vector3 offset;
    };
    const Case cases[] = {
        {"offset past every face", Vector3(1, 1, 1), Vector3(), false, Vector3(10, -10, 0.5f), Vector3(1, 1, 1),
         Vector3(0.99f, -0.99f, 0.5f)},
        {"negative offset inside the box", Vector3(1, 1, 1), Vector3(), false, Vector3(-0.3f, 0, -0.98f),
         Vector3(1, 1, 1), Vector3(-0.3f, 0, -0.98f)},
        {"shrinking pulls the offset in", Vector3(1, 1, 1), Vector3(0.9f, 0, 0), true, Vector3(0.5f, 0.5f, 0.5f),
         Vector3(0.5f, 0.5f, 0.5f), Vector3(0.49f, 0, 0)},
        {"shrinking keeps the offset's sign", Vector3(1, 1, 1), Vector3(0, -0.9f, 0), true, Vector3(2, 0.5f, 2),
         Vector3(2, 0.5f, 2), Vector3(0, -0.49f, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ReflectionProbe *probe = memnew(ReflectionProbe);
        // Extents go first, because the offset is limited against the extents in force when it is
        // set. The starting offsets fit their box, so they reach the step under test unchanged.
        probe->set_extents(c.extents_before);
        probe->set_origin_offset(c.offset_before);
        if (c.set_extents_last) {
            probe->set_extents(c.value);
        } else {
            probe->set_origin_offset(c.value);
        }
        for (int a = 0; a < 3; a++) {
            EXPECT_FLOAT_EQ(probe->get_extents()[a], c.extents[a]) << "axis " << a;
            EXPECT_FLOAT_EQ(probe->get_origin_offset()[a], c.offset[a]) << "axis " << a;
        }
        memdelete(probe);
    }
}

TEST_F(ReflectionProbeTest, FlatAxesLeaveTheOffsetAHairFromZero) {
    ReflectionProbe *probe = memnew(ReflectionProbe);
    probe->set_origin_offset(Vector3(0.5f, 0.5f, 0.5f));
    // The offset was set to 0.5 under the default extents of 1, so this one change must raise the
    // flat axes to 0.01 and limit the offset again. On y the limit is 4.99, so 0.5 stays.
    probe->set("extents", Vector3(0, 5, -2));
    EXPECT_EQ(probe->get_extents(), Vector3(0.01f, 5, 0.01f));
    // The float 0.01 is a little below the double 0.01: the limit on a flat axis is about
    // -2.2e-10, and a positive offset is pulled down to it rather than to 0.
    const double limit = double(0.01f) - 0.01;
    EXPECT_NEAR(limit, -2.235e-10, 1e-12);
    EXPECT_FLOAT_EQ(probe->get_origin_offset().x, float(limit));
    EXPECT_FLOAT_EQ(probe->get_origin_offset().y, 0.5f);
    EXPECT_FLOAT_EQ(probe->get_origin_offset().z, float(limit));
    memdelete(probe);
}

TEST_F(ReflectionProbeTest, TheBoxRunsFromTheNegatedOffsetToTheExtents) {
    ReflectionProbe *probe = memnew(ReflectionProbe);
    EXPECT_EQ(probe->get_aabb(), AABB(Vector3(), Vector3(1, 1, 1)));
    probe->set_extents(Vector3(2, 2, 2));
    probe->set_origin_offset(Vector3(1, 0, 0));
    // On x the box runs from -1 to 2, a size of 3; on y and z the offset is 0, so it runs from 0
    // to 2.
    EXPECT_EQ(probe->get_aabb(), AABB(Vector3(-1, 0, 0), Vector3(3, 2, 2)));
    EXPECT_EQ(probe->get_faces(VisualInstance::FACES_SOLID).size(), 0);
    const VisualServerScene::Instance *instance = VisualComponents::scene->instance_owner.get(probe->get_instance());
    EXPECT_EQ(instance->base, probe->get_probe_rid());
    memdelete(probe);
}

// Values go in by property name and come out through the getters, so a name bound to the wrong
// setter shows up. Negative intensity and distance come back as given, not raised to 0.
TEST_F(ReflectionProbeTest, SettingsAreKeptAsGivenThroughTheirProperties) {
    ReflectionProbe *probe = memnew(ReflectionProbe);
    probe->set("intensity", -3.0f);
    probe->set("max_distance", -1.0f);
    probe->set("update_mode", ReflectionProbe::UPDATE_ALWAYS);
    probe->set("cull_mask", 5);
    probe->set("box_projection", true);
    probe->set("enable_shadows", true);
    probe->set("interior_ambient_color", Color(0.2f, 0.3f, 0.4f, 1));
    probe->set("interior_ambient_energy", 2.0f);
    probe->set("interior_ambient_contrib", 0.25f);
    EXPECT_FLOAT_EQ(probe->get_intensity(), -3.0f);
    EXPECT_FLOAT_EQ(probe->get_max_distance(), -1.0f);
    EXPECT_EQ(probe->get_update_mode(), ReflectionProbe::UPDATE_ALWAYS);
    EXPECT_EQ(probe->get_cull_mask(), 5u);
    EXPECT_TRUE(probe->is_box_projection_enabled());
    EXPECT_TRUE(probe->are_shadows_enabled());
    EXPECT_EQ(probe->get_interior_ambient(), Color(0.2f, 0.3f, 0.4f, 1));
    EXPECT_FLOAT_EQ(probe->get_interior_ambient_energy(), 2.0f);
    EXPECT_FLOAT_EQ(probe->get_interior_ambient_probe_contribution(), 0.25f);
    memdelete(probe);
}

// The usage flags must follow the probe's current state, so the same three properties are queried
// on one probe before and after the switch.
TEST_F(ReflectionProbeTest, InteriorAmbientIsHiddenUntilTheProbeIsInterior) {
    ReflectionProbe *probe = memnew(ReflectionProbe);
    const char *ambient[] = {"interior_ambient_color", "interior_ambient_energy", "interior_ambient_contrib"};
    for (const char *name : ambient) {
        EXPECT_EQ(usage_of(probe, name), 1048581u) << name;
    }
    probe->set_as_interior(true);
    for (const char *name : ambient) {
        EXPECT_EQ(usage_of(probe, name), uint32_t(PROPERTY_USAGE_DEFAULT)) << name;
    }
    EXPECT_EQ(usage_of(probe, "interior_enable"), uint32_t(PROPERTY_USAGE_DEFAULT));
    memdelete(probe);
}

} // namespace
