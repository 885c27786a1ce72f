/*
 * Checks a MultiMeshInstance in two settings: made through ClassDB without a tree, and inside a
 * scene tree whose physics interpolation is switched on and off. The first test reads the node's
 * class, its property entry and its bounds. The second uses a fixture that puts an
 * InterpolatingStorage in place before the multimesh is made, then reads the interpolation flag
 * back from that storage instead of from the node. What is tested is thus what arrived at the
 * storage after each change of tree membership, node mode or multimesh.
 */
#include "scene/3d/multimesh_instance.h"

#include <gtest/gtest.h>

#include "scene/main/viewport.h"
#include "scene/resources/primitive_meshes.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/servers/visual/interpolating_storage.h"

namespace {

TEST(MultiMeshInstanceTest, IsAGeometryInstanceWithAMultiMeshProperty) {
    // The instance is made by class name, so this also needs the class to be registered. Nothing
    // else owns the node, which is why the test ends with memdelete.
    Object *made = ClassDB::instance("MultiMeshInstance");
    ASSERT_NE(made, nullptr);
    MultiMeshInstance *node = Object::cast_to<MultiMeshInstance>(made);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(ClassDB::get_parent_class("MultiMeshInstance"), StringName("GeometryInstance"));
    EXPECT_TRUE(node->is_class("VisualInstance"));
    EXPECT_TRUE(node->get_multimesh().is_null());

    bool found = false;
    List<PropertyInfo> properties;
    node->get_property_list(&properties);
    for (const List<PropertyInfo>::Element *E = properties.front(); E; E = E->next()) {
        if (E->get().name == "multimesh") {
            found = true;
            EXPECT_EQ(E->get().type, Variant::OBJECT);
            EXPECT_EQ(E->get().hint, PROPERTY_HINT_RESOURCE_TYPE);
            EXPECT_EQ(E->get().hint_string, "MultiMesh");
            EXPECT_EQ(E->get().usage, uint32_t(PROPERTY_USAGE_DEFAULT));
        }
    }
    EXPECT_TRUE(found);

    // Its bounds are the multimesh's: a 2 x 2 x 2 cube at two places along x.
    Ref<MultiMesh> mm;
    mm.instance();
    // The format is chosen while the instance count is still 0, because Godot does not let it
    // change once instances exist.
    mm->set_transform_format(MultiMesh::TRANSFORM_3D);
    mm->set_instance_count(2);
    mm->set_instance_transform(1, Transform(Basis(), Vector3(4, 0, 0)));
    Ref<CubeMesh> cube;
    cube.instance();
    mm->set_mesh(cube);
    // Going through set() by name exercises the property's setter as a scene file or the editor
    // would.
    node->set("multimesh", Variant(mm.ptr()));
    EXPECT_EQ(node->get_base(), mm->get_rid());
    EXPECT_EQ(node->get_multimesh(), mm);
    // Instance 0 keeps its default place and covers x from -1 to 1. Instance 1 at x = 4 covers 3
    // to 5. Together they run from -1 to 5, a size of 6.
    const AABB box = node->get_aabb();
    EXPECT_TRUE(box.position.is_equal_approx(Vector3(-1, -1, -1)));
    EXPECT_TRUE(box.size.is_equal_approx(Vector3(6, 2, 2)));
    node->set_multimesh(Ref<MultiMesh>());
    EXPECT_EQ(node->get_aabb(), AABB());
    memdelete(node);
}

// The multimesh interpolates exactly while the node is interpolated in a tree that interpolates.
class MultiMeshInstanceInterpolationTest : public SceneTreeTest {
protected:
    InterpolatingStorage *storage = nullptr; // made first, so the multimesh has state
    Ref<MultiMesh> mm;
    MultiMeshInstance *node = nullptr;

    void SetUp() override {
        SceneTreeTest::SetUp();
        storage = memnew(InterpolatingStorage);
        mm.instance();
        node = memnew(MultiMeshInstance);
    }
    // A node that never entered the tree has no parent to free it, so it is deleted here. The
    // multimesh reference is dropped before the storage goes, because the storage holds the state
    // kept under its RID.
    void TearDown() override {
        if (!node->is_inside_tree()) {
            memdelete(node);
        }
        tree->set_physics_interpolation_enabled(false);
        SceneTreeTest::TearDown();
        mm.unref();
        memdelete(storage);
    }
    // Looks the state up by the multimesh's RID and dereferences it at once, so mm must still be
    // held and must have been made after the storage.
    bool interpolated() const { return storage->state(mm->get_rid())->interpolated; }
};

TEST_F(MultiMeshInstanceInterpolationTest, TheSwitchFollowsTheNodeInsideTheTree) {
    tree->set_physics_interpolation_enabled(true);
    node->set_multimesh(mm); // outside the tree: the base only
    EXPECT_EQ(node->get_base(), mm->get_rid());
    EXPECT_FALSE(interpolated());

    root()->add_child(node); // entering sends it
    EXPECT_TRUE(interpolated());

    // The node's own mode wins over the tree's setting, which is still on here.
    node->set_physics_interpolation_mode(Node::PHYSICS_INTERPOLATION_MODE_OFF);
    EXPECT_FALSE(interpolated());
    node->set_physics_interpolation_mode(Node::PHYSICS_INTERPOLATION_MODE_ON);
    EXPECT_TRUE(interpolated());

    // Setting the same multimesh again sends the switch again, by the tree's setting.
    tree->set_physics_interpolation_enabled(false);
    node->set_multimesh(mm);
    EXPECT_FALSE(interpolated());

    node->set_multimesh(Ref<MultiMesh>());
    EXPECT_EQ(node->get_base(), RID());
}

} // namespace
