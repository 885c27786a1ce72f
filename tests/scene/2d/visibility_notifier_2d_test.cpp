/*
 * Drives a VisibilityEnabler2D inside a live scene tree and checks what it switches off and on as
 * it moves between a point outside the view and one inside it. The scene is built under a detached
 * parent and enters the tree in one go, so the enabler meets it complete. From then on each move
 * is followed by one frame() before anything is read. The last test uses no tree and covers the
 * flag accessors alone.
 */
#include "scene/2d/visibility_notifier_2d.h"

#include <gtest/gtest.h>

#include "scene/2d/animated_sprite.h"
#include "scene/2d/particles_2d.h"
#include "scene/2d/physics_body_2d.h"
#include "scene/animation/animation_player.h"
#include "tests/scene/2d/sprite_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

const Vector2 OFF_SCREEN(5000, 5000);
const Vector2 ON_SCREEN(100, 100);

// The parent owns the node from here on; a test frees it by hand only after taking it out with
// remove_child.
template <class T> T *child(Node *p_parent, const char *p_name) {
    T *node = memnew(T);
    node->set_name(p_name);
    p_parent->add_child(node);
    return node;
}

// The mode is set before the body joins its parent, so it is settled by the time an enabler
// searches the scene.
RigidBody2D *body(Node *p_parent, const char *p_name, RigidBody2D::Mode p_mode) {
    RigidBody2D *b = memnew(RigidBody2D);
    b->set_name(p_name);
    b->set_mode(p_mode);
    p_parent->add_child(b);
    return b;
}

class VisibilityEnabler2DTest : public SpriteTreeTest {};

} // namespace

TEST_F(VisibilityEnabler2DTest, OffScreenTheGatheredNodesOfItsSceneAreSwitchedOff) {
    Node2D *scene = memnew(Node2D);
    RigidBody2D *rigid = body(scene, "Rigid", RigidBody2D::MODE_RIGID);
    RigidBody2D *character = body(scene, "Character", RigidBody2D::MODE_CHARACTER);
    RigidBody2D *still = body(scene, "Static", RigidBody2D::MODE_STATIC);
    RigidBody2D *under_still = body(still, "UnderStatic", RigidBody2D::MODE_RIGID); // still searched
    AnimationPlayer *player = child<AnimationPlayer>(scene, "Player");
    AnimatedSprite *sprite = child<AnimatedSprite>(scene, "Sprite");
    sprite->play();
    Particles2D *particles = child<Particles2D>(scene, "Particles");
    particles->set_emitting(true);
    // Nothing inside a scene instanced here is touched.
    Node2D *instanced = child<Node2D>(scene, "Instanced");
    // Only the filename sets this node apart from a plain Node2D; nothing is loaded from the path.
    instanced->set_filename("res://sub.tscn");
    RigidBody2D *inside_instance = body(instanced, "Inside", RigidBody2D::MODE_RIGID);
    VisibilityEnabler2D *enabler = child<VisibilityEnabler2D>(scene, "Enabler");
    // Placed before entering the tree, so the nodes are expected to be off right after add_child,
    // with no frame in between.
    enabler->set_position(OFF_SCREEN);
    root()->add_child(scene);

    // Rigid, Character, UnderStatic, Player, Sprite and Particles make six; Static and Inside are
    // left out.
    EXPECT_EQ(enabler->get_watched_count(), 6);
    EXPECT_FALSE(enabler->is_watching(still));
    EXPECT_FALSE(enabler->is_watching(inside_instance));
    EXPECT_TRUE(rigid->is_sleeping());
    EXPECT_TRUE(character->is_sleeping());
    EXPECT_TRUE(under_still->is_sleeping());
    EXPECT_FALSE(still->is_sleeping());
    EXPECT_FALSE(inside_instance->is_sleeping());
    EXPECT_FALSE(player->is_active());
    EXPECT_FALSE(sprite->is_playing());
    EXPECT_TRUE(enabler->is_watching(particles)); // (the headless server keeps no emitting state to read)

    enabler->set_position(ON_SCREEN);
    frame();
    // Fatal on failure, because the checks below mean nothing unless the move was noticed.
    ASSERT_TRUE(enabler->is_on_screen());
    EXPECT_FALSE(rigid->is_sleeping());
    EXPECT_TRUE(player->is_active());
    EXPECT_TRUE(sprite->is_playing());

    // The flags are read at each switch: sprites left alone from now on.
    enabler->set_enabler(VisibilityEnabler2D::ENABLER_PAUSE_ANIMATED_SPRITES, false);
    enabler->set_position(OFF_SCREEN);
    frame();
    EXPECT_TRUE(rigid->is_sleeping());
    EXPECT_FALSE(player->is_active());
    EXPECT_TRUE(sprite->is_playing());

    // A watched node that leaves while off screen is switched on again and forgotten.
    scene->remove_child(rigid);
    // The body was asleep a moment ago and no frame has run, so the waking happens during the
    // removal itself.
    EXPECT_FALSE(rigid->is_sleeping());
    EXPECT_FALSE(enabler->is_watching(rigid));
    // remove_child handed the body back to the test. The nodes still under scene are not freed
    // here.
    memdelete(rigid);

    // The enabler leaving while off screen switches every watched node back on.
    scene->remove_child(enabler);
    EXPECT_FALSE(character->is_sleeping());
    EXPECT_TRUE(player->is_active());
    EXPECT_EQ(enabler->get_watched_count(), 0);
    // The enabler hears of a leaving node through this connection, so it has to go together with
    // the watch list.
    EXPECT_FALSE(character->is_connected("tree_exiting", enabler, "_node_removed"));
    memdelete(enabler);
}

