/*
 * Checks mesh instances from surface materials and blend weights to collision bodies, debug lines,
 * merging and CPU skinning. Many tests change the node and then read the visual server's instance
 * record, so they cover what was sent as well as what was stored. Merging gathers source triangles
 * into one new mesh in the destination's or in world space. CPU skinning builds a copy of the
 * mesh, draws it in place of the source and rewrites its vertices on each pass. An access struct
 * reaches private skinning state and static switches, which fixtures set and restore around their
 * tests.
 */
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

// One triangle without normals, tangents or indices. Its box is (2, 3, 1), three different sides,
// so swapped axes show up in the bounds tests.
Array triangle_arrays() {
    Array arrays;
    // The array must have all its slots before attributes are assigned by index.
    EXPECT_EQ(arrays.resize(Mesh::ARRAY_MAX), OK);
    PoolVector<Vector3> vertices;
    (void)vertices.push_back(Vector3(0, 0, 0));
    (void)vertices.push_back(Vector3(2, 0, 0));
    (void)vertices.push_back(Vector3(0, 3, 1));
    arrays[Mesh::ARRAY_VERTEX] = vertices;
    return arrays;
}

// Builds p_count equal surfaces. Blend shapes have to be declared before the first surface,
// because ArrayMesh refuses new ones once it holds a surface, and every surface must then bring
// one array set per declared shape.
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

// Returns a fresh resource on each call, so comparing references or RIDs tells exactly which
// material arrived.
Ref<Material> new_material() {
    Ref<SpatialMaterial> material;
    material.instance();
    return material;
}

// Looks up the server's record for the node's instance RID. Most checks below read it to prove
// that a change was sent.
const VisualServerScene::Instance *server_instance(const VisualInstance *p_node) {
    return VisualComponents::scene->instance_owner.get(p_node->get_instance());
}

class MeshInstanceTest : public SceneTreeTest {};

TEST_F(MeshInstanceTest, SurfaceMaterialsFollowTheMesh) {
    MeshInstance *node = memnew(MeshInstance);
    // Without a mesh the node still answers: an empty box, the first layer and no base.
    EXPECT_EQ(node->get_aabb(), AABB());
    EXPECT_EQ(node->get_layer_mask(), 1u);
    EXPECT_FALSE(node->get_base().is_valid());

    Ref<ArrayMesh> three = mesh_with_surfaces(3);
    // Assigning the mesh sizes the list of overrides to its surface count.
    node->set_mesh(three);
    EXPECT_EQ(node->get_base(), three->get_rid());
    EXPECT_EQ(node->get_surface_material_count(), 3);
    EXPECT_EQ(node->get_aabb(), AABB(Vector3(0, 0, 0), Vector3(2, 3, 1)));
    // One triangle of three surfaces each counts as solid; asking for dynamic faces yields none.
    EXPECT_EQ(node->get_faces(VisualInstance::FACES_SOLID).size(), 3);
    EXPECT_EQ(node->get_faces(VisualInstance::FACES_DYNAMIC).size(), 0);

    const Ref<Material> override_1 = new_material();
    bool valid = false;
    // The property path material/<surface> goes through the same override list as the typed
    // setter, and the result reaches the server although the node is outside the tree.
    node->set("material/1", Variant(override_1.ptr()), &valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(server_instance(node)->materials[1], override_1->get_rid());
    EXPECT_EQ(Object::cast_to<Material>(node->get("material/1").operator Object *()), override_1.ptr());
    EXPECT_EQ(node->get("material/0").operator Object *(), nullptr);
    // Surface 9 does not exist, so the property is reported as unknown instead of growing the
    // list.
    node->set("material/9", Variant(override_1.ptr()), &valid);
    EXPECT_FALSE(valid);
    node->set("material/x", Variant(override_1.ptr()), &valid); // no digits: surface 0
    EXPECT_TRUE(valid);
    EXPECT_EQ(node->get_surface_material(0), override_1);
    // Removes the override that the path without digits put on surface 0, leaving surface 1 as the
    // one that carries an override into the next mesh.
    node->set_surface_material(0, Ref<Material>());

    // The node lists one material property for each surface, counted here by prefix because the
    // list also holds inherited properties.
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
    // The server list has to match the new base in size, and the surviving override must be sent
    // again for it.
    ASSERT_EQ(server_instance(node)->materials.size(), 2);
    EXPECT_EQ(server_instance(node)->materials[1], override_1->get_rid());

    {
        ReportCounter reports;
        // Index 2 equals the surface count and is the first one refused; the getter answers a null
        // reference for -1.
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

// Raises the priority step by step: the mesh's own material, then the surface override, then the
// override for the whole node. The overlay is set in between to show that it does not take part in
// the choice.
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
    // Override and overlay are separate fields on the server, so setting one must not replace the
    // other.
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
        // The list also holds inherited and material properties, so just the blend shape entries
        // are collected.
        if (String(e->get().name).begins_with("blend_shapes/")) {
            shapes.push_back(text(e->get().name));
            EXPECT_EQ(text(e->get().hint_string), "-1,1,0.00001");
        }
    }
    // The properties come out sorted by name, although smile was declared first. The order of this
    // list is therefore not the order of the shape indices.
    EXPECT_EQ(shapes, (std::vector<std::string>{"blend_shapes/blink", "blend_shapes/smile"}));

    // The hint range of -1 to 1 guides the editor; the setter itself takes 2.5 as given.
    node->set("blend_shapes/smile", 2.5); // not clamped
    EXPECT_EQ(float(node->get("blend_shapes/smile")), 2.5f);
    // The server holds weights by shape index, two here, including the one that was not set.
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
    // Attached before the parent enters the tree, so entering has to give the instance its
    // scenario.
    parent->add_child(node);
    node->set_mesh(mesh_with_surfaces(1));
    root()->add_child(parent);
    const VisualServerScene::Instance *instance = server_instance(node);
    EXPECT_NE(instance->scenario, nullptr);
    EXPECT_TRUE(instance->visible);

    parent->set_translation(Vector3(1, 2, 3));
    // Transform changes are collected and delivered by this flush; before it the server would
    // still hold the old origin.
    tree->flush_transform_notifications();
    EXPECT_EQ(instance->transform.origin, Vector3(1, 2, 3));
    parent->hide();
    EXPECT_FALSE(instance->visible);
    // The server keeps (1, 2, 3) until the node is shown again, which is why showing has to send
    // the transform as well as the flag.
    parent->set_translation(Vector3(5, 5, 5)); // hidden: nothing sent
    tree->flush_transform_notifications();
    EXPECT_EQ(instance->transform.origin, Vector3(1, 2, 3));
    parent->show(); // the current transform first, then the visibility
    EXPECT_TRUE(instance->visible);
    EXPECT_EQ(instance->transform.origin, Vector3(5, 5, 5));

    // The mask starts as 1, so clearing bit 0 leaves 0, and setting bit 31 then gives 2147483648,
    // which needs an unsigned type.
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
        // Two refused setters and one refused getter; the mask stays unchanged below.
        EXPECT_EQ(reports.count(), 3);
    }
    EXPECT_EQ(node->get_layer_mask(), 2147483648u);

    // A box (0, 0, 0)-(2, 3, 1) turned a quarter about y: (1, 3, 2) in size.
    node->set_rotation_degrees(Vector3(0, 90, 0));
    const AABB turned = node->get_transformed_aabb();
    EXPECT_NEAR(turned.size.x, 1, 1e-5);
    EXPECT_NEAR(turned.size.y, 3, 1e-5);
    EXPECT_NEAR(turned.size.z, 2, 1e-5);

    // Removing the node ends the parent's ownership, so both are deleted separately.
    parent->remove_child(node); // leaving the world: no scenario
    EXPECT_EQ(instance->scenario, nullptr);
    memdelete(node);
    memdelete(parent);
}

