#include "scene/3d/mesh_instance.h"

#include <gtest/gtest.h>

#include "scene/3d/collision_shape.h"
#include "scene/3d/physics_body.h"
#include "scene/resources/concave_polygon_shape.h"
#include "scene/resources/convex_polygon_shape.h"
#include "scene/resources/primitive_meshes.h"
#include "servers/visual/visual_server_globals.h"
#include "servers/visual/visual_server_scene.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

Array triangle_arrays() {
    Array arrays;
    EXPECT_EQ(arrays.resize(Mesh::ARRAY_MAX), OK);
    PoolVector<Vector3> vertices;
    (void)vertices.push_back(Vector3(0, 0, 0));
    (void)vertices.push_back(Vector3(2, 0, 0));
    (void)vertices.push_back(Vector3(0, 3, 1));
    arrays[Mesh::ARRAY_VERTEX] = vertices;
    return arrays;
}

Ref<ArrayMesh> mesh_with_surfaces(int p_count, bool p_blend_shapes = false) {
    Ref<ArrayMesh> mesh;
    mesh.instance();
    Array blend_shapes;
    if (p_blend_shapes) {
        mesh->add_blend_shape("smile");
        mesh->add_blend_shape("blink");
        (void)blend_shapes.push_back(triangle_arrays());
        (void)blend_shapes.push_back(triangle_arrays());
    }
    for (int i = 0; i < p_count; i++) {
        mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, triangle_arrays(), blend_shapes, 0);
    }
    return mesh;
}

Ref<Material> new_material() {
    Ref<SpatialMaterial> material;
    material.instance();
    return material;
}

const VisualServerScene::Instance *server_instance(const VisualInstance *p_node) {
    return VisualComponents::scene->instance_owner.get(p_node->get_instance());
}

class MeshInstanceTest : public SceneTreeTest {};

TEST_F(MeshInstanceTest, SurfaceMaterialsFollowTheMesh) {
    MeshInstance *node = memnew(MeshInstance);
    EXPECT_EQ(node->get_aabb(), AABB());
    EXPECT_EQ(node->get_layer_mask(), 1u);
    EXPECT_FALSE(node->get_base().is_valid());

    Ref<ArrayMesh> three = mesh_with_surfaces(3);
    node->set_mesh(three);
    EXPECT_EQ(node->get_base(), three->get_rid());
    EXPECT_EQ(node->get_surface_material_count(), 3);
    EXPECT_EQ(node->get_aabb(), AABB(Vector3(0, 0, 0), Vector3(2, 3, 1)));
    EXPECT_EQ(node->get_faces(VisualInstance::FACES_SOLID).size(), 3);
    EXPECT_EQ(node->get_faces(VisualInstance::FACES_DYNAMIC).size(), 0);

    const Ref<Material> override_1 = new_material();
    bool valid = false;
    node->set("material/1", Variant(override_1.ptr()), &valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(server_instance(node)->materials[1], override_1->get_rid());
    EXPECT_EQ(Object::cast_to<Material>(node->get("material/1").operator Object *()), override_1.ptr());
    EXPECT_EQ(node->get("material/0").operator Object *(), nullptr);
    node->set("material/9", Variant(override_1.ptr()), &valid);
    EXPECT_FALSE(valid);
    node->set("material/x", Variant(override_1.ptr()), &valid); // no digits: surface 0
    EXPECT_TRUE(valid);
    EXPECT_EQ(node->get_surface_material(0), override_1);
    node->set_surface_material(0, Ref<Material>());

    int listed = 0;
    List<PropertyInfo> list;
    node->get_property_list(&list);
    for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
        listed += String(e->get().name).begins_with("material/") ? 1 : 0;
    }
    EXPECT_EQ(listed, 3);

    // A two-surface mesh: the override of surface 1 survives and reaches the new base.
    Ref<ArrayMesh> two = mesh_with_surfaces(2);
    node->set_mesh(two);
    EXPECT_EQ(node->get_surface_material_count(), 2);
    EXPECT_EQ(node->get_surface_material(1), override_1);
    EXPECT_EQ(server_instance(node)->base, two->get_rid());
    ASSERT_EQ(server_instance(node)->materials.size(), 2);
    EXPECT_EQ(server_instance(node)->materials[1], override_1->get_rid());

    {
        ReportCounter reports;
        node->set_surface_material(2, override_1);
        EXPECT_TRUE(node->get_surface_material(-1).is_null());
        ASSERT_EQ(reports.count(), 2);
        EXPECT_EQ(reports.error(0), "Index p_surface = 2 is out of bounds (materials.size() = 2).");
    }

    // The mesh growing a surface grows the overrides with it.
    two->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, triangle_arrays(), Array(), 0);
    EXPECT_EQ(node->get_surface_material_count(), 3);

    node->set_mesh(Ref<Mesh>()); // no mesh: the empty base, the overrides keep their count
    EXPECT_FALSE(node->get_base().is_valid());
    EXPECT_EQ(node->get_surface_material_count(), 3);
    memdelete(node);
}

