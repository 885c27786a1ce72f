#include "scene/3d/skeleton.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/config/project_settings.h"
#include "core/object/class_db.h"
#include "core/object/method_bind.h"
#include "core/object/message_queue.h"
#include "scene/resources/packed_scene.h"
#include "servers/visual_server.h"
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


// -- Pose update --------------------------------------------------------------------------------

Transform moved(float p_x, float p_y, float p_z) {
    return Transform(Basis(), Vector3(p_x, p_y, p_z));
}

// A quarter turn about Z: X goes to Y, Y to -X.
Basis quarter_turn() {
    return Basis(Vector3(0, 0, 1), float(Math_PI / 2));
}

void expect_near(const Transform &p_actual, const Basis &p_basis, const Vector3 &p_origin) {
    for (int row = 0; row < 3; row++) {
        for (int column = 0; column < 3; column++) {
            EXPECT_NEAR(p_actual.basis[row][column], p_basis[row][column], 1e-5) << row << "," << column;
        }
        EXPECT_NEAR(p_actual.origin[row], p_origin[row], 1e-5) << "origin " << row;
    }
}

Array paths(std::initializer_list<NodePath> p_paths) {
    Array array;
    for (const NodePath &path : p_paths) {
        (void)array.push_back(path);
    }
    return array;
}

void flush_queue() {
    MessageQueue::get_singleton()->flush();
}

// Bone 0 at (0, 1, 0) turned a quarter about Z; bone 1 two up from it with a custom pose one along
// X; bone 2 three up from bone 1, turned a quarter again.
//   g0 = T(0,1,0) R                                     = [R,  (0, 1, 0)]
//   g1 = g0 T(0,2,0) T(1,0,0) = [R, (0,1,0) + R(1,2,0)]  = [R,  (-2, 2, 0)]
//   g2 = g1 T(0,3,0) R        = [R R, (-2,2,0) + R(0,3,0)] = [R², (-5, 2, 0)]
Skeleton *posed_chain() {
    Skeleton *skeleton = memnew(Skeleton);
    for (int i = 0; i < 3; i++) {
        skeleton->add_bone("bone" + itos(i));
        skeleton->set_bone_parent(i, i - 1);
        skeleton->set_bone_rest(i, moved(0, float(i + 1), 0));
    }
    skeleton->set_bone_pose(0, Transform(quarter_turn(), Vector3()));
    skeleton->set_bone_pose(2, Transform(quarter_turn(), Vector3()));
    skeleton->set_bone_custom_pose(1, moved(1, 0, 0));
    return skeleton;
}

class SkeletonTest : public SceneTreeTest {};

