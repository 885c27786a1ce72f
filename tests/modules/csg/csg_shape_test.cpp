/*
 * Builds CSG trees in a scene and checks the brushes, meshes and collision bodies that come out of
 * them. Changing a shape marks it and its ancestors dirty, and the work is done later by flush(),
 * so most tests change something, flush and then look at the root's combined brush. Geometry is
 * judged by face counts and by signed volume, which also reveals the direction the faces point.
 * Roots own the mesh and the collision body; children only contribute their brushes. Build
 * counters show that unaffected shapes keep their cached brush.
 */
#include "modules/csg/csg_shape.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/modules/csg/csg_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// A box that counts its brush builds: one build per rebuild of its root.
class CountingBox : public CSGBox {
    VXCLASS(CountingBox, CSGBox);

protected:
    CSGBrush *_build_brush() override {
        // Counts, then leaves the geometry to the base class, so the box behaves like a plain one.
        // The count is per node: a child whose cached brush is reused does not add to it.
        builds++;
        return CSGBox::_build_brush();
    }

public:
    int builds = 0;
};

// A mesh whose surfaces are whatever arrays the test gives: the shape of data a file or a script
// can hand to CSGMesh.
class ArraysMesh : public Mesh {
    VXCLASS(ArraysMesh, Mesh);

public:
    // Defaults to a triangle surface without material; the arrays are empty until add_triangles or
    // a test sizes and fills them.
    struct Surface {
        Array arrays;
        PrimitiveType primitive = PRIMITIVE_TRIANGLES;
        Ref<Material> material;
    };
    Vector<Surface> surfaces;

    int get_surface_count() const override { return surfaces.size(); }
    // The lengths here and the format below answer 0 even for a filled surface, so the faces the
    // tests expect have to come from the arrays themselves.
    int surface_get_array_len(int) const override { return 0; }
    int surface_get_array_index_len(int) const override { return 0; }
    Array surface_get_arrays(int p_surface) const override { return surfaces[p_surface].arrays; }
    Array surface_get_blend_shape_arrays(int) const override { return Array(); }
    uint32_t surface_get_format(int) const override { return 0; }
    PrimitiveType surface_get_primitive_type(int p_idx) const override { return surfaces[p_idx].primitive; }
    void surface_set_material(int, const Ref<Material> &) override {}
    Ref<Material> surface_get_material(int p_idx) const override { return surfaces[p_idx].material; }
    int get_blend_shape_count() const override { return 0; }
    StringName get_blend_shape_name(int) const override { return StringName(); }
    void set_blend_shape_name(int, const StringName &) override {}
    AABB get_aabb() const override { return AABB(); }

    // One triangle surface: the unit right triangle p_faces times along x, with optional extras.
    void add_triangles(int p_faces, int p_normals = -1, int p_uvs = -1, PoolVector<int> p_indices = PoolVector<int>()) {
        // A count of -1 leaves the normals or texture coordinates out, while 0 or more makes an
        // array of that length even where it disagrees with the 3 * p_faces vertices. That is how
        // tests produce inconsistent surfaces.
        Surface s;
        (void)s.arrays.resize(ARRAY_MAX);
        PoolVector<Vector3> positions;
        // Face 1, for example, has corners (1, 0, 0), (1, 1, 0) and (2, 0, 0): three vertices of
        // its own, none shared with its neighbour.
        for (int i = 0; i < p_faces; i++) {
            (void)positions.push_back(Vector3(i, 0, 0));
            (void)positions.push_back(Vector3(i, 1, 0));
            (void)positions.push_back(Vector3(i + 1, 0, 0));
        }
        s.arrays[ARRAY_VERTEX] = positions;
        if (p_normals >= 0) {
            PoolVector<Vector3> normals;
            for (int i = 0; i < p_normals; i++) {
                (void)normals.push_back(Vector3(0, 0, 1));
            }
            s.arrays[ARRAY_NORMAL] = normals;
        }
        if (p_uvs >= 0) {
            PoolVector<Vector2> uvs;
            for (int i = 0; i < p_uvs; i++) {
                (void)uvs.push_back(Vector2(0.5f, 0.5f));
            }
            s.arrays[ARRAY_TEX_UV] = uvs;
        }
        // An empty list leaves the slot unset, which means a surface without indices and not one
        // with zero of them.
        if (p_indices.size() > 0) {
            s.arrays[ARRAY_INDEX] = p_indices;
        }
        (void)surfaces.push_back(s);
    }
};

class CSGShapeTest : public CSGServersTest {
protected:
    // The two test classes are registered after the base suite's setup, so that the classes they
    // derive from come first.
    static void SetUpTestSuite() {
        CSGServersTest::SetUpTestSuite();
        ClassDB::register_class<CountingBox>();
        ClassDB::register_class<ArraysMesh>();
    }

