/*
 * Runs an octree voxel baker on small hand-made inputs and checks the cells it leaves. A bake goes
 * in order: set_texture_size, begin_bake for the grid and root, plot_mesh to add cells where
 * triangles reach, then end_bake, after which cells are read by index with the root at 0. The
 * resampling and overlap tests need no bake, and the light cell tests link their trees by hand.
 */
#include "scene/3d/voxel_light_baker.h"

#include <gtest/gtest.h>

#include "core/image.h"
#include "scene/resources/multimesh.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

// Writes the tree directly, to get numberings that plotting would not give, such as octant 0 in
// cell 2 and octant 1 in cell 1. Children are indices into cells, so make_cells has to run before
// link, with a count above both indices.
struct VoxelLightBakerTestAccess {
    // An octree of p_cell_count cells, no children yet, over p_subdivision levels.
    static void make_cells(VoxelLightBaker &r_baker, int p_subdivision, int p_cell_count) {
        r_baker.subdivision = p_subdivision;
        r_baker.cells.resize(p_cell_count);
        for (int i = 0; i < p_cell_count; i++) {
            r_baker.cells[i] = VoxelLightBaker::Cell();
        }
    }
    static void link(VoxelLightBaker &r_baker, uint32_t p_parent, int p_octant, uint32_t p_child) {
        r_baker.cells[p_parent].children[p_octant] = p_child;
    }
};

namespace {

class VoxelLightBakerTest : public SceneTreeTest {
protected:
    // One triangle surface, without normals or UVs unless given.
    static Ref<ArrayMesh> triangles(const std::vector<Vector3> &p_points) {
        PoolVector<Vector3> points;
        for (const Vector3 &p : p_points) {
            points.push_back(p);
        }
        Array arrays;
        (void)arrays.resize(Mesh::ARRAY_MAX);
        arrays[Mesh::ARRAY_VERTEX] = points;
        Ref<ArrayMesh> mesh;
        mesh.instance();
        mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, arrays, Array(), 0);
        return mesh;
    }
    // The colour channels differ from each other, so a swapped one changes a result. Energy 2
    // lifts emission to (2, 1, 0), which a clamp at 1 would cut.
    static Ref<SpatialMaterial> coloured() {
        Ref<SpatialMaterial> material;
        material.instance();
        material->set_albedo(Color(1, 0.5f, 0.25f, 1));
        material->set_feature(SpatialMaterial::FEATURE_EMISSION, true);
        material->set_emission(Color(1, 0.5f, 0, 1));
        material->set_emission_energy(2);
        return material;
    }
};

