/*
 * Checks the Line2D node from outside: its defaults, the ranges of its setters, point editing, and
 * the polygon command it leaves in its canvas item. The fixture keeps one line in the scene tree
 * and logs its draw signal. Setters only queue a redraw, so a test changes the line, calls
 * redraws() to run the queue and count the draws, and only then reads polygons(). Reading the
 * commands before that would show the previous draw.
 */
#include "scene/2d/line_2d.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "core/object/message_queue.h"
#include "tests/scene/2d/sprite_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

using Item = RasterizerCanvas::Item;

class Line2DTest : public SpriteTreeTest {
protected:
    // Added to the root in SetUp, so the tree owns it and the tests do not delete it.
    Line2D *line = nullptr;

    // The order matters: entering the tree queues a first draw, and flushing before the signal is
    // watched keeps that draw out of the log. Each test therefore starts with an empty queue and
    // an empty log.
    void SetUp() override {
        SpriteTreeTest::SetUp();
        line = memnew(Line2D);
        root()->add_child(line);
        MessageQueue::get_singleton()->flush();
        logger->watch(line, "draw", "draw");
        event_log().clear();
    }

    // Runs the queued redraws; the number of draw cycles that ran.
    int redraws() {
        // Clearing first limits the count to this flush. Changes made since the last flush merge
        // into one draw, so the usual result is 0 or 1, however many setters ran.
        event_log().clear();
        MessageQueue::get_singleton()->flush();
        return int(event_log().filtered("draw").size());
    }
    // The pointers lead into the canvas item's own command list, which the next redraw replaces.
    // Call this again after redraws() instead of keeping the result.
    std::vector<const Item::CommandPolygon *> polygons() const {
        std::vector<const Item::CommandPolygon *> out;
        const Item *item = VisualComponents::canvas->canvas_item_owner.get(line->get_canvas_item());
        for (int i = 0; i < item->commands.size(); i++) {
            // The static_cast below does no check at run time, so the type is tested first.
            EXPECT_EQ(item->commands[i]->type, Item::Command::TYPE_POLYGON);
            out.push_back(static_cast<const Item::CommandPolygon *>(item->commands[i]));
        }
        return out;
    }
    void set_line(std::initializer_list<Vector2> p_points) {
        PoolVector2Array points;
        for (const Vector2 &p : p_points) {
            points.push_back(p);
        }
        line->set_points(points);
    }
    std::vector<Vector2> points() const {
        std::vector<Vector2> out;
        for (int i = 0; i < line->get_point_count(); i++) {
            out.push_back(line->get_point_position(i));
        }
        return out;
    }
};

TEST_F(Line2DTest, ConstructedWithItsDefaultsAndListsItsProperties) {
    // Created by name, which also tests that the class is registered. The instance never enters
    // the tree, so the test must delete it itself at the end.
    Object *made = ClassDB::instance("Line2D");
    ASSERT_NE(Object::cast_to<Line2D>(made), nullptr);
    Line2D *fresh = Object::cast_to<Line2D>(made);
    EXPECT_EQ(fresh->get_point_count(), 0);
    EXPECT_EQ(fresh->get_width(), 10.0f);
    EXPECT_EQ(fresh->get_sharp_limit(), 2.0f);
    EXPECT_EQ(fresh->get_round_precision(), 8);
    EXPECT_EQ(fresh->get_default_color(), Color(0.4f, 0.5f, 1.0f, 1.0f));
    EXPECT_EQ(fresh->get_joint_mode(), Line2D::LINE_JOINT_SHARP);
    EXPECT_EQ(fresh->get_texture_mode(), Line2D::LINE_TEXTURE_NONE);
    EXPECT_FALSE(fresh->get_antialiased());
    EXPECT_TRUE(fresh->is_class("Node2D"));
    EXPECT_EQ(ClassDB::get_integer_constant("Line2D", "LINE_TEXTURE_STRETCH"), 2);
    EXPECT_EQ(ClassDB::get_integer_constant("Line2D", "LINE_CAP_ROUND"), 2);

    // The category, then the properties and groups in their order, after the bases' entries.
    List<PropertyInfo> list;
    fresh->get_property_list(&list);
    std::vector<std::string> own;
    // The list starts with the entries of the base classes. Collecting begins only after the
    // Line2D category entry, so changes in the bases do not affect the comparison.
    bool after_category = false;
    for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
        if (e->get().usage == PROPERTY_USAGE_CATEGORY && text(e->get().name) == "Line2D") {
            after_category = true;
            continue;
        }
        if (e->get().name == "script") {
            break; // the object's own entry closes every list
        }
        if (after_category) {
            // Name and hint are joined with a colon, so a group such as "Fill:" or a property
            // without a hint ends in the colon. The position of a word in an enum hint is its
            // value: Stretch is third, matching the constant 2 above.
            own.push_back(text(e->get().name) + ":" + text(e->get().hint_string));
        }
    }
    EXPECT_EQ(own, (std::vector<std::string>{ "points:", "width:", "width_curve:Curve", "default_color:", "Fill:",
                                              "gradient:Gradient", "texture:Texture",
                                              "texture_mode:None,Tile,Stretch", "Capping:",
                                              "joint_mode:Sharp,Bevel,Round", "begin_cap_mode:None,Box,Round",
                                              "end_cap_mode:None,Box,Round", "Border:", "sharp_limit:",
                                              "round_precision:1,32,1", "antialiased:" }));
    memdelete(fresh);
}