    // Counts the names given out, so siblings without an explicit name do not clash.
    int named = 0;

    // Nodes are named here: the generated names of the scene need its registration.
    template <class T> T *add(Node *p_parent = nullptr, const char *p_name = nullptr) {
        T *node = memnew(T);
        adopt(node, p_parent, p_name);
        return node;
    }
    void adopt(Node *p_node, Node *p_parent = nullptr, const char *p_name = nullptr) {
        // An explicit name is needed only where a path must find the node later; otherwise names
        // run Node0, Node1 and so on. Without a parent the node goes under the tree's root and
        // thus becomes a CSG root itself.
        p_node->set_name(p_name ? String(p_name) : "Node" + itos(named++));
        (p_parent ? p_parent : tree->get_root())->add_child(p_node);
    }

    // The faces of a root shape's own brush and children, after the pending rebuild.
    static int faces_of(CSGShape *p_shape) {
        // A pending rebuild runs here first. The result -1 means no brush at all, which is
        // different from 0 for a brush without faces.
        flush();
        CSGBrush *brush = p_shape->_get_combined_brush();
        return brush ? brush->faces.size() : -1;
    }
};

TEST_F(CSGShapeTest, PrimitivesMakeTheFaceCountsOfTheirFormulas) {
    struct Case {
        const char *name;
        // A function and not a node, so that each shape is created, put in the tree and deleted
        // within its own turn of the loop.
        CSGShape *(*make)();
        int faces;
    };
    // The sums follow the shapes: a sphere has 2 * segments * (rings - 1) faces, so one ring gives
    // none. A cylinder side costs two faces plus one in each cap, and a cone side one plus one. A
    // torus of equal radii has no tube. The default polygon has four corners, so a step gives 8
    // side faces and each cap 2, and a full spin needs no caps.
    const Case cases[] = {
            {"box", []() -> CSGShape * { return memnew(CSGBox); }, 12},
            {"sphere 12x6", []() -> CSGShape * { return memnew(CSGSphere); }, 2 * 12 * 5},
            {"sphere one ring",
             []() -> CSGShape * {
                 CSGSphere *s = memnew(CSGSphere);
                 s->set_rings(1);
                 return s;
             },
             0},
            {"sphere at the caps",
             []() -> CSGShape * {
                 CSGSphere *s = memnew(CSGSphere);
                 s->set_radial_segments(100000);
                 s->set_rings(100000);
                 return s;
             },
             2 * 100 * 99},
            {"cylinder", []() -> CSGShape * { return memnew(CSGCylinder); }, 4 * 8},
            {"cone",
             []() -> CSGShape * {
                 CSGCylinder *c = memnew(CSGCylinder);
                 c->set_cone(true);
                 return c;
             },
             2 * 8},
            {"torus", []() -> CSGShape * { return memnew(CSGTorus); }, 2 * 8 * 6},
            {"torus of equal radii",
             []() -> CSGShape * {
                 CSGTorus *t = memnew(CSGTorus);
                 t->set_outer_radius(2);
                 return t;
             },
             0},
            {"polygon", []() -> CSGShape * { return memnew(CSGPolygon); }, 8 + 2 * 2},
            {"polygon spun 360",
             []() -> CSGShape * {
                 CSGPolygon *p = memnew(CSGPolygon);
                 p->set_mode(CSGPolygon::MODE_SPIN);
                 return p;
             },
             8 * 8},
            {"polygon spun 180",
             []() -> CSGShape * {
                 CSGPolygon *p = memnew(CSGPolygon);
                 p->set_mode(CSGPolygon::MODE_SPIN);
                 p->set_spin_degrees(180);
                 return p;
             },
             8 * 8 + 2 * 2},
            {"combiner", []() -> CSGShape * { return memnew(CSGCombiner); }, 0},
    };
    for (const Case &c : cases) {
        CSGShape *shape = c.make();
        // The shape has to be in the tree before its faces are counted, because the rebuild
        // belongs to shapes in the tree.
        adopt(shape);
        EXPECT_EQ(faces_of(shape), c.faces) << c.name;
        memdelete(shape);
    }
}