// A mesh instance whose geometry would be in world space: it asks for the identity transform.
class WorldSpaceMeshInstance : public MeshInstance {
public:
    // Forwards to the base class setter, so a test can switch the mode from outside.
    void use_identity(bool p_enable) { set_instance_use_identity_transform(p_enable); }
};

// Follows the mode through entering the tree, a parent move and a hide and show, since each of
// these would otherwise send the global transform. Switching the mode inside the tree takes effect
// without a flush.
TEST_F(MeshInstanceTest, WhileAskedTheInstanceHoldsTheIdentity) {
    Spatial *parent = memnew(Spatial);
    WorldSpaceMeshInstance *node = memnew(WorldSpaceMeshInstance);
    parent->add_child(node);
    node->set_mesh(mesh_with_surfaces(1));
    parent->set_translation(Vector3(1, 2, 3));
    node->use_identity(true); // outside the tree: only stored
    root()->add_child(parent);
    const VisualServerScene::Instance *instance = server_instance(node);
    EXPECT_EQ(instance->transform, Transform()); // entering sent the identity, not (1, 2, 3)

    parent->set_translation(Vector3(4, 0, 0));
    tree->flush_transform_notifications();
    EXPECT_EQ(instance->transform, Transform());
    // Showing sends the transform again, so this step would reveal a path that forgets the mode.
    parent->hide();
    parent->show();
    EXPECT_EQ(instance->transform, Transform());

    node->use_identity(false); // the global transform at once
    EXPECT_EQ(instance->transform.origin, Vector3(4, 0, 0));
    node->use_identity(true);
    EXPECT_EQ(instance->transform, Transform());
    // Frees the node too, as it is still a child.
    memdelete(parent);
}

// -- Collision bodies from the mesh ------------------------------------------------------------------

// A fake decomposition into three hulls (unit tetrahedra side by side), whatever the mesh.
Vector<PoolVector<Vector3>> three_hulls(const real_t *, int, const uint32_t *, int, int,
                                        Vector<PoolVector<uint32_t>> *) {
    Vector<PoolVector<Vector3>> hulls;
    // Hull i is shifted by 3 * i along x, so corner 1 lies at (3 * i + 1, 0, 0) and identifies the
    // hull it belongs to.
    for (int i = 0; i < 3; i++) {
        PoolVector<Vector3> hull;
        for (const Vector3 &corner : {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)}) {
            (void)hull.push_back(corner + Vector3(3 * i, 0, 0));
        }
        hulls.push_back(hull);
    }
    return hulls;
}

// Sets up a cube named Rock whose owner is the scene node, because the created bodies take their
// name and owner from it. The tests compare both.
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
        // Done after adding the node, since Godot accepts an ancestor as owner and nothing else.
        rock->set_owner(scene);
    }
    void TearDown() override {
        // The decomposition function is a static shared by the whole process. Resetting it keeps
        // the fake hulls out of later tests, one of which expects no function to be set.
        Mesh::convex_decomposition_function = nullptr;
        SceneTreeTest::TearDown();
    }
};

// Follows the chain that is created: a static body below the rock, a collision shape below the
// body, and a convex shape resource in it. Both nodes need the scene as owner to be saved with it.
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
    // A child node alone does not collide; the body must also have registered it as a shape owner,
    // here the first one with id 0.
    List<uint32_t> owners;
    body->get_shape_owners(&owners);
    ASSERT_EQ(owners.size(), 1);
    EXPECT_EQ(owners.front()->get(), 0u);
}

// A second call adds another body rather than replacing the first. Siblings need different names,
// so the exact second name is left open and just tested for being different.
TEST_F(MeshCollisionTest, TrimeshTwiceGivesTwoBodiesWithUniqueNames) {
    rock->create_trimesh_collision();
    rock->create_trimesh_collision();
    ASSERT_EQ(rock->get_child_count(), 2);
    EXPECT_EQ(text(String(rock->get_child(0)->get_name())), "Rock_col");
    EXPECT_NE(text(String(rock->get_child(1)->get_name())), "Rock_col");
    // Taken from the second body, which shows that it is as complete as the first.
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
    // Supplies the hulls; without a decomposition function the call fails, as the next test shows.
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
        // Checks the order in three places: the children, the shape owners and the shape indices
        // inside the body must all count the hulls alike. The second corner of hull 2, for
        // example, is (7, 0, 0).
        EXPECT_EQ(hull->get_points()[1], Vector3(3 * i + 1, 0, 0));
        EXPECT_EQ(body->shape_owner_get_owner(i), shape);
        EXPECT_EQ(body->shape_owner_get_shape_index(i, 0), i);
    }
}

TEST_F(MeshCollisionTest, NoMeshOrNoShapesAddsNothing) {
    MeshInstance *empty = memnew(MeshInstance);
    root()->add_child(empty);
    // The name doubles as the expected function in the report, and captureless lambdas convert to
    // the plain function pointer.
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
        // A new counter for each case, so the count of one is not cumulative.
        ReportCounter reports;
        c.call(empty);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().error, "Condition \"!static_body\" is true.");
        // The report has to name the method the caller used and not a helper that it shares with
        // the others.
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

// -- Debug tangents ----------------------------------------------------------------------------------