TEST_F(Line2DTest, SettersHoldTheirRanges) {
    struct Case {
        const char *property;
        Variant given;
        Variant stored;
    };
    const Case cases[] = {
        { "width", -3.0, 0.0 },
        { "width", 2.5, 2.5 },
        { "sharp_limit", -3.0, 0.0 },
        { "round_precision", 0, 1 },
        { "round_precision", -5, 1 },
        { "round_precision", 20, 20 },
        // Rim vertices per half turn of every round joint and cap: held to the offered range.
        { "round_precision", INT_MAX, 32 },
        { "round_precision", int64_t(1) << 31, 1 }, // taken as a 32-bit int: -2^31
        { "joint_mode", 7, 7 },                     // modes are stored unchecked
        { "end_cap_mode", -1, -1 },
    };
    for (const Case &c : cases) {
        // Set by name through a Variant, so the conversion to the property's type is tested along
        // with the range. The cases share one line and run in order.
        line->set(c.property, c.given);
        EXPECT_EQ(line->get(c.property), c.stored) << c.property << " " << text(c.given.operator String());
        // A redraw is expected even when the stored value stays the same: 0 and then -5 both leave
        // round_precision at 1, and each still draws once.
        EXPECT_EQ(redraws(), 1) << c.property;
    }
}

TEST_F(Line2DTest, PointEditingReportsBadIndices) {
    // Starting from two points, four calls append and two insert at the front, which gives eight.
    // Inserting (0, 0) at 0 and then (9, 9) at 1 puts both before (1, 1).
    set_line({ Vector2(1, 1), Vector2(2, 2) });
    line->add_point(Vector2(3, 3));
    line->add_point(Vector2(4, 4), -1);
    line->add_point(Vector2(5, 5), 4);   // the count: appends
    line->add_point(Vector2(6, 6), 10);  // past the count: appends
    line->add_point(Vector2(0, 0), 0);   // first
    line->add_point(Vector2(9, 9), 1);   // before the old first
    EXPECT_EQ(points(), (std::vector<Vector2>{ Vector2(0, 0), Vector2(9, 9), Vector2(1, 1), Vector2(2, 2),
                                               Vector2(3, 3), Vector2(4, 4), Vector2(5, 5), Vector2(6, 6) }));
    line->set_point_position(1, Vector2(-9, 9));
    // Index 7 is the last of the eight points, (6, 6). Seven remain, so 7 is the first index out
    // of bounds in the checks below.
    line->remove_point(7);
    EXPECT_EQ(line->get_point_position(1), Vector2(-9, 9));
    EXPECT_EQ(line->get_point_count(), 7);
    // One draw covers all the edits since the start of the test.
    EXPECT_EQ(redraws(), 1);

    // Created after the valid edits, so the first bad index is report 0. The counter stays alive
    // to the end of the test, which is why the later report has index 3.
    ReportCounter reports;
    EXPECT_EQ(line->get_point_position(-1), Vector2());
    EXPECT_EQ(line->get_point_position(7), Vector2());
    line->set_point_position(7, Vector2(1, 2));
    ASSERT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.error(0), "Index i = -1 is out of bounds (_points.size() = 7).");
    EXPECT_EQ(reports.error(1), "Index i = 7 is out of bounds (_points.size() = 7).");
    // The refused write returns before it queues a redraw.
    EXPECT_EQ(redraws(), 0);

    line->clear_points();
    EXPECT_EQ(line->get_point_count(), 0);
    EXPECT_EQ(redraws(), 1);
    line->clear_points(); // nothing to clear: no redraw
    EXPECT_EQ(redraws(), 0);
    line->remove_point(0); // the array's own report, and a redraw all the same
    ASSERT_EQ(reports.count(), 4);
    EXPECT_EQ(reports.error(3), "Index p_index = 0 is out of bounds (s = 0).");
    EXPECT_EQ(redraws(), 1);
}