TEST_F(MeshInstanceTest, ActiveMaterialOrder) {
    MeshInstance *node = memnew(MeshInstance);
    Ref<ArrayMesh> mesh = mesh_with_surfaces(1);
    const Ref<Material> own = new_material(), surface = new_material(), whole = new_material(),
                        overlay = new_material();
    mesh->surface_set_material(0, own);
    node->set_mesh(mesh);
    EXPECT_EQ(node->get_active_material(0), own);
    node->set_surface_material(0, surface);
    EXPECT_EQ(node->get_active_material(0), surface);
    node->set_material_overlay(overlay);
    EXPECT_EQ(node->get_active_material(0), surface);
    node->set_material_override(whole);
    EXPECT_EQ(node->get_active_material(0), whole);
    EXPECT_EQ(server_instance(node)->material_override, whole->get_rid());
    EXPECT_EQ(server_instance(node)->material_overlay, overlay->get_rid());
    memdelete(node);
}

TEST_F(MeshInstanceTest, BlendShapeWeights) {
    MeshInstance *node = memnew(MeshInstance);
    Ref<ArrayMesh> mesh = mesh_with_surfaces(1, true);
    ASSERT_EQ(mesh->get_blend_shape_count(), 2);
    node->set_mesh(mesh);
    List<PropertyInfo> list;
    node->get_property_list(&list);
    std::vector<std::string> shapes;
    for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
        if (String(e->get().name).begins_with("blend_shapes/")) {
            shapes.push_back(text(e->get().name));
            EXPECT_EQ(text(e->get().hint_string), "-1,1,0.00001");
        }
    }
    EXPECT_EQ(shapes, (std::vector<std::string>{"blend_shapes/blink", "blend_shapes/smile"}));

    node->set("blend_shapes/smile", 2.5); // not clamped
    EXPECT_EQ(float(node->get("blend_shapes/smile")), 2.5f);
    const PoolVector<float> sent = server_instance(node)->blend_values;
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0], 2.5f); // smile is shape 0

    node->set_mesh(mesh_with_surfaces(1, true)); // a new mesh starts every weight at 0
    EXPECT_EQ(float(node->get("blend_shapes/smile")), 0.0f);
    memdelete(node);
}

TEST_F(MeshInstanceTest, InstanceFollowsWorldVisibilityAndLayers) {
    Spatial *parent = memnew(Spatial);
    MeshInstance *node = memnew(MeshInstance);
    parent->add_child(node);
    node->set_mesh(mesh_with_surfaces(1));
    root()->add_child(parent);
    const VisualServerScene::Instance *instance = server_instance(node);
    EXPECT_NE(instance->scenario, nullptr);
    EXPECT_TRUE(instance->visible);

    parent->set_translation(Vector3(1, 2, 3));
    tree->flush_transform_notifications();
    EXPECT_EQ(instance->transform.origin, Vector3(1, 2, 3));
    parent->hide();
    EXPECT_FALSE(instance->visible);
    parent->set_translation(Vector3(5, 5, 5)); // hidden: nothing sent
    tree->flush_transform_notifications();
    EXPECT_EQ(instance->transform.origin, Vector3(1, 2, 3));
    parent->show(); // the current transform first, then the visibility
    EXPECT_TRUE(instance->visible);
    EXPECT_EQ(instance->transform.origin, Vector3(5, 5, 5));

    node->set_layer_mask_bit(0, false);
    EXPECT_EQ(node->get_layer_mask(), 0u);
    node->set_layer_mask_bit(31, true);
    EXPECT_EQ(node->get_layer_mask(), 2147483648u);
    EXPECT_EQ(instance->layer_mask, 2147483648u);
    {
        ReportCounter reports;
        node->set_layer_mask_bit(32, true);
        node->set_layer_mask_bit(-1, true);
        EXPECT_FALSE(node->get_layer_mask_bit(32));
        EXPECT_EQ(reports.count(), 3);
    }
    EXPECT_EQ(node->get_layer_mask(), 2147483648u);

    // A box (0, 0, 0)-(2, 3, 1) turned a quarter about y: (1, 3, 2) in size.
    node->set_rotation_degrees(Vector3(0, 90, 0));
    const AABB turned = node->get_transformed_aabb();
    EXPECT_NEAR(turned.size.x, 1, 1e-5);
    EXPECT_NEAR(turned.size.y, 3, 1e-5);
    EXPECT_NEAR(turned.size.z, 2, 1e-5);

    parent->remove_child(node); // leaving the world: no scenario
    EXPECT_EQ(instance->scenario, nullptr);
    memdelete(node);
    memdelete(parent);
}

// -- Collision bodies from the mesh ------------------------------------------------------------------

// A fake decomposition into three hulls (unit tetrahedra side by side), whatever the mesh.
Vector<PoolVector<Vector3>> three_hulls(const real_t *, int, const uint32_t *, int, int,
                                        Vector<PoolVector<uint32_t>> *) {
    Vector<PoolVector<Vector3>> hulls;
    for (int i = 0; i < 3; i++) {
        PoolVector<Vector3> hull;
        for (const Vector3 &corner : {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)}) {
            (void)hull.push_back(corner + Vector3(3 * i, 0, 0));
        }
        hulls.push_back(hull);
    }
    return hulls;
}