TEST_F(MeshInstanceTest, DebugTangentsDrawThreeLinesPerVertex) {
    // Covers a mesh without the needed attributes first, then one with normals and tangents, and
    // reads the generated line mesh back point by point.
    MeshInstance *node = memnew(MeshInstance);
    root()->add_child(node);
    node->set_mesh(mesh_with_surfaces(1)); // no normals, no tangents: nothing to draw
    node->create_debug_tangents();
    EXPECT_EQ(node->get_child_count(), 0);

    Array arrays = triangle_arrays();
    PoolVector<Vector3> normals;
    PoolVector<real_t> tangents;
    // Tangents take four components per vertex, the direction and a sign. Vertex 1 gets the sign
    // -1, so a binormal that ignores the sign fails.
    for (int i = 0; i < 3; i++) {
        (void)normals.push_back(Vector3(0, 0, 1));
        for (real_t component : {1.0f, 0.0f, 0.0f, i == 1 ? -1.0f : 1.0f}) {
            (void)tangents.push_back(component);
        }
    }
    arrays[Mesh::ARRAY_NORMAL] = normals;
    arrays[Mesh::ARRAY_TANGENT] = tangents;
    Ref<ArrayMesh> mesh;
    mesh.instance();
    mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, arrays, Array(), 0);
    // Replaces the bare mesh; the same node is used because the first attempt left no child
    // behind.
    node->set_mesh(mesh);
    node->create_debug_tangents();

    ASSERT_EQ(node->get_child_count(), 1);
    MeshInstance *lines = Object::cast_to<MeshInstance>(node->get_child(0));
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(text(String(lines->get_name())), "DebugTangents");
    // Without an owner the helper node is not saved with the scene.
    EXPECT_EQ(lines->get_owner(), nullptr);
    const Ref<Mesh> drawn = lines->get_mesh();
    ASSERT_EQ(drawn->get_surface_count(), 1);
    EXPECT_EQ(drawn->surface_get_primitive_type(0), Mesh::PRIMITIVE_LINES);
    const Ref<SpatialMaterial> material = drawn->surface_get_material(0);
    ASSERT_TRUE(material.is_valid());
    // With these two flags the lines show their vertex colours, unaffected by lighting.
    EXPECT_TRUE(material->get_flag(SpatialMaterial::FLAG_UNSHADED));
    EXPECT_TRUE(material->get_flag(SpatialMaterial::FLAG_ALBEDO_FROM_VERTEX_COLOR));

    const Array drawn_arrays = drawn->surface_get_arrays(0);
    const PoolVector<Vector3> points = drawn_arrays[Mesh::ARRAY_VERTEX];
    const PoolVector<Color> colors = drawn_arrays[Mesh::ARRAY_COLOR];
    // Three vertices, three lines each and two ends per line. Within a vertex the pairs are the
    // normal at 0 and 1, the tangent at 2 and 3, and the binormal at 4 and 5.
    ASSERT_EQ(points.size(), 18); // 6 per vertex
    ASSERT_EQ(colors.size(), 18);
    // Vertex 0 at the origin: normal (0, 0, 1) in blue, tangent (1, 0, 0) in red, binormal
    // n x t = (0, 1, 0) in green. Vertex 1 at (2, 0, 0) has the tangent sign -1: binormal down.
    EXPECT_EQ(points[0], Vector3(0, 0, 0));
    // The lines are 0.04 long, measured from the vertex along the unit direction.
    EXPECT_EQ(points[1], Vector3(0, 0, 0.04f));
    EXPECT_EQ(points[3], Vector3(0.04f, 0, 0));
    EXPECT_EQ(points[5], Vector3(0, 0.04f, 0));
    // Vertex 1 starts at point 6, so its binormal ends at 6 + 5 = 11: n x t is (0, 1, 0), times
    // the sign -1 and 0.04, added to (2, 0, 0).
    EXPECT_EQ(points[11], Vector3(2, -0.04f, 0));
    EXPECT_EQ(colors[0], Color(0, 0, 1, 1));
    EXPECT_EQ(colors[1], Color(0, 0, 1, 1));
    EXPECT_EQ(colors[2], Color(1, 0, 0, 1));
    EXPECT_EQ(colors[4], Color(0, 1, 0, 1));
}

// Looks the helpers up by name as a script would, then calls two of them through the binding. This
// catches wrong flags, lost default arguments and a missing conversion of the array.
TEST_F(MeshInstanceTest, ScriptBindingsOfTheHelpers) {
    MethodBind *merge = ClassDB::get_method("MeshInstance", "merge_meshes");
    ASSERT_NE(merge, nullptr);
    EXPECT_EQ(merge->get_hint_flags(), uint32_t(METHOD_FLAGS_DEFAULT));
    ASSERT_EQ(merge->get_default_arguments().size(), 3);
    MethodBind *tangents = ClassDB::get_method("MeshInstance", "create_debug_tangents");
    ASSERT_NE(tangents, nullptr);
    EXPECT_EQ(tangents->get_hint_flags(), uint32_t(METHOD_FLAGS_DEFAULT | METHOD_FLAG_EDITOR));
    // The skeleton's signal reaches this method by name, so it has to stay bound although its
    // underscore marks it as internal.
    EXPECT_NE(ClassDB::get_method("MeshInstance", "_update_skinning"), nullptr);

    // A script array reaches the merge element by element.
    MeshInstance *node = memnew(MeshInstance);
    MeshInstance *source = memnew(MeshInstance);
    source->set_mesh(mesh_with_surfaces(1));
    Array list;
    (void)list.push_back(Variant(source));
    // The second argument asks for world space, which suits a destination outside the tree; the
    // remaining arguments come from the bound defaults.
    EXPECT_TRUE(bool(node->call("merge_meshes", list, true)));
    EXPECT_TRUE(bool(source->call("is_mergeable_with", Variant(source))));
    EXPECT_EQ(node->get_mesh()->get_surface_count(), 1);
    memdelete(source);
    memdelete(node);
}

// -- Triangle screening for merging --------------------------------------------------------------------

TEST(MeshInstanceTriangles, FilterValidTriangles) {
    PoolVector<Vector3> vertices;
    // Corners 0, 1 and 2 form a proper triangle and 3 lies on the line through 0 and 1. Corners 4
    // and 5 give legs of 0.001, corners 6 and 7 legs of 0.00005. With eight corners, index 8 is
    // the first one out of range.
    for (const Vector3 &v : {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(2, 0, 0),
                             Vector3(0.001f, 0, 0), Vector3(0, 0.001f, 0), Vector3(0.00005f, 0, 0),
                             Vector3(0, 0.00005f, 0)}) {
        (void)vertices.push_back(v);
    }
    struct Case {
        const char *name;
        std::vector<int> indices;
        bool valid;
    };
    // Covers a repeated corner, zero area, both sides of the size limit, incomplete triples and
    // bad indices. An incomplete triple is skipped, so two indices alone count as valid: there is
    // no triangle to object to.
    const Case cases[] = {
        {"repeated index", {0, 0, 1}, false},
        {"collinear", {0, 1, 3}, false},
        {"legs of 0.001 (1.0995 scaled)", {0, 4, 5}, true},
        {"legs of 0.00005 (0.0000069 scaled)", {0, 6, 7}, false},
        {"a trailing partial triangle is ignored", {0, 1, 2, 0}, true},
        {"fewer than three indices", {0, 0}, true},
        {"a corner outside the vertices", {0, 1, 8}, false},
        {"a negative corner", {0, 1, -1}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LocalVector<int> indices;
        for (int i : c.indices) {
            indices.push_back(i);
        }
        // Without an output list the result is a verdict on the whole input, and one bad triangle
        // makes it false.
        EXPECT_EQ(MeshInstance::filter_valid_triangles(indices, vertices, nullptr), c.valid);
    }

    // With an output list: the valid triangles in input order, and true even when all are dropped.
    LocalVector<int> mixed;
    // Four triangles: (0, 1, 2) is valid, (0, 0, 1) repeats a corner, (0, 1, 3) is collinear and
    // (2, 1, 0) is valid with the opposite winding. The first and the last remain, six indices
    // with their winding unchanged.
    for (int i : {0, 1, 2, 0, 0, 1, 0, 1, 3, 2, 1, 0}) {
        mixed.push_back(i);
    }
    LocalVector<int> kept;
    EXPECT_TRUE(MeshInstance::filter_valid_triangles(mixed, vertices, &kept));
    ASSERT_EQ(kept.size(), 6u);
    const int expected[6] = {0, 1, 2, 2, 1, 0};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(kept[i], expected[i]);
    }
    LocalVector<int> bad;
    for (int i : {0, 0, 1}) {
        bad.push_back(i);
    }
    LocalVector<int> none;
    // True with an empty list means that filtering worked, not that something is left, so a caller
    // has to look at the size as well.
    EXPECT_TRUE(MeshInstance::filter_valid_triangles(bad, vertices, &none));
    EXPECT_EQ(none.size(), 0u);
}

} // namespace

