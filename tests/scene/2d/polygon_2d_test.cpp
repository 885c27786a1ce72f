/*
 * Drives a Polygon2D inside a test scene tree and checks both its stored properties and the
 * triangle command it leaves on its canvas item. The drawing tests set properties, call redraw()
 * and compare the points, indices, texture coordinates, colours or bone weights in the returned
 * record. Drawing is deferred, so a result can be read only after the message queue has been
 * flushed. The skeleton tests add sibling skeletons, which the polygon finds by node path, and
 * look at the canvas item's skeleton and the signal connections too.
 */
#include "scene/2d/polygon_2d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/object/message_queue.h"
#include "scene/2d/skeleton_2d.h"
#include "tests/scene/2d/sprite_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

using Item = RasterizerCanvas::Item;

Vector<Vector2> points_of(std::initializer_list<Vector2> p_points) {
    Vector<Vector2> out;
    for (const Vector2 &p : p_points) {
        out.push_back(p);
    }
    return out;
}

class Polygon2DTest : public SpriteTreeTest {
protected:
    // Made afresh for each test and handed to root() as a child, so the tests do not free it.
    Polygon2D *node = nullptr;

    void SetUp() override {
        SpriteTreeTest::SetUp();
        node = memnew(Polygon2D);
        root()->add_child(node);
        // Runs whatever entering the tree has queued, so that a test starts with nothing pending.
        MessageQueue::get_singleton()->flush();
    }
    // Redraws the node; the triangle record it leaves, or null when it drew nothing.
    const Item::CommandPolygon *redraw() {
        // update() only queues the draw; the flush carries it out, and without it the item would
        // still hold the commands of the previous draw. The returned pointer leads into that
        // command list, so read it before drawing again.
        node->update();
        MessageQueue::get_singleton()->flush();
        const Item *item = VisualComponents::canvas->canvas_item_owner.get(node->get_canvas_item());
        EXPECT_LE(item->commands.size(), 1);
        if (item->commands.empty() || item->commands[0]->type != Item::Command::TYPE_POLYGON) {
            return nullptr;
        }
        return static_cast<const Item::CommandPolygon *>(item->commands[0]);
    }
};

