/*
 * Checks what drawing calls leave behind in the canvas server's record of an item. Each test hands
 * draw() a lambda, which becomes the Drawer's handler; update() and a queue flush then run it
 * inside the draw notification, and the recorded commands are read back through the server's item
 * owner. Misuse, such as drawing outside that cycle or with null resources, is judged by the
 * reports that a ReportCounter collects while it is in scope. A new draw cycle clears the earlier
 * commands, so a test inspects the results of one draw() before it starts the next.
 */
#include "scene/2d/canvas_item.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "core/math/math_defs.h"
#include "core/object/message_queue.h"
#include "scene/2d/node_2d.h"
#include "scene/resources/font.h"
#include "scene/resources/mesh.h"
#include "scene/resources/multimesh.h"
#include "scene/resources/style_box.h"
#include "tests/scene/2d/sprite_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

using Item = RasterizerCanvas::Item;
using Command = Item::Command;

// A Node2D whose draw cycle runs the test's function.
class Drawer : public Node2D {
    VXCLASS(Drawer, Node2D);

public:
    // Holds a function only while CanvasItemDrawTest::draw() runs. A draw notification that
    // arrives at another time finds it empty and records nothing.
    std::function<void(Drawer *)> on_draw;

protected:
    void _notification(int p_what) {
        if (p_what == NOTIFICATION_DRAW && on_draw) {
            on_draw(this);
        }
    }
};

// Compared with the report's message field; the failed condition is a separate text, which the
// tests read through error(0).
const char *const OUTSIDE = "Drawing is only allowed inside NOTIFICATION_DRAW, _draw() function or 'draw' signal.";

// Puts one Drawer under the root for each test and gives access to the commands recorded for it.
class CanvasItemDrawTest : public SpriteTreeTest {
protected:
    Drawer *drawer = nullptr;

    void SetUp() override {
        SpriteTreeTest::SetUp();
        // SetUp runs before every test but the class registry lasts for the whole process, so the
        // class is registered only when it is not there yet.
        if (!ClassDB::class_exists("Drawer")) {
            ClassDB::register_class<Drawer>();
        }
        drawer = memnew(Drawer);
        root()->add_child(drawer);
        // Deferred calls queued by entering the tree run here, while on_draw is still empty, so
        // they cannot mix with a test's own draw cycle.
        MessageQueue::get_singleton()->flush();
    }

    // Runs p_draw as the drawer's whole draw cycle.
    void draw(const std::function<void(Drawer *)> &p_draw) {
        drawer->on_draw = p_draw;
        // update() only queues the draw. The flush delivers it at once, so the lambda has
        // finished, and its captured locals are still alive, when draw() returns.
        drawer->update();
        MessageQueue::get_singleton()->flush();
        // The lambdas often capture the caller's locals by reference. Dropping the function here
        // keeps a later draw notification from calling it after those locals are gone.
        drawer->on_draw = nullptr;
    }
    // Looks the record up by the item's handle and returns a reference to the live list, not a
    // copy, so its contents change with the next draw cycle.
    const Vector<Command *> &commands() const {
        return VisualComponents::canvas->canvas_item_owner.get(drawer->get_canvas_item())->commands;
    }
    // Returns the command as a T only if the index is in range and its type tag matches p_type;
    // otherwise the test is marked as failed and the result is null. Callers therefore assert the
    // pointer before they read through it. T and p_type must describe the same command, since the
    // static_cast checks nothing at run time.
    template <class T> const T *command(int p_index, Command::Type p_type) const {
        EXPECT_LT(p_index, commands().size());
        // EXPECT_LT records a failure but does not leave the function, so the range is tested
        // again before the list is indexed.
        if (p_index >= commands().size()) {
            return nullptr;
        }
        EXPECT_EQ(commands()[p_index]->type, p_type) << "command " << p_index;
        return commands()[p_index]->type == p_type ? static_cast<const T *>(commands()[p_index]) : nullptr;
    }
};

Vector<Point2> points_of(std::initializer_list<Point2> p_points) {
    Vector<Point2> out;
    for (const Point2 &p : p_points) {
        out.push_back(p);
    }
    return out;
}