// Reaches the once-per-run latches and the skinning state of MeshInstance.
struct MeshInstanceTestAccess {
    // The warnings are given once per run and their latches are static, so a test that expects one
    // has to arm them again; otherwise the result would depend on which test ran before.
    static void arm_merge_warnings() {
        MeshInstance::warn_no_vertices = true;
        MeshInstance::warn_index_out_of_range = true;
    }
    // The tests use 1 to skin on the CPU and 0 to leave it to the server, and put back -1
    // afterwards.
    static void force_software_skinning(int p_forced) { MeshInstance::software_skinning_forced = p_forced; }
    static bool has_skinning(const MeshInstance *p_node) { return p_node->software_skinning != nullptr; }
    // Answers a null reference if the node has no CPU skinning, so it can be called in either
    // mode.
    static Ref<ArrayMesh> skinned_copy(const MeshInstance *p_node) {
        return p_node->software_skinning ? p_node->software_skinning->software_skinning_mesh : Ref<ArrayMesh>();
    }
    // Translates a surface index of the copy to that of the source mesh. The two differ after a
    // skipped surface. The node must have CPU skinning, since the pointer is not checked.
    static int skinned_source_surface(const MeshInstance *p_node, int p_surface) {
        return p_node->software_skinning->surface_data[p_surface].source_surface;
    }
    static Ref<SkinReference> skin_reference(const MeshInstance *p_node) { return p_node->skin_ref; }
    static uint32_t flags(const MeshInstance *p_node) { return p_node->skinning_flags; }
    // Runs one pass directly, which normally happens through the skeleton's signal.
    static void update_skinning(MeshInstance *p_node) { p_node->_update_skinning(); }
    // Attribute p_array (vertex, normal or tangent) of vertex p_vertex of the copy's surface, as
    // the last pass wrote it.
    static Vector3 skinned(const MeshInstance *p_node, int p_surface, int p_vertex, int p_array) {
        const MeshInstance::SkinnedSurface &data = p_node->software_skinning->surface_data[p_surface];
        const Ref<ArrayMesh> copy = p_node->software_skinning->software_skinning_mesh;
        uint32_t offsets[Mesh::ARRAY_MAX];
        uint32_t strides[Mesh::ARRAY_MAX];
        // The server computes where each attribute lies for the copy's format and lengths, so this
        // reader does not hard-code a layout.
        VisualServer::get_singleton()->mesh_surface_make_offsets_from_format(
                copy->surface_get_format(p_surface), copy->surface_get_array_len(p_surface),
                copy->surface_get_array_index_len(p_surface), offsets, strides);
        // Vertex p_vertex starts at p_vertex times the stride, and the attribute lies at its
        // offset from there.
        const uint8_t *at = data.write_access.ptr() + p_vertex * strides[p_array] + offsets[p_array];
        float xyz[3];
        // Copies the bytes rather than casting the pointer, which avoids alignment and aliasing
        // trouble. It relies on the attribute being stored as three full floats.
        memcpy(xyz, at, sizeof(xyz));
        return Vector3(xyz[0], xyz[1], xyz[2]);
    }
};

namespace {

// -- Merging ------------------------------------------------------------------------------------------

// One triangle (0, 0, 0), (1, 0, 0), (0, 1, 0) facing +z, unindexed, with normals when asked.
Ref<ArrayMesh> corner_mesh(bool p_normals = true, const Ref<Material> &p_material = Ref<Material>()) {
    // Leaving out the normals changes the surface format, which the merging tests use to get a
    // source that does not match the others.
    Array arrays;
    EXPECT_EQ(arrays.resize(Mesh::ARRAY_MAX), OK);
    PoolVector<Vector3> vertices;
    PoolVector<Vector3> normals;
    for (const Vector3 &v : {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)}) {
        (void)vertices.push_back(v);
        (void)normals.push_back(Vector3(0, 0, 1));
    }
    arrays[Mesh::ARRAY_VERTEX] = vertices;
    if (p_normals) {
        arrays[Mesh::ARRAY_NORMAL] = normals;
    }
    Ref<ArrayMesh> mesh;
    mesh.instance();
    mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, arrays, Array(), 0);
    mesh->surface_set_material(0, p_material);
    return mesh;
}

// The tolerance is a parameter because merged normals are compared more loosely than positions.
void expect_near(const Vector3 &p_actual, const Vector3 &p_expected, float p_eps = 1e-4f) {
    EXPECT_NEAR(p_actual.x, p_expected.x, p_eps) << "x";
    EXPECT_NEAR(p_actual.y, p_expected.y, p_eps) << "y";
    EXPECT_NEAR(p_actual.z, p_expected.z, p_eps) << "z";
}

// Provides a destination at (10, 0, 0) in the tree. The offset matters: with the destination at
// the origin, merging in local and in world space would give the same vertices.
class MeshMergeTest : public SceneTreeTest {
protected:
    MeshInstance *dest = nullptr;

    void SetUp() override {
        SceneTreeTest::SetUp();
        MeshInstanceTestAccess::arm_merge_warnings();
        dest = memnew(MeshInstance);
        dest->set_name("Dest");
        dest->set_translation(Vector3(10, 0, 0));
        root()->add_child(dest);
    }
    // The new node becomes a child of the root, so the tree frees it and a test need not.
    MeshInstance *source(const char *p_name, const Vector3 &p_at, const Ref<Mesh> &p_mesh) {
        MeshInstance *node = memnew(MeshInstance);
        node->set_name(p_name);
        node->set_translation(p_at);
        node->set_mesh(p_mesh);
        root()->add_child(node);
        return node;
    }
    // Takes variants of different kinds, so a test can mix nodes with elements that the merge has
    // to refuse.
    static Vector<Variant> list_of(std::initializer_list<Variant> p_items) {
        Vector<Variant> list;
        for (const Variant &item : p_items) {
            list.push_back(item);
        }
        return list;
    }
    Array merged_arrays(int p_surface = 0) const { return dest->get_mesh()->surface_get_arrays(p_surface); }
};

TEST_F(MeshMergeTest, SourcesMergeInTheDestinationsSpaceAndOtherElementsAreRefused) {
    MeshInstance *a = source("A", Vector3(10, 0, 0), corner_mesh()); // at the destination's own place
    MeshInstance *b = source("B", Vector3(10, 0, 5), corner_mesh());
    {
        ReportCounter reports;
        // The first two elements are reported and skipped while the rest still merges, so one bad
        // element does not fail the call.
        EXPECT_TRUE(dest->merge_meshes(list_of({Variant(dest), Variant("text"), Variant(a), Variant(b)})));
        ASSERT_EQ(reports.count(), 2);
        EXPECT_EQ(reports.error(0), "Destination MeshInstance cannot be a source.");
        EXPECT_EQ(reports.error(1), "Only MeshInstances can be merged.");
    }
    ASSERT_EQ(dest->get_mesh()->get_surface_count(), 1);
    const Array arrays = merged_arrays();
    const PoolVector<Vector3> vertices = arrays[Mesh::ARRAY_VERTEX];
    const PoolVector<int> indices = arrays[Mesh::ARRAY_INDEX];
    const PoolVector<Vector3> normals = arrays[Mesh::ARRAY_NORMAL];
    // In the destination's space A lies at (10, 0, 0) - (10, 0, 0) = (0, 0, 0) and B at (0, 0, 5).
    const Vector3 expected[6] = {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0),
                                 Vector3(0, 0, 5), Vector3(1, 0, 5), Vector3(0, 1, 5)};
    ASSERT_EQ(vertices.size(), 6);
    ASSERT_EQ(indices.size(), 6);
    ASSERT_EQ(normals.size(), 6);
    for (int i = 0; i < 6; i++) {
        SCOPED_TRACE(i);
        expect_near(vertices[i], expected[i]);
        // The sources have no indices, so they are generated, and those of B are shifted by A's
        // three vertices to 3, 4 and 5.
        EXPECT_EQ(indices[i], i);
        expect_near(normals[i], Vector3(0, 0, 1), 1e-3f);
    }
    // The sources are left as they were.
    EXPECT_TRUE(a->is_visible());
    EXPECT_EQ(a->get_parent(), root());

    // In world space the vertices are the sources' global positions.
    EXPECT_TRUE(dest->merge_meshes(list_of({Variant(b)}), true));
    const PoolVector<Vector3> world = merged_arrays()[Mesh::ARRAY_VERTEX];
    ASSERT_EQ(world.size(), 3);
    // The corner (1, 0, 0) of B, which stands at (10, 0, 5).
    expect_near(world[1], Vector3(11, 0, 5));

    // Nothing to merge: false, the mesh untouched.
    const Ref<Mesh> kept = dest->get_mesh();
    ReportCounter reports;
    EXPECT_FALSE(dest->merge_meshes(list_of({Variant(5)})));
    // One report for the element that is no mesh instance and a second for the list that is empty
    // after it was skipped.
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(1), "Condition \"!mis.size()\" is true. Returned: false");
    EXPECT_EQ(reports.last().message, "Array contains no MeshInstances");
    EXPECT_EQ(dest->get_mesh(), kept);
}

