#include "scene/2d/skeleton_2d.h"

#include <gtest/gtest.h>

#include "core/object/message_queue.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "servers/visual/visual_server_globals.h"
#include "servers/visual_server.h"
#include "tests/scene/2d/sprite_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

void expect_transform_near(const Transform2D &p_got, const Transform2D &p_expected) {
    for (int c = 0; c < 3; c++) {
        EXPECT_NEAR(p_got.elements[c].x, p_expected.elements[c].x, 1e-4) << "column " << c;
        EXPECT_NEAR(p_got.elements[c].y, p_expected.elements[c].y, 1e-4) << "column " << c;
    }
}

Bone2D *bone(const char *p_name, const Transform2D &p_rest = Transform2D()) {
    Bone2D *b = memnew(Bone2D);
    b->set_name(p_name);
    b->set_rest(p_rest);
    return b;
}

class Skeleton2DTest : public SpriteTreeTest {
protected:
    Skeleton2D *skeleton = nullptr;

    void SetUp() override {
        SpriteTreeTest::SetUp();
        skeleton = memnew(Skeleton2D);
        skeleton->set_name("Skeleton");
        logger->watch(skeleton, "bone_setup_changed", "setup");
    }
    void TearDown() override {
        if (!skeleton->is_inside_tree()) {
            memdelete(skeleton);
        }
        SpriteTreeTest::TearDown();
    }
    Transform2D sent(int p_bone) const {
        return VisualServer::get_singleton()->skeleton_bone_get_transform_2d(skeleton->get_skeleton(), p_bone);
    }
    int setups() const { return (int)event_log().filtered("setup").size(); }
};

} // namespace

TEST_F(Skeleton2DTest, BonesRegisterThroughChainsOfBonesAndSortInTreeOrder) {
    Bone2D *a = bone("A");
    Bone2D *b = bone("B");
    skeleton->add_child(a);
    skeleton->add_child(b);
    Node2D *plain = memnew(Node2D);
    skeleton->add_child(plain);
    Bone2D *stray = bone("Stray");
    plain->add_child(stray);
    root()->add_child(skeleton);
    EXPECT_EQ(setups(), 1); // the first setup runs on ready, not through the queue
    EXPECT_EQ(stray->get_skeleton_node(), nullptr);

    // A bone added later registers at the end of the list until the next setup sorts it.
    Bone2D *a1 = bone("A1");
    a->add_child(a1);
    EXPECT_EQ(a1->get_skeleton_node(), skeleton);
    EXPECT_EQ(a1->get_bone_parent(), a);
    EXPECT_EQ(skeleton->get_bone(1), b);
    EXPECT_EQ(skeleton->get_bone(2), a1);
    EXPECT_EQ(skeleton->get_bone_count(), 3); // runs the pending setup at once
    EXPECT_EQ(skeleton->get_bone(0), a);
    EXPECT_EQ(skeleton->get_bone(1), a1);
    EXPECT_EQ(skeleton->get_bone(2), b);
    EXPECT_EQ(a1->get_index_in_skeleton(), 1);
    EXPECT_EQ(b->get_index_in_skeleton(), 2);
    MessageQueue::get_singleton()->flush();
    EXPECT_EQ(setups(), 2); // the queued setup found nothing left to do
    EXPECT_EQ(VisualServer::get_singleton()->skeleton_get_bone_count(skeleton->get_skeleton()), 3);

    // Moving a bone among its siblings sets the bones up again.
    skeleton->move_child(b, 0);
    MessageQueue::get_singleton()->flush();
    EXPECT_EQ(setups(), 3);
    EXPECT_EQ(skeleton->get_bone(0), b);
    EXPECT_EQ(a->get_index_in_skeleton(), 1);

    // A bone leaving the tree takes its record with it.
    skeleton->remove_child(a); // with A1 below it
    EXPECT_EQ(skeleton->get_bone_count(), 1);
    EXPECT_EQ(a->get_skeleton_node(), nullptr);
    EXPECT_EQ(a1->get_bone_parent(), nullptr);
    memdelete(a);

    ReportCounter reports;
    EXPECT_EQ(stray->get_index_in_skeleton(), -1);
    EXPECT_EQ(skeleton->get_bone(1), nullptr);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Condition \"!skeleton\" is true. Returned: -1");
    EXPECT_EQ(reports.error(1), "Index p_idx = 1 is out of bounds (bones.size() = 1).");
}