TEST_F(Line2DTest, PointsAreSharedCopyOnWrite) {
    PoolVector2Array mine;
    mine.push_back(Vector2(1, 2));
    mine.push_back(Vector2(3, 4));
    line->set_points(mine);
    line->set_point_position(0, Vector2(7, 7)); // the node's copy only
    EXPECT_EQ(mine[0], Vector2(1, 2));
    PoolVector2Array theirs = line->get_points();
    // The other direction: writing to the array the getter returned must leave the node's points
    // alone.
    theirs.set(1, Vector2(8, 8));
    EXPECT_EQ(line->get_point_position(1), Vector2(3, 4));
}

TEST_F(Line2DTest, DrawsOneTriangleArrayOnlyForAVisibleLine) {
    // Empty, one point, width 0 (also a negative width, stored as 0): no command at all.
    EXPECT_TRUE(polygons().empty());
    // A line needs at least two points and a width above 0 to draw. Each condition is tested while
    // the result is still empty.
    line->add_point(Vector2(0, 0));
    redraws();
    EXPECT_TRUE(polygons().empty());
    line->add_point(Vector2(100, 0));
    line->set_width(-1);
    redraws();
    EXPECT_TRUE(polygons().empty());

    line->set_width(10);
    line->set_antialiased(true);
    redraws();
    std::vector<const Item::CommandPolygon *> drawn = polygons();
    ASSERT_EQ(drawn.size(), 1u);
    const Item::CommandPolygon *p = drawn[0];
    ASSERT_EQ(p->points.size(), 4);
    // Vertices come in pairs across the line, the negative y side first, each half the width of 10
    // from the centre line.
    EXPECT_EQ(p->points[0], Vector2(0, -5));
    EXPECT_EQ(p->points[1], Vector2(0, 5));
    EXPECT_EQ(p->points[2], Vector2(100, -5));
    EXPECT_EQ(p->points[3], Vector2(100, 5));
    ASSERT_EQ(p->indices.size(), 6);
    // Two triangles, 0-3-1 and 0-2-3, share the diagonal from vertex 0 to vertex 3.
    const int expected_indices[] = { 0, 3, 1, 0, 2, 3 };
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(p->indices[i], expected_indices[i]);
    }
    // Without a gradient a single colour serves the whole array, instead of one per vertex.
    ASSERT_EQ(p->colors.size(), 1);
    EXPECT_EQ(p->colors[0], Color(0.4f, 0.5f, 1.0f, 1.0f));
    EXPECT_TRUE(p->uvs.empty());
    EXPECT_TRUE(p->bones.empty());
    EXPECT_TRUE(p->weights.empty());
    EXPECT_EQ(p->count, 6);
    EXPECT_TRUE(p->antialiased);
    EXPECT_TRUE(p->antialiasing_use_indices);
    EXPECT_FALSE(p->texture.is_valid());

    // A redraw replaces the command.
    line->set_point_position(1, Vector2(50, 0));
    redraws();
    ASSERT_EQ(polygons().size(), 1u);
    // Fetched again because the redraw replaced the command that p points to. Vertex 3 belongs to
    // the end pair, so it follows the moved point from x 100 to 50.
    EXPECT_EQ(polygons()[0]->points[3], Vector2(50, 5));
}

TEST_F(Line2DTest, TextureSetsTheTileAspect) {
    set_line({ Vector2(0, 0), Vector2(100, 0) });
    Ref<ImageTexture> texture = blank_texture(64, 32);
    line->set_texture(texture);
    redraws();
    ASSERT_EQ(polygons().size(), 1u);
    EXPECT_EQ(polygons()[0]->texture, texture->get_rid()); // passed even without coordinates
    EXPECT_TRUE(polygons()[0]->uvs.empty());

    // Aspect 64 / 32 = 2: one repeat per 10 x 2 of length, so the end of 100 lies at 5.
    line->set_texture_mode(Line2D::LINE_TEXTURE_TILE);
    redraws();
    ASSERT_EQ(polygons().size(), 1u);
    // A reference into the canvas item's command, valid only until the next redraw.
    const Vector<Vector2> &uvs = polygons()[0]->uvs;
    ASSERT_EQ(uvs.size(), 4);
    // x runs along the line and y across it, 0 on the first vertex of a pair and 1 on the second.
    EXPECT_EQ(uvs[0], Vector2(0, 0));
    EXPECT_EQ(uvs[1], Vector2(0, 1));
    EXPECT_EQ(uvs[2], Vector2(5, 0));
    EXPECT_EQ(uvs[3], Vector2(5, 1));
}