// The longest axis gets 2^(depth - 1) cells. Another axis halves that count as long as half the
// covered length still holds its extent. In the first case depth 7 gives 64 cells of side 10 / 64
// = 0.15625. For y, 5 holds 4 but 2.5 does not, so 32 remain; for z, 5, 2.5 and 1.25 hold 1, which
// leaves 8.
TEST_F(VoxelLightBakerTest, GridFitsTheLongestAxisAndHalvesTheOthers) {
    const struct {
        AABB bounds;
        int depth;
        int x, y, z;
        float cell_size;
    } cases[] = {
        {AABB(Vector3(-5, -2, -0.5f), Vector3(10, 4, 1)), 7, 64, 32, 8, 0.15625f},
        {AABB(Vector3(), Vector3(2, 2, 2)), 3, 4, 4, 4, 0.5f}, // ties go to x
        {AABB(Vector3(), Vector3(1, 5, 1)), 2, 1, 2, 1, 2.5f},
        {AABB(Vector3(), Vector3(1, 1, 3)), 3, 2, 2, 4, 0.75f}, // 3 / 2 >= 1 once
        // An empty axis keeps one cell rather than none (or a halving that never ends).
        {AABB(Vector3(), Vector3(2, 2, 0)), 3, 4, 4, 1, 0.5f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(text(String(c.bounds)));
        VoxelLightBaker baker;
        baker.begin_bake(c.depth, c.bounds);
        EXPECT_EQ(baker.get_axis_cell_count(0), c.x);
        EXPECT_EQ(baker.get_axis_cell_count(1), c.y);
        EXPECT_EQ(baker.get_axis_cell_count(2), c.z);
        EXPECT_FLOAT_EQ(baker.get_cell_size(), c.cell_size);
        const real_t longest = MAX(c.bounds.size.x, MAX(c.bounds.size.y, c.bounds.size.z));
        EXPECT_EQ(baker.get_cube_bounds(), AABB(c.bounds.position, Vector3(longest, longest, longest)));
        EXPECT_EQ(baker.get_cells().size(), 1u);
    }

    VoxelLightBaker baker;
    baker.begin_bake(7, AABB(Vector3(-5, -2, -0.5f), Vector3(10, 4, 1)));
    const Transform to_cells = baker.get_cell_space_transform();
    EXPECT_TRUE(to_cells.xform(Vector3(-5, -2, -0.5f)).is_equal_approx(Vector3()));
    // One unit is 1 / 0.15625 = 6.4 cells, so the far corner of the 10 x 4 x 1 bounds falls at
    // (64, 25.6, 6.4), within the 64 x 32 x 8 grid.
    EXPECT_TRUE(to_cells.xform(Vector3(5, 2, 0.5f)).is_equal_approx(Vector3(64, 25.6f, 6.4f)));
}

// Depth 2 over [0, 2]^3: the root and eight leaves of side 1.
TEST_F(VoxelLightBakerTest, ATriangleInOneLeafAveragesToItsMaterial) {
    VoxelLightBaker baker;
    baker.set_texture_size(2);
    baker.begin_bake(2, AABB(Vector3(), Vector3(2, 2, 2)));
    const Ref<ArrayMesh> mesh =
        triangles({Vector3(0.125f, 0.125f, 0.5f), Vector3(0.875f, 0.125f, 0.5f), Vector3(0.125f, 0.875f, 0.5f)});
    baker.plot_mesh(Transform(), mesh, Vector<Ref<Material>>(), coloured());
    baker.end_bake();

    const LocalVector<VoxelLightBaker::Cell> &cells = baker.get_cells();
    // The triangle stays between 0.125 and 0.875 on x and y at z = 0.5, so only octant 0 gets a
    // leaf. A wrong size has to stop the test, as cell 1 is indexed below.
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(baker.get_leaf_count(), 1);
    EXPECT_EQ(cells[0].children[0], 1u);
    for (int i = 1; i < 8; i++) {
        EXPECT_EQ(cells[0].children[i], VoxelLightBaker::EMPTY_CHILD);
    }
    EXPECT_FLOAT_EQ(cells[0].alpha, 0.125f); // one child of eight
    EXPECT_FLOAT_EQ(cells[0].albedo[0], 0.0f); // inner cells carry no colour

    const VoxelLightBaker::Cell &leaf = cells[1];
    EXPECT_EQ(leaf.level, 1);
    EXPECT_FLOAT_EQ(leaf.alpha, 1.0f);
    EXPECT_EQ(Vector3(leaf.albedo[0], leaf.albedo[1], leaf.albedo[2]), Vector3(1, 0.5f, 0.25f));
    // Emission added at energy 2: (1, 0.5, 0) x 2.
    EXPECT_EQ(Vector3(leaf.emission[0], leaf.emission[1], leaf.emission[2]), Vector3(2, 1, 0));
    // No vertex normals: the face normal ((P - R) x (P - Q)), pointing down z.
    EXPECT_EQ(Vector3(leaf.normal[0], leaf.normal[1], leaf.normal[2]), Vector3(0, 0, -1));
}

// The root's alpha averages its eight children, with missing ones counted as 0: two full leaves
// give 2 / 8 = 0.25. The other cases leave the root alone at 0.
TEST_F(VoxelLightBakerTest, CellsAreMadeOnlyWhereTrianglesReach) {
    const struct {
        const char *name;
        AABB bounds;
        std::vector<Vector3> points;
        uint32_t cells;
        float root_alpha;
    } cases[] = {
        // Across the x = 1 plane: two leaves, octants 0 then 1.
        {"two leaves", AABB(Vector3(), Vector3(2, 2, 2)),
         {Vector3(0.25f, 0.25f, 0.5f), Vector3(1.75f, 0.25f, 0.5f), Vector3(0.25f, 0.75f, 0.5f)}, 3, 0.25f},
        // Inside the cube but outside the bounds (y above 1): not plotted.
        {"outside the bounds", AABB(Vector3(), Vector3(2, 1, 1)),
         {Vector3(0.25f, 1.25f, 0.5f), Vector3(1.75f, 1.25f, 0.5f), Vector3(0.25f, 1.75f, 0.5f)}, 1, 0.0f},
        // Two entries only in the index-free form: no whole face.
        {"no whole face", AABB(Vector3(), Vector3(2, 2, 2)), {Vector3(0.25f, 0.25f, 0.5f), Vector3(1, 1, 1)}, 1, 0.0f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        VoxelLightBaker baker;
        baker.set_texture_size(2);
        baker.begin_bake(2, c.bounds);
        baker.plot_mesh(Transform(), triangles(c.points), Vector<Ref<Material>>(), Ref<Material>());
        baker.end_bake();
        ASSERT_EQ(baker.get_cells().size(), c.cells);
        EXPECT_FLOAT_EQ(baker.get_cells()[0].alpha, c.root_alpha);
        if (c.cells == 3) {
            EXPECT_EQ(baker.get_cells()[0].children[0], 1u);
            EXPECT_EQ(baker.get_cells()[0].children[1], 2u);
            // No material: opaque white.
            EXPECT_FLOAT_EQ(baker.get_cells()[2].albedo[1], 1.0f);
        }
    }
}

TEST_F(VoxelLightBakerTest, OppositeFacesCancelTheirNormals) {
    VoxelLightBaker baker;
    baker.set_texture_size(2);
    baker.begin_bake(2, AABB(Vector3(), Vector3(2, 2, 2)));
    const Vector3 p(0.125f, 0.125f, 0.5f), q(0.875f, 0.125f, 0.5f), r(0.125f, 0.875f, 0.5f);
    // The second face has the same corners in reverse winding, so its normal is +z against -z. The
    // sum has to stay zero, since dividing it by its own length would give NaN and fail the
    // comparison.
    baker.plot_mesh(Transform(), triangles({p, q, r, p, r, q}), Vector<Ref<Material>>(), Ref<Material>());
    baker.end_bake();
    ASSERT_EQ(baker.get_cells().size(), 2u);
    const VoxelLightBaker::Cell &leaf = baker.get_cells()[1];
    EXPECT_EQ(Vector3(leaf.normal[0], leaf.normal[1], leaf.normal[2]), Vector3());
    EXPECT_FLOAT_EQ(leaf.alpha, 1.0f);
}

// The mesh's positions move with the transform; its normals are taken as stored.
TEST_F(VoxelLightBakerTest, PositionsAreTransformedButNormalsAreNot) {
    PoolVector<Vector3> points;
    PoolVector<Vector3> normals;
    for (const Vector3 &v : {Vector3(0.125f, 0.125f, 0), Vector3(0.875f, 0.125f, 0), Vector3(0.125f, 0.875f, 0)}) {
        points.push_back(v);
        // The face lies in a plane of constant z, so a normal computed from its corners would
        // point along z. An x normal can come only from this array.
        normals.push_back(Vector3(1, 0, 0));
    }
    Array arrays;
    (void)arrays.resize(Mesh::ARRAY_MAX);
    arrays[Mesh::ARRAY_VERTEX] = points;
    arrays[Mesh::ARRAY_NORMAL] = normals;
    Ref<ArrayMesh> mesh;
    mesh.instance();
    mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, arrays, Array(), 0);

    VoxelLightBaker baker;
    baker.set_texture_size(2);
    baker.begin_bake(2, AABB(Vector3(), Vector3(2, 2, 2)));
    // Lifted by 1.5 along z: the triangle lands in octant 4 (upper z).
    baker.plot_mesh(Transform(Basis(), Vector3(0, 0, 1.5f)), mesh, Vector<Ref<Material>>(), Ref<Material>());
    baker.end_bake();
    ASSERT_EQ(baker.get_cells().size(), 2u);
    // An octant number adds 1 for the upper half of x, 2 for y and 4 for z. Here only z = 1.5 is
    // in an upper half.
    EXPECT_EQ(baker.get_cells()[0].children[4], 1u);
    const VoxelLightBaker::Cell &leaf = baker.get_cells()[1];
    EXPECT_EQ(Vector3(leaf.normal[0], leaf.normal[1], leaf.normal[2]), Vector3(1, 0, 0));
}

TEST_F(VoxelLightBakerTest, TexturesAreResampledWithTheirOwnAlpha) {
    VoxelLightBaker baker;
    baker.set_texture_size(2);
    // A null image still yields 2 x 2 = 4 entries, each equal to the last colour, alpha included.
    const Vector<Color> plain = baker.sample_texture(Ref<Image>(), Color(1, 1, 1, 1), Color(0.1f, 0.2f, 0.3f, 0.4f));
    ASSERT_EQ(plain.size(), 4);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(plain[i], Color(0.1f, 0.2f, 0.3f, 0.4f));
    }

    Ref<Image> white;
    white.instance();
    white->create(1, 1, false, Image::FORMAT_L8);
    white->fill(Color(1, 1, 1, 1));
    const Vector<Color> sampled = baker.sample_texture(white, Color(0.5f, 0.5f, 0.5f, 0.5f), Color(0, 0, 0, 0));
    ASSERT_EQ(sampled.size(), 4);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(sampled[i], Color(0.5f, 0.5f, 0.5f, 1.0f)); // the multiply colour leaves alpha alone
    }
    EXPECT_EQ(white->get_format(), Image::FORMAT_L8); // the caller's image is untouched
    EXPECT_EQ(white->get_width(), 1);
}