TEST_F(SkeletonTest, GlobalPosesChainParentRestCustomAndPose) {
    Skeleton *skeleton = posed_chain();
    root()->add_child(skeleton); // poses set before entering are kept: other changes marked dirty
    const Basis half_turn = quarter_turn() * quarter_turn();
    expect_near(skeleton->get_bone_global_pose(0), quarter_turn(), Vector3(0, 1, 0));
    expect_near(skeleton->get_bone_global_pose(1), quarter_turn(), Vector3(-2, 2, 0));
    expect_near(skeleton->get_bone_global_pose(2), half_turn, Vector3(-5, 2, 0));

    // A one-update override of bone 1 to T(10,0,0) replaces its pose and carries its child:
    //   g2 = T(10,0,0) T(0,3,0) R = [R, (10, 3, 0)]; the no-override chain is unchanged.
    skeleton->set_bone_global_pose_override(1, moved(10, 0, 0), 1.0f);
    expect_near(skeleton->get_bone_global_pose(1), Basis(), Vector3(10, 0, 0));
    expect_near(skeleton->get_bone_global_pose(2), quarter_turn(), Vector3(10, 3, 0));
    expect_near(skeleton->get_bone_global_pose_no_override(1), quarter_turn(), Vector3(-2, 2, 0));
    expect_near(skeleton->get_bone_global_pose_no_override(2), half_turn, Vector3(-5, 2, 0));
    skeleton->set_bone_pose(0, skeleton->get_bone_pose(0)); // any change: the next update
    expect_near(skeleton->get_bone_global_pose(1), quarter_turn(), Vector3(-2, 2, 0));

    // Persistent (as a script passes it), it stays until cleared; half of it blends the origins.
    skeleton->call("set_bone_global_pose_override", 1, moved(10, 0, 0), 1.0f, true);
    expect_near(skeleton->get_bone_global_pose(1), Basis(), Vector3(10, 0, 0));
    skeleton->set_bone_pose(0, skeleton->get_bone_pose(0));
    expect_near(skeleton->get_bone_global_pose(1), Basis(), Vector3(10, 0, 0));
    skeleton->set_bone_global_pose_override(1, moved(10, 0, 0), 0.5f, true);
    EXPECT_NEAR(skeleton->get_bone_global_pose(1).origin.x, 4.0f, 1e-5);
    skeleton->clear_bones_global_pose_override();
    expect_near(skeleton->get_bone_global_pose(1), quarter_turn(), Vector3(-2, 2, 0));

    // Script calls with three arguments are one-update overrides.
    skeleton->call("set_bone_global_pose_override", 1, moved(10, 0, 0), 1.0f);
    expect_near(skeleton->get_bone_global_pose(1), Basis(), Vector3(10, 0, 0));
    skeleton->set_bone_pose(0, skeleton->get_bone_pose(0));
    expect_near(skeleton->get_bone_global_pose(1), quarter_turn(), Vector3(-2, 2, 0));
}

TEST_F(SkeletonTest, DisabledBonesRestsAndCustomPoses) {
    Skeleton *skeleton = posed_chain();
    root()->add_child(skeleton);
    // Bone 0 without its rest: g0 = R, and its children follow: g1 = [R, (-2, 1, 0)].
    skeleton->set_bone_disable_rest(0, true);
    skeleton->set_bone_pose(0, skeleton->get_bone_pose(0)); // the switch alone marks nothing
    expect_near(skeleton->get_bone_global_pose(0), quarter_turn(), Vector3());
    expect_near(skeleton->get_bone_global_pose(1), quarter_turn(), Vector3(-2, 1, 0));
    // Disabled too, a root without its rest is the identity whatever its rest and pose.
    skeleton->set("bones/0/enabled", false);
    expect_near(skeleton->get_bone_global_pose(0), Basis(), Vector3());
    // Disabled with its rest, a bone keeps only the rest: g1 = T(0,2,0).
    skeleton->set_bone_enabled(1, false);
    expect_near(skeleton->get_bone_global_pose(1), Basis(), Vector3(0, 2, 0));

    // The identity turns a custom pose off; a NaN turns it on.
    skeleton->set_bone_enabled(1, true);
    skeleton->set_bone_custom_pose(1, Transform());
    expect_near(skeleton->get_bone_global_pose(1), Basis(), Vector3(0, 2, 0));
    skeleton->set_bone_custom_pose(1, moved(NAN, 0, 0));
    EXPECT_TRUE(std::isnan(skeleton->get_bone_global_pose(1).origin.x));
}

