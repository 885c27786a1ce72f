#include "scene/3d/multimesh_instance.h"

#include <gtest/gtest.h>

#include "scene/resources/primitive_meshes.h"

namespace {

TEST(MultiMeshInstanceTest, IsAGeometryInstanceWithAMultiMeshProperty) {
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
    mm->set_transform_format(MultiMesh::TRANSFORM_3D);
    mm->set_instance_count(2);
    mm->set_instance_transform(1, Transform(Basis(), Vector3(4, 0, 0)));
    Ref<CubeMesh> cube;
    cube.instance();
    mm->set_mesh(cube);
    node->set("multimesh", Variant(mm.ptr()));
    EXPECT_EQ(node->get_base(), mm->get_rid());
    EXPECT_EQ(node->get_multimesh(), mm);
    const AABB box = node->get_aabb();
    EXPECT_TRUE(box.position.is_equal_approx(Vector3(-1, -1, -1)));
    EXPECT_TRUE(box.size.is_equal_approx(Vector3(6, 2, 2)));
    node->set_multimesh(Ref<MultiMesh>());
    EXPECT_EQ(node->get_aabb(), AABB());
    memdelete(node);
}

} // namespace
