/*
 * Drives the canvas part of the visual server through its public calls and then inspects the
 * records behind them: items with their recorded draw commands, canvases, lights and occluders.
 * The fixture gives each test one item without a parent, and small helpers read that item's
 * command list. Refused calls are observed with a ReportCounter created just before them, usually
 * together with a check that nothing was recorded or moved. The final_ fields of an item are
 * looked at only after a draw. A test frees the other handles it creates, because the fixture
 * frees just its own item.
 */
#include "servers/visual/visual_server_canvas.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>

#include "tests/servers/visual/raster_fixture.h"
#include "tests/test_utils/report_counter.h"

namespace {

typedef RasterizerCanvas::Item::Command Command;

// Lets the case table below spell out index arrays inline; an empty list gives an empty vector.
Vector<int> ints(std::initializer_list<int> p_values) {
    Vector<int> result;
    for (int v : p_values) {
        result.push_back(v);
    }
    return result;
}

class VisualServerCanvasTest : public RasterFixture {
protected:
    RID item_rid;

    void SetUp() override {
        // Has to come first, as the next line already needs vs. TearDown runs the other way round
        // and frees the item before the base is torn down.
        RasterFixture::SetUp();
        item_rid = vs->canvas_item_create();
    }
    void TearDown() override {
        vs->free(item_rid);
        RasterFixture::TearDown();
    }

    int command_count() const { return item(item_rid)->commands.size(); }
    // Needs at least one recorded command, because an empty list would be indexed at -1. Callers
    // cast the result to a concrete command, which is valid only if its type matches.
    const Command *last_command() const { return item(item_rid)->commands[command_count() - 1]; }