TEST_F(MeshMergeTest, OutsideTheTreeTheMergeFallsBackToWorldSpace) {
    MeshInstance *a = source("A", Vector3(0, 3, 0), corner_mesh());
    // A node outside the tree has no global transform to convert into, which is what forces the
    // fallback.
    root()->remove_child(dest);
    ReportCounter reports;
    EXPECT_TRUE(dest->merge_meshes(list_of({Variant(a)})));
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "MeshInstance must be inside tree to merge using local space, falling back to global space.");
    // The merge still succeeds, so this is a warning and not an error.
    EXPECT_EQ(reports.last().type, ERR_HANDLER_WARNING);
    // The corner (0, 1, 0) moved by the source's own (0, 3, 0); the destination's offset of 10
    // does not enter.
    expect_near(PoolVector<Vector3>(merged_arrays()[Mesh::ARRAY_VERTEX])[2], Vector3(0, 4, 0));
    // Returned to the tree so that it is freed together with the other nodes.
    root()->add_child(dest);
}

TEST_F(MeshMergeTest, NormalsOfANonUniformlyScaledSourceStayUnitAndPerpendicular) {
    // The triangle (0, 0, 0), (1, 0, 1), (0, 1, 0) faces (-1, 0, 1) / sqrt 2; scaled by (2, 1, 1)
    // its face normal is (-1, 0, 2) / sqrt 5.
    Array arrays;
    ASSERT_EQ(arrays.resize(Mesh::ARRAY_MAX), OK);
    PoolVector<Vector3> vertices;
    PoolVector<Vector3> normals;
    // The normals are perpendicular to the triangle before scaling, so a deviation afterwards
    // comes from the merge.
    for (const Vector3 &v : {Vector3(0, 0, 0), Vector3(1, 0, 1), Vector3(0, 1, 0)}) {
        (void)vertices.push_back(v);
        (void)normals.push_back(Vector3(-1, 0, 1).normalized());
    }
    arrays[Mesh::ARRAY_VERTEX] = vertices;
    arrays[Mesh::ARRAY_NORMAL] = normals;
    Ref<ArrayMesh> mesh;
    mesh.instance();
    mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, arrays, Array(), 0);
    MeshInstance *a = source("A", Vector3(), mesh);
    // Stretching along x alone is the case where transforming a normal like a position goes wrong:
    // it would give (-2, 0, 1), which no longer stands on the face.
    a->set_scale(Vector3(2, 1, 1));
    ASSERT_TRUE(dest->merge_meshes(list_of({Variant(a)}), true));
    const PoolVector<Vector3> merged = merged_arrays()[Mesh::ARRAY_NORMAL];
    ASSERT_EQ(merged.size(), 3);
    // Dividing by the scale gives (-1/2, 0, 1), the direction of (-1, 0, 2), whose length is sqrt
    // 5.
    expect_near(merged[0], Vector3(-1, 0, 2) / Math::sqrt(5.0f), 2e-3f);
    expect_near(PoolVector<Vector3>(merged_arrays()[Mesh::ARRAY_VERTEX])[1], Vector3(2, 0, 1));

    // Flattened to nothing along x, the source has no inverse, yet its normals still follow the
    // face: the triangle now lies in the x = 0 plane, facing -x.
    a->set_scale(Vector3(0, 1, 1));
    // Dividing by a scale of zero is impossible here, but the cofactors of the scale (0, 1, 1) are
    // (1, 0, 0), and they turn (-1, 0, 1) into (-1, 0, 0).
    ASSERT_TRUE(dest->merge_meshes(list_of({Variant(a)}), true));
    const PoolVector<Vector3> flattened = merged_arrays()[Mesh::ARRAY_NORMAL];
    ASSERT_EQ(flattened.size(), 3);
    expect_near(flattened[0], Vector3(-1, 0, 0), 2e-3f);
}

TEST_F(MeshMergeTest, CompatibilityAttributesAndInvalidTriangles) {
    // Two materials tell the sources apart, and the third source shares A's material but lacks
    // normals. This separates the compatibility test from the attribute check.
    const Ref<Material> red = new_material(), blue = new_material();
    MeshInstance *a = source("A", Vector3(10, 0, 0), corner_mesh(true, red));
    MeshInstance *b = source("B", Vector3(10, 0, 0), corner_mesh(true, blue));
    MeshInstance *bare = source("Bare", Vector3(10, 0, 0), corner_mesh(false, red));

    // With the test on, B (another material) is left out with a warning.
    {
        ReportCounter reports;
        EXPECT_TRUE(dest->merge_meshes(list_of({Variant(a), Variant(b)})));
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.error(0), "MeshInstance B is incompatible for merging with A, ignoring.");
        // A's three vertices alone.
        EXPECT_EQ(PoolVector<Vector3>(merged_arrays()[Mesh::ARRAY_VERTEX]).size(), 3);
    }
    // With it off B merges, and the result takes A's materials; the source without normals is
    // left out of the surface with a report.
    {
        ReportCounter reports;
        // The last argument turns the compatibility test off. The attribute check stays active,
        // since one surface cannot hold vertices with and without normals.
        EXPECT_TRUE(dest->merge_meshes(list_of({Variant(a), Variant(b), Variant(bare)}), false, false));
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.error(0), "Method failed.");
        EXPECT_EQ(reports.last().message, "Attribute mismatch with first Mesh (Normals), ignoring surface.");
        // Three vertices each from A and B; the surface of the third source is skipped without
        // failing the merge.
        EXPECT_EQ(PoolVector<Vector3>(merged_arrays()[Mesh::ARRAY_VERTEX]).size(), 6);
        EXPECT_EQ(dest->get_surface_material(0), red);
    }
    // The destination takes the first source's overlay, override, shadows and baked light.
    a->set_material_overlay(blue);
    a->set_cast_shadows_setting(GeometryInstance::SHADOW_CASTING_SETTING_DOUBLE_SIDED);
    a->set_flag(GeometryInstance::FLAG_USE_BAKED_LIGHT, true);
    EXPECT_TRUE(dest->merge_meshes(list_of({Variant(a)})));
    EXPECT_EQ(dest->get_material_overlay(), blue);
    // A has no override, and the destination ends up without one as well.
    EXPECT_TRUE(dest->get_material_override().is_null());
    EXPECT_EQ(dest->get_cast_shadows_setting(), GeometryInstance::SHADOW_CASTING_SETTING_DOUBLE_SIDED);
    EXPECT_TRUE(dest->get_flag(GeometryInstance::FLAG_USE_BAKED_LIGHT));

    // Six unindexed vertices: the second triangle is collinear and dropped, the indices made.
    Array arrays;
    ASSERT_EQ(arrays.resize(Mesh::ARRAY_MAX), OK);
    PoolVector<Vector3> vertices;
    // The last three corners lie on one line, so their triangle has no area.
    for (const Vector3 &v : {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 0),
                             Vector3(1, 1, 1), Vector3(2, 2, 2)}) {
        (void)vertices.push_back(v);
    }
    arrays[Mesh::ARRAY_VERTEX] = vertices;
    Ref<ArrayMesh> with_flat;
    with_flat.instance();
    with_flat->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, arrays, Array(), 0);
    MeshInstance *flat = source("Flat", Vector3(10, 0, 0), with_flat);
    // After A's three vertices, the offset is 3.
    EXPECT_TRUE(dest->merge_meshes(list_of({Variant(bare), Variant(flat)}), false, false));
    const PoolVector<int> indices = merged_arrays()[Mesh::ARRAY_INDEX];
    const int expected[6] = {0, 1, 2, 3, 4, 5};
    ASSERT_EQ(indices.size(), 6);
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(indices[i], expected[i]);
    }
    // Dropping a triangle removes its indices but not its vertices: 3 + 6 = 9 remain, the last
    // three unused.
    EXPECT_EQ(PoolVector<Vector3>(merged_arrays()[Mesh::ARRAY_VERTEX]).size(), 9);
}

