/*
 * Checks the textured quad that 3D sprites build from their settings, and the playback of animated
 * ones. Setters merely queue an update, so tests flush the message queue before they read vertices
 * back from the sprite's surface bytes and compare them with worked corners. Refused values are
 * checked through counted error reports, and signals through the shared event log. Corners run top
 * left, top right, bottom right, bottom left, before the facing axis turns them.
 */
#include "scene/3d/sprite_3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "core/object/message_queue.h"
#include "tests/scene/2d/sprite_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// One vertex as the sprite wrote it into its copy of the surface bytes.
struct QuadVertex {
    Vector3 position;
    Vector2 uv;
    // Normal and tangent are directions packed into two signed bytes by octahedral mapping, in
    // which +Z is (0, 0) and +X is (127, 0).
    int8_t normal[2];
    int8_t tangent[2];
    Color color;
};

// Reads what the last rebuild wrote, so a pending change has to be flushed first. p_index runs
// from 0 to 3.
QuadVertex vertex_of(const SpriteBase3D *p_sprite, int p_index) {
    const PoolVector<uint8_t> &buffer = p_sprite->get_vertex_buffer();
    PoolVector<uint8_t>::Read r = buffer.read();
    // Attributes are found by offset plus index times stride, both asked of the sprite, so the
    // tests don't depend on how the surface is laid out.
    auto at = [&](int p_array) {
        return r.ptr() + p_sprite->get_surface_offset(p_array) + p_index * p_sprite->get_surface_stride(p_array);
    };
    QuadVertex v;
    // The bytes are copied into plain floats first: that needs no alignment in the buffer and does
    // not rely on the memory layout of the vector and colour types.
    float xyz[3];
    float uv[2];
    float rgba[4];
    memcpy(xyz, at(VisualServer::ARRAY_VERTEX), sizeof(xyz));
    memcpy(uv, at(VisualServer::ARRAY_TEX_UV), sizeof(uv));
    memcpy(rgba, at(VisualServer::ARRAY_COLOR), sizeof(rgba));
    memcpy(v.normal, at(VisualServer::ARRAY_NORMAL), 2);
    memcpy(v.tangent, at(VisualServer::ARRAY_TANGENT), 2);
    v.position = Vector3(xyz[0], xyz[1], xyz[2]);
    v.uv = Vector2(uv[0], uv[1]);
    v.color = Color(rgba[0], rgba[1], rgba[2], rgba[3]);
    return v;
}

void expect_near(const Vector3 &p_got, const Vector3 &p_expected, const char *p_what) {
    EXPECT_NEAR(p_got.x, p_expected.x, 1e-5) << p_what;
    EXPECT_NEAR(p_got.y, p_expected.y, 1e-5) << p_what;
    EXPECT_NEAR(p_got.z, p_expected.z, 1e-5) << p_what;
}

void expect_near(const Vector2 &p_got, const Vector2 &p_expected, const char *p_what) {
    EXPECT_NEAR(p_got.x, p_expected.x, 1e-6) << p_what;
    EXPECT_NEAR(p_got.y, p_expected.y, 1e-6) << p_what;
}

// Counts the rebuilds the deferred update runs.
class CountingSprite3D : public Sprite3D {
protected:
    // Counts first and then runs the real rebuild, so the quad is still written as usual.
    void _rebuild_quad() override {
        rebuilds++;
        Sprite3D::_rebuild_quad();
    }

public:
    int rebuilds = 0;
};

// Runs everything waiting in the queue, which is shared, and not just the update of one sprite.
void flush() {
    MessageQueue::get_singleton()->flush();
}

class Sprite3DTest : public SpriteTreeTest {};