// Compares sizes first, then elements exactly and in order, with no tolerance. Two empty vectors
// count as the same.
template <class T> bool same(const Vector<T> &p_a, const Vector<T> &p_b) {
    if (p_a.size() != p_b.size()) {
        return false;
    }
    for (int i = 0; i < p_a.size(); i++) {
        if (p_a[i] != p_b[i]) {
            return false;
        }
    }
    return true;
}

// The tolerance absorbs the rounding that sines and cosines bring in; p_what tells in a failure
// message which point was off.
void expect_near(const Vector2 &p_actual, const Vector2 &p_expected, const char *p_what) {
    EXPECT_NEAR(p_actual.x, p_expected.x, 1e-4) << p_what;
    EXPECT_NEAR(p_actual.y, p_expected.y, 1e-4) << p_what;
}

} // namespace

// These calls come straight from the test body, with no draw notification running. Each guarded
// one must give exactly one report and add no command, whereas draw_mesh has no such guard and
// records even here.
TEST_F(CanvasItemDrawTest, OutsideTheDrawCycleOnlyMeshesRecord) {
    // Two points meet the minimum length of a polyline, so a report about too few points cannot be
    // confused with the guard's.
    const Vector<Point2> two = points_of({Point2(0, 0), Point2(1, 1)});
    const std::vector<std::function<void()>> guarded = {
        [&] { drawer->draw_line(Point2(), Point2(1, 1), Color()); },
        [&] { drawer->draw_polyline(two, Color()); },
        [&] { drawer->draw_multiline(two, Color()); },
        [&] { drawer->draw_rect(Rect2(0, 0, 1, 1), Color()); },
        [&] { drawer->draw_circle(Point2(), 1, Color()); },
        [&] { drawer->draw_texture(blank_texture(4, 4), Point2(), Color(1, 1, 1), Ref<Texture>()); },
        [&] { drawer->draw_colored_polygon(two, Color(), Vector<Point2>(), Ref<Texture>(), Ref<Texture>(), false); },
        [&] { drawer->draw_set_transform(Point2(), 0, Size2(1, 1)); },
        // The guard comes first: a null texture says nothing more.
        [&] { drawer->draw_texture(Ref<Texture>(), Point2(), Color(1, 1, 1), Ref<Texture>()); },
    };
    for (size_t i = 0; i < guarded.size(); i++) {
        // A fresh counter for each call ties the count of one and the report at index 0 to that
        // call alone.
        ReportCounter reports;
        guarded[i]();
        // A fatal assertion, so that error(0) and last() are not read when nothing was reported.
        ASSERT_EQ(reports.count(), 1) << "call " << i;
        EXPECT_EQ(reports.error(0), "Condition \"!drawing\" is true.") << "call " << i;
        EXPECT_EQ(reports.last().message, OUTSIDE) << "call " << i;
    }
    EXPECT_EQ(commands().size(), 0);

    {
        ReportCounter reports;
        Ref<BitmapFont> font;
        font.instance();
        // draw_char returns a width, so its guard has to return a value as well: the result is 0
        // and the report ends with that value. The font has no glyphs, which does not matter
        // because the guard comes before any lookup.
        EXPECT_EQ(drawer->draw_char(font, Point2(), "A", "", Color(1, 1, 1)), 0.0f);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.error(0), "Condition \"!drawing\" is true. Returned: 0");
    }
    {
        // The arc builds its points, then its polyline refuses them.
        ReportCounter reports;
        drawer->draw_arc(Point2(), 10, 0, 1, 8, Color());
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().function, "draw_polyline");
    }
    {
        ReportCounter reports;
        Ref<ArrayMesh> mesh;
        mesh.instance();
        drawer->draw_mesh(mesh, Ref<Texture>(), Ref<Texture>(), Transform2D(), Color(1, 1, 1));
        EXPECT_EQ(reports.count(), 0);
        ASSERT_EQ(commands().size(), 1);
        const Item::CommandMesh *record = command<Item::CommandMesh>(0, Command::TYPE_MESH);
        ASSERT_TRUE(record);
        // The command holds the mesh's handle, even for a mesh without surfaces, and a null
        // texture is stored as the empty RID.
        EXPECT_EQ(record->mesh, mesh->get_rid());
        EXPECT_EQ(record->texture, RID());
    }
    draw([](Drawer *) {}); // the next cycle clears it
    EXPECT_EQ(commands().size(), 0);
}