// The volume is signed: faces pointing outwards give a positive value and faces pointing inwards a
// negative one, so one number checks both size and winding.
TEST_F(CSGShapeTest, PrimitiveBoundsAndWindingFollowTheirSizes) {
    CSGBox *box = add<CSGBox>();
    flush();
    EXPECT_EQ(box->get_aabb(), AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2)));
    EXPECT_NEAR(brush_volume(*box->_get_combined_brush()), 8.0, 1e-4);
    box->set_width(-2); // mirrored in x: the faces face inwards
    flush();
    EXPECT_NEAR(brush_volume(*box->_get_combined_brush()), -8.0, 1e-4);

    CSGSphere *sphere = add<CSGSphere>();
    flush();
    const AABB bounds = sphere->get_aabb();
    // The poles are vertices of the sphere, so its height matches the diameter up to rounding,
    // unlike its volume.
    EXPECT_NEAR(bounds.position.y, -1, 1e-5);
    EXPECT_NEAR(bounds.size.y, 2, 1e-5);
    EXPECT_GT(brush_volume(*sphere->_get_combined_brush()), 3.0); // below 4/3 pi, as every inscribed polyhedron
    EXPECT_LT(brush_volume(*sphere->_get_combined_brush()), 4.19);
}

// Three policies meet here. The sphere's segment and ring counts are raised to their minimum
// silently, a radius or a side count too small is refused with a report and the old value kept,
// and counts too large are cut to the maximum.
TEST_F(CSGShapeTest, ParameterSettersRefuseClampAndCap) {
    CSGSphere *sphere = add<CSGSphere>();
    CSGCylinder *cylinder = add<CSGCylinder>();
    CSGTorus *torus = add<CSGTorus>();
    ReportCounter reports;
    sphere->set_radial_segments(2);
    EXPECT_EQ(sphere->get_radial_segments(), 4);
    sphere->set_rings(0);
    EXPECT_EQ(sphere->get_rings(), 1);
    // The count multiplies into the number of faces, so a huge value has to be cut before it is
    // used to size anything.
    sphere->set_rings(1 << 30);
    EXPECT_EQ(sphere->get_rings(), CSGSphere::MAX_RINGS);
    EXPECT_EQ(reports.count(), 0);

    sphere->set_radius(0);
    EXPECT_EQ(sphere->get_radius(), 1.0f);
    cylinder->set_sides(2);
    EXPECT_EQ(cylinder->get_sides(), 8);
    torus->set_ring_sides(-5);
    EXPECT_EQ(torus->get_ring_sides(), 6);
    ASSERT_EQ(reports.count(), 3);
    // The reports come in the order of the calls: radius, cylinder sides, torus ring sides.
    EXPECT_EQ(reports.error(0), "Condition \"p_radius <= 0\" is true.");
    EXPECT_EQ(reports.error(1), "Condition \"p_sides < 3\" is true.");
    EXPECT_EQ(reports.error(2), "Condition \"p_ring_sides < 3\" is true.");

    cylinder->set_sides(100000);
    torus->set_sides(100000);
    EXPECT_EQ(cylinder->get_sides(), CSGCylinder::MAX_SIDES);
    EXPECT_EQ(torus->get_sides(), CSGTorus::MAX_SIDES);
}

TEST_F(CSGShapeTest, ASnapAtOrBelowZeroIsTakenAsTheSmallestSnap) {
    CSGBox *box = add<CSGBox>();
    // NaN fails every ordered comparison, so a test for values at or below zero would not catch it
    // by itself; infinity passes such a test as well.
    const float bad[] = {0.0f, -1.0f, NAN, INFINITY};
    for (float snap : bad) {
        // Starts from a valid value each time, so that the minimum read below must come from this
        // bad snap and not from the one before.
        box->set_snap(0.5f);
        ReportCounter reports;
        box->set_snap(snap);
        EXPECT_EQ(reports.count(), 1) << snap;
        EXPECT_EQ(box->get_snap(), CSGShape::MIN_SNAP) << snap;
    }
    ReportCounter reports;
    box->set_snap(0.25f);
    EXPECT_EQ(box->get_snap(), 0.25f);
    EXPECT_EQ(reports.count(), 0);
}

// Uses volumes to tell the operations apart, including what happens to the first child, which has
// nothing before it to work on.
TEST_F(CSGShapeTest, ChildrenJoinByTheirOperationsInChildOrder) {
    struct Case {
        const char *name;
        CSGShape::Operation first;
        CSGShape::Operation second;
        double volume;
    };
    // Under a combiner: box 2 at the origin, then a unit cube at one corner of it.
    const Case cases[] = {
            {"union", CSGShape::OPERATION_UNION, CSGShape::OPERATION_UNION, 8 + 8 - 1},
            {"subtraction", CSGShape::OPERATION_UNION, CSGShape::OPERATION_SUBTRACTION, 7},
            {"intersection", CSGShape::OPERATION_UNION, CSGShape::OPERATION_INTERSECTION, 1},
            // The first child is merged into the combiner's empty brush.
            {"first subtracts", CSGShape::OPERATION_SUBTRACTION, CSGShape::OPERATION_UNION, 8},
            {"unknown operation", CSGShape::OPERATION_UNION, CSGShape::Operation(7), 0},
    };
    // One box spans -1 to 1 and the other 0 to 2 on each axis, so they share a volume of 1 and a
    // union has 8 + 8 - 1 = 15. When the first child subtracts, it takes from nothing and leaves
    // nothing, and the second then adds its 8; used as it is, the first would lead to 15 again.
    for (const Case &c : cases) {
        CSGCombiner *root = add<CSGCombiner>();
        CSGBox *a = add<CSGBox>(root);
        CSGBox *b = add<CSGBox>(root);
        a->set_operation(c.first);
        b->set_operation(c.second);
        b->set_transform(Transform(Basis(), Vector3(1, 1, 1)));
        flush();
        CSGBrush *brush = root->_get_combined_brush();
        // An unknown operation still yields a brush, only an empty one, so the pointer can be
        // required before the volume is compared.
        ASSERT_NE(brush, nullptr) << c.name;
        EXPECT_NEAR(brush_volume(*brush), c.volume, 1e-3) << c.name;
        // Deleting the combiner also deletes its two boxes, so no shape of this case is left for
        // the next.
        memdelete(root);
    }
}