TEST_F(Sprite3DTest, RegionFrameOffsetFlipAndPixelSizeGiveTheQuad) {
    Sprite3D *sprite = memnew(Sprite3D);
    root()->add_child(sprite);
    sprite->set_texture(blank_texture(64, 32));
    sprite->set_region(true);
    sprite->set_region_rect(Rect2(8, 4, 32, 16));
    // The grid must be widened before the frame is chosen, because frame 1 is out of bounds while
    // there is a single column.
    sprite->set_hframes(2);
    sprite->set_frame(1);
    sprite->set_offset(Vector2(2, 3));
    sprite->set_pixel_size(0.1f);
    sprite->set_flip_h(true);
    flush();

    // Frame 1 of two 16 x 16 frames in the region: source (24, 4, 16, 16); centered at offset
    // (2, 3) the destination is (-6, -5, 16, 16), so the corners are 0.1 times (-6, 11), (10, 11),
    // (10, -5), (-6, -5). The flip swaps the left and right texture coordinates.
    const Vector3 positions[4] = {Vector3(-0.6f, 1.1f, 0), Vector3(1.0f, 1.1f, 0), Vector3(1.0f, -0.5f, 0),
                                  Vector3(-0.6f, -0.5f, 0)};
    // These are the source edges divided by the 64 x 32 texture: 24 / 64 = 0.375 and 40 / 64 =
    // 0.625 across, 4 / 32 = 0.125 and 20 / 32 = 0.625 down. The larger u comes first because of
    // the flip.
    const Vector2 uvs[4] = {Vector2(0.625f, 0.125f), Vector2(0.375f, 0.125f), Vector2(0.375f, 0.625f),
                            Vector2(0.625f, 0.625f)};
    for (int i = 0; i < 4; i++) {
        const QuadVertex v = vertex_of(sprite, i);
        expect_near(v.position, positions[i], "position");
        expect_near(v.uv, uvs[i], "uv");
        EXPECT_EQ(v.normal[0], 0);
        EXPECT_EQ(v.normal[1], 0);
        EXPECT_EQ(v.tangent[0], 127);
        EXPECT_EQ(v.tangent[1], 63);
        EXPECT_EQ(v.color, Color(1, 1, 1, 1));
    }
    const AABB box = sprite->get_aabb();
    // The box starts at the lowest corner, 0.1 * (-6, -5), and spans 16 pixels, or 1.6 units, both
    // ways. It has no depth, since the quad is flat.
    expect_near(box.position, Vector3(-0.6f, -0.5f, 0), "box position");
    expect_near(box.size, Vector3(1.6f, 1.6f, 0), "box size");
    // The item rectangle is the whole region, not one frame.
    EXPECT_EQ(sprite->get_item_rect(), Rect2(-14, -5, 32, 16));
    // While there is something to draw, the sprite's own mesh is attached as the instance's base.
    EXPECT_EQ(sprite->get_base(), sprite->get_mesh());
}

TEST_F(Sprite3DTest, FlipsTurnTheTextureCoordinates) {
    // Unflipped, a whole 4 x 2 texture gives t0 (0, 0), t1 (1, 0), t2 (1, 1), t3 (0, 1).
    const Vector2 t[4] = {Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0, 1)};
    struct Case {
        bool flip_h;
        bool flip_v;
        int order[4]; // which unflipped coordinate each corner gets
    };
    const Case cases[] = {
        {false, false, {0, 1, 2, 3}},
        {true, false, {1, 0, 3, 2}},
        {false, true, {3, 2, 1, 0}},
        {true, true, {2, 3, 0, 1}},
    };
    // A horizontal flip swaps corners 0 with 1 and 3 with 2, a vertical one 0 with 3 and 1 with 2,
    // and both together amount to a half turn. With flip_h, for example, corner 0 gets t[1] = (1,
    // 0).
    for (const Case &c : cases) {
        Sprite3D *sprite = memnew(Sprite3D);
        // The settings are made before the sprite enters the tree, so the flush after adding it is
        // what writes the quad.
        sprite->set_texture(blank_texture(4, 2));
        sprite->set_flip_h(c.flip_h);
        sprite->set_flip_v(c.flip_v);
        root()->add_child(sprite);
        flush();
        for (int i = 0; i < 4; i++) {
            // Exact comparison is fine here, since the coordinates are just 0 and 1.
            EXPECT_EQ(vertex_of(sprite, i).uv, t[c.order[i]]) << c.flip_h << c.flip_v << " corner " << i;
        }
        memdelete(sprite);
    }
}