// Width and antialiasing concern outlines only. With filled set, a value other than 1.0 or false
// draws a warning for each such argument, width first, and the same single rectangle is still
// recorded.
TEST_F(CanvasItemDrawTest, FilledRectanglesWarnAboutOutlineArguments) {
    struct Case {
        float width;
        bool antialiased;
        std::vector<std::string> warnings;
    };
    const std::string width_warning = "The draw_rect() \"width\" argument has no effect when \"filled\" is \"true\".";
    const std::string aa_warning = "The draw_rect() \"antialiased\" argument has no effect when \"filled\" is \"true\".";
    const Case cases[] = {
        {1.0f, false, {}},
        {2.0f, false, {width_warning}},
        {2.0f, true, {width_warning, aa_warning}},
        {NAN, false, {width_warning}},
    };
    for (const Case &c : cases) {
        ReportCounter reports;
        draw([&](Drawer *d) { d->draw_rect(Rect2(1, 2, 3, 4), Color(1, 0, 0), true, c.width, c.antialiased); });
        ASSERT_EQ(reports.count(), (int)c.warnings.size()) << c.width << " " << c.antialiased;
        for (size_t i = 0; i < c.warnings.size(); i++) {
            EXPECT_EQ(reports.reports()[i].type, ERR_HANDLER_WARNING);
            EXPECT_EQ(reports.reports()[i].error, c.warnings[i]);
        }
        ASSERT_EQ(commands().size(), 1);
        const Item::CommandRect *rect = command<Item::CommandRect>(0, Command::TYPE_RECT);
        ASSERT_TRUE(rect);
        EXPECT_EQ(rect->rect, Rect2(1, 2, 3, 4));
        EXPECT_EQ(rect->modulate, Color(1, 0, 0));
    }
}

TEST_F(CanvasItemDrawTest, OutlinedRectanglesRunClockwiseAndWideOnesCoverTheCorners) {
    // Antialiased lines stay line records, so their ends can be read back.
    draw([](Drawer *d) { d->draw_rect(Rect2(10, 10, 100, 50), Color(0, 1, 0), false, 4.0f, true); });
    // The rectangle spans x 10 to 110 and y 10 to 60, and half of the width 4 is 2. Horizontal
    // edges are lengthened by 2 at both ends, giving x 8 to 112, and vertical ones shortened by 2,
    // giving y 12 to 58. Each corner square is thus covered by one line only, which matters for
    // translucent colours.
    const Vector2 wide[4][2] = {{{8, 10}, {112, 10}}, {{110, 12}, {110, 58}}, {{112, 60}, {8, 60}}, {{10, 58}, {10, 12}}};
    ASSERT_EQ(commands().size(), 4);
    for (int i = 0; i < 4; i++) {
        const Item::CommandLine *line = command<Item::CommandLine>(i, Command::TYPE_LINE);
        ASSERT_TRUE(line);
        EXPECT_EQ(line->from, wide[i][0]) << "edge " << i;
        EXPECT_EQ(line->to, wide[i][1]) << "edge " << i;
        EXPECT_EQ(line->width, 4.0f);
        EXPECT_TRUE(line->antialiased);
    }

    draw([](Drawer *d) { d->draw_rect(Rect2(10, 10, 100, 50), Color(0, 1, 0), false, 1.5f, false); });
    // At width 1.5 the ends are not shifted by half the width: the edges run exactly between the
    // corners, each starting where the one before it ended.
    const Vector2 thin[4][2] = {{{10, 10}, {110, 10}}, {{110, 10}, {110, 60}}, {{110, 60}, {10, 60}}, {{10, 60}, {10, 10}}};
    ASSERT_EQ(commands().size(), 4);
    for (int i = 0; i < 4; i++) {
        // 1.5 is wider than a thin line: a quad around the corner-to-corner edge.
        const Item::CommandPolygon *quad = command<Item::CommandPolygon>(i, Command::TYPE_POLYGON);
        ASSERT_TRUE(quad);
        ASSERT_EQ(quad->points.size(), 4);
        // The first two points flank the start of the line and the last two its end, so their
        // midpoints give the line back. For the top edge the first pair lies at y 9.25 and 10.75
        // with x 10, which averages to (10, 10), and the distance between them is the width.
        const Vector2 from = (quad->points[0] + quad->points[1]) * 0.5f;
        const Vector2 to = (quad->points[2] + quad->points[3]) * 0.5f;
        expect_near(from, thin[i][0], "from");
        expect_near(to, thin[i][1], "to");
        EXPECT_NEAR((quad->points[0] - quad->points[1]).length(), 1.5f, 1e-5);
    }
}