// The inner combiner first joins its two boxes and then acts on the root as one shape, by its own
// operation and not by theirs.
TEST_F(CSGShapeTest, NestedCombinerSubtractsItsUnionAndHiddenChildrenDropOut) {
    CSGBox *root = add<CSGBox>();
    root->set_width(4); // 4 x 2 x 2 around the origin
    CSGCombiner *cut = add<CSGCombiner>(root);
    cut->set_operation(CSGShape::OPERATION_SUBTRACTION);
    CSGBox *left = add<CSGBox>(cut);
    CSGBox *right = add<CSGBox>(cut);
    // This box spans -3 to -1 in x and 0 to 2 in y and z. The root ends at -2, 1 and 1, so they
    // share a block of side 1, and the other box does the same at the right end.
    left->set_transform(Transform(Basis(), Vector3(-2, 1, 1)));
    right->set_transform(Transform(Basis(), Vector3(2, 1, 1)));
    flush();
    // Each box removes a 1 x 1 x 1 corner block from the 16 of the root.
    EXPECT_NEAR(brush_volume(*root->_get_combined_brush()), 14.0, 1e-3);
    // Two corner blocks are gone, but the remaining corners still reach every side, so the bounds
    // are those of the uncut box.
    EXPECT_TRUE(aabb_near(root->get_aabb(), AABB(Vector3(-2, -1, -1), Vector3(4, 2, 2))));

    right->hide();
    // Hiding marks the root at once, before any flush; the rebuild then gives back one block, from
    // 14 to 15.
    EXPECT_TRUE(root->is_dirty());
    flush();
    EXPECT_NEAR(brush_volume(*root->_get_combined_brush()), 15.0, 1e-3);
    // Hiding the whole tree's root changes nothing in its brush.
    root->hide();
    EXPECT_FALSE(root->is_dirty());
}

// Setters only mark the shape and queue a rebuild. Several changes share the one that is queued,
// and a flush with nothing pending builds nothing.
TEST_F(CSGShapeTest, ChangesBeforeAFlushCostOneRebuild) {
    CountingBox *box = add<CountingBox>();
    flush();
    EXPECT_EQ(box->builds, 1);
    box->set_width(3);
    box->set_height(3);
    box->set_depth(3);
    // Three setters have run and still nothing is built, so a brush read at this point would not
    // show the new sizes.
    EXPECT_EQ(box->builds, 1);
    flush();
    EXPECT_EQ(box->builds, 2);
    EXPECT_FALSE(box->is_dirty());
    flush();
    EXPECT_EQ(box->builds, 2);
    // Snap alone does not rebuild; the next change does, once.
    box->set_snap(0.01f);
    flush();
    EXPECT_EQ(box->builds, 2);
    box->set_invert_faces(false); // the value it has: nothing queued
    flush();
    EXPECT_EQ(box->builds, 2);
    box->set_invert_faces(true);
    flush();
    EXPECT_EQ(box->builds, 3);
}