TEST_F(Sprite3DTest, TheFacingAxisPlacesTheCornersAndTheOctahedralBytes) {
    struct Case {
        Vector3::Axis axis;
        // A flat corner (x, y) becomes (0, y, -x) when facing X, (x, 0, -y) when facing Y and
        // stays (x, y, 0) when facing Z. The corner (1, 0.5) thus lands on (0, 0.5, -1), (1, 0,
        // -0.5) and (1, 0.5, 0).
        Vector3 positions[4];
        // Position is the lowest corner: facing X, z runs from -1 to 0, so the box starts at z =
        // -1 with a depth of 1.
        AABB box;
        int8_t normal[2];
        int8_t tangent[2];
    };
    // A 100 x 50 frame, not centered, at pixel size 0.01: corners (0, 0.5), (1, 0.5), (1, 0), (0, 0).
    const Case cases[] = {
        {Vector3::AXIS_X,
         {Vector3(0, 0.5f, 0), Vector3(0, 0.5f, -1), Vector3(0, 0, -1), Vector3(0, 0, 0)},
         AABB(Vector3(0, 0, -1), Vector3(0, 0.5f, 1)),
         {127, 0},
         {127, 127}},
        {Vector3::AXIS_Y,
         {Vector3(0, 0, -0.5f), Vector3(1, 0, -0.5f), Vector3(1, 0, 0), Vector3(0, 0, 0)},
         AABB(Vector3(0, 0, -0.5f), Vector3(1, 0, 0.5f)),
         {0, 127},
         {127, 63}},
        {Vector3::AXIS_Z,
         {Vector3(0, 0.5f, 0), Vector3(1, 0.5f, 0), Vector3(1, 0, 0), Vector3(0, 0, 0)},
         AABB(Vector3(0, 0, 0), Vector3(1, 0.5f, 0)),
         {0, 0},
         {127, 63}},
    };
    for (const Case &c : cases) {
        Sprite3D *sprite = memnew(Sprite3D);
        sprite->set_texture(blank_texture(100, 50));
        // Without centering the frame starts at the origin, which keeps the expected corners free
        // of half sizes.
        sprite->set_centered(false);
        sprite->set_axis(c.axis);
        root()->add_child(sprite);
        flush();
        for (int i = 0; i < 4; i++) {
            const QuadVertex v = vertex_of(sprite, i);
            expect_near(v.position, c.positions[i], "position");
            EXPECT_EQ(v.normal[0], c.normal[0]) << c.axis;
            EXPECT_EQ(v.normal[1], c.normal[1]) << c.axis;
            EXPECT_EQ(v.tangent[0], c.tangent[0]) << c.axis;
            EXPECT_EQ(v.tangent[1], c.tangent[1]) << c.axis;
        }
        expect_near(sprite->get_aabb().position, c.box.position, "box position");
        expect_near(sprite->get_aabb().size, c.box.size, "box size");

        // The picking mesh lies in the same plane: two triangles over the same corners.
        const Ref<TriangleMesh> mesh = sprite->generate_triangle_mesh();
        ASSERT_TRUE(mesh.is_valid());
        // The mesh is cached: with no change in between, a second call returns the same object.
        EXPECT_EQ(sprite->generate_triangle_mesh(), mesh);
        EXPECT_EQ(mesh->get_triangles().size(), 2);
        const PoolVector<Vector3> points = mesh->get_vertices();
        ASSERT_EQ(points.size(), 4);
        // The box grows from the first point rather than from an empty box at the origin, which
        // would pull the origin in. Comparing boxes also leaves the order of the mesh's vertices
        // open.
        AABB mesh_box(points[0], Vector3());
        for (int i = 1; i < 4; i++) {
            mesh_box.expand_to(points[i]);
        }
        expect_near(mesh_box.position, c.box.position, "mesh position");
        expect_near(mesh_box.size, c.box.size, "mesh size");
        memdelete(sprite);
    }
}

TEST_F(Sprite3DTest, ChangesCoalesceIntoOneDeferredRebuild) {
    CountingSprite3D *sprite = memnew(CountingSprite3D);
    root()->add_child(sprite);
    // Compare the end of this test, where an update is already queued on entry.
    EXPECT_EQ(sprite->rebuilds, 1); // entering with nothing queued rebuilds at once
    EXPECT_FALSE(sprite->is_update_queued());

    sprite->set_texture(blank_texture(8, 8));
    sprite->set_centered(true); // the same value still queues
    sprite->set_offset(Vector2(1, 1));
    sprite->set_modulate(Color(1, 0, 0, 1));
    sprite->set_pixel_size(0.5f);
    EXPECT_TRUE(sprite->is_update_queued());
    // Five setters have run and the quad is still the one from entering; the flush then adds one
    // rebuild for them all.
    EXPECT_EQ(sprite->rebuilds, 1);
    flush();
    EXPECT_EQ(sprite->rebuilds, 2);
    EXPECT_FALSE(sprite->is_update_queued());
    EXPECT_EQ(vertex_of(sprite, 2).color, Color(1, 0, 0, 1));

    // The triangle mesh is kept until the next queued update.
    const Ref<TriangleMesh> mesh = sprite->generate_triangle_mesh();
    ASSERT_TRUE(mesh.is_valid());
    EXPECT_EQ(sprite->generate_triangle_mesh(), mesh);
    // The value is the same, yet the setter queues an update, and queuing drops the cached mesh at
    // once, before any flush. The local reference keeps the old mesh alive, so the new one cannot
    // share its address and the comparison is sound.
    sprite->set_flip_v(false);
    EXPECT_NE(sprite->generate_triangle_mesh(), mesh);
    flush();
    EXPECT_EQ(sprite->rebuilds, 3);

    // One that enters with an update queued waits for the flush.
    root()->remove_child(sprite);
    // Changed outside the tree, the offset leaves an update queued. Entering must not rebuild on
    // top of that, or the same work would be done twice.
    sprite->set_offset(Vector2(2, 2));
    root()->add_child(sprite);
    EXPECT_EQ(sprite->rebuilds, 3);
    flush();
    EXPECT_EQ(sprite->rebuilds, 4);
}