TEST_F(SkeletonTest, ChangesFoldIntoOneDeferredUpdate) {
    Skeleton *skeleton = memnew(Skeleton);
    root()->add_child(skeleton);
    flush_queue();
    logger->watch(skeleton, "skeleton_updated", "updated");
    event_log().clear();
    {
        // An empty skeleton updates silently.
        ReportCounter reports;
        skeleton->notification(Skeleton::NOTIFICATION_UPDATE_SKELETON);
        EXPECT_EQ(reports.count(), 0);
    }
    EXPECT_EQ(event_log().events.size(), 1u);
    event_log().clear();

    skeleton->add_bone("a");
    skeleton->set_bone_rest(0, moved(0, 1, 0));
    skeleton->set_bone_pose(0, moved(1, 0, 0));
    EXPECT_TRUE(event_log().events.empty());
    flush_queue();
    EXPECT_EQ(event_log().events, std::vector<std::string>{"updated"});
    EXPECT_EQ(skeleton->get_bone_global_pose(0), moved(1, 1, 0));

    // A getter runs a pending update at once; the queued one still arrives.
    skeleton->set_bone_pose(0, moved(2, 0, 0));
    EXPECT_EQ(skeleton->get_bone_global_pose(0), moved(2, 1, 0));
    flush_queue();
    EXPECT_EQ(event_log().events.size(), 3u);

    // Outside the tree a pose is only stored.
    root()->remove_child(skeleton);
    skeleton->set_bone_pose(0, moved(3, 0, 0));
    EXPECT_EQ(skeleton->get_bone_global_pose(0), moved(2, 1, 0));
    EXPECT_EQ(skeleton->get_bone_pose(0), moved(3, 0, 0));
    memdelete(skeleton);
}

TEST_F(SkeletonTest, BoneNamesAndIndicesAreChecked) {
    Skeleton *skeleton = three_bones();
    root()->add_child(skeleton);
    const struct {
        const char *name;
        const char *condition;
    } refused[] = {
            {"", "p_name == \"\" || p_name.find(\":\") != -1 || p_name.find(\"/\") != -1"},
            {"arm:left", "p_name == \"\" || p_name.find(\":\") != -1 || p_name.find(\"/\") != -1"},
            {"arm/left", "p_name == \"\" || p_name.find(\":\") != -1 || p_name.find(\"/\") != -1"},
            {"bone1", "bones[i].name == p_name"},
    };
    for (const auto &c : refused) {
        ReportCounter reports;
        skeleton->add_bone(c.name);
        ASSERT_EQ(reports.count(), 1) << c.name;
        EXPECT_EQ(reports.last().error, std::string("Condition \"") + c.condition + "\" is true.");
    }
    EXPECT_EQ(skeleton->get_bone_count(), 3);
    {
        ReportCounter reports;
        skeleton->set_bone_name(0, "bone2");
        skeleton->set_bone_parent(1, -2);
        skeleton->set_bone_parent(1, 1);
        EXPECT_EQ(skeleton->get_bone_parent(7), -1);
        EXPECT_EQ(skeleton->get_bone_rest(-1), Transform());
        ASSERT_EQ(reports.count(), 5);
        EXPECT_EQ(reports.reports()[1].error, "Condition \"p_parent != -1 && (p_parent < 0)\" is true.");
        EXPECT_EQ(reports.reports()[2].error, "Condition \"p_bone == p_parent\" is true.");
        EXPECT_EQ(reports.reports()[3].error, "Index p_bone = 7 is out of bounds (bones.size() = 3).");
        EXPECT_EQ(reports.reports()[3].function, "get_bone_parent");
    }
    skeleton->set_bone_name(0, "root");
    EXPECT_EQ(skeleton->find_bone("root"), 0);
    EXPECT_EQ(skeleton->find_bone("bone0"), -1);
    EXPECT_EQ(skeleton->get_bone_parent(0), -1);
}

// -- Parent graphs from files and scripts ---------------------------------------------------------