// Follows one change up a tree of three levels and checks that it touches its ancestors but not
// the branch beside it.
TEST_F(CSGShapeTest, AChangeTwoLevelsDownDirtiesThePathAndRebuildsItOnce) {
    CountingBox *root = add<CountingBox>();
    CountingBox *middle = add<CountingBox>(root);
    CountingBox *leaf = add<CountingBox>(middle);
    CountingBox *sibling = add<CountingBox>(root);
    sibling->set_transform(Transform(Basis(), Vector3(0, 5, 0)));
    flush();
    // Counts are recorded after the first flush and compared by difference. The root's must be 1
    // although three descendants were added one by one, since all of that came before the flush.
    const int built[4] = {root->builds, middle->builds, leaf->builds, sibling->builds};
    EXPECT_EQ(built[0], 1);

    leaf->set_width(1);
    EXPECT_TRUE(leaf->is_dirty());
    EXPECT_TRUE(middle->is_dirty());
    EXPECT_TRUE(root->is_dirty());
    EXPECT_FALSE(sibling->is_dirty());
    flush();
    EXPECT_EQ(root->builds, built[0] + 1);
    EXPECT_EQ(middle->builds, built[1] + 1);
    EXPECT_EQ(leaf->builds, built[2] + 1);
    EXPECT_EQ(sibling->builds, built[3]); // its cache is kept
    EXPECT_FALSE(root->is_dirty());

    // Moving a child rebuilds its parent chain; moving the root rebuilds nothing.
    leaf->set_transform(Transform(Basis(), Vector3(0.5f, 0, 0)));
    EXPECT_TRUE(root->is_dirty());
    flush();
    // A child's transform is baked into its parent's brush, but a root's own transform only places
    // the finished mesh, so no brush depends on it.
    root->set_transform(Transform(Basis(), Vector3(9, 0, 0)));
    EXPECT_FALSE(root->is_dirty());
}

// Checks the mesh made from the combined brush: one surface for each material in use and one for
// faces without any, all held by the root.
TEST_F(CSGShapeTest, RootsBuildOneSurfacePerUsedMaterialAndChildrenNone) {
    Ref<Material> material(memnew(SpatialMaterial));
    CSGBox *root = add<CSGBox>();
    root->set_material(material);
    CSGSphere *child = add<CSGSphere>(root);
    // The sphere spans 2 to 4 in x and the box ends at 1, so both keep all their faces and the
    // counts below stay simple: 12 for the box and 2 * 12 * 5 = 120 for the sphere.
    child->set_transform(Transform(Basis(), Vector3(3, 0, 0))); // apart: no cut
    flush();
    const Array meshes = root->get_meshes();
    // The result is a pair, the transform and then the mesh, and not two meshes.
    ASSERT_EQ(meshes.size(), 2);
    EXPECT_EQ(meshes[0], Variant(Transform()));
    Ref<ArrayMesh> mesh(Object::cast_to<ArrayMesh>(meshes[1].operator Object *()));
    ASSERT_TRUE(mesh.is_valid());
    ASSERT_EQ(mesh->get_surface_count(), 2); // the material's faces, then those without
    EXPECT_EQ(mesh->surface_get_material(0), material);
    EXPECT_TRUE(mesh->surface_get_material(1).is_null());
    // Vertices are not shared between faces: 12 faces give 36 entries.
    EXPECT_EQ(mesh->surface_get_array_len(0), 12 * 3);
    EXPECT_EQ(mesh->surface_get_array_len(1), 120 * 3);
    // The root also shows this mesh as its instance base, whereas a child has neither a mesh nor a
    // base and so is not drawn twice.
    EXPECT_EQ(root->get_base(), mesh->get_rid());
    EXPECT_EQ(child->get_meshes().size(), 0);
    EXPECT_FALSE(child->get_base().is_valid());

    // An empty combiner builds a mesh without surfaces.
    CSGCombiner *empty = add<CSGCombiner>();
    flush();
    Ref<ArrayMesh> empty_mesh(Object::cast_to<ArrayMesh>(empty->get_meshes()[1].operator Object *()));
    ASSERT_TRUE(empty_mesh.is_valid());
    EXPECT_EQ(empty_mesh->get_surface_count(), 0);
    EXPECT_EQ(empty->get_aabb(), AABB());
}

TEST_F(CSGShapeTest, BrushFacesKeepStoredCornersAndNeedTheTree) {
    // Deliberately not in the tree yet: asking for faces now gives a report and an empty list
    // instead of a brush built out of turn.
    CSGBox *box = memnew(CSGBox);
    {
        ReportCounter reports;
        EXPECT_EQ(box->get_brush_faces().size(), 0);
        EXPECT_EQ(reports.count(), 1);
    }
    box->set_invert_faces(true);
    adopt(box);
    flush();
    const PoolVector<Vector3> faces = box->get_brush_faces();
    ASSERT_EQ(faces.size(), 36);
    const CSGBrush *brush = box->_get_combined_brush();
    // Inverted faces keep their stored corner order here and carry only the flag, unlike collision
    // faces, where the order itself is turned.
    EXPECT_EQ(faces[1], brush->faces[0].vertices[1]);
    EXPECT_TRUE(brush->faces[0].invert);
}

