// The pictures the 2D shapes draw of themselves, read back from the visual server's record of the
// canvas item they draw into.
#include "scene/resources/shape_2d.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/config/project_settings.h"
#include "scene/resources/capsule_shape_2d.h"
#include "scene/resources/circle_shape_2d.h"
#include "scene/resources/concave_polygon_shape_2d.h"
#include "scene/resources/convex_polygon_shape_2d.h"
#include "scene/resources/line_shape_2d.h"
#include "scene/resources/ray_shape_2d.h"
#include "scene/resources/rectangle_shape_2d.h"
#include "scene/resources/segment_shape_2d.h"
#include "servers/visual/visual_server_canvas.h"
#include "servers/visual/visual_server_globals.h"
#include "tests/scene/scene_test_utils.h"

namespace {

using Item = RasterizerCanvas::Item;
using Command = Item::Command;

const Color COLOR(1, 0.5, 0, 0.5);
const char *const OUTLINES = "debug/shapes/collision/draw_2d_outlines";

// One command as the tests write it: its kind and the points it was given.
struct Drawn {
    std::string kind;
    std::vector<Vector2> points;
    float width = 0;          // lines and primitives
    bool antialiased = false; // lines, polylines and polygons
};

std::vector<Vector2> points(const Vector<Point2> &p_points) {
    return std::vector<Vector2>(p_points.ptr(), p_points.ptr() + p_points.size());
}

class ShapeDrawTest : public ::testing::Test {
protected:
    RID item;
    void SetUp() override {
        item = VisualServer::get_singleton()->canvas_item_create();
        ProjectSettings::get_singleton()->set_setting(OUTLINES, true);
    }
    void TearDown() override {
        VisualServer::get_singleton()->free(item);
        ProjectSettings::get_singleton()->set_setting(OUTLINES, true);
    }

