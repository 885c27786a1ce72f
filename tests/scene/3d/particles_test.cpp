/*
 * Checks the state a Particles node keeps by itself: its defaults, the values it refuses, its list
 * of draw passes, its internal processing for one-shot systems and its configuration warning. Most
 * tests use a node outside the tree; only the one-shot test adds it, because it needs a frame to
 * be processed. Refusals are read from a ReportCounter, in the order of the calls that caused
 * them.
 */
#include "scene/3d/particles.h"

#include <gtest/gtest.h>

#include "core/object/class_db.h"
#include "scene/resources/particles_material.h"
#include "scene/resources/primitive_meshes.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

// The headless particle storage keeps nothing and never reports emission. What the node keeps and
// decides is tested here.

namespace {

class ParticlesTest : public SceneTreeTest {};

// True only if the property is listed and marked for storage. A missing name and a listed but
// unstored property both give false.
bool listed(Object *p_object, const char *p_name) {
    List<PropertyInfo> list;
    p_object->get_property_list(&list);
    for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
        if (e->get().name == p_name) {
            return (e->get().usage & PROPERTY_USAGE_STORAGE) != 0;
        }
    }
    return false;
}

TEST_F(ParticlesTest, ANewNodeOwnsItsSystemAndRefusesBadCounts) {
    Particles *node = Object::cast_to<Particles>(ClassDB::instance("Particles"));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->get_base(), node->get_particles_rid());
    EXPECT_EQ(node->get_visibility_aabb(), AABB(Vector3(-4, -4, -4), Vector3(8, 8, 8)));
    EXPECT_EQ(node->get_aabb(), AABB());
    EXPECT_FALSE(node->is_emitting()); // asked of the storage
    EXPECT_FALSE(node->is_processing_internal());

    ReportCounter reports;
    // Five bad calls follow, each adding one report, so the indices 0 to 4 below match the call
    // order. The count is asserted before the reports are indexed.
    node->set_amount(0);
    node->set_lifetime(0);
    node->set_draw_passes(0);
    // With a single draw pass only index 0 exists, so 1 is the first index past the end.
    node->set_draw_pass_mesh(1, Ref<Mesh>());
    EXPECT_TRUE(node->get_draw_pass_mesh(-1).is_null());
    ASSERT_EQ(reports.count(), 5);
    EXPECT_EQ(reports.reports()[0].message, "Amount of particles cannot be smaller than 1.");
    EXPECT_EQ(reports.reports()[1].message, "Particles lifetime must be greater than 0.");
    EXPECT_EQ(reports.reports()[2].error, "Condition \"p_count < 1\" is true.");
    EXPECT_EQ(reports.reports()[3].error, "Index p_pass = 1 is out of bounds (draw_passes.size() = 1).");
    EXPECT_EQ(reports.reports()[4].error, "Index p_pass = -1 is out of bounds (draw_passes.size() = 1).");
    // The refused values changed nothing: amount, lifetime and pass count still have their
    // defaults.
    EXPECT_EQ(node->get_amount(), 8);
    EXPECT_EQ(node->get_lifetime(), 1.0f);
    EXPECT_EQ(node->get_draw_passes(), 1);
    memdelete(node);
}

TEST_F(ParticlesTest, DrawPassesKeepTheirMeshesAndListOnlyTheUsedOnes) {
    Particles *node = memnew(Particles);
    node->set_draw_passes(4);
    Ref<Mesh> meshes[4];
    for (int i = 0; i < 4; i++) {
        meshes[i] = Ref<Mesh>(memnew(CubeMesh));
        node->set_draw_pass_mesh(i, meshes[i]);
    }
    // Shrinking from 4 to 2 drops the meshes at indices 2 and 3. Growing again gives empty slots
    // there, while index 1 keeps its mesh.
    node->set_draw_passes(2);
    // Property names count from 1 and indices from 0, so draw_pass_2 is index 1, the last one in
    // use.
    EXPECT_TRUE(listed(node, "draw_pass_2"));
    EXPECT_FALSE(listed(node, "draw_pass_3"));
    node->set_draw_passes(4);
    EXPECT_EQ(node->get_draw_pass_mesh(1), meshes[1]);
    EXPECT_TRUE(node->get_draw_pass_mesh(2).is_null());
    node->set_draw_passes(6); // beyond the property's range, but taken
    EXPECT_EQ(node->get_draw_passes(), 6);
    memdelete(node);
}

TEST_F(ParticlesTest, AOneShotSystemStopsWatchingOnceTheServerReportsItOver) {
    Particles *node = memnew(Particles);
    node->set_one_shot(true);
    EXPECT_FALSE(node->is_processing_internal()); // the storage reports no emission
    node->set_emitting(true);
    // Emitting in one-shot mode switches internal processing on, so that the node can notice the
    // end. The next frame finds no emission reported and switches it off again.
    EXPECT_TRUE(node->is_processing_internal());
    root()->add_child(node);
    frame();
    EXPECT_FALSE(node->is_processing_internal());
}

TEST_F(ParticlesTest, TheWarningListsAMissingMeshAndAMissingProcessMaterial) {
    Particles *node = memnew(Particles);
    // Each problem adds a "- " entry with no words and a newline joins them, so two problems read
    // "- \n- ". Setting the mesh and then the material removes one entry each.
    EXPECT_EQ(node->get_configuration_warning(), "- \n- ");
    node->set_draw_pass_mesh(0, Ref<Mesh>(memnew(CubeMesh)));
    EXPECT_EQ(node->get_configuration_warning(), "- ");
    Ref<ParticlesMaterial> material;
    material.instance();
    node->set_process_material(material);
    EXPECT_EQ(node->get_configuration_warning(), "");
    material->set_param(ParticlesMaterial::PARAM_ANIM_SPEED, 1); // animated without a fit material
    EXPECT_EQ(node->get_configuration_warning(), "- ");
    memdelete(node);
}

} // namespace