// Widths of 0 and -1 stay line records and keep the given number, while 3 without antialiasing
// becomes a polygon.
TEST_F(CanvasItemDrawTest, LineWidthsAndMultilines) {
    draw([](Drawer *d) {
        d->draw_line(Point2(0, 0), Point2(10, 0), Color(), 0.0f, false);
        d->draw_line(Point2(0, 0), Point2(10, 0), Color(), -1.0f, false);
        d->draw_line(Point2(0, 0), Point2(10, 0), Color(), 3.0f, false);
    });
    ASSERT_EQ(commands().size(), 3);
    const Item::CommandLine *zero = command<Item::CommandLine>(0, Command::TYPE_LINE);
    const Item::CommandLine *negative = command<Item::CommandLine>(1, Command::TYPE_LINE);
    ASSERT_TRUE(zero && negative);
    EXPECT_EQ(zero->width, 0.0f);
    EXPECT_EQ(negative->width, -1.0f);
    EXPECT_TRUE(command<Item::CommandPolygon>(2, Command::TYPE_POLYGON));

    // A multiline takes its points in pairs, so these four make two separate segments, (0,0)-(5,0)
    // and (0,5)-(5,5), not a connected path.
    const Vector<Point2> points = points_of({Point2(0, 0), Point2(5, 0), Point2(0, 5), Point2(5, 5)});
    draw([&](Drawer *d) {
        d->draw_multiline(points, Color(0, 0, 1), 1.0f, false);
        // Differs from the call before only in width and antialiasing. Points, colours and even
        // the antialiased flag must come out the same, so neither argument changes those fields.
        d->draw_multiline(points, Color(0, 0, 1), 5.0f, true);
    });
    ASSERT_EQ(commands().size(), 2);
    const Item::CommandPolyLine *narrow = command<Item::CommandPolyLine>(0, Command::TYPE_POLYLINE);
    const Item::CommandPolyLine *wide = command<Item::CommandPolyLine>(1, Command::TYPE_POLYLINE);
    ASSERT_TRUE(narrow && wide);
    EXPECT_TRUE(wide->multiline);
    EXPECT_TRUE(same(wide->lines, narrow->lines));
    EXPECT_TRUE(same(wide->line_colors, narrow->line_colors));
    EXPECT_EQ(wide->antialiased, narrow->antialiased);
    ASSERT_EQ(narrow->line_colors.size(), 1); // the one colour for every point
    EXPECT_EQ(narrow->line_colors[0], Color(0, 0, 1));
}

TEST_F(CanvasItemDrawTest, ArcsIncludeBothEndAngles) {
    // Two points over a quarter turn fall on the end angles themselves. With centre (5,5) and
    // radius 10, angle 0 gives (5+10, 5) and a right angle gives (5, 5+10), so growing angles turn
    // from +x towards +y.
    draw([](Drawer *d) { d->draw_arc(Point2(5, 5), 10, 0, Math_PI / 2, 2, Color()); });
    ASSERT_EQ(commands().size(), 1);
    const Item::CommandPolyLine *quarter = command<Item::CommandPolyLine>(0, Command::TYPE_POLYLINE);
    ASSERT_TRUE(quarter);
    ASSERT_EQ(quarter->lines.size(), 2);
    expect_near(quarter->lines[0], Vector2(15, 5), "start");
    expect_near(quarter->lines[1], Vector2(5, 15), "end");

    // With 33 points there are 32 steps of a full turn divided by 32, so index 32 lands on the
    // full angle and repeats index 0. Dividing by the number of points instead would leave a gap.
    draw([](Drawer *d) { d->draw_arc(Point2(0, 0), 10, 0, Math_TAU, 33, Color()); });
    const Item::CommandPolyLine *ring = command<Item::CommandPolyLine>(0, Command::TYPE_POLYLINE);
    ASSERT_TRUE(ring);
    ASSERT_EQ(ring->lines.size(), 33);
    expect_near(ring->lines[32], ring->lines[0], "closed");

    for (int count : {0, 1}) {
        ReportCounter reports;
        draw([&](Drawer *d) { d->draw_arc(Point2(0, 0), 10, 0, 1, count, Color()); });
        EXPECT_EQ(commands().size(), 0) << count;
        ASSERT_GE(reports.count(), 1) << count;
        // Only the last report is fixed, and at least one is required, so an earlier step of the
        // arc may report too. What counts is that the polyline's check on its points refuses the
        // result and nothing is recorded.
        EXPECT_EQ(reports.last().error, "Condition \"p_points.size() < 2\" is true.") << count;
    }
}