// A mesh whose first surface reads back without vertices (as a mesh of another kind may).
class HollowFirstSurfaceMesh : public ArrayMesh {
public:
    // Imitates an empty surface for index 0 while the stored surface, its material and the surface
    // count stay real.
    Array surface_get_arrays(int p_surface) const override {
        if (p_surface != 0) {
            return ArrayMesh::surface_get_arrays(p_surface);
        }
        // Keeps the full number of slots, so a caller can still index by attribute and finds an
        // empty value.
        Array empty;
        (void)empty.resize(Mesh::ARRAY_MAX);
        return empty;
    }
};

// A surface that gathers no vertex is not added, and the materials of the later surfaces go to
// the surfaces that hold them rather than one index too far.
TEST_F(MeshMergeTest, AnEmptySurfaceShiftsNoMaterial) {
    const Ref<Material> hollow_material = new_material(), solid_material = new_material();
    Ref<ArrayMesh> mesh(memnew(HollowFirstSurfaceMesh));
    mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, triangle_arrays(), Array(), 0);
    mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, triangle_arrays(), Array(), 0);
    ASSERT_EQ(mesh->get_surface_count(), 2);
    mesh->surface_set_material(0, hollow_material);
    mesh->surface_set_material(1, solid_material);
    MeshInstance *a = source("A", Vector3(10, 0, 0), mesh);

    ReportCounter reports;
    EXPECT_TRUE(dest->merge_meshes(list_of({Variant(a)})));
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "No vertices for surface");
    ASSERT_EQ(dest->get_mesh()->get_surface_count(), 1);
    EXPECT_EQ(PoolVector<Vector3>(merged_arrays()[Mesh::ARRAY_VERTEX]).size(), 3);
    // The second source surface became surface 0 of the result, so its material has to move down
    // with it.
    EXPECT_EQ(dest->get_surface_material(0), solid_material);
    EXPECT_EQ(dest->get_active_material(0), solid_material);

    // The warning is given once per run.
    reports.clear();
    // The fixture armed the latch once and the first merge used it up, so the same merge is now
    // silent.
    EXPECT_TRUE(dest->merge_meshes(list_of({Variant(a)})));
    EXPECT_EQ(reports.count(), 0);
}