TEST_F(Sprite3DTest, ModulateIsInheritedFromParentSpritesAndOpacityIsNot) {
    Sprite3D *parent = memnew(Sprite3D);
    Node *plain = memnew(Node);
    Sprite3D *child = memnew(Sprite3D);
    Sprite3D *grandchild = memnew(Sprite3D);
    Sprite3D *loose = memnew(Sprite3D);
    // The tree built below has two branches: parent, child, grandchild, all sprites, and parent,
    // plain node, loose.
    for (Sprite3D *s : {parent, child, grandchild, loose}) {
        s->set_texture(blank_texture(2, 2));
    }
    root()->add_child(parent);
    parent->add_child(child);
    child->add_child(grandchild);
    parent->add_child(plain);
    plain->add_child(loose);
    flush();

    parent->set_modulate(Color(0.5f, 1, 1, 1));
    // Opacity goes into the alpha of the sprite's own vertices: 1 * 0.5 for the parent, while the
    // child's alpha stays 1.
    parent->set_opacity(0.5f);
    child->set_modulate(Color(1, 0.5f, 1, 1));
    flush();
    EXPECT_EQ(vertex_of(parent, 0).color, Color(0.5f, 1, 1, 0.5f));
    // The child's colour is its own times the parent's: (1, 0.5, 1) * (0.5, 1, 1) = (0.5, 0.5, 1).
    // The grandchild is white itself and shows the same product.
    EXPECT_EQ(vertex_of(child, 0).color, Color(0.5f, 0.5f, 1, 1));
    EXPECT_EQ(vertex_of(grandchild, 0).color, Color(0.5f, 0.5f, 1, 1));
    // A non-sprite parent breaks the chain: the sprite accumulates from white.
    EXPECT_EQ(vertex_of(loose, 0).color, Color(1, 1, 1, 1));

    // Moving under another parent sprite keeps the colour accumulated under the old one.
    child->remove_child(grandchild);
    loose->add_child(grandchild);
    // The offset forces a rebuild, so the colour read next was written again from the stored
    // product and is not just left over in the buffer.
    grandchild->set_offset(Vector2(1, 0));
    flush();
    EXPECT_EQ(vertex_of(grandchild, 0).color, Color(0.5f, 0.5f, 1, 1));
    // Until a change of modulate reaches it.
    loose->set_modulate(Color(1, 1, 0, 1));
    flush();
    // The change under loose makes the grandchild's colour be worked out again: white times (1, 1,
    // 0), with nothing left of the old parents.
    EXPECT_EQ(vertex_of(grandchild, 0).color, Color(1, 1, 0, 1));
}

TEST_F(Sprite3DTest, ClearingTheTextureDetachesTheMeshUntilOneIsSetAgain) {
    Sprite3D *sprite = memnew(Sprite3D);
    sprite->set_texture(blank_texture(16, 16));
    root()->add_child(sprite);
    flush();
    EXPECT_EQ(sprite->get_base(), sprite->get_mesh());
    const AABB box = sprite->get_aabb();

    sprite->set_texture(Ref<Texture>());
    flush();
    // Without a texture the mesh is detached, so nothing is drawn, though the sprite keeps the
    // mesh for later.
    EXPECT_EQ(sprite->get_base(), RID());
    EXPECT_EQ(sprite->get_aabb(), box); // the previous quad stays
    // With nothing to measure, the item rectangle falls back to a 1 x 1 one at the origin.
    EXPECT_EQ(sprite->get_item_rect(), Rect2(0, 0, 1, 1));

    sprite->set_texture(blank_texture(16, 16));
    // Setting the texture is not enough; the mesh is attached again by the deferred rebuild.
    EXPECT_EQ(sprite->get_base(), RID());
    flush();
    EXPECT_EQ(sprite->get_base(), sprite->get_mesh());
}

TEST_F(Sprite3DTest, AnAtlasWithoutItsAtlasKeepsThePreviousQuad) {
    Sprite3D *sprite = memnew(Sprite3D);
    sprite->set_texture(blank_texture(10, 10));
    root()->add_child(sprite);
    flush();
    const AABB box = sprite->get_aabb();
    const QuadVertex before = vertex_of(sprite, 1);

    Ref<AtlasTexture> atlas;
    atlas.instance();
    // The region gives this texture a size of 4 x 4, but there is no atlas behind it to draw from.
    atlas->set_region(Rect2(0, 0, 4, 4));
    sprite->set_texture(atlas);
    // Makes a wrong rebuild obvious: the quad now is 10 * 0.01 = 0.1 wide, while 4 pixels at size
    // 1 would make it 4 wide.
    sprite->set_pixel_size(1);
    flush();
    EXPECT_EQ(sprite->get_aabb(), box);
    EXPECT_EQ(vertex_of(sprite, 1).position, before.position);
}

