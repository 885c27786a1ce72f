#ifndef VEXEL_TESTS_SCENE_ANIMATION_GRAPH_TEST_UTILS_H
#define VEXEL_TESTS_SCENE_ANIMATION_GRAPH_TEST_UTILS_H

// The smallest scene an animation graph test runs in: p_parent -> "Holder" -> {"Target" (Node2D),
// "Player" (one animation "spin" of one value track, so every weight vector has one entry)}.
// The tree under test goes into the holder, with "../Player" as its player.

#include "scene/2d/node_2d.h"
#include "scene/animation/animation_player.h"

inline Node *add_graph_test_holder(Node *p_parent) {
    Node *holder = memnew(Node);
    holder->set_name("Holder");
    p_parent->add_child(holder);
    Node2D *target = memnew(Node2D);
    target->set_name("Target");
    holder->add_child(target);
    AnimationPlayer *player = memnew(AnimationPlayer);
    player->set_name("Player");
    holder->add_child(player);
    Ref<Animation> animation(memnew(Animation));
    animation->set_length(1);
    const int track = animation->add_track(Animation::TYPE_VALUE);
    animation->track_set_path(track, NodePath("Target:rotation"));
    animation->track_insert_key(track, 0, 0.0f);
    EXPECT_EQ(player->add_animation("spin", animation), OK);
    return holder;
}

#endif // VEXEL_TESTS_SCENE_ANIMATION_GRAPH_TEST_UTILS_H