TEST_F(SkeletonTest, ACycleIsBrokenWhereItClosesAndEveryWalkEnds) {
    Skeleton *skeleton = three_bones();
    root()->add_child(skeleton);
    flush_queue();
    logger->watch(skeleton, "skeleton_updated", "updated");
    event_log().clear();
    // 0 -> 1 -> 2 -> 0: the walk from bone 0 closes the loop at bone 2, which becomes the root.
    skeleton->set_bone_parent(0, 1);
    skeleton->set_bone_parent(1, 2);
    skeleton->set_bone_parent(2, 0);
    {
        ReportCounter reports;
        flush_queue();
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().error, "Skeleton parenthood graph is cyclic");
        EXPECT_EQ(reports.last().function, "_update_process_order");
    }
    EXPECT_EQ(event_log().events, std::vector<std::string>{"updated"});
    EXPECT_EQ(skeleton->get_bone_parent(2), -1);
    EXPECT_EQ(skeleton->get_bone_parent(1), 2);
    EXPECT_EQ(skeleton->get_bone_parent(0), 1);
    // Rests (0,1,0), (0,2,0), (0,3,0) chained from bone 2: 3, 5 and 6 up.
    EXPECT_EQ(skeleton->get_bone_global_pose(2), moved(0, 3, 0));
    EXPECT_EQ(skeleton->get_bone_global_pose(1), moved(0, 5, 0));
    EXPECT_EQ(skeleton->get_bone_global_pose(0), moved(0, 6, 0));

    // Walks up the parents end on a cycle even before any rebuild.
    skeleton->set_bone_parent(2, 0);
    EXPECT_EQ(skeleton->get_physical_bone_parent(0), nullptr);
    {
        ReportCounter reports;
        skeleton->unparent_bone_and_rest(0); // rebuilds first: the cycle is broken at bone 2 again
        EXPECT_EQ(reports.count(), 1);
    }
    EXPECT_EQ(skeleton->get_bone_parent(0), -1);
    EXPECT_EQ(skeleton->get_bone_rest(0), moved(0, 6, 0));
    {
        ReportCounter reports;
        skeleton->localize_rests();
        EXPECT_EQ(reports.count(), 0);
    }
    EXPECT_EQ(skeleton->get_bone_rest(1), moved(0, -1, 0)); // made relative to bone 2's (0, 3, 0)
}

TEST_F(SkeletonTest, AParentPastTheEndIsAcceptedThenMadeARoot) {
    Skeleton *skeleton = three_bones();
    root()->add_child(skeleton);
    skeleton->set_bone_parent(1, 0);
    skeleton->set_bone_parent(2, 9);
    EXPECT_EQ(skeleton->get_bone_parent(2), 9);
    {
        ReportCounter reports;
        EXPECT_EQ(skeleton->get_bone_global_pose(2), moved(0, 3, 0));
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().error, "Bone 2 has invalid parent: 9");
    }
    EXPECT_EQ(skeleton->get_bone_parent(2), -1);
    EXPECT_EQ(skeleton->get_bone_global_pose(1), moved(0, 3, 0));
}

TEST_F(SkeletonTest, AChainListedChildFirstIsOrderedParentsFirst) {
    // Bone i hangs from bone i + 1: the order must be the reverse of the indices.
    Skeleton *skeleton = memnew(Skeleton);
    const int count = 2000;
    for (int i = 0; i < count; i++) {
        skeleton->add_bone("b" + itos(i));
        skeleton->set_bone_rest(i, moved(0, 1, 0));
    }
    for (int i = 0; i < count - 1; i++) {
        skeleton->set_bone_parent(i, i + 1);
    }
    root()->add_child(skeleton);
    EXPECT_EQ(skeleton->get_bone_global_pose(0), moved(0, float(count), 0));
    EXPECT_EQ(skeleton->get_bone_global_pose(count - 1), moved(0, 1, 0));
}

// -- Bound nodes ----------------------------------------------------------------------------------

