#include "scene/3d/skeleton.h"

#include <gtest/gtest.h>

#include "core/object/class_db.h"
#include "servers/visual/rasterizer.h"
#include "servers/visual/visual_server_globals.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// True while the visual server still holds p_skeleton; frees it when it does.
bool server_frees(RID p_skeleton) {
    return VisualComponents::storage->free(p_skeleton);
}

Skeleton *three_bones() {
    Skeleton *skeleton = memnew(Skeleton);
    for (int i = 0; i < 3; i++) {
        skeleton->add_bone("bone" + itos(i));
        skeleton->set_bone_rest(i, Transform(Basis(), Vector3(0, float(i + 1), 0)));
    }
    return skeleton;
}

TEST(SkinReferenceTest, ASkinIsRegisteredOnceAndAMissingOneIsMadeFromTheRests) {
    Skeleton *skeleton = three_bones();
    Ref<Skin> skin;
    skin.instance();
    Ref<SkinReference> first = skeleton->register_skin(skin);
    ASSERT_TRUE(first.is_valid());
    EXPECT_EQ(Ref<SkinReference>(skeleton->call("register_skin", Variant(skin.ptr()))), first);
    EXPECT_EQ(first->get_skin(), skin);
    EXPECT_EQ(first->call("get_skin"), Variant(skin.ptr()));
    EXPECT_TRUE(first->get_skeleton().is_valid());
    EXPECT_EQ(first->get_skeleton_node(), skeleton);
    EXPECT_TRUE(skin->is_connected("changed", first.ptr(), "_skin_changed"));
    EXPECT_EQ(skeleton->get_skin_reference_count(), 1);

    // Without a skin, each call makes its own: bind i follows bone i, posed by its rest's inverse.
    Ref<SkinReference> made = skeleton->register_skin(Ref<Skin>());
    Ref<SkinReference> made_again = skeleton->register_skin(Ref<Skin>());
    ASSERT_TRUE(made.is_valid());
    ASSERT_TRUE(made_again.is_valid());
    EXPECT_NE(made, made_again);
    EXPECT_NE(made->get_skin(), made_again->get_skin());
    Ref<Skin> generated = made->get_skin();
    ASSERT_EQ(generated->get_bind_count(), 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(generated->get_bind_bone(i), i);
        EXPECT_EQ(generated->get_bind_pose(i), Transform(Basis(), Vector3(0, -float(i + 1), 0)));
        EXPECT_EQ(generated->get_bind_name(i), StringName());
    }
    EXPECT_EQ(skeleton->get_skin_reference_count(), 3);
    memdelete(skeleton);
}

TEST(SkinReferenceTest, ReleasingLeavesTheSkeletonAndFreesTheServerSkeleton) {
    Skeleton *skeleton = three_bones();
    Ref<Skin> skin;
    skin.instance();
    Ref<SkinReference> skin_ref = skeleton->register_skin(skin);
    const RID rid = skin_ref->get_skeleton();
    skin_ref.unref();
    EXPECT_EQ(skeleton->get_skin_reference_count(), 0);
    EXPECT_FALSE(server_frees(rid));
    // The skin stays with its other holder, and a new registration makes a new reference.
    EXPECT_EQ(skin->get_reference_count(), 1);
    skin_ref = skeleton->register_skin(skin);
    EXPECT_EQ(skeleton->get_skin_reference_count(), 1);

    // Skeleton first: the reference still answers, and its release touches no skeleton.
    const RID second = skin_ref->get_skeleton();
    memdelete(skeleton);
    EXPECT_EQ(skin_ref->get_skeleton_node(), nullptr);
    EXPECT_EQ(skin_ref->get_skeleton(), second);
    EXPECT_EQ(skin_ref->get_skin(), skin);
    skin_ref.unref();
    EXPECT_FALSE(server_frees(second));
}

TEST(SkinReferenceTest, KnownToScriptsButNotMadeByName) {
    EXPECT_TRUE(ClassDB::class_exists("SkinReference"));
    EXPECT_FALSE(ClassDB::can_instance("SkinReference"));
    EXPECT_EQ(ClassDB::get_parent_class("SkinReference"), StringName("Reference"));
    for (const char *method : {"get_skin", "get_skeleton", "_skin_changed"}) {
        EXPECT_TRUE(ClassDB::has_method("SkinReference", method, true)) << method;
    }
    EXPECT_TRUE(ClassDB::has_method("Skeleton", "register_skin", true));
}

} // namespace