TEST_F(Sprite3DTest, FramesOutsideTheGridAreRefusedAndShrinkingTheGridKeepsTheFrame) {
    Sprite3D *sprite = memnew(Sprite3D);
    root()->add_child(sprite);
    sprite->set_texture(blank_texture(64, 32));
    sprite->set_hframes(2);
    logger->watch(sprite, "frame_changed", "frame_changed");
    event_log().clear();
    {
        // The grid is 2 x 1, so frames 0 and 1, column 0 or 1 and row 0 are valid. The six calls
        // below each step outside one of these limits or ask for a grid without cells, and the
        // reports keep their order.
        ReportCounter reports;
        sprite->set_frame(2);
        sprite->set_frame(-1);
        sprite->set_frame_coords(Vector2(2, 0));
        sprite->set_frame_coords(Vector2(0, 1));
        sprite->set_hframes(0);
        sprite->set_vframes(-3);
        ASSERT_EQ(reports.count(), 6);
        EXPECT_EQ(reports.error(0), "Index p_frame = 2 is out of bounds (int64_t(vframes) * hframes = 2).");
        EXPECT_EQ(reports.error(2), "Index int(p_coord.x) = 2 is out of bounds (hframes = 2).");
        EXPECT_EQ(reports.error(3), "Index int(p_coord.y) = 1 is out of bounds (vframes = 1).");
        EXPECT_EQ(reports.error(4), "Condition \"p_amount < 1\" is true.");
    }
    // A refused frame must not signal, and neither may a refused grid size.
    EXPECT_TRUE(event_log().events.empty());
    EXPECT_EQ(sprite->get_hframes(), 2);
    EXPECT_EQ(sprite->get_vframes(), 1);

    sprite->set_frame_coords(Vector2(1, 0));
    sprite->set_frame(1); // the same frame signals again
    EXPECT_EQ(event_log().events, (std::vector<std::string>{"frame_changed", "frame_changed"}));
    EXPECT_EQ(sprite->get_frame_coords(), Vector2(1, 0));
    flush();
    // Source (32, 0, 32, 32): the right half.
    EXPECT_EQ(vertex_of(sprite, 0).uv, Vector2(0.5f, 0));
    // Dividing by the 64 x 32 texture, the frame spans u from 32 / 64 = 0.5 to 1 and v from 0 to
    // 1.
    EXPECT_EQ(vertex_of(sprite, 2).uv, Vector2(1, 1));

    // Back to one column: frame 1 now names a 64-wide frame beside the texture.
    sprite->set_hframes(1);
    // Shrinking the grid does not clamp the frame, even though 1 is now beyond the single cell.
    EXPECT_EQ(sprite->get_frame(), 1);
    // With one column, frame 1 splits into column 1 % 1 = 0 and row 1 / 1 = 1, so the source
    // starts at y = 32.
    flush();
    // Source (0, 32, 64, 32): below the texture.
    EXPECT_EQ(vertex_of(sprite, 0).uv, Vector2(0, 1));
    // The lower right corner of that source is (64, 64), which gives (64 / 64, 64 / 32) = (1, 2);
    // coordinates past 1 are written as they are.
    EXPECT_EQ(vertex_of(sprite, 2).uv, Vector2(1, 2));
}

// Coordinates far outside the int range or not finite: refused with the report that names them,
// never truncated into some other frame.
TEST_F(Sprite3DTest, FrameCoordinatesBeyondTheIntRangeOrNotFiniteAreRefused) {
    Sprite3D *sprite = memnew(Sprite3D);
    root()->add_child(sprite);
    sprite->set_hframes(2);
    sprite->set_vframes(2);
    // The last frame of the 2 x 2 grid serves as a marker: a coordinate cut down to some valid
    // cell would be likely to move it.
    sprite->set_frame(3);
    // Finite values beyond the int range are reported as the nearest limit, so 3e9 shows as
    // 2147483647 and -3e9 as -2147483648. NaN and infinity have no such value and are caught by a
    // condition of their own.
    const struct {
        Vector2 coords;
        const char *error;
    } cases[] = {
        {Vector2(3e9f, 0), "Index int(p_coord.x) = 2147483647 is out of bounds (hframes = 2)."},
        {Vector2(0, -3e9f), "Index int(p_coord.y) = -2147483648 is out of bounds (vframes = 2)."},
        {Vector2(NAN, 0), "Condition \"!is_finite_vector(p_coords)\" is true."},
        {Vector2(0, INFINITY), "Condition \"!is_finite_vector(p_coords)\" is true."},
    };
    for (const auto &c : cases) {
        // A new counter for each case, so that one report is expected every time.
        ReportCounter reports;
        sprite->set_frame_coords(c.coords);
        ASSERT_EQ(reports.count(), 1) << c.error;
        EXPECT_EQ(reports.error(0), c.error);
        EXPECT_EQ(sprite->get_frame(), 3);
    }
}