TEST_F(Skeleton2DTest, EachBoneIsSentItsPoseRelativeToItsRestInTheSkeletonsSpace) {
    Bone2D *arm = bone("Arm", Transform2D(0, Vector2(10, 0)));
    Bone2D *hand = bone("Hand", Transform2D(0, Vector2(5, 0)));
    arm->apply_rest();
    hand->apply_rest();
    skeleton->add_child(arm);
    arm->add_child(hand);
    root()->add_child(skeleton);
    expect_transform_near(hand->get_skeleton_rest(), Transform2D(0, Vector2(15, 0)));
    expect_transform_near(sent(0), Transform2D()); // at rest: the identity
    expect_transform_near(sent(1), Transform2D());

    // The arm turns a quarter about its own origin (10, 0): both bones move rigidly with it,
    // (x, y) -> (10 - y, x - 10), which is a rotation of 90 degrees with origin (10, -10).
    arm->set_transform(Transform2D(Math_PI / 2, Vector2(10, 0)));
    arm->set_rotation(Math_PI / 2); // a second change in the frame queues no second update
    expect_transform_near(sent(0), Transform2D()); // deferred
    MessageQueue::get_singleton()->flush();
    const Transform2D quarter(Math_PI / 2, Vector2(10, -10));
    expect_transform_near(sent(0), quarter);
    expect_transform_near(sent(1), quarter);
    EXPECT_EQ(setups(), 1); // a pose change is no setup

    // A new rest sets the bones up again and resends every transform.
    arm->set_rest(Transform2D(0, Vector2(20, 0)));
    MessageQueue::get_singleton()->flush();
    EXPECT_EQ(setups(), 2);
    // accumulated R90@(10,0) after the inverse rest T(-20, 0): origin (10, 0) + R90 (-20, 0).
    expect_transform_near(sent(0), Transform2D(Math_PI / 2, Vector2(10, -20)));

    skeleton->set_position(Vector2(3, 4));
    tree->flush_transform_notifications();
    const Transform2D global = static_cast<RasterizerStorageDummy *>(VisualComponents::storage)
                                   ->skeleton_get_global_transform_2d(skeleton->get_skeleton());
    EXPECT_EQ(global.get_origin(), Vector2(3, 4));
}

TEST_F(Skeleton2DTest, ReenteringTheTreeSetsTheBonesUpOnReadyAgain) {
    skeleton->add_child(bone("A"));
    skeleton->add_child(bone("B"));
    root()->add_child(skeleton);
    root()->remove_child(skeleton);
    skeleton->add_child(bone("C"));
    root()->add_child(skeleton);
    // The ready handler ran the setup before any queued call could.
    EXPECT_EQ(VisualServer::get_singleton()->skeleton_get_bone_count(skeleton->get_skeleton()), 3);
}

TEST_F(Skeleton2DTest, OutsideTheTreeBonesAreNotCountedNorHandedOut) {
    skeleton->add_child(bone("A"));
    ReportCounter reports;
    EXPECT_EQ(skeleton->get_bone_count(), 0);
    EXPECT_EQ(skeleton->get_bone(0), nullptr);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Condition \"!is_inside_tree()\" is true. Returned: 0");
    EXPECT_EQ(reports.error(1), "Condition \"!is_inside_tree()\" is true. Returned: nullptr");
}

TEST_F(Skeleton2DTest, RestDefaultsAndTheRestComposedDownTheChain) {
    Bone2D *top = bone("Top", Transform2D(0, Vector2(10, 0)));
    Bone2D *mid = bone("Mid", Transform2D(Math_PI / 2, Vector2(0, 0)));
    Bone2D *low = bone("Low", Transform2D(0, Vector2(5, 0)));
    root()->add_child(top);
    top->add_child(mid);
    mid->add_child(low);
    // rest(top) * rest(mid) * rest(low): (5, 0) turned a quarter is (0, 5), then moved by (10, 0).
    expect_transform_near(low->get_skeleton_rest(), Transform2D(Math_PI / 2, Vector2(10, 5)));
    EXPECT_EQ(low->get_skeleton_node(), nullptr); // no skeleton above the chain

    Bone2D *fresh = memnew(Bone2D);
    EXPECT_EQ(fresh->get_rest(), Transform2D(0, 0, 0, 0, 0, 0));
    EXPECT_EQ(fresh->get_default_length(), 16.0f);
    EXPECT_EQ(fresh->get_configuration_warning(), "");
    fresh->apply_rest(); // a rest never set gives a degenerate transform
    EXPECT_EQ(fresh->get_transform(), Transform2D(0, 0, 0, 0, 0, 0));
    memdelete(fresh);
}

// Bound signatures as scripts and native callers see them: objects and enumerations carry their
// class names.
TEST(Skeleton2DBindingsTest, ResultsAndArgumentsCarryTheirClassNames) {
    struct Case {
        const char *cls;
        const char *method;
        int argument; // -1: the result
        Variant::Type type;
        const char *class_name;
    };
    const Case cases[] = {
        {"Skeleton2D", "get_bone", -1, Variant::OBJECT, "Bone2D"},
        {"Skeleton2D", "get_skeleton", -1, Variant::_RID, ""},
        {"Polygon2D", "get_bone_weights", -1, Variant::POOL_REAL_ARRAY, ""},
        {"Polygon2D", "set_bone_path", 1, Variant::NODE_PATH, ""},
        {"TouchScreenButton", "set_visibility_mode", 0, Variant::INT, "TouchScreenButton.VisibilityMode"},
        {"TouchScreenButton", "get_visibility_mode", -1, Variant::INT, "TouchScreenButton.VisibilityMode"},
        {"VisibilityEnabler2D", "set_enabler", 0, Variant::INT, "VisibilityEnabler2D.Enabler"},
        {"VisibilityEnabler2D", "is_enabler_enabled", 0, Variant::INT, "VisibilityEnabler2D.Enabler"},
    };
    for (const Case &c : cases) {
        MethodBind *bind = ClassDB::get_method(c.cls, c.method);
        ASSERT_NE(bind, nullptr) << c.cls << "." << c.method;
        const PropertyInfo info = c.argument < 0 ? bind->get_return_info() : bind->get_argument_info(c.argument);
        EXPECT_EQ(info.type, c.type) << c.method;
        EXPECT_EQ(info.class_name, StringName(c.class_name)) << c.method;
    }
}