// Triangulation may list the corners of a triangle in another order, so the tests compare sorted
// copies of the indices.
std::vector<int> sorted(const Vector<int> &p_indices) {
    std::vector<int> out;
    for (int i = 0; i < p_indices.size(); i++) {
        out.push_back(p_indices[i]);
    }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

TEST_F(Polygon2DTest, DefaultsRotationAndTheStoredBoneList) {
    EXPECT_EQ(node->get_color(), Color(1, 1, 1, 1));
    EXPECT_EQ(node->get_texture_scale(), Vector2(1, 1));
    EXPECT_EQ(node->get_invert_border(), 100.0f);
    EXPECT_EQ(node->get_texture_rotation_degrees(), 0.0f);
    EXPECT_EQ(node->_get_bones().size(), 0);

    node->set_texture_rotation_degrees(90);
    EXPECT_FLOAT_EQ(node->get_texture_rotation(), float(Math_PI / 2));
    // The angle has been through radians and back, which may cost some rounding, hence the
    // tolerance.
    EXPECT_NEAR(node->get_texture_rotation_degrees(), 90.0f, 1e-4);

    Vector<real_t> weights;
    weights.push_back(0.5f);
    weights.push_back(1.0f);
    node->add_bone(NodePath("Arm/Hand"), weights);
    // The stored form is a flat list in which each bone takes two entries, its path and then its
    // weights, so one bone gives size 2.
    const Array stored = node->_get_bones();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].get_type(), Variant::STRING); // text, not a path value
    EXPECT_EQ(String(stored[0]), "Arm/Hand");
    EXPECT_EQ(Vector<real_t>(stored[1]).size(), 2);

    ReportCounter reports;
    // Three entries leave "B" without weights. The whole list is refused with one report, and the
    // bone added above survives.
    Array odd;
    ASSERT_EQ(odd.push_back("A"), OK);
    ASSERT_EQ(odd.push_back(Vector<real_t>()), OK);
    ASSERT_EQ(odd.push_back("B"), OK);
    node->_set_bones(odd);
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(node->get_bone_count(), 1); // kept

    // A path value is accepted in place of text. The count is still 1 afterwards, which shows that
    // the new list replaces the old bones and is not appended to them.
    Array as_path;
    ASSERT_EQ(as_path.push_back(NodePath("Arm/Hand")), OK);
    ASSERT_EQ(as_path.push_back(weights), OK);
    node->_set_bones(as_path);
    ASSERT_EQ(node->get_bone_count(), 1);
    EXPECT_EQ(node->get_bone_path(0), NodePath("Arm/Hand"));
    EXPECT_EQ(node->get_bone_weights(0)[1], 1.0f);

    // Each of the four calls below uses an index outside the single bone and gives one report, so
    // error(0) belongs to get_bone_weights(-1) and error(3) to erase_bone(2). The getters answer
    // with an empty list, and the bone itself stays as it was.
    reports.clear();
    EXPECT_EQ(node->get_bone_weights(-1).size(), 0);
    EXPECT_EQ(node->get_bone_weights(5).size(), 0);
    node->set_bone_path(2, NodePath("X"));
    node->erase_bone(2);
    ASSERT_EQ(reports.count(), 4);
    EXPECT_EQ(reports.error(0), "Index p_index = -1 is out of bounds (bone_weights.size() = 1).");
    EXPECT_EQ(reports.error(3), "Index p_idx = 2 is out of bounds (bone_weights.size() = 1).");
    EXPECT_EQ(node->get_bone_path(0), NodePath("Arm/Hand"));

    node->_set_bones(Array());
    EXPECT_EQ(node->get_bone_count(), 0);
}

TEST_F(Polygon2DTest, InvertedOutlinesCutASlitToTheBorder) {
    const float e = 0.00001f;
    // Clockwise in a y-down frame (S = -200): the first point of greatest y is (10, 10).
    const Vector<Vector2> cw = Polygon2D::invert_outline(
        points_of({Vector2(0, 0), Vector2(10, 0), Vector2(10, 10), Vector2(0, 10)}), 100);
    // The bounds (0, 0) to (10, 10) grown by 100 give a border from (-100, -100) to (110, 110).
    // From (10, 10) the outline drops to y = 110, goes round the four border corners and comes
    // back at x = 10 - e. The small gap keeps the two sides of the slit from coinciding. Four
    // points become 11: seven are added.
    const std::vector<Vector2> cw_expected = {Vector2(0, 0),       Vector2(10, 0),     Vector2(10, 10),
                                              Vector2(10, 110),    Vector2(110, 110),  Vector2(110, -100),
                                              Vector2(-100, -100), Vector2(-100, 110), Vector2(10 - e, 110),
                                              Vector2(10 - e, 10), Vector2(0, 10)};
    ASSERT_EQ(cw.size(), (int)cw_expected.size());
    for (int i = 0; i < cw.size(); i++) {
        EXPECT_EQ(cw[i], cw_expected[i]) << i;
    }
    // The other winding (S = 200): H = (0, 10) moves onto the slit.
    const Vector<Vector2> ccw = Polygon2D::invert_outline(
        points_of({Vector2(0, 0), Vector2(0, 10), Vector2(10, 10), Vector2(10, 0)}), 100);
    // Here the slit leaves from (-e, 10) and returns along x = 0 to (0, 10), so the shifted side
    // comes first. The border corners are visited in the opposite direction to the case above.
    const std::vector<Vector2> ccw_expected = {Vector2(0, 0),      Vector2(-e, 10),    Vector2(-e, 110),
                                               Vector2(-100, 110), Vector2(-100, -100), Vector2(110, -100),
                                               Vector2(110, 110),  Vector2(0, 110),    Vector2(0, 10),
                                               Vector2(10, 10),    Vector2(10, 0)};
    ASSERT_EQ(ccw.size(), (int)ccw_expected.size());
    for (int i = 0; i < ccw.size(); i++) {
        EXPECT_EQ(ccw[i], ccw_expected[i]) << i;
    }
}