TEST_F(Sprite3DTest, BaseSettersRefuseValuesOutOfRange) {
    Sprite3D *sprite = memnew(Sprite3D);
    root()->add_child(sprite);
    ReportCounter reports;
    // Both limits are themselves allowed; one step past either, tried further down, is refused and
    // leaves the last good value.
    sprite->set_render_priority(-128);
    sprite->set_render_priority(127);
    EXPECT_EQ(reports.count(), 0);
    EXPECT_EQ(sprite->get_render_priority(), 127);
    sprite->set_render_priority(-129);
    sprite->set_render_priority(128);
    EXPECT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Condition \"p_priority < VisualServer::MATERIAL_RENDER_PRIORITY_MIN || p_priority > "
                                "VisualServer::MATERIAL_RENDER_PRIORITY_MAX\" is true.");
    EXPECT_EQ(sprite->get_render_priority(), 127);

    // Starts the numbering again, so the indices below count from the axis call.
    reports.clear();
    sprite->set_axis(Vector3::Axis(3));
    sprite->set_draw_flag(SpriteBase3D::FLAG_MAX, true);
    // The getter checks its index too: it reports and returns false. Its report is number 2, after
    // those of the axis and of the flag setter.
    EXPECT_FALSE(sprite->get_draw_flag(SpriteBase3D::FLAG_MAX));
    sprite->set_alpha_cut_mode(SpriteBase3D::AlphaCutMode(3));
    // A valid mode for a material, but sprites accept just the modes before it.
    sprite->set_billboard_mode(SpatialMaterial::BILLBOARD_PARTICLES);
    ASSERT_EQ(reports.count(), 5);
    EXPECT_EQ(reports.error(0), "Index p_axis = 3 is out of bounds (3 = 3).");
    EXPECT_EQ(reports.error(2), "Index p_flag = 5 is out of bounds (FLAG_MAX = 5).");
    EXPECT_EQ(reports.error(4), "Index p_mode = 3 is out of bounds (3 = 3).");
    EXPECT_EQ(sprite->get_axis(), Vector3::AXIS_Z);
    EXPECT_EQ(sprite->get_alpha_cut_mode(), SpriteBase3D::ALPHA_CUT_DISABLED);
    EXPECT_EQ(sprite->get_billboard_mode(), SpatialMaterial::BILLBOARD_DISABLED);

    // A region without width gives no picking mesh.
    sprite->set_texture(blank_texture(8, 8));
    sprite->set_region(true);
    // A width of 0 with a height of 4 would give triangles without area, so a null mesh comes back
    // instead.
    sprite->set_region_rect(Rect2(0, 0, 0, 4));
    EXPECT_TRUE(sprite->generate_triangle_mesh().is_null());
}

// -- AnimatedSprite3D ---------------------------------------------------------------------------------

Ref<SpriteFrames> frames_with(const char *p_animation, int p_count, float p_speed, bool p_loop) {
    Ref<SpriteFrames> frames;
    frames.instance();
    // A new set already holds "default". Taking it out leaves p_animation as the only one, which
    // the hint test further down relies on.
    frames->remove_animation("default");
    frames->add_animation(p_animation);
    frames->set_animation_speed(p_animation, p_speed);
    frames->set_animation_loop(p_animation, p_loop);
    for (int i = 0; i < p_count; i++) {
        // The widths are 10, 20, 30 and so on at a height of 20, so the size of a quad tells which
        // frame it shows.
        frames->add_frame(p_animation, blank_texture(10 * (i + 1), 20));
    }
    return frames;
}

class AnimatedSprite3DTest : public SpriteTreeTest {
protected:
    AnimatedSprite3D *sprite = nullptr;

    void SetUp() override {
        SpriteTreeTest::SetUp();
        sprite = memnew(AnimatedSprite3D);
        root()->add_child(sprite);
        logger->watch(sprite, "frame_changed", "frame_changed");
        logger->watch(sprite, "animation_finished", "animation_finished");
        // Each test then starts with an empty log and can compare it whole.
        event_log().clear();
    }
};