class MeshCollisionTest : public SceneTreeTest {
protected:
    Node *scene = nullptr; // the owner of the rock, as in a loaded scene
    MeshInstance *rock = nullptr;

    void SetUp() override {
        SceneTreeTest::SetUp();
        scene = memnew(Node);
        root()->add_child(scene);
        rock = memnew(MeshInstance);
        rock->set_name("Rock");
        Ref<CubeMesh> cube;
        cube.instance();
        rock->set_mesh(cube);
        scene->add_child(rock);
        rock->set_owner(scene);
    }
    void TearDown() override {
        Mesh::convex_decomposition_function = nullptr;
        SceneTreeTest::TearDown();
    }
};

TEST_F(MeshCollisionTest, ConvexCollisionAddsANamedOwnedBody) {
    rock->create_convex_collision();
    ASSERT_EQ(rock->get_child_count(), 1);
    StaticBody *body = Object::cast_to<StaticBody>(rock->get_child(0));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(text(String(body->get_name())), "Rock_col");
    EXPECT_EQ(body->get_owner(), scene);
    ASSERT_EQ(body->get_child_count(), 1);
    CollisionShape *shape = Object::cast_to<CollisionShape>(body->get_child(0));
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->get_owner(), scene);
    EXPECT_TRUE(Object::cast_to<ConvexPolygonShape>(shape->get_shape().ptr()) != nullptr);
    List<uint32_t> owners;
    body->get_shape_owners(&owners);
    ASSERT_EQ(owners.size(), 1);
    EXPECT_EQ(owners.front()->get(), 0u);
}

TEST_F(MeshCollisionTest, TrimeshTwiceGivesTwoBodiesWithUniqueNames) {
    rock->create_trimesh_collision();
    rock->create_trimesh_collision();
    ASSERT_EQ(rock->get_child_count(), 2);
    EXPECT_EQ(text(String(rock->get_child(0)->get_name())), "Rock_col");
    EXPECT_NE(text(String(rock->get_child(1)->get_name())), "Rock_col");
    const CollisionShape *shape = Object::cast_to<CollisionShape>(rock->get_child(1)->get_child(0));
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(text(shape->get_shape()->get_class()), "ConcavePolygonShape");

    // Without an owner the new nodes keep none.
    MeshInstance *loose = memnew(MeshInstance);
    loose->set_mesh(rock->get_mesh());
    root()->add_child(loose);
    loose->create_trimesh_collision();
    ASSERT_EQ(loose->get_child_count(), 1);
    EXPECT_EQ(loose->get_child(0)->get_owner(), nullptr);
    EXPECT_EQ(loose->get_child(0)->get_child(0)->get_owner(), nullptr);
}

TEST_F(MeshCollisionTest, MultipleConvexCollisionsKeepTheHullOrder) {
    Mesh::convex_decomposition_function = three_hulls;
    rock->create_multiple_convex_collisions();
    ASSERT_EQ(rock->get_child_count(), 1);
    CollisionObject *body = Object::cast_to<CollisionObject>(rock->get_child(0));
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(body->get_child_count(), 3);
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        const CollisionShape *shape = Object::cast_to<CollisionShape>(body->get_child(i));
        ASSERT_NE(shape, nullptr);
        const Ref<ConvexPolygonShape> hull = shape->get_shape();
        ASSERT_TRUE(hull.is_valid());
        EXPECT_EQ(hull->get_points()[1], Vector3(3 * i + 1, 0, 0));
        EXPECT_EQ(body->shape_owner_get_owner(i), shape);
        EXPECT_EQ(body->shape_owner_get_shape_index(i, 0), i);
    }
}

TEST_F(MeshCollisionTest, NoMeshOrNoShapesAddsNothing) {
    MeshInstance *empty = memnew(MeshInstance);
    root()->add_child(empty);
    struct Case {
        const char *function;
        void (*call)(MeshInstance *);
    };
    const Case cases[] = {
        {"create_trimesh_collision", [](MeshInstance *p) { p->create_trimesh_collision(); }},
        {"create_convex_collision", [](MeshInstance *p) { p->create_convex_collision(); }},
        {"create_multiple_convex_collisions", [](MeshInstance *p) { p->create_multiple_convex_collisions(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.function);
        ReportCounter reports;
        c.call(empty);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().error, "Condition \"!static_body\" is true.");
        EXPECT_EQ(reports.last().function, c.function);
        EXPECT_EQ(empty->get_child_count(), 0);
    }

    // A mesh but no decomposition function: the mesh reports first, then the method.
    ReportCounter reports;
    rock->create_multiple_convex_collisions();
    EXPECT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.last().error, "Condition \"!static_body\" is true.");
    EXPECT_EQ(rock->get_child_count(), 0);
}

} // namespace