TEST_F(CanvasItemDrawTest, SetTransformBuildsScaledRotation) {
    draw([](Drawer *d) {
        d->draw_set_transform(Point2(3, 4), Math_PI / 2, Size2(2, 1));
        d->draw_set_transform(Point2(3, 4), 0, Size2(1, 1));
        d->draw_set_transform_matrix(Transform2D(1, Vector2(7, 8)));
    });
    ASSERT_EQ(commands().size(), 3);
    const Item::CommandTransform *turned = command<Item::CommandTransform>(0, Command::TYPE_TRANSFORM);
    const Item::CommandTransform *moved = command<Item::CommandTransform>(1, Command::TYPE_TRANSFORM);
    const Item::CommandTransform *given = command<Item::CommandTransform>(2, Command::TYPE_TRANSFORM);
    ASSERT_TRUE(turned && moved && given);
    // The scale acts after the rotation, on the x and y components. A right-angle turn gives the
    // axes (0,1) and (-1,0); multiplying their x components by 2 leaves the first alone and makes
    // the second (-2,0). Scaling before the turn would give (0,2) and (-1,0). The origin (3,4) is
    // not scaled.
    expect_near(turned->xform.elements[0], Vector2(0, 1), "x axis");
    expect_near(turned->xform.elements[1], Vector2(-2, 0), "y axis");
    EXPECT_EQ(turned->xform.elements[2], Vector2(3, 4));
    EXPECT_EQ(moved->xform, Transform2D(0, Vector2(3, 4)));
    // A matrix handed over directly is stored unchanged, with no rotation or scale built from it.
    EXPECT_EQ(given->xform, Transform2D(1, Vector2(7, 8)));
}