// Covers the life of the collision body: made when the root enters the tree, updated by layer
// changes, and removed when collision is switched off.
TEST_F(CSGShapeTest, CollisionRootsOwnAStaticBodyWithTheirFaces) {
    PhysicsServer *ps = PhysicsServer::get_singleton();
    CSGBox *box = memnew(CSGBox);
    // Set before the box is in the tree, where no body can exist yet; entering the tree must
    // create it. No flush follows, so the body and its faces have to be there directly.
    box->set_use_collision(true);
    box->set_invert_faces(true);
    adopt(box);
    const RID body = box->get_collision_body();
    ASSERT_TRUE(body.is_valid());
    EXPECT_EQ(ps->body_get_mode(body), PhysicsServer::BODY_MODE_STATIC);
    EXPECT_EQ(ps->body_get_space(body), tree->get_root()->get_world()->get_space());
    EXPECT_EQ(ps->body_get_collision_layer(body), 1u);
    // The faces come at once, with inverted faces turned: corner 0, then 2, then 1.
    const PoolVector<Vector3> faces = box->get_collision_shape()->get_faces();
    ASSERT_EQ(faces.size(), 36);
    const CSGBrush *brush = box->_get_combined_brush();
    // A collision face carries no invert flag, so the direction has to be expressed by swapping
    // the second and third corners.
    EXPECT_EQ(faces[1], brush->faces[0].vertices[2]);
    EXPECT_EQ(faces[2], brush->faces[0].vertices[1]);

    box->set_collision_layer_bit(31, true);
    // Bit 0 is set by default and bit 31 is added, which gives 0x80000000 + 1. The top bit makes
    // unsigned comparison necessary.
    EXPECT_EQ(box->get_collision_layer(), 0x80000001u);
    EXPECT_EQ(ps->body_get_collision_layer(body), 0x80000001u);
    {
        ReportCounter reports;
        box->set_collision_layer_bit(32, true);
        box->set_collision_mask_bit(-1, true);
        EXPECT_FALSE(box->get_collision_layer_bit(32));
        // One report each for the layer setter, the mask setter and the getter. Bits outside 0 to
        // 31 must not reach the shift, which is undefined for them, and both masks stay as they
        // were.
        ASSERT_EQ(reports.count(), 3);
        EXPECT_EQ(reports.last().message, "Collision layer bit must be between 0 and 31 inclusive.");
        EXPECT_EQ(box->get_collision_layer(), 0x80000001u);
        EXPECT_EQ(box->get_collision_mask(), 1u);
    }

    // A child's flag is only stored; the body belongs to the root.
    CSGBox *child = add<CSGBox>(box);
    child->set_use_collision(true);
    EXPECT_FALSE(child->get_collision_body().is_valid());

    box->set_use_collision(false);
    // Switching collision off takes effect at once: the body's RID is invalid and the shape is
    // released without waiting for a rebuild.
    EXPECT_FALSE(box->get_collision_body().is_valid());
    EXPECT_TRUE(box->get_collision_shape().is_null());
}

// A surface is taken whole or left out whole. Each bad one costs a report, and the surfaces after
// it are still read.
TEST_F(CSGShapeTest, MeshSurfacesWithInconsistentArraysAreLeftOut) {
    struct Case {
        const char *name;
        int normals;
        int uvs;
        Vector<int> indices;
        // Whether the surface should survive; it also decides whether a report is expected.
        bool kept;
    };
    auto indices = [](std::initializer_list<int> p_values) {
        Vector<int> out;
        for (int v : p_values) {
            (void)out.push_back(v);
        }
        return out;
    };
    const Case cases[] = {
            {"consistent", 6, 6, Vector<int>(), true},
            {"no normals or uvs", -1, -1, Vector<int>(), true},
            {"indexed", -1, -1, indices({0, 1, 2, 3, 4, 5}), true},
            {"short normals", 5, -1, Vector<int>(), false},
            {"long uvs", -1, 7, Vector<int>(), false},
            {"index past the end", -1, -1, indices({0, 1, 6}), false},
            {"negative index", -1, -1, indices({0, -1, 2}), false},
            {"corner count not a multiple of 3", -1, -1, indices({0, 1, 2, 3}), false},
    };
    for (const Case &c : cases) {
        Ref<ArraysMesh> mesh(memnew(ArraysMesh));
        PoolVector<int> index_array;
        for (int i = 0; i < c.indices.size(); i++) {
            (void)index_array.push_back(c.indices[i]);
        }
        // Two faces mean six vertices, so normals and texture coordinates fit with six entries,
        // and valid indices run from 0 to 5.
        mesh->add_triangles(2, c.normals, c.uvs, index_array);
        mesh->add_triangles(1); // a good surface after it is still read
        CSGMesh *node = memnew(CSGMesh);
        node->set_mesh(mesh);
        // Starts after the mesh is set, so the reports counted are those of entering the tree and
        // building the brush.
        ReportCounter reports;
        adopt(node);
        // The good second surface always adds 1. A kept surface with six indices adds 6 / 3 = 2,
        // which makes 3, while a rejected one adds nothing.
        const int expected = (c.kept ? (c.indices.size() ? c.indices.size() / 3 : 2) : 0) + 1;
        EXPECT_EQ(faces_of(node), expected) << c.name;
        EXPECT_EQ(reports.count(), c.kept ? 0 : 1) << c.name;
        memdelete(node);
    }
}