TEST_F(SkeletonTest, BoundNodesFollowTheirBone) {
    Skeleton *skeleton = three_bones();
    root()->add_child(skeleton);
    Spatial *first = memnew(Spatial);
    Spatial *second = memnew(Spatial);
    skeleton->add_child(first);
    skeleton->add_child(second);
    skeleton->bind_child_node_to_bone(1, first);
    skeleton->bind_child_node_to_bone(1, first);
    EXPECT_EQ(skeleton->get_bound_child_nodes_to_bone(1).size(), 1);
    skeleton->set_bone_pose(1, moved(4, 0, 0));
    flush_queue();
    EXPECT_EQ(first->get_transform(), moved(4, 2, 0));
    EXPECT_EQ(second->get_transform(), Transform());

    {
        ReportCounter reports;
        skeleton->unbind_child_node_from_bone(2, second); // nothing bound there: silent
        EXPECT_EQ(reports.count(), 0);
        skeleton->unbind_child_node_from_bone(1, second); // another node bound: the list reports
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().error, "Condition \"!p_I\" is true. Returned: false");
        skeleton->bind_child_node_to_bone(0, nullptr);
        EXPECT_EQ(reports.last().error, "Parameter \"p_node\" is null.");
    }

    // A freed bound node is reported and left out; the list keeps it.
    skeleton->bind_child_node_to_bone(1, second);
    memdelete(first);
    {
        ReportCounter reports;
        const Array bound = skeleton->get_bound_child_nodes_to_bone(1);
        ASSERT_EQ(bound.size(), 1);
        EXPECT_EQ(Object::cast_to<Node>(bound[0]), second);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().error, "Condition \"!obj\" is true. Continuing.");
        skeleton->notification(Skeleton::NOTIFICATION_UPDATE_SKELETON);
        EXPECT_EQ(reports.count(), 2);
        EXPECT_EQ(reports.last().function, "_notification");
    }
    EXPECT_EQ(second->get_transform(), moved(4, 2, 0));
}

// A Spatial whose local-transform handler runs a test's action: a script bound to a bone.
class BoundProbe : public Spatial {
    VXCLASS(BoundProbe, Spatial);

protected:
    void _notification(int p_what) {
        if (p_what == NOTIFICATION_LOCAL_TRANSFORM_CHANGED && on_moved) {
            on_moved(this);
        }
    }

public:
    std::function<void(BoundProbe *)> on_moved;
    BoundProbe() { set_notify_local_transform(true); }
};