    // A count of 0 skips the loop, and with it the division, and returns an empty vector. The same
    // values also serve as texture coordinates in the array tests, where only their number
    // matters.
    static Vector<Point2> points(int p_count) {
        Vector<Point2> result;
        for (int i = 0; i < p_count; i++) {
            // Around a circle: a convex polygon in order.
            result.push_back(Point2(Math::cos(Math_TAU * i / p_count), Math::sin(Math_TAU * i / p_count)));
        }
        return result;
    }
    static Vector<Color> colors(int p_count) {
        Vector<Color> result;
        for (int i = 0; i < p_count; i++) {
            result.push_back(Color(1, 0, 0));
        }
        return result;
    }
};

TEST_F(VisualServerCanvasTest, ANewItemHasItsDefaults) {
    const VisualServerCanvas::Item *ci = item(item_rid);
    ASSERT_NE(ci, nullptr);
    EXPECT_TRUE(ci->visible);
    EXPECT_EQ(ci->z_index, 0);
    EXPECT_TRUE(ci->z_relative);
    EXPECT_EQ(ci->light_mask, 1);
    EXPECT_EQ(ci->modulate, Color(1, 1, 1, 1));
    EXPECT_EQ(ci->self_modulate, Color(1, 1, 1, 1));
    // A new item starts out dirty, so its rectangle has to be worked out before it can be relied
    // on.
    EXPECT_TRUE(ci->rect_dirty);
    // -1 stands for "not counted yet". The same value has to come back when a child leaves a
    // y-sorting parent, as the reparenting test checks.
    EXPECT_EQ(ci->ysort_children_count, -1);
}

TEST_F(VisualServerCanvasTest, HandlesOfAnotherKindOrFreedOnesResolveToNothing) {
    const RID viewport = vs->viewport_create();
    const RID canvas_rid = vs->canvas_create();
    // Created after the valid handles, so the count covers just the four misuses below, one report
    // each.
    ReportCounter reports;
    vs->canvas_item_add_rect(viewport, Rect2(0, 0, 1, 1), Color());   // a viewport
    vs->canvas_item_add_rect(canvas_rid, Rect2(0, 0, 1, 1), Color()); // a canvas
    vs->canvas_set_modulate(item_rid, Color(1, 0, 0));                // an item
    vs->canvas_item_set_parent(item_rid, viewport);                   // not a parent kind
    EXPECT_EQ(reports.count(), 4);
    EXPECT_EQ(reports.last().message, "Invalid parent.");
    EXPECT_FALSE(item(item_rid)->parent.is_valid());

    const RID gone = vs->canvas_item_create();
    // From here on the handle is stale. It has to fail the item lookup just as a handle of the
    // wrong kind does, with a report instead of access to the dead item.
    vs->free(gone);
    vs->canvas_item_set_visible(gone, false);
    EXPECT_EQ(reports.count(), 5);
    EXPECT_EQ(reports.last().error, "Condition \"!canvas_item\" is true.");
    vs->free(canvas_rid);
    vs->free(viewport);
}

TEST_F(VisualServerCanvasTest, ItemsMoveBetweenParentsAndOutliveThem) {
    const RID canvas_rid = vs->canvas_create();
    const RID parent = vs->canvas_item_create();
    vs->canvas_item_set_parent(parent, canvas_rid);
    vs->canvas_item_set_parent(item_rid, parent);
    EXPECT_EQ(item(parent)->child_items.size(), 1);
    EXPECT_EQ(canvas()->canvas_owner.get(canvas_rid)->child_items.size(), 1);

    // A y-sorting parent counts its children again when one leaves.
    vs->canvas_item_set_sort_children_by_y(parent, true);
    // A made-up cached count. Without it the field could still hold the -1 it started with, and
    // the check after the move would prove nothing.
    item(parent)->ysort_children_count = 3;
    vs->canvas_item_set_parent(item_rid, canvas_rid);
    EXPECT_EQ(item(parent)->ysort_children_count, -1);
    EXPECT_EQ(item(parent)->child_items.size(), 0);
    // Both are now direct children of the canvas: the former parent, which never moved, and the
    // item that has just left it.
    EXPECT_EQ(canvas()->canvas_owner.get(canvas_rid)->child_items.size(), 2);

    // Freeing the canvas leaves its items alive without a parent.
    vs->free(canvas_rid);
    EXPECT_FALSE(item(item_rid)->parent.is_valid());
    EXPECT_FALSE(item(parent)->parent.is_valid());

    // Freeing a parent item leaves its children without a parent.
    vs->canvas_item_set_parent(item_rid, parent);
    // The item was hung below this parent again first, since freeing the canvas had left both
    // without a parent and there would be no link to cut.
    vs->free(parent);
    EXPECT_FALSE(item(item_rid)->parent.is_valid());
}

// Builds the chain canvas, item, child, grandchild and then tries to hang the item below the
// grandchild, below itself and below a scenario. A loop in the tree would keep a walk over the
// children from ever ending. The checks at the end require that a refusal comes before any change:
// if the item were detached from its canvas first and the new parent rejected afterwards, it would
// be lost from the canvas.
TEST_F(VisualServerCanvasTest, AParentThatWouldMakeACycleOrIsNoParentIsRefusedWholly) {
    const RID canvas_rid = vs->canvas_create();
    const RID child = vs->canvas_item_create();
    const RID grandchild = vs->canvas_item_create();
    vs->canvas_item_set_parent(item_rid, canvas_rid);
    vs->canvas_item_set_parent(child, item_rid);
    vs->canvas_item_set_parent(grandchild, child);

    ReportCounter reports;
    vs->canvas_item_set_parent(item_rid, grandchild); // below its own descendant
    vs->canvas_item_set_parent(item_rid, item_rid);   // below itself
    const RID scenario = vs->scenario_create();
    vs->canvas_item_set_parent(item_rid, scenario); // neither canvas nor item
    // Stops here on a wrong count, because the reports are indexed up to 2 below.
    ASSERT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.reports()[0].message, "An item cannot be its own ancestor.");
    EXPECT_EQ(reports.reports()[2].message, "Invalid parent.");
    // Nothing moved: the item keeps its old parent and place.
    EXPECT_EQ(item(item_rid)->parent, canvas_rid);
    // Looks at both ends of the refused link: the canvas still lists the item, and the grandchild
    // has gained no child.
    EXPECT_EQ(canvas()->canvas_owner.get(canvas_rid)->child_items.size(), 1);
    EXPECT_EQ(item(grandchild)->child_items.size(), 0);
    vs->free(scenario);
    vs->free(grandchild);
    vs->free(child);
    vs->free(canvas_rid);
}