TEST_F(AnimatedSprite3DTest, OneLongDeltaStepsSeveralFramesAndKeepsTheRest) {
    // Speed 0 at the start of playback leaves no time until the first step.
    const Ref<SpriteFrames> frames = frames_with("run", 3, 0, true);
    sprite->set_sprite_frames(frames);
    sprite->play("run");
    EXPECT_EQ(sprite->get_frame_time_left(), 0);
    // The sprite reads the speed from the set as it steps, so changing it now affects the playback
    // already running.
    frames->set_animation_speed("run", 10);
    // At speed 10 a frame lasts 0.1 s. With no time left, frame 1 comes at 0, frame 2 at 0.1 and
    // the wrap to frame 0 at 0.2; the last 0.05 s is taken from the new frame, which leaves 0.05.
    // The wrap signals the finish before the change of frame.
    frame(1.0f / 60, 0.25f);
    EXPECT_EQ(sprite->get_frame(), 0);
    EXPECT_EQ(event_log().events, (std::vector<std::string>{"frame_changed", "frame_changed", "animation_finished",
                                                     "frame_changed"}));
    EXPECT_NEAR(sprite->get_frame_time_left(), 0.05f, 1e-5);

    // Speed 0 stops stepping; the frame stays.
    event_log().clear();
    frames->set_animation_speed("run", 0);
    // A whole second passes, ten frames at the earlier speed, and nothing moves.
    frame(1.0f / 60, 1.0f);
    EXPECT_EQ(sprite->get_frame(), 0);
    EXPECT_TRUE(event_log().events.empty());
}

TEST_F(AnimatedSprite3DTest, ANonLoopingAnimationWithoutFramesEndsAtMinusOne) {
    sprite->set_sprite_frames(frames_with("empty", 0, 10, false));
    sprite->play("empty");
    // The time left is set when playback starts, as 1 / speed = 0.1 s, even though there are no
    // frames.
    EXPECT_NEAR(sprite->get_frame_time_left(), 0.1f, 1e-6);
    // The 0.15 s runs past the first 0.1 s, so a single step takes place. The last frame index is
    // the count less one, here 0 - 1 = -1, and the animation ends there.
    frame(1.0f / 60, 0.15f);
    EXPECT_EQ(sprite->get_frame(), -1);
    EXPECT_EQ(event_log().events, (std::vector<std::string>{"animation_finished", "frame_changed"}));
    // Once at its end the animation neither signals again nor uses up time, so a further second
    // leaves the value exactly equal.
    const float left = sprite->get_frame_time_left();
    frame(1.0f / 60, 1.0f);
    EXPECT_EQ(event_log().events.size(), 2u);
    EXPECT_EQ(sprite->get_frame_time_left(), left);
}

TEST_F(AnimatedSprite3DTest, SetFrameClampsAndSignalsOnlyChanges) {
    sprite->set_frame(3); // no frame set: ignored
    EXPECT_EQ(sprite->get_frame(), 0);

    sprite->set_sprite_frames(frames_with("walk", 3, 5, true));
    // The animation goes first because its frame count sets the upper limit for set_frame.
    sprite->set_animation("walk");
    // 7 is clamped to the last index, 2, and -4 further down to 0. Setting 2 again in between
    // changes nothing, which leaves two signals for the three calls.
    sprite->set_frame(7);
    EXPECT_EQ(sprite->get_frame(), 2);
    sprite->set_frame(2);
    sprite->set_frame(-4);
    EXPECT_EQ(sprite->get_frame(), 0);
    EXPECT_EQ(event_log().events, (std::vector<std::string>{"frame_changed", "frame_changed"}));

    // play with an empty name or the current one only starts playback.
    sprite->set_frame(1);
    sprite->play();
    sprite->play("walk");
    EXPECT_TRUE(sprite->is_playing());
    // Restarting from the beginning would have put the frame back to 0.
    EXPECT_EQ(sprite->get_frame(), 1);
    sprite->stop();
    EXPECT_FALSE(sprite->is_playing());

    // With the set gone no index has a meaning, so the frame goes back to 0.
    sprite->set_sprite_frames(Ref<SpriteFrames>());
    EXPECT_EQ(sprite->get_frame(), 0);
}