TEST_F(SkeletonTest, ABoundNodesHandlerMayChangeTheBonesBeingWalked) {
    // Bones 0 to 2 are roots resting at (0, i + 1, 0). "first" and "second" are bound to bone 0,
    // "last" to bone 2; first's handler acts once, when the update moves it.
    struct Case {
        const char *name;
        std::function<void(Skeleton *, BoundProbe *first, BoundProbe *second)> act;
        int bone_count; // after the flush
        Transform second_moved, last_moved;
    };
    const Case cases[] = {
            {"clears the bones", [](Skeleton *s, BoundProbe *, BoundProbe *) { s->clear_bones(); }, 0, Transform(),
             Transform()},
            // Growing the bones moves them in memory; the update starts again on the new bones.
            {"adds bones",
             [](Skeleton *s, BoundProbe *, BoundProbe *) {
                 for (int i = 0; i < 64; i++) {
                     s->add_bone("extra" + itos(i));
                 }
             },
             67, moved(0, 1, 0), moved(0, 3, 0)},
            // A read from inside the update answers what the update has so far: bone 1 (posed one
            // along X) comes after bone 0, so it still rests at (0, 2, 0).
            {"reads a pose",
             [](Skeleton *s, BoundProbe *, BoundProbe *) { EXPECT_EQ(s->get_bone_global_pose(1), moved(0, 2, 0)); },
             3, moved(0, 1, 0), moved(0, 3, 0)},
            {"unbinds itself",
             [](Skeleton *s, BoundProbe *first, BoundProbe *) { s->unbind_child_node_from_bone(0, first); }, 3,
             moved(0, 1, 0), moved(0, 3, 0)},
            // The node taken off the bone is not moved any more.
            {"unbinds the next node",
             [](Skeleton *s, BoundProbe *, BoundProbe *second) { s->unbind_child_node_from_bone(0, second); }, 3,
             Transform(), moved(0, 3, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Skeleton *skeleton = three_bones();
        root()->add_child(skeleton);
        BoundProbe *first = memnew(BoundProbe);
        BoundProbe *second = memnew(BoundProbe);
        BoundProbe *last = memnew(BoundProbe);
        for (BoundProbe *node : {first, second, last}) {
            skeleton->add_child(node);
        }
        flush_queue(); // the update the new bones queued
        skeleton->bind_child_node_to_bone(0, first);
        skeleton->bind_child_node_to_bone(0, second);
        skeleton->bind_child_node_to_bone(2, last);
        bool acted = false;
        first->on_moved = [&](BoundProbe *) {
            if (!acted) {
                acted = true;
                c.act(skeleton, first, second);
            }
        };
        logger->watch(skeleton, "skeleton_updated", "updated");
        event_log().clear();
        skeleton->set_bone_pose(1, moved(1, 0, 0));
        flush_queue();

        EXPECT_TRUE(acted);
        EXPECT_EQ(skeleton->get_bone_count(), c.bone_count);
        EXPECT_EQ(first->get_transform(), moved(0, 1, 0));
        EXPECT_EQ(second->get_transform(), c.second_moved);
        EXPECT_EQ(last->get_transform(), c.last_moved);
        // One complete update: one cut short by the change emits nothing and queues another.
        EXPECT_EQ(event_log().events, std::vector<std::string>{"updated"});
        memdelete(skeleton);
    }
}

// -- Bone properties ------------------------------------------------------------------------------

TEST_F(SkeletonTest, BonesAreStoredAsPropertiesAndLoadedBackInOrder) {
    Skeleton *skeleton = memnew(Skeleton);
    skeleton->set_name("Skeleton");
    root()->add_child(skeleton);
    skeleton->add_bone("hip");
    skeleton->add_bone("leg");
    skeleton->set_bone_parent(1, 0);
    skeleton->set_bone_rest(1, moved(0, -1, 0));
    skeleton->set_bone_pose(1, moved(5, 0, 0));
    Spatial *foot = memnew(Spatial);
    foot->set_name("Foot");
    skeleton->add_child(foot);
    foot->set_owner(skeleton);
    skeleton->bind_child_node_to_bone(1, foot);

    List<PropertyInfo> list;
    skeleton->get_property_list(&list);
    std::vector<std::string> bone_entries;
    for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
        const PropertyInfo &info = E->get();
        if (String(info.name).begins_with("bones/1/")) {
            bone_entries.push_back(text(String(info.name)) + " " + std::to_string(info.usage));
            if (info.name == "bones/1/parent") {
                EXPECT_EQ(info.hint_string, "-1,1,1");
            }
        }
    }
    EXPECT_EQ(bone_entries, (std::vector<std::string>{"bones/1/name 7", "bones/1/parent 7", "bones/1/rest 7",
                                                      "bones/1/enabled 7", "bones/1/pose 2",
                                                      "bones/1/bound_children 7"}));
    const Array stored = skeleton->get("bones/1/bound_children");
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(NodePath(stored[0]), NodePath("Foot"));

    Ref<PackedScene> packed;
    packed.instance();
    ASSERT_EQ(packed->pack(skeleton), OK);
    // Instanced outside a tree: the bound children are dropped and bind nothing.
    Skeleton *loaded = Object::cast_to<Skeleton>(packed->instance());
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->get_bone_count(), 2);
    EXPECT_EQ(loaded->get_bone_name(1), "leg");
    EXPECT_EQ(loaded->get_bone_parent(1), 0);
    EXPECT_EQ(loaded->get_bone_rest(1), moved(0, -1, 0));
    EXPECT_EQ(loaded->get_bone_pose(1), Transform()); // the pose is not stored
    EXPECT_EQ(loaded->get_bound_child_nodes_to_bone(1).size(), 0);
    root()->add_child(loaded);
    bool valid = false;
    loaded->set("bones/1/bound_children", paths({NodePath("Foot")}), &valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(loaded->get_bound_child_nodes_to_bone(1).size(), 1);
    {
        ReportCounter reports;
        loaded->set("bones/1/bound_children", paths({NodePath(), NodePath("Nowhere")}), &valid);
        EXPECT_TRUE(valid);
        ASSERT_EQ(reports.count(), 3);
        EXPECT_EQ(reports.reports()[0].error, "Condition \"npath.operator String() == \"\"\" is true. Continuing.");
        EXPECT_EQ(reports.reports()[2].error, "Condition \"!node\" is true. Continuing.");
        EXPECT_EQ(loaded->get_bound_child_nodes_to_bone(1).size(), 0);
    }
}

TEST_F(SkeletonTest, BonePropertyPathsOutsideTheBones) {
    Skeleton *skeleton = memnew(Skeleton);
    skeleton->add_bone("a");
    skeleton->add_bone("b");
    bool valid = false;
    {
        ReportCounter reports;
        skeleton->set("bones/5/parent", 0, &valid);
        EXPECT_FALSE(valid);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().error, "Index which = 5 is out of bounds (bones.size() = 2).");
    }
    skeleton->set("bones/0/name", "renamed", &valid);
    EXPECT_FALSE(valid);
    EXPECT_EQ(skeleton->get_bone_name(0), "a");
    skeleton->set("bones/2/name", "c", &valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(skeleton->get_bone_count(), 3);
    skeleton->set("bones/0/unknown", 1, &valid);
    EXPECT_FALSE(valid);
    skeleton->set("bone/0/parent", 1, &valid);
    EXPECT_FALSE(valid);
    memdelete(skeleton);
}

// -- Skins ----------------------------------------------------------------------------------------

Transform server_bone(const Ref<SkinReference> &p_skin_ref, int p_bind) {
    return VisualServer::get_singleton()->skeleton_bone_get_transform(p_skin_ref->get_skeleton(), p_bind);
}

TEST_F(SkeletonTest, SkinBindsDriveTheServerSkeleton) {
    Skeleton *skeleton = three_bones();
    skeleton->set_bone_parent(1, 0);
    skeleton->set_bone_parent(2, 1);
    root()->add_child(skeleton);
    // Generated from the chained rests (1, 3 and 6 up): at rest every bind is the identity.
    Ref<SkinReference> generated = skeleton->register_skin(Ref<Skin>());
    EXPECT_EQ(generated->get_skin()->get_bind_pose(2), moved(0, -6, 0));
    flush_queue();
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(server_bone(generated, i), Transform()) << i;
    }
    skeleton->set_bone_pose(1, moved(1, 0, 0));
    flush_queue();
    EXPECT_EQ(server_bone(generated, 0), Transform());
    EXPECT_EQ(server_bone(generated, 2), moved(1, 0, 0));

    // By name first, then by index; unresolved binds use bone 0 and are reported once.
    Ref<Skin> skin;
    skin.instance();
    skin->set_bind_count(3);
    skin->set_bind_name(0, "bone2");
    skin->set_bind_bone(0, 1);
    skin->set_bind_name(1, "missing");
    skin->set_bind_bone(2, 1);
    Ref<SkinReference> named = skeleton->register_skin(skin);
    {
        ReportCounter reports;
        flush_queue();
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().error,
                  "Skin bind #1 contains named bind 'missing' but Skeleton has no bone by that name.");
        EXPECT_EQ(reports.last().function, "_notification");
        skeleton->set_bone_pose(1, moved(2, 0, 0));
        flush_queue();
        EXPECT_EQ(reports.count(), 1);
    }
    EXPECT_EQ(server_bone(named, 0), moved(2, 6, 0));
    EXPECT_EQ(server_bone(named, 1), moved(0, 1, 0));
    EXPECT_EQ(server_bone(named, 2), moved(2, 3, 0));

    // A change of the skin resolves again at the next update.
    skin->set_bind_name(1, "");
    skin->set_bind_bone(1, 7);
    {
        ReportCounter reports;
        flush_queue();
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().error,
                  "Skin bind #1 contains bone index bind: 7 , which is greater than the skeleton bone count: 3.");
    }
    // Without bones, every bind is skipped at each update.
    skeleton->clear_bones();
    {
        ReportCounter reports;
        flush_queue();
        // Each skin resolves again (3 binds each, all out of range), then all 6 binds are skipped.
        EXPECT_EQ(reports.count(), 12);
    }
}