TEST_F(VoxelLightBakerTest, TriangleBoxOverlapCountsTouching) {
    const Vector3 in_face[3] = {Vector3(-1, -1, 1), Vector3(1, -1, 1), Vector3(-1, 1, 1)};
    // The box is given as centre and half extents, so it spans -1 to 1. A triangle at z = 1 lies
    // in its face and counts; one at 1.01 does not.
    EXPECT_TRUE(VoxelLightBaker::triangle_box_overlap(Vector3(), Vector3(1, 1, 1), in_face));
    const Vector3 apart[3] = {Vector3(-1, -1, 1.01f), Vector3(1, -1, 1.01f), Vector3(-1, 1, 1.01f)};
    EXPECT_FALSE(VoxelLightBaker::triangle_box_overlap(Vector3(), Vector3(1, 1, 1), apart));
    // Only an edge axis separates this one: its corners pass every box-axis test.
    const Vector3 diagonal[3] = {Vector3(2, 0.5f, 0), Vector3(0.5f, 2, 0), Vector3(2, 2, 0)};
    // On the edge from (2, 0.5) to (0.5, 2), x + y is 2.5, while the box reaches 2 at most. On x
    // alone the triangle spans 0.5 to 2 and overlaps the box.
    EXPECT_FALSE(VoxelLightBaker::triangle_box_overlap(Vector3(), Vector3(1, 1, 1), diagonal));
}