// Looks at what a face takes from its surface and what the node overrides, with three surfaces:
// one with normals and a material, one with neither, and one that is not made of triangles.
TEST_F(CSGShapeTest, MeshFacesTakeTheNodeMaterialAndSmoothnessFromNormals) {
    Ref<Material> own(memnew(SpatialMaterial));
    Ref<Material> surface_material(memnew(SpatialMaterial));
    Ref<ArraysMesh> mesh(memnew(ArraysMesh));
    mesh->add_triangles(1, 3); // equal normals: flat
    mesh->add_triangles(1); // no normals: flat
    // Elements of this vector are changed through write, which first detaches the storage if it is
    // shared.
    mesh->surfaces.write[0].material = surface_material;
    mesh->add_triangles(1);
    mesh->surfaces.write[2].primitive = Mesh::PRIMITIVE_LINES; // not triangles: ignored
    CSGMesh *node = add<CSGMesh>();
    node->set_mesh(mesh);
    ASSERT_EQ(faces_of(node), 2);
    CSGBrush *brush = node->_get_combined_brush();
    ASSERT_EQ(brush->materials.size(), 1);
    EXPECT_EQ(brush->materials[0], surface_material);
    EXPECT_EQ(brush->faces[0].material, 0);
    // The index -1 marks a face without material; the list holds only materials that are in use.
    EXPECT_EQ(brush->faces[1].material, -1);
    EXPECT_FALSE(brush->faces[0].smooth);
    EXPECT_FALSE(brush->faces[1].smooth);

    node->set_material(own);
    flush();
    // Fetched again because the flush rebuilt the brush, and the pointer taken before it may no
    // longer be valid.
    brush = node->_get_combined_brush();
    ASSERT_EQ(brush->materials.size(), 1);
    // The node's material replaces the surface's own and also fills in for the surface that had
    // none, so both faces now point to entry 0.
    EXPECT_EQ(brush->materials[0], own);
    EXPECT_EQ(brush->faces[1].material, 0);

    // A change of the mesh's content rebuilds through its "changed" signal.
    mesh->emit_changed();
    EXPECT_TRUE(node->is_dirty());
}

// The two limits act at different times: a bad interval is refused by its setter, while too many
// steps are found only when the brush is built.
TEST_F(CSGShapeTest, PolygonPathIntervalAndStepCountAreBounded) {
    CSGPolygon *polygon = add<CSGPolygon>();
    const float bad[] = {0.0f, -1.0f, NAN, INFINITY};
    for (float interval : bad) {
        ReportCounter reports;
        polygon->set_path_interval(interval);
        EXPECT_EQ(reports.count(), 1) << interval;
        // The default of 1 survives each bad value, so no later division works with zero, NaN or
        // infinity.
        EXPECT_EQ(polygon->get_path_interval(), 1.0f) << interval;
    }

    polygon->set_mode(CSGPolygon::MODE_SPIN);
    // One step above the bound. The setter accepts it, and the build then gives one report and an
    // empty brush, which is why the count below is 0 and not -1.
    polygon->set_spin_sides(int(CSGPolygon::MAX_EXTRUSION_STEPS) + 1);
    {
        ReportCounter reports;
        EXPECT_EQ(faces_of(polygon), 0);
        EXPECT_EQ(reports.count(), 1);
    }
}