// -- Software skinning ----------------------------------------------------------------------------

TEST(SoftwareSkinningTest, DecidedOnceFromTheSettingsAndTheRenderer) {
    const struct {
        bool force, fallback, renderer_needs_it, expected;
    } cases[] = {
            {false, true, false, false}, {false, true, true, true},  {false, false, true, false},
            {true, false, false, true},  {true, true, false, true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(software_skinning_decision(c.force, c.fallback, c.renderer_needs_it), c.expected);
    }
    // The headless renderer needs no fallback; a later change of the settings changes nothing.
    const bool first = _is_software_skinning_enabled();
    EXPECT_FALSE(first);
    ProjectSettings::get_singleton()->set("rendering/quality/skinning/force_software_skinning", true);
    EXPECT_EQ(_is_software_skinning_enabled(), first);
    ProjectSettings::get_singleton()->set("rendering/quality/skinning/force_software_skinning", false);
}

// -- Script interface -----------------------------------------------------------------------------

TEST(SkeletonBindingsTest, MethodsTakeTheirArgumentsAndDefaults) {
    const struct {
        const char *name;
        int arguments;
        int defaults;
    } methods[] = {
            {"add_bone", 1, 0},
            {"find_bone", 1, 0},
            {"get_bone_name", 1, 0},
            {"set_bone_name", 2, 0},
            {"get_bone_parent", 1, 0},
            {"set_bone_parent", 2, 0},
            {"get_bone_count", 0, 0},
            {"unparent_bone_and_rest", 1, 0},
            {"get_bone_rest", 1, 0},
            {"set_bone_rest", 2, 0},
            {"register_skin", 1, 0},
            {"localize_rests", 0, 0},
            {"set_bone_disable_rest", 2, 0},
            {"is_bone_rest_disabled", 1, 0},
            {"bind_child_node_to_bone", 2, 0},
            {"unbind_child_node_from_bone", 2, 0},
            {"get_bound_child_nodes_to_bone", 1, 0},
            {"clear_bones", 0, 0},
            {"get_bone_pose", 1, 0},
            {"set_bone_pose", 2, 0},
            {"clear_bones_global_pose_override", 0, 0},
            {"set_bone_global_pose_override", 4, 1},
            {"get_bone_global_pose", 1, 0},
            {"get_bone_global_pose_no_override", 1, 0},
            {"get_bone_custom_pose", 1, 0},
            {"set_bone_custom_pose", 2, 0},
            {"physical_bones_stop_simulation", 0, 0},
            {"physical_bones_start_simulation", 1, 1},
            {"physical_bones_add_collision_exception", 1, 0},
            {"physical_bones_remove_collision_exception", 1, 0},
    };
    for (const auto &m : methods) {
        const MethodBind *bind = ClassDB::get_method("Skeleton", m.name);
        ASSERT_NE(bind, nullptr) << m.name;
        EXPECT_EQ(bind->get_argument_count(), m.arguments) << m.name;
        EXPECT_EQ(bind->get_default_argument_count(), m.defaults) << m.name;
    }
    EXPECT_TRUE(ClassDB::has_signal("Skeleton", "skeleton_updated"));
    bool valid = false;
    EXPECT_EQ(ClassDB::get_integer_constant("Skeleton", "NOTIFICATION_UPDATE_SKELETON", &valid), 50);
    EXPECT_TRUE(valid);
}

} // namespace