TEST_F(Polygon2DTest, InternalVerticesAndListedPolygons) {
    node->set_polygon(points_of({Vector2(0, 0), Vector2(10, 0), Vector2(0, 10), Vector2(5, 5), Vector2(10, 10)}));
    // Internal vertices are counted from the end of the list: with 2 of 5, (5, 5) and (10, 10) are
    // left out of the outline and indices 0 to 2 remain.
    node->set_internal_vertex_count(2);
    const Item::CommandPolygon *outline = redraw();
    ASSERT_TRUE(outline);
    EXPECT_EQ(outline->points.size(), 3);
    EXPECT_EQ(sorted(outline->indices), (std::vector<int>{0, 1, 2}));

    Array polygons;
    Vector<int> element;
    element.push_back(0);
    element.push_back(1);
    // Index 4 is one of the two internal vertices, so it can appear in the result only if those
    // are drawn.
    element.push_back(4);
    ASSERT_EQ(polygons.push_back(element), OK);
    node->set_polygons(polygons);
    const Item::CommandPolygon *listed = redraw();
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->points.size(), 5); // internal vertices are drawn when polygons are listed
    EXPECT_EQ(sorted(listed->indices), (std::vector<int>{0, 1, 4}));

    // A two-index element is passed over; one naming a missing vertex is reported and left out.
    Array bad;
    Vector<int> pair;
    pair.push_back(0);
    pair.push_back(1);
    // The copy becomes {0, 1, 9}, and 9 is beyond the five points. With neither element usable
    // there is nothing to draw, and redraw() gives null with a single report.
    Vector<int> missing = element;
    missing.write[2] = 9;
    ASSERT_EQ(bad.push_back(pair), OK);
    ASSERT_EQ(bad.push_back(missing), OK);
    node->set_polygons(bad);
    ReportCounter reports;
    EXPECT_EQ(redraw(), nullptr);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"idx < 0 || idx >= points.size()\" is true. Continuing.");

    node->set_polygon(points_of({Vector2(0, 0), Vector2(1, 1)}));
    EXPECT_EQ(redraw(), nullptr);
}

TEST_F(Polygon2DTest, TextureCoordinatesAndColours) {
    node->set_polygon(points_of({Vector2(0, 0), Vector2(32, 0), Vector2(0, 32)}));
    node->set_texture(blank_texture(32, 32));
    node->set_texture_offset(Vector2(16, 0));
    Vector<Color> three;
    three.push_back(Color(1, 0, 0));
    three.push_back(Color(0, 1, 0));
    three.push_back(Color(0, 0, 1));
    node->set_vertex_colors(three);
    const Item::CommandPolygon *drawn = redraw();
    ASSERT_TRUE(drawn);
    ASSERT_EQ(drawn->uvs.size(), 3);
    // The offset is added before dividing by the texture size: (0 + 16) / 32 = 0.5 for the first
    // vertex and (32 + 16) / 32 = 1.5 for the second.
    EXPECT_EQ(drawn->uvs[0], Vector2(0.5f, 0));
    EXPECT_EQ(drawn->uvs[1], Vector2(1.5f, 0));
    EXPECT_EQ(drawn->texture, node->get_texture()->get_rid());
    ASSERT_EQ(drawn->colors.size(), 3);
    EXPECT_EQ(drawn->colors[2], Color(0, 0, 1));

    // Own coordinates only when there is one per drawn vertex; a colour too many uses the colour.
    node->set_uv(points_of({Vector2(0, 0), Vector2(16, 16), Vector2(32, 32)}));
    three.push_back(Color(1, 1, 1));
    node->set_vertex_colors(three);
    node->set_color(Color(0.5, 0.5, 0.5));
    drawn = redraw();
    ASSERT_TRUE(drawn);
    // The offset applies to own coordinates as well: (16 + 16) / 32 = 1.0 across and 16 / 32 = 0.5
    // down.
    EXPECT_EQ(drawn->uvs[1], Vector2(1.0f, 0.5f));
    ASSERT_EQ(drawn->colors.size(), 1);
    EXPECT_EQ(drawn->colors[0], Color(0.5, 0.5, 0.5));
}

