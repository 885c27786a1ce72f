/*
 * Checks what the particles node itself keeps and decides: defaults, refused values, changes to
 * its process material, its draw command, when internal processing runs, and its configuration
 * warnings. Because the storage reports no emission, a one-shot burst counts as over at the first
 * frame after it starts, which lets the processing test see both the start and the stop without
 * waiting. Tests that need drawing or processing put the node under the root and call frame(); the
 * others work on a node outside the tree.
 */
#include "scene/2d/particles_2d.h"

#include <gtest/gtest.h>

#include "core/object/class_db.h"
#include "scene/resources/particles_material.h"
#include "tests/scene/2d/sprite_test_utils.h"
#include "tests/test_utils/report_counter.h"

// The headless particle storage keeps nothing: a system is an empty RID that never reports
// emission. What the node keeps and decides is tested here.

namespace {

class Particles2DTest : public SpriteTreeTest {};

TEST_F(Particles2DTest, ANewNodeKeepsItsDefaultsWithProcessingOff) {
    // Creating the node by name also checks that the class is registered; the cast gives null if
    // it is not.
    Particles2D *node = Object::cast_to<Particles2D>(ClassDB::instance("Particles2D"));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->get_amount(), 8);
    EXPECT_EQ(node->get_lifetime(), 1.0f);
    EXPECT_EQ(node->get_visibility_rect(), Rect2(-100, -100, 200, 200));
    EXPECT_TRUE(node->get_use_local_coordinates());
    EXPECT_TRUE(node->get_fractional_delta());
    EXPECT_EQ(node->get_draw_order(), Particles2D::DRAW_ORDER_INDEX);
    EXPECT_FALSE(node->is_processing_internal());
    EXPECT_FALSE(node->is_transform_notification_enabled());
    EXPECT_FALSE(node->is_emitting()); // asked of the stub storage

    // The counter is made after the getters above, so the two reports it sees come from the two
    // refused setters.
    ReportCounter reports;
    node->set_amount(0);
    node->set_lifetime(-1);
    EXPECT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.reports()[0].message, "Amount of particles cannot be smaller than 1.");
    EXPECT_EQ(reports.reports()[1].message, "Particles lifetime must be greater than 0.");
    EXPECT_EQ(node->get_amount(), 8);
    EXPECT_EQ(node->get_lifetime(), 1.0f);

    node->set_speed_scale(-2); // forwarded unchanged
    EXPECT_EQ(node->get_speed_scale(), -2.0f);
    // With global coordinates the node has to hear about its own movement, so this setter also
    // switches transform notifications on.
    node->set_use_local_coordinates(false);
    EXPECT_TRUE(node->is_transform_notification_enabled());
    memdelete(node);
}

TEST_F(Particles2DTest, AThreeDimensionalDefaultMaterialIsMadePlanar) {
    Particles2D *node = memnew(Particles2D);
    struct Case {
        Vector3 gravity;
        bool disable_z;
        Vector3 expected_gravity;
        bool expected_disable_z;
    };
    // A material counts as an untouched 3D default when its gravity is exactly (0, -9.8, 0) and z
    // is enabled. Then gravity becomes 98 along +y and z is disabled. Failing either condition, as
    // -9.81 or an already disabled z does, leaves the material as it was given.
    const Case cases[] = {
        {Vector3(0, -9.8f, 0), false, Vector3(0, 98, 0), true},
        {Vector3(0, -9.81f, 0), false, Vector3(0, -9.81f, 0), false},
        {Vector3(0, -9.8f, 0), true, Vector3(0, -9.8f, 0), true},
    };
    for (const Case &c : cases) {
        Ref<ParticlesMaterial> material;
        material.instance();
        material->set_gravity(c.gravity);
        material->set_flag(ParticlesMaterial::FLAG_DISABLE_Z, c.disable_z);
        node->set_process_material(material);
        // The node holds the same material object, so the conversion changes the caller's material
        // and not a copy.
        EXPECT_EQ(node->get_process_material(), material);
        EXPECT_EQ(material->get_gravity(), c.expected_gravity);
        EXPECT_EQ(material->get_flag(ParticlesMaterial::FLAG_DISABLE_Z), c.expected_disable_z);
    }
    node->set_process_material(Ref<Material>());
    EXPECT_TRUE(node->get_process_material().is_null());
    memdelete(node);
}

TEST_F(Particles2DTest, ADrawAddsTheSystemWithItsTextures) {
    Particles2D *node = memnew(Particles2D);
    Ref<ImageTexture> texture = blank_texture(4, 4);
    Ref<ImageTexture> normal = blank_texture(4, 4);
    node->set_texture(texture);
    node->set_normal_map(normal);
    root()->add_child(node);
    // The command list is filled by drawing, so a frame has to pass before the item is inspected.
    frame();
    const RasterizerCanvas::Item *item = VisualComponents::canvas->canvas_item_owner.get(node->get_canvas_item());
    ASSERT_EQ(item->commands.size(), 1);
    ASSERT_EQ(item->commands[0]->type, RasterizerCanvas::Item::Command::TYPE_PARTICLES);
    // The cast is valid because the assertion above has stopped the test for another command type.
    const auto *command = static_cast<const RasterizerCanvas::Item::CommandParticles *>(item->commands[0]);
    EXPECT_EQ(command->particles, node->get_particles_rid());
    EXPECT_EQ(command->texture, texture->get_rid());
    EXPECT_EQ(command->normal_map, normal->get_rid());
    root()->remove_child(node);
    memdelete(node);
}

TEST_F(Particles2DTest, ProcessingRunsOnlyWhileAOneShotBurstMayStillEmit) {
    Particles2D *node = memnew(Particles2D);
    root()->add_child(node);
    node->set_one_shot(true); // the server does not report emission: nothing to watch
    EXPECT_FALSE(node->is_processing_internal());
    node->set_emitting(true);
    EXPECT_TRUE(node->is_processing_internal());
    frame(); // the server reports the burst over
    EXPECT_FALSE(node->is_processing_internal());
    // The burst is started again so that switching one-shot off has running processing to stop.
    node->set_emitting(true);
    node->set_one_shot(false);
    EXPECT_FALSE(node->is_processing_internal());
    node->set_one_shot(true);
    node->set_emitting(true);
    // Stopping the emission by hand also ends the watch, without waiting for a frame.
    node->set_emitting(false);
    EXPECT_FALSE(node->is_processing_internal());
    root()->remove_child(node);
    memdelete(node);
}

TEST_F(Particles2DTest, WarningsAskForAProcessMaterialAndASheetMaterial) {
    Particles2D *node = memnew(Particles2D);
    // A single "- " stands for one warning, and an empty string for none.
    EXPECT_EQ(text(node->get_configuration_warning()), "- ");
    Ref<ParticlesMaterial> process;
    process.instance();
    node->set_process_material(process);
    EXPECT_EQ(text(node->get_configuration_warning()), "");
    // A non-zero animation speed needs a canvas material with particle animation on, so the
    // warning returns until one is set.
    process->set_param(ParticlesMaterial::PARAM_ANIM_SPEED, 0.5);
    EXPECT_EQ(text(node->get_configuration_warning()), "- ");
    Ref<CanvasItemMaterial> sheet;
    sheet.instance();
    sheet->set_particles_animation(true);
    node->set_material(sheet);
    EXPECT_EQ(text(node->get_configuration_warning()), "");
    memdelete(node);
}

} // namespace