    // What p_shape adds to a cleared canvas item, every command in the shape's colour.
    std::vector<Drawn> draw(Shape2D *p_shape) {
        VisualServer::get_singleton()->canvas_item_clear(item);
        p_shape->draw(item, COLOR);
        std::vector<Drawn> out;
        const Vector<Command *> &commands = VisualComponents::canvas->canvas_item_owner.get(item)->commands;
        for (int i = 0; i < commands.size(); i++) {
            Drawn d;
            switch (commands[i]->type) {
                case Command::TYPE_LINE: {
                    const Item::CommandLine *c = static_cast<const Item::CommandLine *>(commands[i]);
                    d = {"line", {c->from, c->to}, c->width, c->antialiased};
                    EXPECT_EQ(c->color, COLOR);
                } break;
                case Command::TYPE_POLYLINE: {
                    const Item::CommandPolyLine *c = static_cast<const Item::CommandPolyLine *>(commands[i]);
                    d = {"polyline", points(c->lines), 1.0f, c->antialiased};
                    EXPECT_TRUE(c->triangles.empty()); // a 1-pixel line, not a strip
                } break;
                case Command::TYPE_POLYGON: {
                    const Item::CommandPolygon *c = static_cast<const Item::CommandPolygon *>(commands[i]);
                    if (!c->uvs.empty()) {
                        // The canvas keeps a thick line as the quad around it (corners from + t,
                        // from - t, to - t, to + t, t across it at half the width): read it back.
                        EXPECT_EQ(c->points.size(), 4);
                        EXPECT_EQ(c->colors[0], COLOR);
                        const Vector<Point2> &q = c->points;
                        d = {"line", {(q[0] + q[1]) / 2, (q[2] + q[3]) / 2}, (q[0] - q[1]).length(), false};
                        break;
                    }
                    d = {"polygon", points(c->points), 0, c->antialiased};
                    EXPECT_EQ(c->colors.size(), 1);
                } break;
                case Command::TYPE_RECT: {
                    const Item::CommandRect *c = static_cast<const Item::CommandRect *>(commands[i]);
                    d = {"rect", {c->rect.position, c->rect.size}};
                    EXPECT_EQ(c->modulate, COLOR);
                } break;
                case Command::TYPE_PRIMITIVE: {
                    const Item::CommandPrimitive *c = static_cast<const Item::CommandPrimitive *>(commands[i]);
                    d = {"primitive", points(c->points), c->width};
                    EXPECT_EQ(c->colors.size(), 3);
                    EXPECT_TRUE(c->uvs.empty());
                } break;
                default:
                    d.kind = "other";
                    break;
            }
            out.push_back(d);
        }
        return out;
    }
};

void expect_points(const std::vector<Vector2> &p_actual, const std::vector<Vector2> &p_expected,
                   const std::string &p_what) {
    ASSERT_EQ(p_actual.size(), p_expected.size()) << p_what;
    for (size_t i = 0; i < p_actual.size(); i++) {
        EXPECT_NEAR(p_actual[i].x, p_expected[i].x, 1e-4) << p_what << " point " << i;
        EXPECT_NEAR(p_actual[i].y, p_expected[i].y, 1e-4) << p_what << " point " << i;
    }
}

void expect_drawn(const std::vector<Drawn> &p_actual, const std::vector<Drawn> &p_expected, const std::string &p_what) {
    ASSERT_EQ(p_actual.size(), p_expected.size()) << p_what;
    for (size_t i = 0; i < p_actual.size(); i++) {
        const std::string what = p_what + " command " + std::to_string(i);
        EXPECT_EQ(p_actual[i].kind, p_expected[i].kind) << what;
        expect_points(p_actual[i].points, p_expected[i].points, what);
        EXPECT_NEAR(p_actual[i].width, p_expected[i].width, 1e-5) << what;
        EXPECT_EQ(p_actual[i].antialiased, p_expected[i].antialiased) << what;
    }
}

// The filled shapes: the polygon, then the open 1-pixel polyline and the antialiased closing line.
std::vector<Drawn> filled(const std::vector<Vector2> &p_outline) {
    return {{"polygon", p_outline, 0, false},
            {"polyline", p_outline, 1.0f, true},
            {"line", {p_outline.back(), p_outline.front()}, 1.0f, true}};
}

std::vector<Vector2> circle_outline(float p_radius) {
    std::vector<Vector2> out;
    for (int i = 0; i < 24; i++) {
        out.push_back(Vector2(std::cos(i * Math_PI / 12), std::sin(i * Math_PI / 12)) * p_radius);
    }
    return out;
}

TEST_F(ShapeDrawTest, EachShapeDrawsItsPicture) {
    Ref<RectangleShape2D> rectangle;
    rectangle.instance();
    rectangle->set_extents(Vector2(10, 5));
    Ref<CircleShape2D> circle;
    circle.instance();
    Ref<CapsuleShape2D> capsule;
    capsule.instance();
    Ref<ConvexPolygonShape2D> convex;
    convex.instance();
    Vector<Vector2> square; // clockwise by the shoelace sum: drawn as given all the same
    for (const Vector2 &p : {Vector2(0, 0), Vector2(0, 10), Vector2(10, 10), Vector2(10, 0)}) {
        square.push_back(p);
    }
    convex->set_points(square);
    Ref<ConcavePolygonShape2D> concave;
    concave.instance();
    PoolVector<Vector2> segments;
    for (const Vector2 &p : {Vector2(0, 0), Vector2(10, 0), Vector2(0, 5), Vector2(5, 5)}) {
        (void)segments.push_back(p);
    }
    concave->set_segments(segments);
    Ref<SegmentShape2D> segment;
    segment.instance();
    segment->set_a(Vector2(1, 2));
    segment->set_b(Vector2(3, 4));
    Ref<RayShape2D> ray;
    ray.instance();
    Ref<LineShape2D> line;
    line.instance();
    line->set_d(5);

    // The capsule of radius 10 and height 20: the top cap from (0, 20) to the side at (10, 10),
    // the seam down to (10, -10), the bottom cap to (-10, -10) and the seam up to (-10, 10).
    std::vector<Vector2> capsule_outline;
    for (int i = 0; i < 24; i++) {
        const Vector2 direction(std::sin(i * Math_PI / 12), std::cos(i * Math_PI / 12));
        const Vector2 offset(0, i > 6 && i <= 18 ? -10 : 10);
        capsule_outline.push_back(direction * 10 + offset);
        if (i == 6 || i == 18) {
            capsule_outline.push_back(direction * 10 - offset);
        }
    }
    ASSERT_EQ(capsule_outline.size(), 26u);

    const struct {
        const char *name;
        Shape2D *shape;
        std::vector<Drawn> expected;
    } cases[] = {
        {"rectangle",
         rectangle.ptr(),
         {{"rect", {Vector2(-10, -5), Vector2(20, 10)}},
          {"polyline",
           {Vector2(-10, -5), Vector2(10, -5), Vector2(10, 5), Vector2(-10, 5), Vector2(-10, -5)},
           1.0f,
           true}}},
        {"circle", circle.ptr(), filled(circle_outline(10))},
        {"capsule", capsule.ptr(), filled(capsule_outline)},
        {"convex", convex.ptr(), filled({Vector2(0, 0), Vector2(0, 10), Vector2(10, 10), Vector2(10, 0)})},
        {"concave",
         concave.ptr(),
         {{"line", {Vector2(0, 0), Vector2(10, 0)}, 2.0f, false}, {"line", {Vector2(0, 5), Vector2(5, 5)}, 2.0f, false}}},
        {"segment", segment.ptr(), {{"line", {Vector2(1, 2), Vector2(3, 4)}, 3.0f, false}}},
        {"ray",
         ray.ptr(),
         {{"line", {Vector2(0, 0), Vector2(0, 20)}, 3.0f, false},
          {"primitive", {Vector2(0, 24), Vector2(2.828427f, 20), Vector2(-2.828427f, 20)}, 1.0f}}},
        // Normal (0, -1) at distance 5: the point (0, -5), the tangent (-1, 0).
        {"line",
         line.ptr(),
         {{"line", {Vector2(100, -5), Vector2(-100, -5)}, 3.0f, false},
          {"line", {Vector2(0, -5), Vector2(0, -35)}, 3.0f, false}}},
    };
    for (const auto &c : cases) {
        expect_drawn(draw(c.shape), c.expected, c.name);
    }

    // Without outlines the filled shapes draw only their fill; the others do not ask.
    ProjectSettings::get_singleton()->set_setting(OUTLINES, false);
    for (const auto &c : cases) {
        std::vector<Drawn> expected = c.expected;
        if (expected.front().kind == "rect" || expected.front().kind == "polygon") {
            expected.resize(1);
        }
        expect_drawn(draw(c.shape), expected, std::string(c.name) + " without outlines");
    }
}

TEST_F(ShapeDrawTest, ShapesWithoutEnoughPointsDrawNothing) {
    Ref<ConvexPolygonShape2D> convex;
    convex.instance();
    Vector<Vector2> two;
    two.push_back(Vector2(0, 0));
    two.push_back(Vector2(5, 5));
    convex->set_points(two);
    EXPECT_TRUE(draw(convex.ptr()).empty());

    Ref<ConcavePolygonShape2D> concave;
    concave.instance();
    EXPECT_TRUE(draw(concave.ptr()).empty()); // no segments

    // A ray of length 0: its line has no length, which the canvas draws as nothing; the arrow head
    // stands at the origin.
    Ref<RayShape2D> ray;
    ray.instance();
    ray->set_length(0);
    expect_drawn(draw(ray.ptr()), {{"primitive", {Vector2(0, 4), Vector2(2.828427f, 0), Vector2(-2.828427f, 0)}, 1.0f}},
                 "ray of length 0");
}

// Scripts reach the picture through the bound "draw"; the setting is defined on first use.
TEST_F(ShapeDrawTest, ScriptsDrawThroughTheBinding) {
    Ref<SegmentShape2D> segment;
    segment.instance();
    Variant::CallError error;
    const Variant args[2] = {item, COLOR};
    const Variant *argp[2] = {&args[0], &args[1]};
    VisualServer::get_singleton()->canvas_item_clear(item);
    segment->call("draw", argp, 2, error);
    EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
    EXPECT_EQ(VisualComponents::canvas->canvas_item_owner.get(item)->commands.size(), 1);

    ProjectSettings::get_singleton()->clear(OUTLINES);
    Ref<CircleShape2D> circle;
    circle.instance();
    EXPECT_EQ(draw(circle.ptr()).size(), 3u);
    EXPECT_TRUE(ProjectSettings::get_singleton()->has_setting(OUTLINES));
}

} // namespace