TEST_F(CanvasItemDrawTest, ResourcesEnterAsHandlesAndNullOnesAreRefused) {
    Ref<ImageTexture> texture = blank_texture(8, 8);
    Ref<ImageTexture> normal = blank_texture(8, 8);
    const Vector<Point2> triangle = points_of({Point2(0, 0), Point2(10, 0), Point2(0, 10)});
    draw([&](Drawer *d) {
        d->draw_colored_polygon(triangle, Color(1, 1, 0), Vector<Point2>(), texture, normal, false);
        d->draw_circle(Point2(1, 2), 3, Color(0, 1, 1));
        d->draw_texture(texture, Point2(4, 5), Color(1, 1, 1), Ref<Texture>());
    });
    ASSERT_EQ(commands().size(), 3);
    const Item::CommandPolygon *polygon = command<Item::CommandPolygon>(0, Command::TYPE_POLYGON);
    ASSERT_TRUE(polygon);
    EXPECT_EQ(polygon->texture, texture->get_rid());
    EXPECT_EQ(polygon->normal_map, normal->get_rid());
    // One colour entry serves all three points of the polygon.
    ASSERT_EQ(polygon->colors.size(), 1);
    EXPECT_EQ(polygon->colors[0], Color(1, 1, 0));
    const Item::CommandCircle *circle = command<Item::CommandCircle>(1, Command::TYPE_CIRCLE);
    ASSERT_TRUE(circle);
    EXPECT_EQ(circle->pos, Point2(1, 2));
    EXPECT_EQ(circle->radius, 3.0f);
    const Item::CommandRect *drawn = command<Item::CommandRect>(2, Command::TYPE_RECT);
    ASSERT_TRUE(drawn);
    // Only a position was passed; the size of 8 by 8 comes from the texture.
    EXPECT_EQ(drawn->rect, Rect2(4, 5, 8, 8));
    EXPECT_EQ(drawn->texture, texture->get_rid());

    // Each call runs inside a draw cycle, so the drawing guard is satisfied and the null check
    // alone can object. In the first case a valid normal map does not make up for the missing
    // texture.
    const std::vector<std::pair<std::function<void(Drawer *)>, std::string>> refused = {
        {[](Drawer *d) { d->draw_texture(Ref<Texture>(), Point2(), Color(1, 1, 1), blank_texture(2, 2)); },
         "Condition \"p_texture.is_null()\" is true."},
        {[](Drawer *d) { d->draw_texture_rect(Ref<Texture>(), Rect2(), false, Color(1, 1, 1), false, Ref<Texture>()); },
         "Condition \"p_texture.is_null()\" is true."},
        {[](Drawer *d) { d->draw_style_box(Ref<StyleBox>(), Rect2()); }, "Condition \"p_style_box.is_null()\" is true."},
        {[](Drawer *d) { d->draw_string(Ref<Font>(), Point2(), "text", Color(1, 1, 1), -1); },
         "Condition \"p_font.is_null()\" is true."},
        {[](Drawer *d) { d->draw_mesh(Ref<Mesh>(), Ref<Texture>(), Ref<Texture>(), Transform2D(), Color(1, 1, 1)); },
         "Condition \"p_mesh.is_null()\" is true."},
        {[](Drawer *d) { d->draw_multimesh(Ref<MultiMesh>(), Ref<Texture>(), Ref<Texture>()); },
         "Condition \"p_multimesh.is_null()\" is true."},
    };
    for (const auto &r : refused) {
        ReportCounter reports;
        // The new cycle also clears what was recorded before, so an empty list afterwards shows
        // that the refused call added nothing.
        draw(r.first);
        ASSERT_EQ(reports.count(), 1) << r.second;
        EXPECT_EQ(reports.error(0), r.second);
        EXPECT_EQ(commands().size(), 0) << r.second;
    }
}

TEST_F(CanvasItemDrawTest, DrawCharChecksItsCharacterAndKernsAgainstTheNextOne) {
    Ref<BitmapFont> font;
    font.instance();
    font->add_texture(blank_texture(64, 64));
    // The last argument is the advance that draw_char returns, 10 for A and 9 for B. It is
    // independent of the glyph rectangle, which is 8 wide for both.
    font->add_char('A', 0, Rect2(0, 0, 8, 8), Size2(), 10);
    font->add_char('B', 0, Rect2(8, 0, 8, 8), Size2(), 9);
    font->add_kerning_pair('A', 'B', 3);

    // Starting at -1 tells a call that never ran from one that was refused and returned 0.
    float alone = -1, kerned = -1, refused = -1, unfonted = -1;
    ReportCounter reports;
    draw([&](Drawer *d) {
        alone = d->draw_char(font, Point2(), "A", "", Color(1, 1, 1));
        // Only the first character of the next text, B, takes part in kerning; C is ignored. The
        // result must equal the font's own size for the pair A and B and differ from the plain 10.
        kerned = d->draw_char(font, Point2(), "A", "BC", Color(1, 1, 1));
        refused = d->draw_char(font, Point2(), "AB", "", Color(1, 1, 1));
        unfonted = d->draw_char(Ref<Font>(), Point2(), "A", "", Color(1, 1, 1));
    });
    EXPECT_EQ(alone, font->get_char_size('A', 0).width);
    EXPECT_EQ(alone, 10.0f);
    EXPECT_EQ(kerned, font->get_char_size('A', 'B').width);
    EXPECT_NE(kerned, alone);
    EXPECT_EQ(refused, 0.0f);
    EXPECT_EQ(unfonted, 0.0f);
    // One counter covers all four calls, so the two reports appear in call order: first the
    // two-character string, then the null font.
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Condition \"p_char.length() != 1\" is true. Returned: 0");
    EXPECT_EQ(reports.error(1), "Condition \"p_font.is_null()\" is true. Returned: 0");
    EXPECT_EQ(commands().size(), 2); // one glyph for each accepted call
}
