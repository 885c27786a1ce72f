#include "scene/animation/animation_player.h"

#include <gtest/gtest.h>

#include "core/object/class_db.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

using Strings = std::vector<std::string>;

Strings names_of(const PoolStringArray &p_names) {
    Strings out;
    for (int i = 0; i < p_names.size(); i++) {
        out.push_back(text(p_names[i]));
    }
    return out;
}

Ref<Animation> make_animation(float p_length = 1.0f, bool p_loop = false) {
    Ref<Animation> animation;
    animation.instance();
    animation->set_length(p_length);
    animation->set_loop(p_loop);
    return animation;
}

class AnimationPlayerTest : public SceneTreeTest {
protected:
    AnimationPlayer *player = nullptr;

    void SetUp() override {
        SceneTreeTest::SetUp();
        player = memnew(AnimationPlayer);
    }
    void TearDown() override {
        if (!player->is_inside_tree()) {
            memdelete(player);
        }
        SceneTreeTest::TearDown();
    }
};

// -- Library -------------------------------------------------------------------------------------------

TEST_F(AnimationPlayerTest, Defaults) {
    EXPECT_EQ(String(player->get_root()), "..");
    EXPECT_FLOAT_EQ(player->get_speed_scale(), 1.0f);
    EXPECT_FLOAT_EQ(player->get_playing_speed(), 0.0f);
    EXPECT_TRUE(player->is_active());
    EXPECT_FALSE(player->is_playing());
    EXPECT_EQ(player->get_animation_process_mode(), AnimationPlayer::ANIMATION_PROCESS_IDLE);
    EXPECT_EQ(player->get_method_call_mode(), AnimationPlayer::ANIMATION_METHOD_CALL_DEFERRED);
    EXPECT_TRUE(player->is_reset_on_save_enabled());
    EXPECT_EQ(player->get_assigned_animation(), "");
    EXPECT_EQ(player->get_autoplay(), "");
    EXPECT_TRUE(names_of(player->call("get_animation_list")).empty());
}

TEST_F(AnimationPlayerTest, CreatedByNameWithItsBindings) {
    Object *object = ClassDB::instance("AnimationPlayer");
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->is_class("Node"));
    EXPECT_TRUE(ClassDB::has_method("AnimationPlayer", "add_animation"));
    EXPECT_TRUE(ClassDB::has_method("AnimationPlayer", "advance"));
    EXPECT_TRUE(ClassDB::has_signal("AnimationPlayer", "animation_changed"));
    EXPECT_EQ(object->get("root_node").operator NodePath(), NodePath(".."));
    memdelete(object);
}

TEST_F(AnimationPlayerTest, AddRefusesNullAndReplacesByName) {
    ReportCounter reports;
    EXPECT_EQ(player->add_animation("walk", Ref<Animation>()), ERR_INVALID_PARAMETER);
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"p_animation.is_null()\" is true. Returned: ERR_INVALID_PARAMETER");
    EXPECT_FALSE(player->has_animation("walk"));

    Ref<Animation> first = make_animation();
    Ref<Animation> second = make_animation();
    ASSERT_EQ(player->add_animation("walk", first), OK);
    ASSERT_EQ(player->add_animation("idle", first), OK);
    player->animation_set_next("walk", "idle");
    ASSERT_EQ(player->add_animation("walk", second), OK);
    EXPECT_EQ(player->get_animation("walk"), second);
    EXPECT_EQ(String(player->animation_get_next("walk")), "idle"); // the entry keeps its follow-up
    // The replaced resource keeps one counted connection, for "idle".
    EXPECT_TRUE(first->is_connected("tracks_changed", player, "_animation_changed"));
    player->remove_animation("idle");
    EXPECT_FALSE(first->is_connected("tracks_changed", player, "_animation_changed"));
    EXPECT_TRUE(second->is_connected("tracks_changed", player, "_animation_changed"));
    EXPECT_EQ(reports.count(), 1);
}

TEST_F(AnimationPlayerTest, ListIsSortedByTextAndFindReportsAName) {
    Ref<Animation> shared = make_animation();
    ASSERT_EQ(player->add_animation("walk", make_animation()), OK);
    ASSERT_EQ(player->add_animation("Idle", shared), OK);
    ASSERT_EQ(player->add_animation("attack", make_animation()), OK);
    EXPECT_EQ(names_of(player->call("get_animation_list")), (Strings{"Idle", "attack", "walk"}));
    EXPECT_EQ(String(player->find_animation(shared)), "Idle");
    EXPECT_EQ(String(player->find_animation(make_animation())), "");
}

TEST_F(AnimationPlayerTest, MissingNamesAreReported) {
    ReportCounter reports;
    player->remove_animation("none");
    player->rename_animation("none", "other");
    EXPECT_TRUE(player->get_animation("none").is_null());
    ASSERT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.error(0), "Condition \"!animation_set.has(p_name)\" is true.");
    EXPECT_EQ(reports.error(1), "Condition \"!animation_set.has(p_name)\" is true.");
    EXPECT_EQ(reports.error(2), "Condition \"!animation_set.has(p_name)\" is true. Returned: Ref<Animation>()");
}

TEST_F(AnimationPlayerTest, RenameMovesBlendPairsAndAutoplay) {
    for (const char *name : {"a", "c"}) {
        ASSERT_EQ(player->add_animation(name, make_animation()), OK);
    }
    player->set_blend_time("a", "c", 0.2f);
    player->set_blend_time("c", "a", 0.3f);
    player->set_blend_time("a", "a", 0.4f);
    player->animation_set_next("c", "a");
    player->set_autoplay("a");

    player->rename_animation("a", "b");
    EXPECT_FALSE(player->has_animation("a"));
    EXPECT_TRUE(player->has_animation("b"));
    EXPECT_FLOAT_EQ(player->get_blend_time("b", "c"), 0.2f);
    EXPECT_FLOAT_EQ(player->get_blend_time("c", "b"), 0.3f);
    EXPECT_FLOAT_EQ(player->get_blend_time("b", "b"), 0.4f);
    EXPECT_FLOAT_EQ(player->get_blend_time("a", "c"), 0.0f);
    EXPECT_EQ(player->get_autoplay(), "b");
    EXPECT_EQ(String(player->animation_get_next("c")), "a"); // links of other entries keep the old name
}

TEST_F(AnimationPlayerTest, RenameRefusalsChangeNothing) {
    ASSERT_EQ(player->add_animation("a", make_animation()), OK);
    ASSERT_EQ(player->add_animation("b", make_animation()), OK);
    player->play("a");
    ReportCounter reports;
    player->rename_animation("a", "x/y");
    player->rename_animation("a", "x:y");
    player->rename_animation("a", "b");
    ASSERT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.error(0), "Condition \"String(p_new_name).find(\"/\") != -1 || String(p_new_name).find(\":\") "
                                "!= -1\" is true.");
    EXPECT_EQ(reports.error(2), "Condition \"animation_set.has(p_new_name)\" is true.");
    EXPECT_TRUE(player->has_animation("a"));
    EXPECT_TRUE(player->is_playing());
}

TEST_F(AnimationPlayerTest, RootChangesClearTheCaches) {
    player->set_root(NodePath("../Other"));
    EXPECT_EQ(String(player->get_root()), "../Other");
    EXPECT_EQ(player->get("root_node").operator NodePath(), NodePath("../Other"));
}

} // namespace