TEST_F(VoxelLightBakerTest, DebugInstancesCoverEachLeaf) {
    VoxelLightBaker baker;
    baker.set_texture_size(2);
    baker.begin_bake(2, AABB(Vector3(), Vector3(2, 2, 2)));
    baker.plot_mesh(Transform(),
                    triangles({Vector3(0.25f, 0.25f, 0.5f), Vector3(1.75f, 0.25f, 0.5f), Vector3(0.25f, 0.75f, 0.5f)}),
                    Vector<Ref<Material>>(), coloured());
    baker.end_bake();
    Ref<MultiMesh> multimesh;
    multimesh.instance();
    multimesh->set_transform_format(MultiMesh::TRANSFORM_3D);
    multimesh->set_color_format(MultiMesh::COLOR_FLOAT);
    // The formats come first because a MultiMesh refuses to change them once it has instances.
    multimesh->set_instance_count(baker.get_leaf_count());
    int counter = 0;
    // The walk starts at the root with the whole cube. The counter advances with each leaf
    // written, so it ends as the total.
    baker.write_debug_instances(0, 0, baker.get_cube_bounds(), multimesh, counter);
    ASSERT_EQ(counter, 2);
    Transform half;
    // A scale of 0.5 about the centre of a leaf of side 1 fits a drawn cube that runs from -1 to
    // 1. The first leaf is centred at 0.5 on x, the second at 1.5.
    half.basis.scale(Vector3(0.5f, 0.5f, 0.5f));
    half.origin = Vector3(0.5f, 0.5f, 0.5f);
    EXPECT_EQ(multimesh->get_instance_transform(0), half);
    half.origin = Vector3(1.5f, 0.5f, 0.5f);
    EXPECT_EQ(multimesh->get_instance_transform(1), half);
    EXPECT_EQ(multimesh->get_instance_color(1), Color(1, 0.5f, 0.25f, 1));
}

} // namespace

