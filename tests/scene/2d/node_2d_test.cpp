/*
 * Checks that a 2D node keeps its position, rotation and scale in step with its matrix, in local
 * and global space. Tests set components and read the matrix back, or assign a matrix and read the
 * components. Rotated results are compared with a tolerance, values that need no rounding exactly.
 * The nodes are freed by the test itself, and freeing a parent takes its children along.
 */
#include "scene/2d/node_2d.h"

#include <gtest/gtest.h>

#include <cmath>

#include "servers/visual/visual_server_canvas.h"
#include "servers/visual/visual_server_globals.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// The transform the visual server holds for an item.
Transform2D server_transform(const CanvasItem *p_item) {
    // Reads the server's own copy, so it shows whether a change was sent without drawing a frame.
    // The item must still exist on the server.
    return VisualComponents::canvas->canvas_item_owner.get(p_item->get_canvas_item())->xform;
}

void expect_near(const Vector2 &p_actual, const Vector2 &p_expected) {
    EXPECT_NEAR(p_actual.x, p_expected.x, 1e-4) << "x";
    EXPECT_NEAR(p_actual.y, p_expected.y, 1e-4) << "y";
}

class Node2DTest : public SceneTreeTest {};

TEST_F(Node2DTest, ComponentsComposeTheMatrixAndReachTheServer) {
    Node2D *n = memnew(Node2D);
    n->set_position(Vector2(10, 20));
    n->set_rotation_degrees(90);
    n->set_scale(Vector2(2, 3));
    const Transform2D t = n->get_transform();
    expect_near(t.elements[0], Vector2(0, 2));  // x axis: rotated by 90 degrees, scaled by 2
    expect_near(t.elements[1], Vector2(-3, 0)); // y axis: scaled by 3
    EXPECT_EQ(t.elements[2], Vector2(10, 20));
    EXPECT_NEAR(n->get_rotation(), 1.5707963f, 1e-6);
    EXPECT_NEAR(n->get_rotation_degrees(), 90.0f, 1e-4);
    EXPECT_EQ(server_transform(n), t); // sent also outside the tree
    // (1, 0) is scaled to (2, 0), rotated to (0, 2) and moved by (10, 20), giving (10, 22). The
    // next line takes the same path back.
    expect_near(n->to_global(Vector2(1, 0)), Vector2(10, 22));
    expect_near(n->to_local(Vector2(10, 22)), Vector2(1, 0));
    memdelete(n);
}

TEST_F(Node2DTest, GlobalTransformsComposeThroughParentItems) {
    Node2D *parent = memnew(Node2D);
    Node2D *child = memnew(Node2D);
    parent->add_child(child);
    root()->add_child(parent);
    parent->set_position(Vector2(100, 0));
    parent->set_scale(Vector2(2, 2));
    child->set_position(Vector2(5, 5));
    // The parent doubles the child's offset and adds its own position: 100 + 2 × 5 = 110 and 0 + 2
    // × 5 = 10.
    expect_near(child->get_global_position(), Vector2(110, 10));
    EXPECT_EQ(child->get_global_scale(), Vector2(2, 2));

    child->set_global_position(Vector2(100, 100)); // through the parent's inverse
    // (100 - 100) / 2 = 0 and (100 - 0) / 2 = 50. Likewise, a global scale of 1 below needs a
    // local scale of 0.5.
    expect_near(child->get_position(), Vector2(0, 50));
    child->set_global_scale(Vector2(1, 1));
    expect_near(child->get_scale(), Vector2(0.5, 0.5));
    child->set_global_rotation(0.5f);
    EXPECT_NEAR(child->get_global_rotation(), 0.5f, 1e-5);

    child->set_as_toplevel(true); // the parent's transform no longer applies
    child->set_global_position(Vector2(7, 8));
    EXPECT_EQ(child->get_position(), Vector2(7, 8));
    EXPECT_EQ(child->get_global_transform().elements[2], Vector2(7, 8));
    memdelete(parent);
}