TEST_F(AnimatedSprite3DTest, TheQuadShowsTheCurrentFrameWithTheOppositeTangentSign) {
    sprite->set_sprite_frames(frames_with("walk", 2, 5, true));
    sprite->set_animation("walk");
    sprite->set_frame(1); // a 20 x 20 texture
    sprite->set_opacity(0.5f);
    MessageQueue::get_singleton()->flush();
    EXPECT_EQ(sprite->get_item_rect(), Rect2(-10, -10, 20, 20));
    const QuadVertex v = vertex_of(sprite, 1);
    // Centered, 20 pixels at 0.01 reach from -0.1 to 0.1; corner 1 is the top right one.
    expect_near(v.position, Vector3(0.1f, 0.1f, 0), "corner 1");
    EXPECT_EQ(v.uv, Vector2(1, 0));
    EXPECT_EQ(v.tangent[0], 127);
    // Sprite3D writes 63 here for the same facing axis. The two classes differ in this sign, so
    // they cannot share one expected value.
    EXPECT_EQ(v.tangent[1], -63);
    EXPECT_EQ(v.color, Color(1, 1, 1, 0.5f));
    expect_near(sprite->get_aabb().size, Vector3(0.2f, 0.2f, 0), "box size");

    // An animation the set no longer holds stops drawing: the quad stays.
    const AABB box = sprite->get_aabb();
    // The sprite still asks for "walk", which the set now knows as "run", so there is no frame to
    // draw.
    sprite->get_sprite_frames()->rename_animation("walk", "run");
    // At 0.01 per pixel this would move the box by a whole unit if the quad were rebuilt.
    sprite->set_offset(Vector2(100, 0));
    MessageQueue::get_singleton()->flush();
    EXPECT_EQ(sprite->get_aabb(), box);
    EXPECT_EQ(sprite->get_item_rect(), Rect2(0, 0, 1, 1));
}

TEST_F(AnimatedSprite3DTest, TheAnimationHintListsTheSetsNamesWithTheCurrentOneFirst) {
    // Looks the property up in the full list each time, because its hint depends on the set and
    // the animation the sprite has at that moment.
    auto animation_hint = [&]() {
        List<PropertyInfo> properties;
        sprite->get_property_list(&properties);
        for (const List<PropertyInfo>::Element *e = properties.front(); e; e = e->next()) {
            if (e->get().name == "animation") {
                return e->get();
            }
        }
        return PropertyInfo();
    };
    EXPECT_EQ(animation_hint().hint, PROPERTY_HINT_NONE);
    const Ref<SpriteFrames> frames = frames_with("walk", 1, 5, true);
    // Added after "walk", yet expected before it: the names come sorted and not in the order they
    // were added.
    frames->add_animation("idle");
    sprite->set_sprite_frames(frames);
    const PropertyInfo info = animation_hint();
    EXPECT_EQ(info.hint, PROPERTY_HINT_ENUM);
    // The set holds just "idle" and "walk". "default" is listed because it is the sprite's current
    // animation, even though the set lacks it.
    EXPECT_EQ(text(info.hint_string), "default,idle,walk");
}

// A speed so high that one frame's duration vanishes against the step ends the notification after
// the most frame steps one may take; an infinite speed is refused by the setter and, stored, never
// steps.
TEST_F(AnimatedSprite3DTest, HugeOrInfiniteSpeedsNeverStallTheStep) {
    // Speed 0 at the start of playback leaves no time until the first step.
    const Ref<SpriteFrames> frames = frames_with("run", 3, 0, true);
    sprite->set_sprite_frames(frames);
    sprite->play("run");
    {
        ReportCounter reports;
        // Refused with one report, so the speed stays at the 0 it was made with.
        frames->set_animation_speed("run", std::numeric_limits<float>::infinity());
        EXPECT_EQ(reports.count(), 1);
        EXPECT_EQ(frames->get_animation_speed("run"), 0);
    }
    frames->set_animation_speed("run", 1e30f);
    event_log().clear();
    // A frame lasts 1e-30 s, and taking that from 1/60 s leaves the float unchanged, so the limit
    // on steps is what ends the call. From frame 0, 4096 = 3 * 1365 + 1 steps wrap 1365 times,
    // giving 4096 + 1365 = 5461 events.
    frame(1.0f / 60, 1.0f / 60);
    // 4096 steps over three frames: 1365 wraps, each a "frame_changed" and an "animation_finished",
    // and 2731 plain steps.
    EXPECT_EQ(event_log().events.size(), size_t(AnimatedSprite::MAX_FRAME_STEPS_PER_NOTIFICATION) + 1365);

    // Builds the form in which a set stores its animations, since assigning the whole property is
    // a way to bring in a speed that the setter turns away.
    Dictionary stored;
    stored["name"] = "run";
    stored["speed"] = std::numeric_limits<double>::infinity();
    stored["loop"] = true;
    Array textures;
    (void)textures.push_back(Variant(blank_texture(8, 8).ptr()));
    stored["frames"] = textures;
    Array form;
    (void)form.push_back(stored);
    frames->set("animations", form);
    event_log().clear();
    // A frame duration of 1 / infinity is 0, which would let steps go on without using any time;
    // the empty log shows that none is taken.
    frame(1.0f / 60, 1.0f / 60);
    EXPECT_TRUE(event_log().events.empty());
}

} // namespace