// Attaching a canvas puts an entry for it into the viewport's canvas_map. The test removes that
// entry by hand, so that freeing the canvas meets a viewport that no longer knows it. The free
// must still run to its end without a report: a free that gave up at the missing entry could leave
// the canvas record alive or the item with a parent handle that leads nowhere.
TEST_F(VisualServerCanvasTest, FreeingACanvasWithAStaleViewportEntryFinishesTheFree) {
    const RID canvas_rid = vs->canvas_create();
    const RID viewport = vs->viewport_create();
    vs->viewport_attach_canvas(viewport, canvas_rid);
    vs->canvas_item_set_parent(item_rid, canvas_rid);
    // The viewport lost its entry behind the canvas's back.
    viewports()->viewport_owner.get(viewport)->canvas_map.erase(canvas_rid);

    ReportCounter reports;
    vs->free(canvas_rid);
    EXPECT_EQ(reports.count(), 0);
    EXPECT_EQ(vs->get_canvas_record(canvas_rid), nullptr);
    EXPECT_FALSE(item(item_rid)->parent.is_valid()); // detached, not left pointing at freed memory
    vs->free(viewport);
}

TEST_F(VisualServerCanvasTest, ThickLinesBecomeQuadsAndDegenerateOnesNothing) {
    vs->canvas_item_add_line(item_rid, Point2(0, 0), Point2(10, 0), Color(1, 1, 1), 1.0f);
    EXPECT_EQ(last_command()->type, Command::TYPE_LINE);

    // The line runs along x, so its corners lie half the width, 1, above and below it: (0, 1) and
    // (0, -1) at the start, and y -1 again at the far end. Four points with six indices make two
    // triangles. At width 1, just above, the command stays a plain line.
    vs->canvas_item_add_line(item_rid, Point2(0, 0), Point2(10, 0), Color(1, 1, 1), 2.0f);
    // Guards the cast below, which is only valid for a polygon command.
    ASSERT_EQ(last_command()->type, Command::TYPE_POLYGON);
    const auto *quad = static_cast<const RasterizerCanvas::Item::CommandPolygon *>(last_command());
    ASSERT_EQ(quad->points.size(), 4);
    EXPECT_EQ(quad->points[0], Point2(0, 1));
    EXPECT_EQ(quad->points[1], Point2(0, -1));
    EXPECT_EQ(quad->points[2], Point2(10, -1));
    EXPECT_EQ(quad->indices.size(), 6);
    EXPECT_EQ(quad->count, 6);

    ReportCounter reports;
    // Start and end coincide, so there is no direction from which to derive the offset to the
    // sides. The call is dropped silently: the count stays at the two earlier commands and, unlike
    // with arrays that do not fit, nothing is reported.
    vs->canvas_item_add_line(item_rid, Point2(3, 3), Point2(3, 3), Color(1, 1, 1), 2.0f);
    EXPECT_EQ(command_count(), 2);
    EXPECT_EQ(reports.count(), 0);
}