namespace {

Vector<real_t> weights_of(std::initializer_list<real_t> p_weights) {
    Vector<real_t> out;
    for (real_t w : p_weights) {
        out.push_back(w);
    }
    return out;
}

// A skeleton beside the polygon with bones B0 .. B(n-1), bone i at index i.
Skeleton2D *add_skeleton(Node *p_parent, const char *p_name, int p_bones) {
    Skeleton2D *skeleton = memnew(Skeleton2D);
    skeleton->set_name(p_name);
    for (int i = 0; i < p_bones; i++) {
        Bone2D *bone = memnew(Bone2D);
        bone->set_name(String("B") + itos(i));
        skeleton->add_child(bone);
    }
    p_parent->add_child(skeleton);
    return skeleton;
}

// Reads the skeleton from the canvas item itself, so it shows what the drawing side was told, not
// what path the node holds.
RID attached_skeleton(const CanvasItem *p_item) {
    return VisualComponents::canvas->canvas_item_owner.get(p_item->get_canvas_item())->skeleton;
}

} // namespace

TEST_F(Polygon2DTest, EachVertexKeepsItsFourLargestBoneWeightsNormalised) {
    Skeleton2D *skeleton = add_skeleton(root(), "Skeleton", 5);
    Node2D *not_a_bone = memnew(Node2D);
    not_a_bone->set_name("Plain");
    skeleton->add_child(not_a_bone);
    node->set_polygon(points_of({Vector2(0, 0), Vector2(10, 0), Vector2(0, 10)}));
    node->set_skeleton(NodePath("../Skeleton"));
    // Vertex 0 is painted by all five bones, vertex 1 by none, vertex 2 by B4 alone (and by NaN and
    // negative weights, which never enter).
    const real_t nan = std::nan("");
    // Bone paths are looked up from the skeleton, not from the polygon, so the bare name "B0" is
    // enough.
    node->add_bone(NodePath("B0"), weights_of({0.1f, 0, nan}));
    node->add_bone(NodePath("B1"), weights_of({0.5f, 0, -1}));
    node->add_bone(NodePath("B2"), weights_of({0.2f, 0, 0}));
    node->add_bone(NodePath("B3"), weights_of({0.5f, 0, 0}));
    node->add_bone(NodePath("B4"), weights_of({0.3f, 0, 2}));
    // Entries that do not match are passed over silently: a weight count that is not the drawn
    // vertex count, a missing node, a node that is not a bone.
    node->add_bone(NodePath("B0"), weights_of({9, 9}));
    node->add_bone(NodePath("Nobody"), weights_of({9, 9, 9}));
    node->add_bone(NodePath("Plain"), weights_of({9, 9, 9}));

    ReportCounter reports;
    const Item::CommandPolygon *drawn = redraw();
    EXPECT_EQ(reports.count(), 0);
    ASSERT_TRUE(drawn);
    ASSERT_EQ(drawn->bones.size(), 12);
    ASSERT_EQ(drawn->weights.size(), 12);
    // Each vertex owns four consecutive slots, largest weight first, with unused slots at zero.
    // For vertex 0 the 0.1 of B0 is dropped and 0.5 + 0.5 + 0.3 + 0.2 = 1.5 is the divisor, giving
    // 1/3, 1/3, 0.2 and 2/15. The tie between B1 and B3 keeps the lower index in front. Vertex 1
    // has no weight to share out and stays all zero.
    const int expected_bones[12] = {1, 3, 4, 2, 0, 0, 0, 0, 4, 0, 0, 0};
    const float expected_weights[12] = {1.0f / 3, 1.0f / 3, 0.2f, 2.0f / 15, 0, 0, 0, 0, 1, 0, 0, 0};
    for (int i = 0; i < 12; i++) {
        EXPECT_EQ(drawn->bones[i], expected_bones[i]) << i;
        EXPECT_FLOAT_EQ(drawn->weights[i], expected_weights[i]) << i;
    }
    EXPECT_EQ(attached_skeleton(node), skeleton->get_skeleton());

    // Inverted, the polygon is drawn unskinned but stays attached to the skeleton.
    node->set_invert(true);
    drawn = redraw();
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->bones.size(), 0);
    EXPECT_EQ(drawn->weights.size(), 0);
    EXPECT_EQ(attached_skeleton(node), skeleton->get_skeleton());
}