TEST_F(MeshMergeTest, MergeabilityComparesWhatTheMergedMeshTakes) {
    const Ref<Mesh> mesh = corner_mesh();
    MeshInstance *a = source("A", Vector3(), mesh);
    MeshInstance *b = source("B", Vector3(4, 0, 0), mesh); // differs only in position
    Node *plain = memnew(Node);
    root()->add_child(plain);
    // A null pointer and a node of another type are ordinary negative answers, not errors.
    EXPECT_FALSE(a->is_mergeable_with(nullptr));
    EXPECT_FALSE(a->is_mergeable_with(plain));
    EXPECT_TRUE(a->is_mergeable_with(a));
    EXPECT_TRUE(a->is_mergeable_with(b));
    EXPECT_FALSE(a->is_mergeable_with(dest)); // no mesh

    struct Case {
        const char *name;
        void (*change)(MeshInstance *);
    };
    // Each entry changes one thing on a node that otherwise equals A, so a failure names the
    // property that the comparison missed.
    const Case cases[] = {
        {"overlay", [](MeshInstance *p) { p->set_material_overlay(new_material()); }},
        {"override", [](MeshInstance *p) { p->set_material_override(new_material()); }},
        {"surface material", [](MeshInstance *p) { p->set_surface_material(0, new_material()); }},
        {"shadows", [](MeshInstance *p) { p->set_cast_shadows_setting(GeometryInstance::SHADOW_CASTING_SETTING_OFF); }},
        {"baked light", [](MeshInstance *p) { p->set_flag(GeometryInstance::FLAG_USE_BAKED_LIGHT, true); }},
        {"own visibility", [](MeshInstance *p) { p->hide(); }},
        {"merging refused", [](MeshInstance *p) { p->set_allow_merging(false); }},
        {"surface count", [](MeshInstance *p) { p->set_mesh(mesh_with_surfaces(2)); }},
        {"surface format", [](MeshInstance *p) { p->set_mesh(corner_mesh(false)); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MeshInstance *other = source("Other", Vector3(), mesh);
        c.change(other);
        EXPECT_FALSE(a->is_mergeable_with(other));
        // Asked both ways, because the answer must not depend on which node comes first.
        EXPECT_FALSE(other->is_mergeable_with(a));
        root()->remove_child(other);
        // Deleted inside the loop so that the next case can use the name Other again.
        memdelete(other);
    }
}

// -- Skinning ------------------------------------------------------------------------------------------

// Surface arrays of a skinned triangle: vertex i at p_vertices[i], its four bones and weights from
// p_bones and p_weights, normals (1, 0, 0).
Array skinned_triangle(const std::vector<Vector3> &p_vertices, const std::vector<int> &p_bones,
                       const std::vector<float> &p_weights) {
    // Bones and weights are flat lists with four entries per vertex, so three vertices need twelve
    // of each. The vertex count is free; one test passes four.
    Array arrays;
    EXPECT_EQ(arrays.resize(Mesh::ARRAY_MAX), OK);
    PoolVector<Vector3> vertices;
    PoolVector<Vector3> normals;
    for (const Vector3 &v : p_vertices) {
        (void)vertices.push_back(v);
        (void)normals.push_back(Vector3(1, 0, 0));
    }
    PoolVector<int> bones;
    for (int b : p_bones) {
        (void)bones.push_back(b);
    }
    PoolVector<real_t> weights;
    for (float w : p_weights) {
        (void)weights.push_back(w);
    }
    arrays[Mesh::ARRAY_VERTEX] = vertices;
    arrays[Mesh::ARRAY_NORMAL] = normals;
    arrays[Mesh::ARRAY_BONES] = bones;
    arrays[Mesh::ARRAY_WEIGHTS] = weights;
    return arrays;
}

// A skeleton of four bones at the root, with a mesh instance below it skinned on the CPU.
class MeshInstanceSkinningTest : public SceneTreeTest {
protected:
    Skeleton *skeleton = nullptr;
    MeshInstance *node = nullptr;

    void SetUp() override {
        SceneTreeTest::SetUp();
        // Set before a mesh instance exists, because the way of skinning is settled when the node
        // finds its skeleton.
        MeshInstanceTestAccess::force_software_skinning(1);
        skeleton = memnew(Skeleton);
        for (const char *name : {"b0", "b1", "b2", "b3"}) {
            skeleton->add_bone(name);
        }
        root()->add_child(skeleton);
    }
    void TearDown() override {
        // The tree goes first, so its nodes are destroyed under the setting they were built with,
        // and the default returns afterwards.
        SceneTreeTest::TearDown();
        MeshInstanceTestAccess::force_software_skinning(-1);
    }
    // p_mesh on a new instance below the skeleton; the skeleton's first update (which sizes its
    // server skeleton and runs a first pass) is done.
    void add_skinned(const Ref<Mesh> &p_mesh) {
        node = memnew(MeshInstance);
        node->set_mesh(p_mesh);
        // The node finds its skeleton in its parent, so entering below it is what starts the
        // skinning setup.
        skeleton->add_child(node);
        (void)skeleton->get_bone_global_pose(0);
    }
    // Writes to the server's skeleton directly and not to the bone poses, so the test controls the
    // exact matrix. Follow it with a direct pass to see the effect.
    void set_bone(int p_bone, const Transform &p_transform) {
        VisualServer::get_singleton()->skeleton_bone_set_transform(
                MeshInstanceTestAccess::skin_reference(node)->get_skeleton(), p_bone, p_transform);
    }
    // The surface index is that of the copy, which can be lower than in the source mesh.
    Vector3 position(int p_surface, int p_vertex) const {
        return MeshInstanceTestAccess::skinned(node, p_surface, p_vertex, Mesh::ARRAY_VERTEX);
    }
    Vector3 normal(int p_surface, int p_vertex) const {
        return MeshInstanceTestAccess::skinned(node, p_surface, p_vertex, Mesh::ARRAY_NORMAL);
    }
};

Ref<ArrayMesh> blend_test_mesh() {
    // The unusual weights are deliberate: one vertex has a single bone, one is an even blend, and
    // one has weights that do not sum to 1, which shows whether the pass normalises them.
    Ref<ArrayMesh> mesh;
    mesh.instance();
    // v0 fully on bone 3; v1 half on bones 1 and 2; v2 on bone 0 twice (weights summing to 2).
    mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES,
                                  skinned_triangle({Vector3(1, 0, 0), Vector3(0, 0, 0), Vector3(0, 1, 0)},
                                                   {3, 0, 0, 0, 1, 2, 0, 0, 0, 0, 0, 0},
                                                   {1, 0, 0, 0, 0.5f, 0.5f, 0, 0, 1, 1, 0, 0}));
    return mesh;
}

TEST_F(MeshInstanceSkinningTest, ThePassBlendsTheBonesByTheirWeights) {
    const Ref<ArrayMesh> mesh = blend_test_mesh();
    add_skinned(mesh);
    ASSERT_TRUE(MeshInstanceTestAccess::has_skinning(node));
    const Ref<ArrayMesh> copy = MeshInstanceTestAccess::skinned_copy(node);
    EXPECT_EQ(node->get_base(), copy->get_rid()); // the copy is drawn
    EXPECT_EQ(node->get_aabb(), mesh->get_aabb()); // the box stays the source's
    // The copy holds vertices that are already moved. With bone data or a server skeleton on the
    // instance they would be skinned a second time.
    EXPECT_FALSE(copy->surface_get_format(0) & Mesh::ARRAY_FORMAT_BONES);
    EXPECT_FALSE(server_instance(node)->skeleton.is_valid());
    EXPECT_TRUE(MeshInstanceTestAccess::flags(node) & MeshInstance::SKINNING_BONES_READY); // first pass ran
    EXPECT_TRUE(node->get_skin().is_null()); // the skeleton made the skin; get_skin answers the one set

    // Bone 0 keeps the identity, so vertex 2 shows the effect of its weights alone.
    set_bone(1, Transform(Basis(), Vector3(2, 0, 0)));
    set_bone(2, Transform(Basis(), Vector3(4, 0, 0)));
    set_bone(3, Transform(Basis(Vector3(0, 0, 1), Math_PI / 2), Vector3(0, 2, 0)));
    {
        ReportCounter reports;
        // The pass reads the matrices set above and writes new vertices into the copy's buffer.
        MeshInstanceTestAccess::update_skinning(node);
        EXPECT_EQ(reports.count(), 0);
    }
    expect_near(position(0, 0), Vector3(0, 3, 0), 1e-3f); // (1, 0, 0) turned to (0, 1, 0), then up 2
    // 0.5 * 2 + 0.5 * 4 = 3 along x.
    expect_near(position(0, 1), Vector3(3, 0, 0), 1e-3f); // halfway between +2 and +4
    expect_near(position(0, 2), Vector3(0, 2, 0), 1e-3f); // twice the identity: scaled by 2
    // The normal takes the quarter turn of bone 3 but not its translation.
    expect_near(normal(0, 0), Vector3(0, 1, 0), 1e-3f);
    expect_near(normal(0, 2), Vector3(2, 0, 0), 1e-3f); // not renormalised

    // Without normal transformation the normals stay those of the rest pose.
    node->set_software_skinning_transform_normals(false);
    MeshInstanceTestAccess::update_skinning(node);
    // Positions must keep following the bones after normals are switched off.
    expect_near(position(0, 0), Vector3(0, 3, 0), 1e-3f);
}

// Compares the two ways to transform normals on the same bone, first the plain matrix and then the
// one that the material flag asks for.
TEST_F(MeshInstanceSkinningTest, CorrectNormalsTakeTheInverseTranspose) {
    add_skinned(blend_test_mesh());
    set_bone(3, Transform(Basis().scaled(Vector3(2, 1, 1)), Vector3()));
    MeshInstanceTestAccess::update_skinning(node);
    // The plain matrix stretches the normal (1, 0, 0) by the scale, to length 2.
    expect_near(normal(0, 0), Vector3(2, 0, 0), 1e-3f);

    Ref<SpatialMaterial> material;
    material.instance();
    material->set_flag(SpatialMaterial::FLAG_ENSURE_CORRECT_NORMALS, true);
    node->set_surface_material(0, material); // rebuilds the copy
    set_bone(3, Transform(Basis().scaled(Vector3(2, 1, 1)), Vector3()));
    MeshInstanceTestAccess::update_skinning(node);
    // The inverse transpose of a scale of 2 is 1/2, and the pass does not restore the unit length.
    expect_near(normal(0, 0), Vector3(0.5f, 0, 0), 1e-3f);
}

// Surfaces that cannot be skinned are left out of the copy; the later surfaces keep their own
// vertices and materials instead of reading those of the source surface at their copy index.
TEST_F(MeshInstanceSkinningTest, ASkippedSurfaceShiftsNoBufferOrMaterial) {
    Ref<ArrayMesh> mesh;
    mesh.instance();
    const Ref<Material> own_material = new_material(), override_material = new_material();
    // Surface 0 hangs on bone 0, which stays at rest, while surface 2 hangs on bone 1. Movement
    // therefore shows which bones a copied surface reads.
    mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, skinned_triangle({Vector3(1, 0, 0), Vector3(0, 0, 0),
                                                                               Vector3(0, 1, 0)},
                                                                              {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                                                                              {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));
    // A line surface without bones between the two triangle surfaces; leaving it out makes copy
    // index 1 stand for source index 2.
    Array lines;
    ASSERT_EQ(lines.resize(Mesh::ARRAY_MAX), OK);
    PoolVector<Vector3> ends;
    (void)ends.push_back(Vector3(0, 0, 0));
    (void)ends.push_back(Vector3(0, 0, 9));
    lines[Mesh::ARRAY_VERTEX] = ends;
    mesh->add_surface_from_arrays(Mesh::PRIMITIVE_LINES, lines);
    // Four vertices instead of three, so the length of the copied surface reveals its source.
    mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES,
                                  skinned_triangle({Vector3(5, 0, 0), Vector3(6, 0, 0), Vector3(5, 1, 0), Vector3(6, 1, 0)},
                                                   {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0},
                                                   {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));
    ASSERT_EQ(mesh->get_surface_count(), 3);
    mesh->surface_set_material(2, own_material);

    // Created before the node is added, because the copy is built during that call and its report
    // has to be counted.
    ReportCounter reports;
    add_skinned(mesh);
    ASSERT_GE(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"Mesh::PRIMITIVE_TRIANGLES != "
                                "mesh->surface_get_primitive_type(surface_index)\" is true. Continuing.");
    EXPECT_EQ(reports.reports()[0].function, "_build_software_skinning");

    const Ref<ArrayMesh> copy = MeshInstanceTestAccess::skinned_copy(node);
    ASSERT_EQ(copy->get_surface_count(), 2);
    // The recorded source index is what lets materials and vertices be found after the skip.
    EXPECT_EQ(MeshInstanceTestAccess::skinned_source_surface(node, 1), 2);
    EXPECT_EQ(copy->surface_get_array_len(1), 4);
    EXPECT_EQ(copy->surface_get_material(1), own_material);
    EXPECT_TRUE(copy->surface_get_material(0).is_null());

    set_bone(1, Transform(Basis(), Vector3(2, 0, 0)));
    reports.clear();
    MeshInstanceTestAccess::update_skinning(node);
    EXPECT_EQ(reports.count(), 0);
    // Bone 1 moves by 2, so (5, 0, 0) becomes (7, 0, 0) and the last vertex (6, 1, 0) becomes (8,
    // 1, 0).
    expect_near(position(1, 0), Vector3(7, 0, 0), 1e-3f);
    expect_near(position(1, 3), Vector3(8, 1, 0), 1e-3f);
    expect_near(position(0, 0), Vector3(1, 0, 0), 1e-3f);

    // The override of source surface 2 is drawn on the copy's surface 1, and nothing on surface 0.
    node->set_surface_material(2, override_material);
    const VisualServerScene::Instance *instance = server_instance(node);
    // The copy is looked up again, since setting the material may have replaced it.
    EXPECT_EQ(instance->base, MeshInstanceTestAccess::skinned_copy(node)->get_rid());
    // The server's list has the size of the copy, two, and not the three surfaces of the source.
    ASSERT_EQ(instance->materials.size(), 2);
    EXPECT_EQ(instance->materials[1], override_material->get_rid());
    EXPECT_FALSE(instance->materials[0].is_valid());
}

TEST_F(MeshInstanceSkinningTest, BlendShapesAreLeftOutWithAWarning) {
    Ref<ArrayMesh> mesh;
    mesh.instance();
    mesh->add_blend_shape("smile");
    // Bound fully to bone 1, so a translation of that bone moves each vertex by the same amount.
    const Array triangle = skinned_triangle({Vector3(1, 0, 0), Vector3(0, 0, 0), Vector3(0, 1, 0)},
                                            {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0});
    Array shapes; // a shape holds what the surface holds
    (void)shapes.push_back(triangle.duplicate());
    mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, triangle, shapes);
    ASSERT_EQ(mesh->get_surface_count(), 1);

    ReportCounter reports;
    add_skinned(mesh);
    ASSERT_GE(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Blend shapes are not supported for software skinning.");
    const Ref<ArrayMesh> copy = MeshInstanceTestAccess::skinned_copy(node);
    ASSERT_EQ(copy->get_surface_count(), 1); // still skinned
    // The copy has no blend shapes although the source keeps its own, so the weight set below is
    // accepted by the node but has nothing to act on.
    EXPECT_EQ(copy->get_blend_shape_count(), 0);
    set_bone(1, Transform(Basis(), Vector3(0, 0, 2)));
    node->set("blend_shapes/smile", 1.0); // no effect on the copy
    MeshInstanceTestAccess::update_skinning(node);
    // (1, 0, 0) moved by the bone's (0, 0, 2) and by nothing else.
    expect_near(position(0, 0), Vector3(1, 0, 2), 1e-3f);
}

// A hidden node should not pay for a pass on every skeleton update, so it disconnects from the
// signal and connects again when shown. The pass itself tests just the node's own flag, and hiding
// through a parent therefore differs from hiding the node.
TEST_F(MeshInstanceSkinningTest, VisibilityDecidesTheSkeletonConnection) {
    add_skinned(blend_test_mesh());
    EXPECT_TRUE(skeleton->is_connected("skeleton_updated", node, "_update_skinning"));
    skeleton->hide(); // hidden through the parent: disconnected, yet a direct pass still runs
    EXPECT_FALSE(skeleton->is_connected("skeleton_updated", node, "_update_skinning"));
    {
        ReportCounter reports;
        MeshInstanceTestAccess::update_skinning(node);
        EXPECT_EQ(reports.count(), 0);
    }
    skeleton->show();
    EXPECT_TRUE(skeleton->is_connected("skeleton_updated", node, "_update_skinning"));
    node->hide(); // its own flag: the pass refuses
    ReportCounter reports;
    MeshInstanceTestAccess::update_skinning(node);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"!is_visible()\" is true.");

    // A new mesh drops the copy and its connection; no mesh shows nothing.
    node->show();
    node->set_mesh(Ref<Mesh>());
    EXPECT_FALSE(MeshInstanceTestAccess::has_skinning(node));
    EXPECT_FALSE(skeleton->is_connected("skeleton_updated", node, "_update_skinning"));
    EXPECT_FALSE(node->get_base().is_valid());
}

TEST_F(MeshInstanceSkinningTest, WithoutSoftwareSkinningTheInstanceUsesTheSkeleton) {
    // Overrides the value from SetUp and has to come before the node is created.
    MeshInstanceTestAccess::force_software_skinning(0);
    const Ref<ArrayMesh> mesh = blend_test_mesh();
    add_skinned(mesh);
    EXPECT_FALSE(MeshInstanceTestAccess::has_skinning(node));
    // No copy is made, so the source mesh itself is the base and the server's skeleton deforms it.
    EXPECT_EQ(node->get_base(), mesh->get_rid());
    const Ref<SkinReference> skin_ref = MeshInstanceTestAccess::skin_reference(node);
    ASSERT_TRUE(skin_ref.is_valid());
    // The instance must refer to the skeleton of the skin binding, the same one whose matrices the
    // CPU pass would read.
    EXPECT_EQ(server_instance(node)->skeleton, skin_ref->get_skeleton());
    EXPECT_TRUE(node->get_skin().is_null());

    // A path that leads to no skeleton leaves the instance unskinned.
    node->set_skeleton_path(NodePath("Nowhere"));
    EXPECT_TRUE(MeshInstanceTestAccess::skin_reference(node).is_null());
    // The server has to be told as well; otherwise the instance would keep following the skeleton
    // that the node has let go.
    EXPECT_FALSE(server_instance(node)->skeleton.is_valid());
}

} // namespace