TEST_F(VisualServerCanvasTest, PrimitiveAndPolygonArraysMustFitTheirPoints) {
    // Colours fit when there are none, one for all, or one per point; texture coordinates when
    // there are none or one per point. With 4 points that leaves 0, 1 or 4 colours and 0 or 4
    // coordinates.
    struct Case {
        const char *name;
        int points;
        int colors;
        int uvs;
        bool added;
    };
    const Case cases[] = {
        {"one colour per point", 4, 4, 4, true},
        {"one colour for all", 4, 1, 0, true},
        {"no colours, no uvs", 4, 0, 0, true},
        {"two colours for four points", 4, 2, 0, false},
        {"too many colours", 4, 5, 0, false},
        {"uvs short", 4, 0, 3, false},
        {"uvs long", 4, 0, 5, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Vector<Point2> uvs = points(c.uvs);
        // The first pass records a primitive and the second a polygon from the same arrays, as
        // both calls must agree on what fits.
        for (int pass = 0; pass < 2; pass++) {
            // Taken anew in each pass, because accepted commands pile up on the one item that all
            // cases share.
            const int before = command_count();
            ReportCounter reports;
            if (pass == 0) {
                vs->canvas_item_add_primitive(item_rid, points(c.points), colors(c.colors), uvs, RID());
            } else {
                vs->canvas_item_add_polygon(item_rid, points(c.points), colors(c.colors), uvs);
            }
            EXPECT_EQ(command_count(), before + (c.added ? 1 : 0));
            // A refusal has to give exactly one report, so an array that does not fit must not set
            // off a chain of further errors.
            EXPECT_EQ(reports.count(), c.added ? 0 : 1);
        }
    }
    // A primitive with no point draws nothing and is refused.
    ReportCounter reports;
    vs->canvas_item_add_primitive(item_rid, Vector<Point2>(), Vector<Color>(), Vector<Point2>(), RID());
    EXPECT_EQ(reports.count(), 1);
}

TEST_F(VisualServerCanvasTest, TriangleArraysDrawOnlyWhatTheirArraysHold) {
    const Vector<int> indices = ints({0, 1, 2, 1, 2, 3});
    struct Case {
        const char *name;
        Vector<int> indices;
        int points;
        // Triangles asked for, with -1 for as many as the arrays hold. The command stores three
        // times that number: 1 becomes 3, and -1 with six indices becomes 6. Without indices the
        // points are counted instead, so 1 with six points is stored as 3 too.
        int count;
        int stored_count; // -1: refused
    };
    // The refused rows sit just past a limit. With 4 points the highest index is 3, so 4 is too
    // large; 3 triangles need nine entries where only six exist; two indices or seven points do
    // not divide into threes. A count of -2 is refused as well, so not every negative number means
    // "all".
    const Case cases[] = {
        {"all indices", indices, 4, -1, 6},
        {"first triangle", indices, 4, 1, 3},
        {"more triangles than indices", indices, 4, 3, -1},
        {"an index past the last point", ints({0, 1, 4}), 4, -1, -1},
        {"a negative index", ints({0, -1, 2}), 4, -1, -1},
        {"indices not in threes", ints({0, 1}), 4, -1, -1},
        {"no indices, six points, one triangle", Vector<int>(), 6, 1, 3},
        {"no indices, seven points", Vector<int>(), 7, -1, -1},
        {"no indices, more triangles than points", Vector<int>(), 6, 3, -1},
        {"a count below -1", indices, 4, -2, -1},
        {"no points", Vector<int>(), 0, -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int before = command_count();
        ReportCounter reports;
        vs->canvas_item_add_triangle_array(item_rid, c.indices, points(c.points), Vector<Color>(), Vector<Point2>(),
                                           Vector<int>(), Vector<float>(), RID(), c.count);
        // Nothing was added for a refused row, so last_command() would return an earlier row's
        // command; the loop moves on before reading it.
        if (c.stored_count < 0) {
            EXPECT_EQ(command_count(), before);
            EXPECT_EQ(reports.count(), 1);
            continue;
        }
        // Makes sure that the command read next belongs to this row and was not left by an earlier
        // one.
        ASSERT_EQ(command_count(), before + 1);
        EXPECT_EQ(static_cast<const RasterizerCanvas::Item::CommandPolygon *>(last_command())->count, c.stored_count);
    }
}

TEST_F(VisualServerCanvasTest, TextureRectFlagsFollowSignsAndTranspose) {
    typedef RasterizerCanvas::Item RItem;
    vs->canvas_item_add_texture_rect(item_rid, Rect2(0, 0, -10, 5), RID(), false, Color(1, 1, 1), true);
    const auto *rect = static_cast<const RItem::CommandRect *>(last_command());
    // The width of -10 turns into the horizontal flip flag and is stored without its sign.
    // Transposing then swaps the axes, so -10 by 5 ends up as 5 by 10.
    EXPECT_EQ(rect->flags, RItem::RECT_FLAG_FLIP_H | RItem::RECT_FLAG_TRANSPOSE);
    EXPECT_EQ(rect->rect.size, Size2(5, 10));

    // A negative rectangle and a negative source on one axis cancel.
    vs->canvas_item_add_texture_rect_region(item_rid, Rect2(0, 0, -10, 5), RID(), Rect2(0, 0, -4, 4));
    // Both widths are negative here, -10 and -4, so the two flips undo each other and no flip flag
    // remains. CLIP_UV is set although the call does not mention it, which makes it the default.
    rect = static_cast<const RItem::CommandRect *>(last_command());
    EXPECT_EQ(rect->flags, RItem::RECT_FLAG_REGION | RItem::RECT_FLAG_CLIP_UV);
}

// A recorded transform applies to the commands after it, not to those before. The first rectangle
// therefore stays at x 0 to 10, while the other two land at x 100 to 110, the last of them at y 20
// to 30. Their union starts at the origin and measures 110 by 30.
TEST_F(VisualServerCanvasTest, TheRectangleFollowsTheCommandsAndTheirTransforms) {
    vs->canvas_item_add_rect(item_rid, Rect2(0, 0, 10, 10), Color());
    vs->canvas_item_add_set_transform(item_rid, Transform2D(0, Vector2(100, 0)));
    vs->canvas_item_add_rect(item_rid, Rect2(0, 0, 10, 10), Color());
    vs->canvas_item_add_rect(item_rid, Rect2(0, 20, 10, 10), Color());
    EXPECT_EQ(item(item_rid)->get_rect(), Rect2(0, 0, 110, 30));
    // Reading the rectangle in the line above stored it and cleared the mark, so get_rect()
    // changes the item.
    EXPECT_FALSE(item(item_rid)->rect_dirty);
    vs->canvas_item_clear(item_rid);
    EXPECT_EQ(command_count(), 0);
    // With no commands the rectangle is empty. This also shows that clearing drops the stored 110
    // by 30 and does not return it again.
    EXPECT_EQ(item(item_rid)->get_rect(), Rect2());
}

// Both limits, -4096 and 4096, are allowed. A value one past the limit is refused with a report
// and leaves the old index of 0 in place; it is not clamped to 4096. The last check shows that the
// two limits themselves raised no report.
TEST_F(VisualServerCanvasTest, ZIndexIsBounded) {
    ReportCounter reports;
    vs->canvas_item_set_z_index(item_rid, 4097);
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(item(item_rid)->z_index, 0);
    vs->canvas_item_set_z_index(item_rid, -4096);
    EXPECT_EQ(item(item_rid)->z_index, -4096);
    vs->canvas_item_set_z_index(item_rid, 4096);
    EXPECT_EQ(item(item_rid)->z_index, 4096);
    EXPECT_EQ(reports.count(), 1);
}

TEST_F(VisualServerCanvasTest, LightsAndOccludersForgetWhatIsFreed) {
    const RID canvas_rid = vs->canvas_create();
    const RID light = vs->canvas_light_create();
    const RID occluder = vs->canvas_light_occluder_create();
    const RID polygon = vs->canvas_occluder_polygon_create();
    vs->canvas_light_attach_to_canvas(light, canvas_rid);
    vs->canvas_light_occluder_attach_to_canvas(occluder, canvas_rid);
    vs->canvas_light_occluder_set_polygon(occluder, polygon);
    vs->canvas_light_set_shadow_enabled(light, true);
    // The buffer has to exist as soon as shadows are switched on, without waiting for a draw.
    EXPECT_TRUE(canvas()->canvas_light_owner.get(light)->shadow_buffer.is_valid());

    vs->free(polygon);
    // Fetched once and used again after the canvas is freed: the occluder outlives both the
    // polygon and the canvas, and only its fields are cleared.
    const RasterizerCanvas::LightOccluderInstance *occ = canvas()->canvas_light_occluder_owner.get(occluder);
    EXPECT_FALSE(occ->polygon.is_valid());
    // The occluder holds the polygon's buffer as a handle of its own, so clearing just the polygon
    // would leave this one stale.
    EXPECT_FALSE(occ->polygon_buffer.is_valid());

    vs->free(canvas_rid);
    EXPECT_FALSE(canvas()->canvas_light_owner.get(light)->canvas.is_valid());
    EXPECT_FALSE(occ->canvas.is_valid());

    ReportCounter reports;
    // Both arguments are bad, and the report looked at names the length, so a negative length is
    // noticed even without a valid light.
    vs->canvas_light_set_shadow_gradient_length(RID(), -1);
    EXPECT_EQ(reports.last().error, "Condition \"p_length < 0\" is true.");
    vs->free(light);
    vs->free(occluder);
}

TEST_F(VisualServerCanvasTest, ADrawnViewportFilesTheVisibleItemsOfItsCanvases) {
    const RID canvas_rid = vs->canvas_create();
    const RID viewport = vs->viewport_create();
    // Size, update mode, active state and an attached canvas are all set up before the draw, so
    // that this viewport takes part in it and its canvas's items are visited.
    vs->viewport_set_size(viewport, 100, 100);
    vs->viewport_set_update_mode(viewport, VisualServer::VIEWPORT_UPDATE_ALWAYS);
    vs->viewport_set_active(viewport, true);
    vs->viewport_attach_canvas(viewport, canvas_rid);
    vs->viewport_set_canvas_transform(viewport, canvas_rid, Transform2D(0, Vector2(5, 0)));

    const RID child = vs->canvas_item_create();
    vs->canvas_item_set_parent(item_rid, canvas_rid);
    vs->canvas_item_set_parent(child, item_rid);
    vs->canvas_item_set_transform(item_rid, Transform2D(0, Vector2(10, 0)));
    // This tint passes down to children, while the self modulate on the next line affects only the
    // item it is set on. The alpha check after the draw depends on that difference.
    vs->canvas_item_set_modulate(item_rid, Color(1, 1, 1, 0.5));
    vs->canvas_item_set_self_modulate(child, Color(1, 1, 1, 0.5));
    vs->canvas_item_add_rect(item_rid, Rect2(0, 0, 4, 4), Color());
    vs->canvas_item_add_rect(child, Rect2(0, 0, 4, 4), Color());
    vs->canvas_item_set_clip(item_rid, true);
    vs->canvas_item_set_update_when_visible(child, true);
    // Fills the final_ fields checked below, so every setting has to be made before this call.
    vs->draw();

    // 5 from the canvas transform in this viewport plus 10 from the item. The child has no
    // transform of its own and so ends up at the same place.
    EXPECT_EQ(item(item_rid)->final_transform.get_origin(), Vector2(15, 0));
    EXPECT_EQ(item(child)->final_transform.get_origin(), Vector2(15, 0));
    // 0.5 inherited from the parent's modulate times 0.5 from the child's own self modulate.
    EXPECT_FLOAT_EQ(item(child)->final_modulate.a, 0.25f);
    // The item's own 4 by 4 rectangle, moved by the final offset of 15. Clipping covers the
    // subtree, which is why the child names this item as its clip owner on the next line.
    EXPECT_EQ(item(item_rid)->final_clip_rect, Rect2(15, 0, 4, 4));
    EXPECT_EQ(item(child)->final_clip_owner, item(item_rid));
    // The child asks for another frame while it is visible.
    EXPECT_TRUE(vs->has_changed(VisualServer::CHANGED_PRIORITY_LOW));

    vs->free(child);
    vs->free(viewport);
    vs->free(canvas_rid);
}

TEST_F(VisualServerCanvasTest, RecordingOperationsAppendTheirCommandAndMarkTheRectangleOrNot) {
    const RID texture = vs->texture_create(), normal = vs->texture_create(), multimesh = vs->multimesh_create();
    const Transform2D shift(0, Vector2(5, 6));
    const struct {
        const char *name;
        // Captures the handles by reference and runs inside the loop below, while they are all
        // still alive.
        std::function<void()> record;
        Command::Type type;
        // Whether the call itself sets rect_dirty; a row with false expects the mark to stay as it
        // was.
        bool marks_rectangle;
    } cases[] = {
        {"rect", [&] { vs->canvas_item_add_rect(item_rid, Rect2(1, 2, 3, 4), Color(1, 0, 0)); }, Command::TYPE_RECT, true},
        {"circle", [&] { vs->canvas_item_add_circle(item_rid, Point2(7, 8), 2.5f, Color(0, 1, 0)); },
         Command::TYPE_CIRCLE, false},
        {"primitive", [&] { vs->canvas_item_add_primitive(item_rid, points(3), colors(3), Vector<Point2>(), texture, 2.0f, normal); },
         Command::TYPE_PRIMITIVE, true},
        {"multimesh", [&] { vs->canvas_item_add_multimesh(item_rid, multimesh, texture, normal); },
         Command::TYPE_MULTIMESH, true},
        {"transform", [&] { vs->canvas_item_add_set_transform(item_rid, shift); }, Command::TYPE_TRANSFORM, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for every row, because a new item starts dirty and an earlier row may have set the
        // mark, which would hide what this row does.
        item(item_rid)->rect_dirty = false;
        const int before = command_count();
        c.record();
        ASSERT_EQ(command_count(), before + 1);
        EXPECT_EQ(last_command()->type, c.type);
        EXPECT_EQ(item(item_rid)->rect_dirty, c.marks_rectangle);
    }

    // The records carry what was given, with the rectangle's other fields empty.
    const auto *rect = static_cast<const RasterizerCanvas::Item::CommandRect *>(item(item_rid)->commands[0]);
    EXPECT_EQ(rect->rect, Rect2(1, 2, 3, 4));
    EXPECT_EQ(rect->modulate, Color(1, 0, 0));
    EXPECT_EQ(rect->texture, RID());
    EXPECT_EQ(rect->normal_map, RID());
    EXPECT_EQ(rect->source, Rect2());
    EXPECT_EQ(rect->flags, 0);
    // Commands are read back by their place in the table above: 0 rect, 1 circle, 2 primitive, 3
    // multimesh, 4 transform. Reordering the rows means changing these indices too, as the casts
    // do not check the type.
    const auto *circle = static_cast<const RasterizerCanvas::Item::CommandCircle *>(item(item_rid)->commands[1]);
    EXPECT_EQ(circle->pos, Point2(7, 8));
    EXPECT_FLOAT_EQ(circle->radius, 2.5f);
    const auto *primitive = static_cast<const RasterizerCanvas::Item::CommandPrimitive *>(item(item_rid)->commands[2]);
    EXPECT_EQ(primitive->points.size(), 3);
    EXPECT_EQ(primitive->texture, texture);
    EXPECT_EQ(primitive->normal_map, normal);
    EXPECT_FLOAT_EQ(primitive->width, 2.0f);
    const auto *mm = static_cast<const RasterizerCanvas::Item::CommandMultiMesh *>(item(item_rid)->commands[3]);
    EXPECT_EQ(mm->multimesh, multimesh);
    EXPECT_EQ(mm->normal_map, normal);
    EXPECT_EQ(static_cast<const RasterizerCanvas::Item::CommandTransform *>(last_command())->xform, shift);

    // An empty item handle: one report per operation and nothing recorded anywhere.
    ReportCounter reports;
    vs->canvas_item_add_rect(RID(), Rect2(), Color());
    vs->canvas_item_add_circle(RID(), Point2(), 1, Color());
    vs->canvas_item_add_multimesh(RID(), multimesh, RID(), RID());
    vs->canvas_item_add_set_transform(RID(), shift);
    // Both handles are empty here, yet just one report is expected, and it concerns the item, not
    // the parent.
    vs->canvas_item_set_parent(RID(), RID());
    ASSERT_EQ(reports.count(), 5);
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(reports.error(i), "Condition \"!canvas_item\" is true.") << i;
    }
    // Still the five commands from the table, so none of the refused calls ended up on this item.
    EXPECT_EQ(command_count(), 5);
    vs->free(multimesh);
    vs->free(normal);
    vs->free(texture);
}

} // namespace