TEST_F(Polygon2DTest, TheRedrawFollowsTheBoneSetupOfTheSkeletonItNames) {
    Skeleton2D *first = add_skeleton(root(), "First", 1);
    Skeleton2D *second = add_skeleton(root(), "Second", 1);
    // Too few points: nothing is attached or connected.
    node->set_polygon(points_of({Vector2(0, 0), Vector2(1, 1)}));
    node->set_skeleton(NodePath("../First"));
    EXPECT_EQ(redraw(), nullptr);
    EXPECT_EQ(node->get_connected_skeleton_id(), ObjectID(0));

    // Three points whose every vertex is internal: attached and connected, nothing drawn.
    node->set_polygon(points_of({Vector2(0, 0), Vector2(10, 0), Vector2(0, 10)}));
    node->set_internal_vertex_count(3);
    EXPECT_EQ(redraw(), nullptr);
    EXPECT_EQ(node->get_connected_skeleton_id(), first->get_instance_id());
    EXPECT_EQ(attached_skeleton(node), first->get_skeleton());
    EXPECT_TRUE(first->is_connected("bone_setup_changed", node, "_skeleton_bone_setup_changed"));

    // A new bone setup of that skeleton queues a redraw of the polygon.
    node->set_internal_vertex_count(0);
    // Empties the queue first, so that the next flush holds only what the bone change sets off.
    MessageQueue::get_singleton()->flush();
    Bone2D *moved = first->get_bone(0);
    moved->set_rest(Transform2D(0, Vector2(1, 0)));
    MessageQueue::get_singleton()->flush(); // the setup, then the redraw it asked for
    // The item is read directly because redraw() calls update() itself, which would hide whether
    // the bone change had asked for the draw.
    const Item *item = VisualComponents::canvas->canvas_item_owner.get(node->get_canvas_item());
    EXPECT_EQ(item->commands.size(), 1);

    // Naming another skeleton must also drop the old connection, or changes to the first would go
    // on redrawing this polygon.
    node->set_skeleton(NodePath("../Second"));
    ASSERT_TRUE(redraw());
    EXPECT_FALSE(first->is_connected("bone_setup_changed", node, "_skeleton_bone_setup_changed"));
    EXPECT_TRUE(second->is_connected("bone_setup_changed", node, "_skeleton_bone_setup_changed"));
    EXPECT_EQ(attached_skeleton(node), second->get_skeleton());

    // An empty path undoes everything at the next redraw: the connection, the remembered id and
    // the attachment. The polygon is still drawn, only without a skeleton.
    node->set_skeleton(NodePath());
    ASSERT_TRUE(redraw());
    EXPECT_FALSE(second->is_connected("bone_setup_changed", node, "_skeleton_bone_setup_changed"));
    EXPECT_EQ(node->get_connected_skeleton_id(), ObjectID(0));
    EXPECT_EQ(attached_skeleton(node), RID());
}