TEST_F(Node2DTest, ScaleIsHeldAwayFromZero) {
    Node2D *n = memnew(Node2D);
    struct Case {
        Vector2 set, expected;
    } cases[] = {
        {Vector2(0, 0), Vector2(0.00001f, 0.00001f)},
        {Vector2(-0.000001f, 2), Vector2(0.00001f, 2)},
        {Vector2(-3, 2), Vector2(-3, 2)},
    };
    for (const Case &c : cases) {
        n->set_scale(c.set);
        EXPECT_EQ(n->get_scale(), c.expected);
    }
    n->set_scale(Vector2(2, 2));
    // Multiplies the current scale: 2 × 0 = 0 is then raised to 0.00001, and 2 × 1 stays 2.
    n->apply_scale(Vector2(0, 1));
    EXPECT_EQ(n->get_scale(), Vector2(0.00001f, 2));
    memdelete(n);
}

TEST_F(Node2DTest, AssignedMatrixKeepsShearUntilAComponentChanges) {
    Node2D *n = memnew(Node2D);
    const Transform2D sheared(Vector2(1, 0), Vector2(0.5f, 1), Vector2(3, 4));
    n->set_transform(sheared);
    EXPECT_EQ(n->get_transform(), sheared);
    // The position does not differ from the old one, but setting it still rebuilds the matrix from
    // the components, which cannot hold a shear.
    n->set_position(Vector2(3, 4));
    const Transform2D t = n->get_transform();
    EXPECT_EQ(t.elements[0], Vector2(1, 0));
    expect_near(t.elements[1], Vector2(0, std::sqrt(1.25f))); // the y length survives, not the shear

    // A mirrored matrix is read as a negative y scale, not as a rotation.
    n->set_transform(Transform2D(Vector2(1, 0), Vector2(0, -1), Vector2()));
    EXPECT_EQ(n->get_scale(), Vector2(1, -1));
    EXPECT_EQ(n->get_rotation(), 0);
    memdelete(n);
}

TEST_F(Node2DTest, LocalMovesFollowTheRotatedAxes) {
    Node2D *n = memnew(Node2D);
    n->set_scale(Vector2(2, 2));
    n->move_x(10);
    EXPECT_EQ(n->get_position(), Vector2(10, 0));
    // With the flag the step follows the scaled axis, so 10 becomes 20; without it the scale of 2
    // is ignored.
    n->move_x(10, true);
    EXPECT_EQ(n->get_position(), Vector2(30, 0));
    n->set_rotation_degrees(90);
    n->move_y(1);
    // After the turn by 90 degrees the local y axis points along (-1, 0), so x goes from 30 to 29.
    expect_near(n->get_position(), Vector2(29, 0));
    memdelete(n);
}

TEST_F(Node2DTest, ZIndexLimitsAndRelativeTransform) {
    Node2D *a = memnew(Node2D);
    Node2D *b = memnew(Node2D);
    a->add_child(b);
    a->set_position(Vector2(1, 2));
    b->set_position(Vector2(3, 4));

    // Both ends of the range are accepted; the value one above is reported and leaves -4096 in
    // place.
    a->set_z_index(4096);
    a->set_z_index(-4096);
    {
        ReportCounter reports;
        a->set_z_index(4097);
        EXPECT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.error(0), "Condition \"p_z > VisualServer::CANVAS_ITEM_Z_MAX\" is true.");
    }
    EXPECT_EQ(a->get_z_index(), -4096);

    EXPECT_EQ(b->get_relative_transform_to_parent(b), Transform2D());
    // Holds b's own offset but not a's position (1, 2), since the result is relative to a.
    EXPECT_EQ(b->get_relative_transform_to_parent(a).elements[2], Vector2(3, 4));
    ReportCounter reports;
    // Not an ancestor of b, so the walk up the parents runs out, reports an error and returns the
    // identity.
    Node *stranger = memnew(Node);
    EXPECT_EQ(b->get_relative_transform_to_parent(stranger), Transform2D());
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"!parent_2d\" is true. Returned: Transform2D()");
    memdelete(stranger);
    memdelete(a);
}

} // namespace