TEST_F(VisibilityEnabler2DTest, TheParentsProcessingStopsAfterItsReadyUntilOnScreen) {
    Node2D *parent = memnew(Node2D);
    parent->set_process(true);
    // Physics processing is switched on as a control: its flag stays off, so it must survive while
    // the other kind stops.
    parent->set_physics_process(true);
    VisibilityEnabler2D *enabler = child<VisibilityEnabler2D>(parent, "Enabler");
    // This flag starts out false, as the last test reads through process_parent, so it is set
    // before the enabler enters the tree.
    enabler->set_enabler(VisibilityEnabler2D::ENABLER_PARENT_PROCESS, true);
    enabler->set_position(OFF_SCREEN);
    root()->add_child(parent);
    EXPECT_FALSE(parent->is_processing());
    EXPECT_TRUE(parent->is_physics_processing()); // that flag is off

    enabler->set_position(ON_SCREEN);
    frame();
    EXPECT_TRUE(parent->is_processing());
    enabler->set_position(OFF_SCREEN);
    frame();
    EXPECT_FALSE(parent->is_processing());
}

TEST_F(VisibilityEnabler2DTest, EnablerIndicesOutsideTheSixFlagsAreRefused) {
    VisibilityEnabler2D *enabler = memnew(VisibilityEnabler2D);
    ReportCounter reports;
    enabler->set_enabler(VisibilityEnabler2D::Enabler(6), true);
    enabler->set_enabler(VisibilityEnabler2D::Enabler(-1), true);
    // The getter refuses the index too and answers false, which adds the third report to the two
    // from the setters.
    EXPECT_FALSE(enabler->is_enabler_enabled(VisibilityEnabler2D::Enabler(6)));
    ASSERT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.error(0), "Index p_enabler = 6 is out of bounds (ENABLER_MAX = 6).");
    EXPECT_EQ(reports.error(1), "Index p_enabler = -1 is out of bounds (ENABLER_MAX = 6).");
    // The indexed properties reach the same flags.
    EXPECT_EQ(bool(enabler->get("process_parent")), false);
    enabler->set("process_parent", true);
    EXPECT_TRUE(enabler->is_enabler_enabled(VisibilityEnabler2D::ENABLER_PARENT_PROCESS));
    memdelete(enabler);
}