TEST_F(Line2DTest, RoundPrecisionHeldForEveryDraw) {
    // A quarter-turn round joint with both round caps at the highest precision a caller can set:
    // the caps sweep half turns of 32 steps (34 vertices each), the joint 16 steps plus its end.
    set_line({ Vector2(0, 0), Vector2(100, 0), Vector2(100, 100) });
    line->set_joint_mode(Line2D::LINE_JOINT_ROUND);
    line->set_begin_cap_mode(Line2D::LINE_CAP_ROUND);
    line->set_end_cap_mode(Line2D::LINE_CAP_ROUND);
    line->set_round_precision(INT_MAX);
    redraws();
    ASSERT_EQ(polygons().size(), 1u);
    // In build order: the begin cap (a centre, 32 rim steps and the end vertex), the three vertex
    // pairs of the strip, the joint's arc (16 steps and its end) and the end cap, 91 in all.
    EXPECT_EQ(polygons()[0]->points.size(), 34 + 6 + 17 + 34);
}

TEST_F(Line2DTest, ObservedCurveAndGradientRedraw) {
    set_line({ Vector2(0, 0), Vector2(100, 0) });
    redraws();
    Ref<Curve> curve;
    curve.instance();
    Ref<Gradient> gradient;
    gradient.instance();
    line->set_curve(curve);
    line->set_gradient(gradient);
    // Both setters ran before the flush, so they share one draw.
    EXPECT_EQ(redraws(), 1);

    // Nothing is called on the line here: the redraw comes from the curve's own changed signal.
    // The gradient below works the same way.
    curve->add_point(Vector2(0.5f, 0.5f));
    EXPECT_EQ(redraws(), 1);
    gradient->add_point(0.5f, Color(1, 0, 0));
    EXPECT_EQ(redraws(), 1);
    ASSERT_EQ(polygons().size(), 1u);
    EXPECT_EQ(polygons()[0]->colors.size(), 4); // one per vertex with a gradient
    // A curve with a single point is constant, so half the width of 10 shrinks from 5 to 2.5.
    EXPECT_EQ(polygons()[0]->points[0], Vector2(0, -2.5f)); // a flat width factor of 0.5

    line->set_curve(curve); // the same one again: reconnected, not doubled
    EXPECT_EQ(redraws(), 1);
    // The line must still follow the curve after it was set a second time.
    curve->add_point(Vector2(0.7f, 0.5f));
    EXPECT_EQ(redraws(), 1);

    line->set_curve(Ref<Curve>());
    line->set_gradient(Ref<Gradient>());
    EXPECT_EQ(redraws(), 1);
    // The test's own references keep both resources alive after the line has let go of them, so
    // they can still signal a change. No draw may follow.
    curve->add_point(Vector2(0.9f, 0.5f));
    gradient->add_point(0.9f, Color(0, 1, 0));
    EXPECT_EQ(redraws(), 0);
    EXPECT_FALSE(curve->is_connected("changed", line, "_curve_changed"));
}

TEST_F(Line2DTest, DynamicCallsConvertTheirArguments) {
    EXPECT_EQ(line->call("add_point", Vector2(1, 2)), Variant()); // index -1: appends
    line->call("add_point", Vector2(0, 0), "0");                   // the text's number: first
    EXPECT_EQ(points(), (std::vector<Vector2>{ Vector2(0, 0), Vector2(1, 2) }));
    // The Vector3 loses its z. The text below cannot become a vector and gives (0, 0), which
    // differs from the (3, 4) stored just before and so shows that the write took place.
    line->call("set_point_position", 1, Vector3(3, 4, 5));
    EXPECT_EQ(line->get_point_position(1), Vector2(3, 4));
    line->call("set_point_position", 1, "text");
    EXPECT_EQ(line->get_point_position(1), Vector2(0, 0));

    const Variant no_curve = line->call("get_curve");
    // An empty reference still comes back as an object type holding null, not as a nil Variant.
    EXPECT_EQ(no_curve.get_type(), Variant::OBJECT);
    Ref<ImageTexture> texture = blank_texture(4, 4);
    line->call("set_curve", Variant(texture.ptr())); // not a Curve: an empty reference
    EXPECT_TRUE(line->get_curve().is_null());
}

} // namespace