namespace {

TEST(VoxelLightBakerLightCells, PositionsInLeafCellsAndTheLeafListRunsBackwards) {
    VoxelLightBaker one;
    VoxelLightBakerTestAccess::make_cells(one, 1, 1); // the root is the only leaf
    one.init_light_cells();
    EXPECT_EQ(one.get_first_leaf(), 0);
    EXPECT_EQ(one.get_light_cells()[0].next_leaf, -1);
    EXPECT_EQ(one.get_light_cells()[0].x, 0);

    VoxelLightBaker two; // octant 0 of the root is cell 2, octant 1 is cell 1
    VoxelLightBakerTestAccess::make_cells(two, 2, 3);
    VoxelLightBakerTestAccess::link(two, 0, 0, 2);
    VoxelLightBakerTestAccess::link(two, 0, 1, 1);
    // Octants are walked in rising order and each leaf goes to the head of the list. Cell 2 comes
    // first and gets next_leaf -1, then cell 1 becomes the head and points to 2. The numbers run
    // against the walk, so adding leaves by index would give the opposite list.
    two.init_light_cells();
    const LocalVector<VoxelLightBaker::LightCell> &cells = two.get_light_cells();
    EXPECT_EQ(cells[2].x, 0);
    EXPECT_EQ(cells[1].x, 1);
    EXPECT_EQ(cells[1].y, 0);
    EXPECT_EQ(two.get_first_leaf(), 1); // reached last
    EXPECT_EQ(cells[1].next_leaf, 2);
    EXPECT_EQ(cells[2].next_leaf, -1);

    VoxelLightBaker three; // root -> octant 7 (cell 1) -> octant 1 (cell 2)
    VoxelLightBakerTestAccess::make_cells(three, 3, 3);
    VoxelLightBakerTestAccess::link(three, 0, 7, 1);
    VoxelLightBakerTestAccess::link(three, 1, 1, 2);
    three.init_light_cells();
    const VoxelLightBaker::LightCell &mid = three.get_light_cells()[1];
    const VoxelLightBaker::LightCell &leaf = three.get_light_cells()[2];
    // Positions are lower corners counted in leaf cells. Depth 3 has 4 leaves per axis, so octant
    // 7 adds 2 on every axis, and octant 1 below it adds 1 on x: (3, 2, 2).
    EXPECT_EQ(Vector3(mid.x, mid.y, mid.z), Vector3(2, 2, 2));
    EXPECT_EQ(Vector3(leaf.x, leaf.y, leaf.z), Vector3(3, 2, 2));
    EXPECT_EQ(three.get_first_leaf(), 2);
}

} // namespace