// Takes one polygon through an open path, a joined path, a curve that grows, a step count out of
// bounds and finally a node that is no path.
TEST_F(CSGShapeTest, PolygonSweepsAlongAPathAndFollowsItsCurve) {
    // Named explicitly because the polygon finds it as its sibling through "../Path"; both sit
    // under the tree's root.
    Path *path = add<Path>(nullptr, "Path");
    Ref<Curve3D> curve = path->get_curve();
    curve->add_point(Vector3(0, 0, 0));
    curve->add_point(Vector3(0, 0, -3.5f));
    CSGPolygon *polygon = add<CSGPolygon>();
    polygon->set_mode(CSGPolygon::MODE_PATH);
    polygon->set_path_node(NodePath("../Path"));
    // Length 3.5 at interval 1: q = 4, E = 5, minus one for an open path; 8 side faces per step
    // and two caps of two triangles.
    EXPECT_EQ(faces_of(polygon), 4 * 8 + 2 * 2);
    EXPECT_NEAR(polygon->get_aabb().size.z, 3.5f, 1e-4f);

    polygon->set_path_joined(true); // no caps, and a step more closing onto the start
    EXPECT_EQ(faces_of(polygon), 5 * 8);

    // The curve is changed directly, without touching the polygon, so the dirty flag shows that
    // the polygon listens to it.
    curve->add_point(Vector3(0, 0, -8));
    EXPECT_TRUE(polygon->is_dirty());

    // A subdivision count beyond the bound gives an empty brush with a report.
    polygon->set_path_interval_type(CSGPolygon::PATH_INTERVAL_SUBDIVIDE);
    polygon->set_path_interval(0.00001f);
    {
        ReportCounter reports;
        EXPECT_EQ(faces_of(polygon), 0);
        EXPECT_EQ(reports.count(), 1);
    }

    // A path node that is no Path: an empty brush, no connection, no report.
    polygon->set_path_interval(1);
    // The parent of the polygon is the tree's root, which exists but is not a Path.
    polygon->set_path_node(NodePath(".."));
    {
        ReportCounter reports;
        EXPECT_EQ(faces_of(polygon), 0);
        EXPECT_EQ(reports.count(), 0);
    }
    // Changes the curve of the old path once more: if its signal were still connected, the polygon
    // would become dirty here.
    curve->add_point(Vector3(0, 0, -9));
    EXPECT_FALSE(polygon->is_dirty());
}

// Properties that do not apply to the current mode stay in the list, but with usage 0, so they are
// neither shown nor stored.
TEST_F(CSGShapeTest, PolygonListsOnlyThePropertiesOfItsMode) {
    CSGPolygon *polygon = add<CSGPolygon>();
    auto usage_of = [polygon](const char *p_name) {
        List<PropertyInfo> list;
        polygon->get_property_list(&list);
        for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
            if (e->get().name == p_name) {
                return int(e->get().usage);
            }
        }
        // The value -1 means the property is missing altogether, which keeps it apart from one
        // listed with usage 0.
        return -1;
    };
    EXPECT_EQ(usage_of("depth"), PROPERTY_USAGE_DEFAULT);
    EXPECT_EQ(usage_of("spin_sides"), 0);
    EXPECT_EQ(usage_of("path_interval"), 0);
    polygon->set_mode(CSGPolygon::MODE_SPIN);
    EXPECT_EQ(usage_of("depth"), 0);
    EXPECT_EQ(usage_of("spin_sides"), PROPERTY_USAGE_DEFAULT);
    // Collision settings of a root without collision are stored but not shown.
    EXPECT_EQ(usage_of("collision_layer"), PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL);

    // Only a root acts on collision settings, so for a child even the switch itself is kept out of
    // the editor.
    CSGBox *child = add<CSGBox>(polygon);
    List<PropertyInfo> list;
    child->get_property_list(&list);
    // Without this flag the test would also pass if the property were not listed at all, since the
    // check inside the loop would never run.
    bool listed = false;
    for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
        if (e->get().name == "use_collision") {
            EXPECT_EQ(e->get().usage, uint32_t(PROPERTY_USAGE_NOEDITOR));
            listed = true;
        }
    }
    EXPECT_TRUE(listed);
}

// Checks the registration as scripts see it: which classes can be made by name, what they inherit
// from and which numbers their constants have.
TEST_F(CSGShapeTest, OnlyTheConcreteClassesAreMadeByName) {
    for (const char *name : {"CSGShape", "CSGPrimitive"}) {
        EXPECT_FALSE(ClassDB::can_instance(name)) << name;
    }
    for (const char *name : {"CSGMesh", "CSGSphere", "CSGBox", "CSGCylinder", "CSGTorus", "CSGPolygon", "CSGCombiner"}) {
        Object *object = ClassDB::instance(name);
        // Must stop the test on failure, because the next lines use the object.
        ASSERT_NE(object, nullptr) << name;
        EXPECT_EQ(object->get_class(), name);
        EXPECT_TRUE(object->is_class("CSGShape"));
        memdelete(object);
    }
    EXPECT_EQ(ClassDB::get_parent_class("CSGBox"), "CSGPrimitive");
    EXPECT_EQ(ClassDB::get_parent_class("CSGCombiner"), "CSGShape");
    EXPECT_EQ(ClassDB::get_parent_class("CSGShape"), "GeometryInstance");
    // Scripts can use these numbers directly, so reordering the enums would change what existing
    // values mean.
    EXPECT_EQ(ClassDB::get_integer_constant("CSGShape", "OPERATION_SUBTRACTION"), 2);
    EXPECT_EQ(ClassDB::get_integer_constant("CSGPolygon", "PATH_ROTATION_PATH_FOLLOW"), 2);
}

} // namespace
