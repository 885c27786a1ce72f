/*
 * Keeps the 2D scene behind RIDs and turns it into draw lists for the renderer. Setters resolve an
 * RID, refuse an unknown one, then store a value or append a drawing command. Links between
 * canvases, items, lights, occluders and polygons are held on both sides, so attaching,
 * reparenting and freeing have to update both. Changes of order or visibility merely mark cached
 * state stale. render_canvas sorts what is stale, walks the item trees through _gather_canvas_item
 * into one linked list per z level, and hands these lists to the renderer from the lowest level
 * up.
 */
#include "servers/visual/visual_server_canvas.h"

// Sections: canvases; canvas items (tree and settings, then the add_* commands); canvas lights,
// occluders and occluder polygons; free; construction.

#include "core/math/geometry.h"
#include "servers/visual/visual_server_globals.h"
#include "servers/visual/visual_server_raster.h"

// -- Canvases ---------------------------------------------------------------------------------------

RID VisualServerCanvas::canvas_create() {
    // The table keeps the new canvas under the returned RID until free() is called with it.
    return canvas_owner.make(memnew(Canvas));
}

void VisualServerCanvas::canvas_set_item_mirroring(RID p_canvas, RID p_item, const Point2 &p_mirroring) {
    Canvas *canvas = canvas_owner.get(p_canvas);
    ERR_FAIL_COND(!canvas);
    Item *canvas_item = canvas_item_owner.get(p_item);
    ERR_FAIL_COND(!canvas_item);
    // Finds direct children of the canvas only. An item that hangs below another item gives -1 and
    // is refused, because mirroring is stored in the canvas's child entry and not in the item.
    const int idx = canvas->find_item(canvas_item);
    ERR_FAIL_COND(idx == -1);
    // The offset belongs to this child entry. canvas_item_set_parent makes a new entry whenever it
    // attaches an item, so mirroring must be set again after a reparent.
    canvas->child_items.write[idx].mirror = p_mirroring;
}

void VisualServerCanvas::canvas_set_modulate(RID p_canvas, const Color &p_color) {
    Canvas *canvas = canvas_owner.get(p_canvas);
    ERR_FAIL_COND(!canvas);
    canvas->modulate = p_color;
}

void VisualServerCanvas::canvas_set_parent(RID p_canvas, RID p_parent, float p_scale) {
    Canvas *canvas = canvas_owner.get(p_canvas);
    ERR_FAIL_COND(!canvas);
    canvas->parent = p_parent;
    canvas->parent_scale = p_scale;
}

void VisualServerCanvas::canvas_set_scale_disabled(bool p_disabled) {
    // One flag for the whole server, not a setting of a single canvas.
    disable_scale = p_disabled;
}

// -- Canvas items: tree and settings ----------------------------------------------------------------

// Marks the y-sort count of p_item stale, and of each enclosing ancestor that sorts by y.
void VisualServerCanvas::_mark_ysort_dirty(Item *p_item) {
    // The item itself is marked whether it sorts or not, hence the test at the end. If A sorts,
    // holds B which sorts, and B holds C, then hiding C marks C, B and A. If B did not sort, the
    // climb would stop after C, since A's list never reaches below B.
    do {
        // -1 makes the next gather count again. That count sizes the list which a second walk then
        // fills without checking bounds, so each change to visibility, parentage or sorting has to
        // lead here or to the function below.
        p_item->ysort_children_count = -1;
        p_item = canvas_item_owner.get(p_item->parent);
    } while (p_item && p_item->sort_y);
}

// The parent form: p_parent is marked (and the climb goes on) only while it sorts by y.
static void _mark_parent_ysort_dirty(RIDTable<VisualServerCanvas::Item> &p_owner, VisualServerCanvas::Item *p_parent) {
    // Used when a child joins or leaves. Here the starting item needs no mark unless it sorts,
    // because a parent that does not sort keeps no list.
    while (p_parent && p_parent->sort_y) {
        p_parent->ysort_children_count = -1;
        // The lookup gives null for the RID of a canvas or an empty RID, so the climb ends at the
        // top of the item tree.
        p_parent = p_owner.get(p_parent->parent);
    }
}

RID VisualServerCanvas::canvas_item_create() {
    return canvas_item_owner.make(memnew(Item));
}

void VisualServerCanvas::canvas_item_set_parent(RID p_item, RID p_parent) {
    Item *canvas_item = canvas_item_owner.get(p_item);
    ERR_FAIL_COND(!canvas_item);
    // Checked before the item leaves its old parent: a refused parent changes nothing. An item
    // below itself would make every walk up or down its chain endless.
    if (p_parent.is_valid()) {
        // A parent may be a canvas or another item; any other RID is refused.
        ERR_FAIL_COND_MSG(!canvas_owner.owns(p_parent) && !canvas_item_owner.owns(p_parent), "Invalid parent.");
        // Climbs from the proposed parent and stops at a canvas or an empty RID. With A holding B
        // and B holding C, putting A below C visits C, B and then A itself, which is the item
        // being moved, so the call is refused. Using the item as its own parent is caught in the
        // first step.
        for (RID r = p_parent; canvas_item_owner.owns(r); r = canvas_item_owner.get(r)->parent) {
            ERR_FAIL_COND_MSG(r == p_item, "An item cannot be its own ancestor.");
        }
    }

    // Detaching comes first so that the item is never in two child lists; a second entry would let
    // one render visit it twice.
    if (canvas_item->parent.is_valid()) {
        if (Canvas *canvas = canvas_owner.get(canvas_item->parent)) {
            canvas->erase_item(canvas_item);
        } else if (Item *item_owner = canvas_item_owner.get(canvas_item->parent)) {
            item_owner->child_items.erase(canvas_item);
            // The old parent's count, and those of the sorting items above it, may have included
            // this item and its descendants.
            _mark_parent_ysort_dirty(canvas_item_owner, item_owner);
        }
        canvas_item->parent = RID();
    }

    if (p_parent.is_valid()) {
        if (Canvas *canvas = canvas_owner.get(p_parent)) {
            Canvas::ChildItem ci;
            ci.item = canvas_item;
            canvas->child_items.push_back(ci);
            // The entry was appended at the end whatever its draw index. The flag makes
            // render_canvas sort the list by index before it is next used.
            canvas->children_order_dirty = true;
        } else if (Item *item_owner = canvas_item_owner.get(p_parent)) {
            item_owner->child_items.push_back(canvas_item);
            item_owner->children_order_dirty = true;
            // Runs after the item has joined the list, so the new parent's next count includes it.
            _mark_parent_ysort_dirty(canvas_item_owner, item_owner);
        }
    }
    // With an empty RID the item stays alive but unattached; no canvas reaches it until it gets a
    // parent again.
    canvas_item->parent = p_parent;
}

void VisualServerCanvas::canvas_item_set_visible(RID p_item, bool p_visible) {
    Item *canvas_item = canvas_item_owner.get(p_item);
    ERR_FAIL_COND(!canvas_item);
    canvas_item->visible = p_visible;
    // Hidden children are left out of the y-sort lists, so a change of visibility changes the
    // counts above this item.
    _mark_ysort_dirty(canvas_item);
}

void VisualServerCanvas::canvas_item_set_light_mask(RID p_item, int p_mask) {
    Item *canvas_item = canvas_item_owner.get(p_item);
    ERR_FAIL_COND(!canvas_item);
    canvas_item->light_mask = p_mask;
}

void VisualServerCanvas::canvas_item_set_update_when_visible(RID p_item, bool p_update) {
    Item *canvas_item = canvas_item_owner.get(p_item);
    ERR_FAIL_COND(!canvas_item);
    canvas_item->update_when_visible = p_update;
}

void VisualServerCanvas::canvas_item_set_transform(RID p_item, const Transform2D &p_transform) {
    Item *canvas_item = canvas_item_owner.get(p_item);
    ERR_FAIL_COND(!canvas_item);
    // No y-sort mark is needed for a move: positions are worked out afresh in each gather, and
    // only the number of items is cached.
    canvas_item->xform = p_transform;
}

void VisualServerCanvas::canvas_item_set_clip(RID p_item, bool p_clip) {
    Item *canvas_item = canvas_item_owner.get(p_item);
    ERR_FAIL_COND(!canvas_item);
    canvas_item->clip = p_clip;
}

void VisualServerCanvas::canvas_item_set_distance_field_mode(RID p_item, bool p_enable) {
    Item *canvas_item = canvas_item_owner.get(p_item);
    ERR_FAIL_COND(!canvas_item);
    canvas_item->distance_field = p_enable;
}

void VisualServerCanvas::canvas_item_set_custom_rect(RID p_item, bool p_custom_rect, const Rect2 &p_rect) {
    Item *canvas_item = canvas_item_owner.get(p_item);
    ERR_FAIL_COND(!canvas_item);
    canvas_item->custom_rect = p_custom_rect;
    canvas_item->rect = p_rect;
}

void VisualServerCanvas::canvas_item_set_modulate(RID p_item, const Color &p_color) {
    Item *canvas_item = canvas_item_owner.get(p_item);
    ERR_FAIL_COND(!canvas_item);
    canvas_item->modulate = p_color;
}

void VisualServerCanvas::canvas_item_set_self_modulate(RID p_item, const Color &p_color) {
    Item *canvas_item = canvas_item_owner.get(p_item);
    ERR_FAIL_COND(!canvas_item);
    canvas_item->self_modulate = p_color;
}

void VisualServerCanvas::canvas_item_set_draw_behind_parent(RID p_item, bool p_enable) {
    Item *canvas_item = canvas_item_owner.get(p_item);
    ERR_FAIL_COND(!canvas_item);
    canvas_item->behind = p_enable;
}

// -- Canvas items: drawing commands -----------------------------------------------------------------

void VisualServerCanvas::canvas_item_add_line(RID p_item, const Point2 &p_from, const Point2 &p_to,
                                              const Color &p_color, float p_width, bool p_antialiased) {
    // Antialiased lines and lines up to one unit wide stay line commands; the width is then passed
    // along with them.
    if (!p_antialiased && p_width > 1.0f) {
        // A thick line is a quad around it.
        const Vector2 d = p_to - p_from;
        const real_t len = d.length();
        // A line without length has no direction to build a quad from, and dividing by its length
        // would spoil the corners, so nothing is added.
        if (len == 0) {
            return;
        }
        // The unit normal of the line, scaled to half the width. From (0,0) to (10,0) with width
        // 4, d is (10,0) and t is (0,2), which gives the corners (0,2), (0,-2), (10,-2) and
        // (10,2).
        const Vector2 t = Vector2(-d.y / len, d.x / len) * (p_width * 0.5f);
        Vector<Point2> corners;
        ERR_FAIL_COND(corners.resize(4) != OK);
        // The corners run once around the outline. Swapping the last two would make the edges
        // cross, and the polygon is triangulated from this order.
        corners.write[0] = p_from + t;
        corners.write[1] = p_from - t;
        corners.write[2] = p_to - t;
        corners.write[3] = p_to + t;
        Vector<Color> colors;
        ERR_FAIL_COND(colors.resize(4) != OK);
        for (int i = 0; i < 4; i++) {
            colors.write[i] = p_color;
        }
        Vector<Point2> uvs;
        ERR_FAIL_COND(uvs.resize(4) != OK); // zero texture coordinates
        for (int i = 0; i < 4; i++) {
            uvs.write[i] = Point2();
        }
        // The item has not been looked up yet on this path; canvas_item_add_polygon does that and
        // reports an unknown RID.
        canvas_item_add_polygon(p_item, corners, colors, uvs, RID(), RID(), false);
        return;
    }

    Item *canvas_item = canvas_item_owner.get(p_item);
    ERR_FAIL_COND(!canvas_item);
    Item::CommandLine *line = memnew(Item::CommandLine);
    line->color = p_color;
    line->from = p_from;
    line->to = p_to;
    line->width = p_width;
    line->antialiased = p_antialiased;
    // The cached bounds may not cover the new line, so they have to be worked out again before the
    // item is next tested against the clip rectangle.
    canvas_item->rect_dirty = true;
    canvas_item->commands.push_back(line);
}

// An empty colour list becomes white; a list that is neither one colour nor one per point keeps
// its first colour only.
static Vector<Color> _line_colors(const Vector<Color> &p_colors, int p_point_count) {
    if (p_colors.empty()) {
        Vector<Color> white;
        white.push_back(Color(1, 1, 1, 1));
        return white;
    }
    // Three colours for five points match neither rule, so the result is a list holding just the
    // first of them.
    if (p_colors.size() > 1 && p_colors.size() != p_point_count) {
        Vector<Color> first;
        first.push_back(p_colors[0]);
        return first;
    }
    return p_colors;
}

void VisualServerCanvas::canvas_item_add_polyline(RID p_item, const Vector<Point2> &p_points,
                                                  const Vector<Color> &p_colors, float p_width, bool p_antialiased) {
    ERR_FAIL_COND(p_points.size() < 2);
    Item *canvas_item = canvas_item_owner.get(p_item);
    ERR_FAIL_COND(!canvas_item);

    // Built in place, then copied into the item (the arrays are shared, not copied), so a failed
    // allocation leaves nothing behind.
    Item::CommandPolyLine built;
    Item::CommandPolyLine *pline = &built;
    pline->antialiased = p_antialiased;
    pline->multiline = false;

    const int pc = p_points.size();
    // A thin line needs no geometry of its own: the points are shared as they are and no triangles
    // are made.
    if (p_width <= 1.0f) {
        pline->lines = p_points;
        pline->line_colors = _line_colors(p_colors, pc);
    } else {
        // A triangle strip around the line (and its outline when antialiased).
        ERR_FAIL_COND(pline->triangles.resize(pc * 2) != OK);
        for (int i = 0; i < pc * 2; i++) {
            pline->triangles.write[i] = Point2();
        }
        if (p_antialiased) {
            // The outline also needs two points per input point: one side is stored going forward
            // and the other coming back, so that the sequence runs around the shape.
            ERR_FAIL_COND(pline->lines.resize(pc * 2) != OK);
            for (int i = 0; i < pc * 2; i++) {
                pline->lines.write[i] = Point2();
            }
        }
        // From here on, the size of a colour array tells its kind: one entry means a single colour
        // for everything, more than one means an entry per generated vertex. The loop below relies
        // on this test.
        if (p_colors.empty()) {
            pline->triangle_colors.push_back(Color(1, 1, 1, 1));
            if (p_antialiased) {
                pline->line_colors.push_back(Color(1, 1, 1, 1));
            }
        } else if (p_colors.size() == 1) {
            pline->triangle_colors = p_colors;
            pline->line_colors = p_colors;
        } else if (p_colors.size() != pc) {
            pline->triangle_colors.push_back(p_colors[0]);
            pline->line_colors.push_back(p_colors[0]);
        } else {
            ERR_FAIL_COND(pline->triangle_colors.resize(pc * 2) != OK);
            // Sized from the outline, which is empty without antialiasing; the array then stays
            // empty too and the loop does not write to it.
            ERR_FAIL_COND(pline->line_colors.resize(pline->lines.size()) != OK);
        }

        Vector2 prev_t;
        for (int i = 0; i < pc; i++) {
            Vector2 t;
            // The last point starts no segment, so it takes the normal of the segment that ends
            // there.
            if (i == pc - 1) {
                t = prev_t;
            } else {
                const Vector2 dir = (p_points[i + 1] - p_points[i]).normalized();
                // The segment direction turned by a quarter, which gives a unit vector pointing to
                // one side of the line.
                t = Vector2(dir.y, -dir.x);
                // The first point has no previous segment. Using its own normal twice leaves the
                // sum below pointing the same way.
                if (i == 0) {
                    prev_t = t;
                }
            }
            // At a bend the offset points halfway between the normals of the two segments and
            // always gets half the width as its length. With width 4 and points (0,0), (10,0),
            // (10,10), the normals are (0,-1) and (1,0), so the middle point is moved by about
            // (1.41,-1.41) to one side and by the opposite amount to the other.
            const Vector2 offset = (t + prev_t).normalized() * (p_width * 0.5f);
            if (p_antialiased) {
                pline->lines.write[i] = p_points[i] + offset;
                // Fills the second side from the back. With three points the near side uses slots
                // 0, 1, 2 and the far side 5, 4, 3, so slot 3 follows slot 2 at the same end of
                // the line.
                pline->lines.write[pc * 2 - i - 1] = p_points[i] - offset;
                if (pline->line_colors.size() > 1) {
                    pline->line_colors.write[i] = p_colors[i];
                    pline->line_colors.write[pc * 2 - i - 1] = p_colors[i];
                }
            }
            pline->triangles.write[i * 2 + 0] = p_points[i] + offset;
            pline->triangles.write[i * 2 + 1] = p_points[i] - offset;
            if (pline->triangle_colors.size() > 1) {
                pline->triangle_colors.write[i * 2 + 0] = p_colors[i];
                pline->triangle_colors.write[i * 2 + 1] = p_colors[i];
            }
            // Stored last, because the offset above still needs the normal of the previous
            // segment.
            prev_t = t;
        }
    }
    canvas_item->rect_dirty = true;
    canvas_item->commands.push_back(memnew(Item::CommandPolyLine(built)));
}

// Stores the points untouched with the multiline mark set. Width and antialiasing have no effect
// here. Colours follow the same rule as for a thin polyline, counted against points and not
// against segments.
void VisualServerCanvas::canvas_item_add_multiline(RID p_item, const Vector<Point2> &p_points,
                                                   const Vector<Color> &p_colors, float p_width, bool p_antialiased) {
    (void)p_width;
    (void)p_antialiased;
    ERR_FAIL_COND(p_points.size() < 2);
    Item *canvas_item = canvas_item_owner.get(p_item);
    ERR_FAIL_COND(!canvas_item);

    Item::CommandPolyLine *pline = memnew(Item::CommandPolyLine);
    pline->antialiased = false;
    pline->multiline = true;
    pline->lines = p_points;
    pline->line_colors = _line_colors(p_colors, p_points.size());
    canvas_item->rect_dirty = true;
    canvas_item->commands.push_back(pline);
}

void VisualServerCanvas::canvas_item_add_rect(RID p_item, const Rect2 &p_rect, const Color &p_color) {
    Item *canvas_item = canvas_item_owner.get(p_item);
    ERR_FAIL_COND(!canvas_item);
    Item::CommandRect *rect = memnew(Item::CommandRect);
    rect->modulate = p_color;
    rect->rect = p_rect;
    canvas_item->rect_dirty = true;
    canvas_item->commands.push_back(rect);
}

void VisualServerCanvas::canvas_item_add_circle(RID p_item, const Point2 &p_pos, float p_radius, const Color &p_color) {
    Item *canvas_item = canvas_item_owner.get(p_item);
    ERR_FAIL_COND(!canvas_item);
    Item::CommandCircle *circle = memnew(Item::CommandCircle);
    circle->color = p_color;
    circle->pos = p_pos;
    circle->radius = p_radius;
    canvas_item->commands.push_back(circle);
}

void VisualServerCanvas::canvas_item_add_texture_rect(RID p_item, const Rect2 &p_rect, RID p_texture, bool p_tile,
                                                      const Color &p_modulate, bool p_transpose, RID p_normal_map) {
    Item *canvas_item = canvas_item_owner.get(p_item);
    ERR_FAIL_COND(!canvas_item);
    Item::CommandRect *rect = memnew(Item::CommandRect);
    rect->modulate = p_modulate;
    rect->rect = p_rect;
    rect->flags = 0;
    if (p_tile) {
        rect->flags |= Item::RECT_FLAG_TILE;
        rect->flags |= Item::RECT_FLAG_REGION;
        // The source takes the size of the target, so a 200 by 50 rectangle reads a 200 by 50 area
        // and the texture repeats instead of stretching. Absolute values are used because the sign
        // of the size is turned into a flip flag below.
        rect->source = Rect2(0, 0, Math::abs(p_rect.size.width), Math::abs(p_rect.size.height));
    }
    // A negative size asks for mirroring and is stored as a flag plus a positive size. A width of
    // -32 becomes 32 with the horizontal flip flag; the position is left as it was given.
    if (p_rect.size.x < 0) {
        rect->flags |= Item::RECT_FLAG_FLIP_H;
        rect->rect.size.x = -rect->rect.size.x;
    }
    if (p_rect.size.y < 0) {
        rect->flags |= Item::RECT_FLAG_FLIP_V;
        rect->rect.size.y = -rect->rect.size.y;
    }
    if (p_transpose) {
        rect->flags |= Item::RECT_FLAG_TRANSPOSE;
        // Runs after both sizes have been made positive. The flip flags therefore describe the
        // axes as the caller gave them, before width and height change places.
        SWAP(rect->rect.size.x, rect->rect.size.y);
    }
    rect->texture = p_texture;
    rect->normal_map = p_normal_map;
    canvas_item->rect_dirty = true;
    canvas_item->commands.push_back(rect);
}

void VisualServerCanvas::canvas_item_add_texture_rect_region(RID p_item, const Rect2 &p_rect, RID p_texture,
                                                             const Rect2 &p_src_rect, const Color &p_modulate,
                                                             bool p_transpose, RID p_normal_map, bool p_clip_uv) {
    Item *canvas_item = canvas_item_owner.get(p_item);
    ERR_FAIL_COND(!canvas_item);
    Item::CommandRect *rect = memnew(Item::CommandRect);
    rect->modulate = p_modulate;
    rect->rect = p_rect;
    rect->texture = p_texture;
    rect->normal_map = p_normal_map;
    rect->source = p_src_rect;
    // The region flag is set from the start, since this form always draws from an explicit source
    // rectangle.
    rect->flags = Item::RECT_FLAG_REGION;
    // A negative rectangle and a negative source on the same axis cancel.
    if (p_rect.size.x < 0) {
        // Toggling is what makes the cancelling work. With a target width of -32 and a source
        // width of -16, the flag is switched on here and off again below, and both widths end up
        // positive.
        rect->flags ^= Item::RECT_FLAG_FLIP_H;
        rect->rect.size.x = -rect->rect.size.x;
    }
    if (p_src_rect.size.x < 0) {
        rect->flags ^= Item::RECT_FLAG_FLIP_H;
        rect->source.size.x = -rect->source.size.x;
    }
    if (p_rect.size.y < 0) {
        rect->flags ^= Item::RECT_FLAG_FLIP_V;
        rect->rect.size.y = -rect->rect.size.y;
    }
    if (p_src_rect.size.y < 0) {
        rect->flags ^= Item::RECT_FLAG_FLIP_V;
        rect->source.size.y = -rect->source.size.y;
    }
    if (p_transpose) {
        rect->flags |= Item::RECT_FLAG_TRANSPOSE;
        // Only the target is swapped; the source keeps its own width and height.
        SWAP(rect->rect.size.x, rect->rect.size.y);
    }
    if (p_clip_uv) {
        rect->flags |= Item::RECT_FLAG_CLIP_UV;
    }
    canvas_item->rect_dirty = true;
    canvas_item->commands.push_back(rect);
}

void VisualServerCanvas::canvas_item_add_nine_patch(RID p_item, const Rect2 &p_rect, const Rect2 &p_source,
                                                    RID p_texture, const Vector2 &p_topleft,
                                                    const Vector2 &p_bottomright,
                                                    VisualServer::NinePatchAxisMode p_x_axis_mode,
                                                    VisualServer::NinePatchAxisMode p_y_axis_mode, bool p_draw_center,
                                                    const Color &p_modulate, RID p_normal_map) {
    Item *canvas_item = canvas_item_owner.get(p_item);
    ERR_FAIL_COND(!canvas_item);
    Item::CommandNinePatch *style = memnew(Item::CommandNinePatch);
    style->texture = p_texture;
    style->normal_map = p_normal_map;
    style->rect = p_rect;
    style->source = p_source;
    style->draw_center = p_draw_center;
    style->color = p_modulate;
    // The two corner vectors are split into four border widths: p_topleft holds left and top,
    // p_bottomright holds right and bottom.
    style->margin[MARGIN_LEFT] = p_topleft.x;
    style->margin[MARGIN_TOP] = p_topleft.y;
    style->margin[MARGIN_RIGHT] = p_bottomright.x;
    style->margin[MARGIN_BOTTOM] = p_bottomright.y;
    style->axis_x = p_x_axis_mode;
    style->axis_y = p_y_axis_mode;
    canvas_item->rect_dirty = true;
    canvas_item->commands.push_back(style);
}

// A per-vertex array is empty, one value for every vertex, or (colours only) one value in all.
static bool _colors_fit(const Vector<Color> &p_colors, int p_vertex_count) {
    // For four vertices, 0, 1 or 4 colours pass, while 2, 3 or 5 do not.
    return p_colors.empty() || p_colors.size() == 1 || p_colors.size() == p_vertex_count;
}

void VisualServerCanvas::canvas_item_add_primitive(RID p_item, const Vector<Point2> &p_points,
                                                   const Vector<Color> &p_colors, const Vector<Point2> &p_uvs,
                                                   RID p_texture, float p_width, RID p_normal_map) {
    Item *canvas_item = canvas_item_owner.get(p_item);
    ERR_FAIL_COND(!canvas_item);
    // The renderer reads one colour and one texture coordinate per point: reject arrays it would
    // read past, and a primitive with nothing to draw.
    const int point_count = p_points.size();
    ERR_FAIL_COND(point_count == 0);
    ERR_FAIL_COND(!_colors_fit(p_colors, point_count));
    ERR_FAIL_COND(!p_uvs.empty() && p_uvs.size() != point_count);

    // Allocated after the last check has passed, so the early returns above have nothing to
    // release.
    Item::CommandPrimitive *prim = memnew(Item::CommandPrimitive);
    prim->texture = p_texture;
    prim->normal_map = p_normal_map;
    prim->points = p_points;
    prim->uvs = p_uvs;
    prim->colors = p_colors;
    prim->width = p_width;
    canvas_item->rect_dirty = true;
    canvas_item->commands.push_back(prim);
}

void VisualServerCanvas::canvas_item_add_polygon(RID p_item, const Vector<Point2> &p_points,
                                                 const Vector<Color> &p_colors, const Vector<Point2> &p_uvs,
                                                 RID p_texture, RID p_normal_map, bool p_antialiased) {
    Item *canvas_item = canvas_item_owner.get(p_item);
    ERR_FAIL_COND(!canvas_item);
    const int point_count = p_points.size();
    ERR_FAIL_COND(!_colors_fit(p_colors, point_count));
    ERR_FAIL_COND(!p_uvs.empty() && p_uvs.size() != point_count);

    // Turns the outline into index triples that refer to p_points. The points are stored
    // unchanged, so colours and texture coordinates still match them one to one.
    Vector<int> indices = Geometry::triangulate_polygon(p_points);
    ERR_FAIL_COND_MSG(indices.empty(), "Invalid polygon data, triangulation failed.");

    Item::CommandPolygon *polygon = memnew(Item::CommandPolygon);
    polygon->texture = p_texture;
    polygon->normal_map = p_normal_map;
    polygon->points = p_points;
    polygon->uvs = p_uvs;
    polygon->colors = p_colors;
    polygon->indices = indices;
    // Counts indices, not triangles or points: a quad split into two triangles has 4 points and a
    // count of 6.
    polygon->count = indices.size();
    polygon->antialiased = p_antialiased;
    polygon->antialiasing_use_indices = false;
    canvas_item->rect_dirty = true;
    canvas_item->commands.push_back(polygon);
}

void VisualServerCanvas::canvas_item_add_triangle_array(RID p_item, const Vector<int> &p_indices,
                                                        const Vector<Point2> &p_points, const Vector<Color> &p_colors,
                                                        const Vector<Point2> &p_uvs, const Vector<int> &p_bones,
                                                        const Vector<float> &p_weights, RID p_texture, int p_count,
                                                        RID p_normal_map, bool p_antialiased,
                                                        bool p_antialiasing_use_indices) {
    Item *canvas_item = canvas_item_owner.get(p_item);
    ERR_FAIL_COND(!canvas_item);

    const int vertex_count = p_points.size();
    ERR_FAIL_COND(vertex_count == 0);
    ERR_FAIL_COND(!p_colors.empty() && p_colors.size() != vertex_count && p_colors.size() != 1);
    ERR_FAIL_COND(!p_uvs.empty() && p_uvs.size() != vertex_count);
    // Bones and weights come four to a vertex, so 10 vertices need 40 of each, or none at all.
    ERR_FAIL_COND(!p_bones.empty() && p_bones.size() != vertex_count * 4);
    ERR_FAIL_COND(!p_weights.empty() && p_weights.size() != vertex_count * 4);

    const Vector<int> &indices = p_indices;
    // The renderer draws count_used indices (or vertices): never more than the arrays hold, and
    // every index names a vertex.
    ERR_FAIL_COND(p_count < -1);
    // 64 bits wide, because three times a large p_count does not fit an int: 1,000,000,000
    // triangles would need 3,000,000,000 indices. The wide value can then be compared with the
    // array size without wrapping.
    int64_t count_used;
    if (!indices.empty()) {
        ERR_FAIL_COND(indices.size() % 3 != 0);
        // p_count is in triangles and count_used in indices, with -1 meaning the whole array. From
        // 12 indices, a p_count of 2 uses the first 6; a p_count of 5 would need 15 and is
        // refused.
        count_used = p_count == -1 ? indices.size() : int64_t(p_count) * 3;
        ERR_FAIL_COND(count_used > indices.size());
        // Checks just the indices that will be drawn; entries beyond count_used may hold anything.
        for (int i = 0; i < count_used; i++) {
            ERR_FAIL_INDEX(indices[i], vertex_count);
        }
    } else {
        // Without indices the vertices themselves are taken in threes, so the same two rules apply
        // to the vertex count: 9 vertices allow a p_count of up to 3.
        ERR_FAIL_COND(vertex_count % 3 != 0);
        count_used = p_count == -1 ? vertex_count : int64_t(p_count) * 3;
        ERR_FAIL_COND(count_used > vertex_count);
    }

    Item::CommandPolygon *polygon = memnew(Item::CommandPolygon);
    polygon->texture = p_texture;
    polygon->normal_map = p_normal_map;
    polygon->points = p_points;
    polygon->uvs = p_uvs;
    polygon->colors = p_colors;
    polygon->bones = p_bones;
    polygon->weights = p_weights;
    polygon->indices = indices;
    // The cast cannot lose anything, since count_used was held to the size of an array above.
    polygon->count = int(count_used);
    polygon->antialiased = p_antialiased;
    polygon->antialiasing_use_indices = p_antialiasing_use_indices;
    canvas_item->rect_dirty = true;
    canvas_item->commands.push_back(polygon);
}

void VisualServerCanvas::canvas_item_add_mesh(RID p_item, const RID &p_mesh, const Transform2D &p_transform,
                                              const Color &p_modulate, RID p_texture, RID p_normal_map) {
    Item *canvas_item = canvas_item_owner.get(p_item);
    ERR_FAIL_COND(!canvas_item);
    Item::CommandMesh *m = memnew(Item::CommandMesh);
    m->mesh = p_mesh;
    m->texture = p_texture;
    m->normal_map = p_normal_map;
    m->transform = p_transform;
    m->modulate = p_modulate;
    canvas_item->commands.push_back(m);
}

void VisualServerCanvas::canvas_item_add_multimesh(RID p_item, RID p_mesh, RID p_texture, RID p_normal_map) {
    Item *canvas_item = canvas_item_owner.get(p_item);
    ERR_FAIL_COND(!canvas_item);
    Item::CommandMultiMesh *mm = memnew(Item::CommandMultiMesh);
    // Despite its name, p_mesh is stored as the RID of a multimesh.
    mm->multimesh = p_mesh;
    mm->texture = p_texture;
    mm->normal_map = p_normal_map;
    canvas_item->rect_dirty = true;
    canvas_item->commands.push_back(mm);
}

void VisualServerCanvas::canvas_item_add_particles(RID p_item, RID p_particles, RID p_texture, RID p_normal_map) {
    Item *canvas_item = canvas_item_owner.get(p_item);
    ERR_FAIL_COND(!canvas_item);
    Item::CommandParticles *part = memnew(Item::CommandParticles);
    part->particles = p_particles;
    part->texture = p_texture;
    part->normal_map = p_normal_map;
    // Processed at least once, so the bounds exist.
    VisualComponents::storage->particles_request_process(p_particles);
    canvas_item->rect_dirty = true;
    canvas_item->commands.push_back(part);
}

void VisualServerCanvas::canvas_item_add_set_transform(RID p_item, const Transform2D &p_transform) {
    Item *canvas_item = canvas_item_owner.get(p_item);
    ERR_FAIL_COND(!canvas_item);
    Item::CommandTransform *tr = memnew(Item::CommandTransform);
    // Kept as an entry in the command list and not as a setting of the item, so its place among
    // the drawing commands is preserved.
    tr->xform = p_transform;
    canvas_item->commands.push_back(tr);
}

void VisualServerCanvas::canvas_item_add_clip_ignore(RID p_item, bool p_ignore) {
    Item *canvas_item = canvas_item_owner.get(p_item);
    ERR_FAIL_COND(!canvas_item);
    Item::CommandClipIgnore *ci = memnew(Item::CommandClipIgnore);
    // Like the transform command, this takes its place in the order of the list, so it matters
    // when it is added.
    ci->ignore = p_ignore;
    canvas_item->commands.push_back(ci);
}

void VisualServerCanvas::canvas_item_set_sort_children_by_y(RID p_item, bool p_enable) {
    Item *canvas_item = canvas_item_owner.get(p_item);
    ERR_FAIL_COND(!canvas_item);
    canvas_item->sort_y = p_enable;
    // The item's own list may be out of date, and an enclosing item that sorts by y includes this
    // item's children just while the flag is on, so its count changes as well.
    _mark_ysort_dirty(canvas_item);
}

void VisualServerCanvas::canvas_item_set_z_index(RID p_item, int p_z) {
    // The gather uses the z value as an index into arrays with one slot per level, and an absolute
    // z index goes there without being clamped. This check is what keeps it within them.
    ERR_FAIL_COND(p_z < VisualServer::CANVAS_ITEM_Z_MIN || p_z > VisualServer::CANVAS_ITEM_Z_MAX);
    Item *canvas_item = canvas_item_owner.get(p_item);
    ERR_FAIL_COND(!canvas_item);
    canvas_item->z_index = p_z;
}

void VisualServerCanvas::canvas_item_set_z_as_relative_to_parent(RID p_item, bool p_enable) {
    Item *canvas_item = canvas_item_owner.get(p_item);
    ERR_FAIL_COND(!canvas_item);
    canvas_item->z_relative = p_enable;
}

void VisualServerCanvas::canvas_item_set_copy_to_backbuffer(RID p_item, bool p_enable, const Rect2 &p_rect) {
    Item *canvas_item = canvas_item_owner.get(p_item);
    ERR_FAIL_COND(!canvas_item);
    // Creates or deletes the record only when the state really changes, so a repeated enable keeps
    // the existing one and just updates its rectangle below.
    if (bool(canvas_item->copy_back_buffer != nullptr) != p_enable) {
        if (!p_enable) {
            memdelete(canvas_item->copy_back_buffer);
            canvas_item->copy_back_buffer = nullptr;
            return;
        }
        canvas_item->copy_back_buffer = memnew(RasterizerCanvas::Item::BackbufferCopy);
    }
    if (p_enable) {
        canvas_item->copy_back_buffer->rect = p_rect;
        // A zero rectangle stands for the whole screen area.
        canvas_item->copy_back_buffer->full = p_rect == Rect2();
    }
}

void VisualServerCanvas::canvas_item_attach_skeleton(RID p_item, RID p_skeleton) {
    Item *canvas_item = canvas_item_owner.get(p_item);
    ERR_FAIL_COND(!canvas_item);
    canvas_item->skeleton = p_skeleton;
}

void VisualServerCanvas::canvas_item_clear(RID p_item) {
    Item *canvas_item = canvas_item_owner.get(p_item);
    ERR_FAIL_COND(!canvas_item);
    canvas_item->clear();
}

void VisualServerCanvas::canvas_item_set_draw_index(RID p_item, int p_index) {
    Item *canvas_item = canvas_item_owner.get(p_item);
    ERR_FAIL_COND(!canvas_item);
    canvas_item->index = p_index;
    // The order is kept by whoever holds the child list, which is an item or a canvas. An
    // unattached item just keeps the number, and attaching it later sets the flag.
    if (Item *parent_item = canvas_item_owner.get(canvas_item->parent)) {
        parent_item->children_order_dirty = true;
        return;
    }
    if (Canvas *canvas = canvas_owner.get(canvas_item->parent)) {
        canvas->children_order_dirty = true;
    }
}

void VisualServerCanvas::canvas_item_set_material(RID p_item, RID p_material) {
    Item *canvas_item = canvas_item_owner.get(p_item);
    ERR_FAIL_COND(!canvas_item);
    canvas_item->material = p_material;
}

void VisualServerCanvas::canvas_item_set_use_parent_material(RID p_item, bool p_enable) {
    Item *canvas_item = canvas_item_owner.get(p_item);
    ERR_FAIL_COND(!canvas_item);
    // Only a flag is stored. The item whose material applies is found anew in each gather, so it
    // follows later changes of parent.
    canvas_item->use_parent_material = p_enable;
}

// -- Canvas lights ----------------------------------------------------------------------------------

RID VisualServerCanvas::canvas_light_create() {
    RasterizerCanvas::Light *clight = memnew(RasterizerCanvas::Light);
    // Each light has a counterpart inside the renderer, made here and released together with the
    // light in free().
    clight->light_internal = VisualComponents::canvas_renderer->light_internal_create();
    return canvas_light_owner.make(clight);
}

void VisualServerCanvas::canvas_light_attach_to_canvas(RID p_light, RID p_canvas) {
    RasterizerCanvas::Light *clight = canvas_light_owner.get(p_light);
    ERR_FAIL_COND(!clight);
    // Leaving the old canvas comes first, so a light is never in the set of two canvases.
    if (Canvas *old_canvas = canvas_owner.get(clight->canvas)) {
        old_canvas->lights.erase(clight);
    }
    // Cleared before the new canvas is checked: if p_canvas turns out to be unknown, the light is
    // left detached and does not keep a link to a canvas whose set no longer holds it.
    clight->canvas = RID();
    if (!p_canvas.is_valid()) {
        return;
    }
    Canvas *canvas = canvas_owner.get(p_canvas);
    ERR_FAIL_COND(!canvas);
    clight->canvas = p_canvas;
    // The light stores the canvas RID and the canvas stores a pointer to the light. Both must be
    // undone together, or the canvas would be left with a pointer to a freed light.
    canvas->lights.insert(clight);
}

// Writes one method per use: look up the light, refuse an unknown RID, assign one field. Setters
// that take two values, check a range or manage a resource are written out in full below.
#define CANVAS_LIGHT_SETTER(m_name, m_type, m_field)                                                                   \
    void VisualServerCanvas::m_name(RID p_light, m_type p_value) {                                                     \
        RasterizerCanvas::Light *clight = canvas_light_owner.get(p_light);                                             \
        ERR_FAIL_COND(!clight);                                                                                        \
        clight->m_field = p_value;                                                                                     \
    }

CANVAS_LIGHT_SETTER(canvas_light_set_enabled, bool, enabled)
CANVAS_LIGHT_SETTER(canvas_light_set_scale, float, scale)
CANVAS_LIGHT_SETTER(canvas_light_set_transform, const Transform2D &, transform)
CANVAS_LIGHT_SETTER(canvas_light_set_texture, RID, texture)
CANVAS_LIGHT_SETTER(canvas_light_set_texture_offset, const Vector2 &, texture_offset)
CANVAS_LIGHT_SETTER(canvas_light_set_color, const Color &, color)
CANVAS_LIGHT_SETTER(canvas_light_set_height, float, height)
CANVAS_LIGHT_SETTER(canvas_light_set_energy, float, energy)
CANVAS_LIGHT_SETTER(canvas_light_set_item_cull_mask, int, item_cull_mask)
CANVAS_LIGHT_SETTER(canvas_light_set_item_shadow_cull_mask, int, item_shadow_cull_mask)
CANVAS_LIGHT_SETTER(canvas_light_set_mode, VisualServer::CanvasLightMode, mode)
CANVAS_LIGHT_SETTER(canvas_light_set_shadow_filter, VisualServer::CanvasLightShadowFilter, shadow_filter)
CANVAS_LIGHT_SETTER(canvas_light_set_shadow_color, const Color &, shadow_color)
CANVAS_LIGHT_SETTER(canvas_light_set_shadow_smooth, float, shadow_smooth)

#undef CANVAS_LIGHT_SETTER

void VisualServerCanvas::canvas_light_set_z_range(RID p_light, int p_min_z, int p_max_z) {
    RasterizerCanvas::Light *clight = canvas_light_owner.get(p_light);
    ERR_FAIL_COND(!clight);
    // Both ends are inclusive when _light_mask_canvas_items compares them, so a minimum above the
    // maximum matches no item.
    clight->z_min = p_min_z;
    clight->z_max = p_max_z;
}

void VisualServerCanvas::canvas_light_set_layer_range(RID p_light, int p_min_layer, int p_max_layer) {
    RasterizerCanvas::Light *clight = canvas_light_owner.get(p_light);
    ERR_FAIL_COND(!clight);
    // Tested in the same inclusive way, but against the layer passed to render_canvas.
    clight->layer_min = p_min_layer;
    clight->layer_max = p_max_layer;
}

void VisualServerCanvas::canvas_light_set_shadow_enabled(RID p_light, bool p_enabled) {
    RasterizerCanvas::Light *clight = canvas_light_owner.get(p_light);
    ERR_FAIL_COND(!clight);
    // Whether the buffer RID is valid is itself the record of shadows being on; there is no
    // separate flag. Asking for the current state again does nothing, so no buffer is created
    // twice.
    if (clight->shadow_buffer.is_valid() == p_enabled) {
        return;
    }
    if (p_enabled) {
        clight->shadow_buffer =
            VisualComponents::storage->canvas_light_shadow_buffer_create(clight->shadow_buffer_size);
    } else {
        VisualComponents::storage->free(clight->shadow_buffer);
        // The RID has to be emptied as well, because free() and the size setter take a valid one
        // to mean that a buffer still exists.
        clight->shadow_buffer = RID();
    }
}

void VisualServerCanvas::canvas_light_set_shadow_buffer_size(RID p_light, int p_size) {
    ERR_FAIL_COND(p_size < 32 || p_size > 16384);
    RasterizerCanvas::Light *clight = canvas_light_owner.get(p_light);
    ERR_FAIL_COND(!clight);
    // Sizes are rounded to a power of two before they are compared. 1000 and then 1020 both become
    // 1024, so the second call returns without touching the buffer.
    const int new_size = next_power_of_2(p_size);
    if (new_size == clight->shadow_buffer_size) {
        return;
    }
    clight->shadow_buffer_size = new_size;
    // An existing buffer is replaced by one of the new size. With shadows off, only the number is
    // kept, and canvas_light_set_shadow_enabled uses it later.
    if (clight->shadow_buffer.is_valid()) {
        VisualComponents::storage->free(clight->shadow_buffer);
        clight->shadow_buffer =
            VisualComponents::storage->canvas_light_shadow_buffer_create(clight->shadow_buffer_size);
    }
}

void VisualServerCanvas::canvas_light_set_shadow_gradient_length(RID p_light, float p_length) {
    ERR_FAIL_COND(p_length < 0);
    RasterizerCanvas::Light *clight = canvas_light_owner.get(p_light);
    ERR_FAIL_COND(!clight);
    clight->shadow_gradient_length = p_length;
}

// -- Light occluders --------------------------------------------------------------------------------

RID VisualServerCanvas::canvas_light_occluder_create() {
    return canvas_light_occluder_owner.make(memnew(RasterizerCanvas::LightOccluderInstance));
}

void VisualServerCanvas::canvas_light_occluder_attach_to_canvas(RID p_occluder, RID p_canvas) {
    RasterizerCanvas::LightOccluderInstance *occluder = canvas_light_occluder_owner.get(p_occluder);
    ERR_FAIL_COND(!occluder);
    // The same sequence as for lights: leave the old canvas, clear the link, then join the new
    // one, so that a failed lookup leaves the occluder detached.
    if (Canvas *old_canvas = canvas_owner.get(occluder->canvas)) {
        old_canvas->occluders.erase(occluder);
    }
    occluder->canvas = RID();
    if (!p_canvas.is_valid()) {
        return;
    }
    Canvas *canvas = canvas_owner.get(p_canvas);
    ERR_FAIL_COND(!canvas);
    occluder->canvas = p_canvas;
    canvas->occluders.insert(occluder);
}

void VisualServerCanvas::canvas_light_occluder_set_enabled(RID p_occluder, bool p_enabled) {
    RasterizerCanvas::LightOccluderInstance *occluder = canvas_light_occluder_owner.get(p_occluder);
    ERR_FAIL_COND(!occluder);
    occluder->enabled = p_enabled;
}

void VisualServerCanvas::canvas_light_occluder_set_polygon(RID p_occluder, RID p_polygon) {
    RasterizerCanvas::LightOccluderInstance *occluder = canvas_light_occluder_owner.get(p_occluder);
    ERR_FAIL_COND(!occluder);
    // The old polygon must forget this occluder, or its later shape changes would still overwrite
    // the cached values here.
    if (LightOccluderPolygon *old_polygon = canvas_light_occluder_polygon_owner.get(occluder->polygon)) {
        old_polygon->owners.erase(occluder);
    }
    occluder->polygon = RID();
    occluder->polygon_buffer = RID();
    if (!p_polygon.is_valid()) {
        return;
    }
    LightOccluderPolygon *occluder_poly = canvas_light_occluder_polygon_owner.get(p_polygon);
    ERR_FAIL_COND(!occluder_poly);
    occluder->polygon = p_polygon;
    // The occluder keeps copies of the polygon's buffer RID, bounds and cull mode. Bounds and cull
    // mode can change later, and the polygon's setters then write them to each registered owner.
    occluder->polygon_buffer = occluder_poly->occluder;
    occluder->aabb_cache = occluder_poly->aabb;
    occluder->cull_cache = occluder_poly->cull_mode;
    // Without this entry the occluder would miss later updates, and free() could not clear its
    // links when the polygon goes away.
    occluder_poly->owners.insert(occluder);
}

void VisualServerCanvas::canvas_light_occluder_set_transform(RID p_occluder, const Transform2D &p_xform) {
    RasterizerCanvas::LightOccluderInstance *occluder = canvas_light_occluder_owner.get(p_occluder);
    ERR_FAIL_COND(!occluder);
    occluder->xform = p_xform;
}

void VisualServerCanvas::canvas_light_occluder_set_light_mask(RID p_occluder, int p_mask) {
    RasterizerCanvas::LightOccluderInstance *occluder = canvas_light_occluder_owner.get(p_occluder);
    ERR_FAIL_COND(!occluder);
    occluder->light_mask = p_mask;
}

// -- Occluder polygons ------------------------------------------------------------------------------

RID VisualServerCanvas::canvas_occluder_polygon_create() {
    LightOccluderPolygon *occluder_poly = memnew(LightOccluderPolygon);
    // The storage-side occluder belongs to the polygon. The instances that use the polygon share
    // this RID and do not release it.
    occluder_poly->occluder = VisualComponents::storage->canvas_light_occluder_create();
    return canvas_light_occluder_polygon_owner.make(occluder_poly);
}

void VisualServerCanvas::canvas_occluder_polygon_set_shape(RID p_occluder_polygon, const PoolVector<Vector2> &p_shape,
                                                           bool p_closed) {
    // Too few points to form an outline, so they are passed on as a line list: none or two points
    // are accepted there, and a single one is refused for being odd.
    if (p_shape.size() < 3) {
        canvas_occluder_polygon_set_shape_as_lines(p_occluder_polygon, p_shape);
        return;
    }
    PoolVector<Vector2> lines;
    const int lc = p_shape.size() * 2;
    // Each segment stores both of its ends. Four points give 4 segments and 8 entries when closed,
    // or 3 segments and 6 entries when open.
    ERR_FAIL_COND(lines.resize(lc - (p_closed ? 0 : 2)) != OK);
    {
        // The inner braces end the read and write access before the finished array is passed on
        // below.
        PoolVector<Vector2>::Write w = lines.write();
        PoolVector<Vector2>::Read r = p_shape.read();
        const int max = lc / 2;
        if (!p_closed) {
            for (int i = 0; i < max - 1; i++) {
                w[i * 2 + 0] = r[i];
                w[i * 2 + 1] = r[i + 1];
            }
        } else {
            for (int i = 0; i < max; i++) {
                w[i * 2 + 0] = r[i];
                // The remainder leads the last point back to the first: for i = 3 of 4 points the
                // segment ends at r[0].
                w[i * 2 + 1] = r[(i + 1) % max];
            }
        }
    }
    canvas_occluder_polygon_set_shape_as_lines(p_occluder_polygon, lines);
}

void VisualServerCanvas::canvas_occluder_polygon_set_shape_as_lines(RID p_occluder_polygon,
                                                                    const PoolVector<Vector2> &p_shape) {
    LightOccluderPolygon *occluder_poly = canvas_light_occluder_polygon_owner.get(p_occluder_polygon);
    ERR_FAIL_COND(!occluder_poly);
    // The list is read in pairs, so an odd count would leave a segment with just one end.
    ERR_FAIL_COND(p_shape.size() & 1);

    const int lc = p_shape.size();
    occluder_poly->aabb = Rect2();
    {
        PoolVector<Vector2>::Read r = p_shape.read();
        for (int i = 0; i < lc; i++) {
            if (i == 0) {
                // The box starts at the first point and not at the zero rectangle, which would
                // always pull the origin into it. The points (10,10) and (20,30) give position
                // (10,10) and size (10,20). An empty shape leaves the zero rectangle.
                occluder_poly->aabb.position = r[i];
            } else {
                occluder_poly->aabb.expand_to(r[i]);
            }
        }
    }
    VisualComponents::storage->canvas_light_occluder_set_polylines(occluder_poly->occluder, p_shape);
    // Instances hold their own copy of the bounds, so each one using this polygon has to be
    // brought up to date.
    for (Set<RasterizerCanvas::LightOccluderInstance *>::Element *e = occluder_poly->owners.front(); e; e = e->next()) {
        e->get()->aabb_cache = occluder_poly->aabb;
    }
}

void VisualServerCanvas::canvas_occluder_polygon_set_cull_mode(RID p_occluder_polygon,
                                                               VisualServer::CanvasOccluderPolygonCullMode p_mode) {
    LightOccluderPolygon *occluder_poly = canvas_light_occluder_polygon_owner.get(p_occluder_polygon);
    ERR_FAIL_COND(!occluder_poly);
    occluder_poly->cull_mode = p_mode;
    for (Set<RasterizerCanvas::LightOccluderInstance *>::Element *e = occluder_poly->owners.front(); e; e = e->next()) {
        e->get()->cull_cache = p_mode;
    }
}

// -- Free -------------------------------------------------------------------------------------------

bool VisualServerCanvas::free(RID p_rid) {
    if (p_rid.is_null()) {
        return false;
    }

    // The kind of object is found by asking the tables one after the other. Each branch first
    // undoes the links other objects hold to it, then releases it and returns true.
    if (Canvas *canvas = canvas_owner.get(p_rid)) {
        // Leave every viewport. An entry that no longer matches a viewport's map is dropped, so
        // the canvas is always freed whole and no viewport keeps a pointer to it.
        while (canvas->viewports.size()) {
            // Copied by value, because the set entry it comes from is erased in the next
            // statement.
            const RID viewport_rid = canvas->viewports.front()->get();
            canvas->viewports.erase(viewport_rid);
            VisualServerViewport::Viewport *vp = VisualComponents::viewport->viewport_owner.get(viewport_rid);
            if (vp) {
                vp->canvas_map.erase(p_rid);
            }
        }
        for (int i = 0; i < canvas->child_items.size(); i++) {
            // Items survive their canvas. They lose their parent and can be attached elsewhere,
            // and the same holds for the lights and occluders below.
            canvas->child_items[i].item->parent = RID();
        }
        for (Set<RasterizerCanvas::Light *>::Element *e = canvas->lights.front(); e; e = e->next()) {
            e->get()->canvas = RID();
        }
        for (Set<RasterizerCanvas::LightOccluderInstance *>::Element *e = canvas->occluders.front(); e; e = e->next()) {
            e->get()->canvas = RID();
        }
        canvas_owner.free(p_rid);
        return true;
    }

    if (Item *canvas_item = canvas_item_owner.get(p_rid)) {
        if (canvas_item->parent.is_valid()) {
            if (Canvas *canvas = canvas_owner.get(canvas_item->parent)) {
                // Needs the item to be alive still, as the child entry is found by its pointer;
                // the release comes last for that reason.
                canvas->erase_item(canvas_item);
            } else if (Item *item_owner = canvas_item_owner.get(canvas_item->parent)) {
                item_owner->child_items.erase(canvas_item);
                _mark_parent_ysort_dirty(canvas_item_owner, item_owner);
            }
        }
        for (int i = 0; i < canvas_item->child_items.size(); i++) {
            // Children are cut loose and not freed with their parent; each still has its own RID
            // to be freed by.
            canvas_item->child_items[i]->parent = RID();
        }
        canvas_item_owner.free(p_rid);
        return true;
    }

    if (RasterizerCanvas::Light *canvas_light = canvas_light_owner.get(p_rid)) {
        if (Canvas *canvas = canvas_owner.get(canvas_light->canvas)) {
            canvas->lights.erase(canvas_light);
        }
        // There is a buffer to release only while shadows are switched on.
        if (canvas_light->shadow_buffer.is_valid()) {
            VisualComponents::storage->free(canvas_light->shadow_buffer);
        }
        VisualComponents::canvas_renderer->light_internal_free(canvas_light->light_internal);
        canvas_light_owner.free(p_rid);
        return true;
    }

    if (RasterizerCanvas::LightOccluderInstance *occluder = canvas_light_occluder_owner.get(p_rid)) {
        if (LightOccluderPolygon *occluder_poly = canvas_light_occluder_polygon_owner.get(occluder->polygon)) {
            // The polygon keeps plain pointers to its occluders and would otherwise write its next
            // shape change to a freed one.
            occluder_poly->owners.erase(occluder);
        }
        if (Canvas *canvas = canvas_owner.get(occluder->canvas)) {
            canvas->occluders.erase(occluder);
        }
        canvas_light_occluder_owner.free(p_rid);
        return true;
    }

    if (LightOccluderPolygon *occluder_poly = canvas_light_occluder_polygon_owner.get(p_rid)) {
        VisualComponents::storage->free(occluder_poly->occluder);
        // Takes the first owner and erases it until none is left, so no iterator has to survive an
        // erase. The occluders stay alive without a polygon.
        while (occluder_poly->owners.size()) {
            RasterizerCanvas::LightOccluderInstance *owner = occluder_poly->owners.front()->get();
            owner->polygon = RID();
            owner->polygon_buffer = RID();
            occluder_poly->owners.erase(owner);
        }
        canvas_light_occluder_polygon_owner.free(p_rid);
        return true;
    }

    // Reached when none of the five tables knows the RID.
    return false;
}

// -- Construction -----------------------------------------------------------------------------------

VisualServerCanvas::VisualServerCanvas() {
    // One head and one tail per z level, used by _render_item_subtree, which resets them on each
    // call. They are kept for the life of the server so that drawing mirrored items needs no
    // allocation of its own.
    z_list = memnew_arr(RasterizerCanvas::Item *, Z_RANGE);
    z_last_list = memnew_arr(RasterizerCanvas::Item *, Z_RANGE);
}

VisualServerCanvas::~VisualServerCanvas() {
    memdelete_arr(z_list);
    memdelete_arr(z_last_list);
}

// -- Rendering traversal ----------------------------------------------------------------------------

namespace {

// Y order; items on the same line keep their gathering order.
struct ItemYSort {
    bool operator()(const VisualServerCanvas::Item *p_left, const VisualServerCanvas::Item *p_right) const {
        const real_t ly = p_left->ysort_pos.y;
        const real_t ry = p_right->ysort_pos.y;
        // The tolerance grows with the coordinate: 0.00001 near zero and 0.01 at y = 1000, so 1000
        // and 1000.005 count as the same line. This keeps rounding noise from the transforms from
        // making such items change places.
        if (ly == ry || Math::abs(ly - ry) < MAX(real_t(0.00001), real_t(0.00001) * Math::abs(ly))) {
            // The index was given out while gathering and is unique within one list, so a tie
            // always has the same winner.
            return p_left->ysort_index < p_right->ysort_index;
        }
        return ly < ry;
    }
};

struct ChildItemIndexSort {
    // Whole entries are sorted, not item pointers, so each mirroring offset travels with its item.
    bool operator()(const VisualServerCanvas::Canvas::ChildItem &p_left,
                    const VisualServerCanvas::Canvas::ChildItem &p_right) const {
        return p_left.item->index < p_right.item->index;
    }
};

// Every visible child of p_item and, through children that sort by y, their visible descendants:
// counted when r_items is null, else stored from *r_index on.
void _gather_ysort_items(VisualServerCanvas::Item *p_item, const Transform2D &p_transform,
                         VisualServerCanvas::Item *p_material_owner, const Color &p_modulate,
                         VisualServerCanvas::Item **r_items, int &r_index) {
    // The same walk serves for counting and for storing. Both passes skip the same children, and
    // for that reason the count from the first fits the list filled by the second.
    const int child_item_count = p_item->child_items.size();
    VisualServerCanvas::Item **child_items = p_item->child_items.ptrw();
    for (int i = 0; i < child_item_count; i++) {
        VisualServerCanvas::Item *child = child_items[i];
        // A hidden child is left out together with everything below it.
        if (!child->visible) {
            continue;
        }
        if (r_items) {
            r_items[r_index] = child;
            child->ysort_modulate = p_modulate;
            child->ysort_xform = p_transform;
            // The child's origin in the space of the item that started the walk. If a sorting
            // child sits at (0,100) and its own child at (0,-20), the grandchild gets (0,80) and
            // comes before an item at y = 90.
            child->ysort_pos = p_transform.xform(child->xform.elements[2]);
            child->material_owner = child->use_parent_material ? p_material_owner : nullptr;
            child->ysort_index = r_index;
        }
        // Advanced in both passes; when counting, this is the whole result.
        r_index++;
        if (child->sort_y) {
            _gather_ysort_items(child, p_transform * child->xform,
                                child->use_parent_material ? p_material_owner : child, p_modulate * child->modulate,
                                r_items, r_index);
        }
    }
}

// Rounds each number of the rectangle to the nearest integer, halves away from zero.
Rect2 _round_rect(const Rect2 &p_rect) {
    return Rect2(Math::round(p_rect.position.x), Math::round(p_rect.position.y), Math::round(p_rect.size.x),
                 Math::round(p_rect.size.y));
}

// The overlap of two rectangles; the zero rectangle when they do not overlap (touching is not).
Rect2 _clip_rect(const Rect2 &p_a, const Rect2 &p_b) {
    if (!p_a.intersects(p_b)) {
        return Rect2();
    }
    return p_a.clip(p_b);
}

} // namespace

void VisualServerCanvas::_gather_canvas_item(Item *p_item, const Transform2D &p_transform, const Rect2 &p_clip_rect,
                                             const Color &p_modulate, int p_z, RasterizerCanvas::Item **r_z_heads,
                                             RasterizerCanvas::Item **r_z_tails, Item *p_clip_owner,
                                             Item *p_material_owner) {
    // Visits one item and its subtree in drawing order: children marked as behind, then the item,
    // then the other children. Appending to the z lists in this order means that later entries of
    // a level are drawn over earlier ones.
    Item *ci = p_item;
    if (!ci->visible) {
        return;
    }
    if (ci->children_order_dirty) {
        // Sorted here and not when the index is set, so many changes between two renders cost a
        // single sort.
        ci->child_items.sort_custom<ItemIndexSort>();
        ci->children_order_dirty = false;
    }

    const Rect2 rect = ci->get_rect();
    const Transform2D xform = p_transform * ci->xform;
    Rect2 global_rect = xform.xform(rect);
    // Shifts the bounds by the clip rectangle's origin so that the two can be compared. The shift
    // is taken out again where global_rect_cache is stored.
    global_rect.position += p_clip_rect.position;

    if (ci->use_parent_material && p_material_owner) {
        // Set when the material comes from an ancestor. In the other branch the item uses its own,
        // marked by null, and becomes the source for its descendants.
        ci->material_owner = p_material_owner;
    } else {
        p_material_owner = ci;
        ci->material_owner = nullptr;
    }

    const Color modulate(ci->modulate.r * p_modulate.r, ci->modulate.g * p_modulate.g, ci->modulate.b * p_modulate.b,
                         ci->modulate.a * p_modulate.a);
    // Leaving here drops the children too, since their alpha would be multiplied by this one. An
    // item at 0.05 below a parent at 0.1 gets 0.005 and is skipped with its whole subtree.
    if (modulate.a < 0.007f) {
        return;
    }

    Item **child_items = ci->child_items.ptrw();
    int child_item_count = ci->child_items.size();

    if (ci->clip) {
        // Nested clips narrow each other. With the enclosing clip at (0,0) sized 100 by 100 and
        // this item at (50,50) of the same size, what remains is (50,50) sized 50 by 50.
        ci->final_clip_rect = p_clip_owner ? _clip_rect(p_clip_owner->final_clip_rect, global_rect) : global_rect;
        ci->final_clip_rect = _round_rect(ci->final_clip_rect);
        ci->final_clip_owner = ci;
    } else {
        // An item that does not clip hands on the nearest clipping ancestor, or null when there is
        // none.
        ci->final_clip_owner = p_clip_owner;
    }

    // The y-sorted list lives for this visit only.
    Vector<Item *> ysorted;
    if (ci->sort_y) {
        // The counting walk is repeated only after a change; the filling walk below runs on each
        // visit, because it also refreshes positions, transforms and colours.
        if (ci->ysort_children_count == -1) {
            ci->ysort_children_count = 0;
            _gather_ysort_items(ci, Transform2D(), p_material_owner, Color(1, 1, 1, 1), nullptr,
                                ci->ysort_children_count);
        }
        if (ysorted.resize(ci->ysort_children_count) != OK) {
            return;
        }
        int filled = 0;
        _gather_ysort_items(ci, Transform2D(), p_material_owner, Color(1, 1, 1, 1), ysorted.ptrw(), filled);
        ysorted.sort_custom<ItemYSort>();
        // From here on, the sorted list stands in for the direct children, so descendants of
        // nested sorting items are ordered together with them.
        child_items = ysorted.ptrw();
        child_item_count = ysorted.size();
    }

    if (ci->z_relative) {
        // Relative levels add up: below a level of 5, an index of 3 gives 8, while an absolute 3
        // stays 3. The clamp is needed because the sum can leave the range even though each index
        // alone lies within it.
        p_z = CLAMP(p_z + ci->z_index, int(VisualServer::CANVAS_ITEM_Z_MIN), int(VisualServer::CANVAS_ITEM_Z_MAX));
    } else {
        p_z = ci->z_index;
    }

    // Children drawn behind the item (p_behind), or in front of it. In a y-sorted list an item that
    // sorts by y itself stands for its descendants, which the list already holds.
    auto gather_children = [&](bool p_behind) {
        for (int i = 0; i < child_item_count; i++) {
            Item *child = child_items[i];
            if (child->behind != p_behind) {
                continue;
            }
            Item *clip_owner = static_cast<Item *>(ci->final_clip_owner);
            if (!ci->sort_y) {
                _gather_canvas_item(child, xform, p_clip_rect, modulate, p_z, r_z_heads, r_z_tails, clip_owner,
                                    p_material_owner);
            } else if (!child->sort_y) {
                // The list is flat, so the transforms and colours of the sorting items in between
                // would be lost. ysort_xform and ysort_modulate carry them from the gathering
                // walk, and the material source comes from there as well.
                _gather_canvas_item(child, xform * child->ysort_xform, p_clip_rect, modulate * child->ysort_modulate,
                                    p_z, r_z_heads, r_z_tails, clip_owner, static_cast<Item *>(child->material_owner));
            }
        }
    };
    gather_children(true);

    if (ci->copy_back_buffer) {
        ci->copy_back_buffer->screen_rect = _clip_rect(xform.xform(ci->copy_back_buffer->rect), p_clip_rect);
    }

    if (ci->update_when_visible) {
        VisualServerRaster::redraw_requests[0]++; // visible and asking to be drawn again
    }

    // An item is listed if it has something to draw inside the clip area, or if it needs a back
    // buffer copy. This decides about the item alone; its children are visited either way, as they
    // can lie outside its bounds.
    if ((!ci->commands.empty() && p_clip_rect.intersects(global_rect, true)) || ci->copy_back_buffer) {
        ci->final_transform = xform;
        // The self colour is applied here and not in the value passed to the children, so it tints
        // this item alone.
        ci->final_modulate = Color(modulate.r * ci->self_modulate.r, modulate.g * ci->self_modulate.g,
                                   modulate.b * ci->self_modulate.b, modulate.a * ci->self_modulate.a);
        ci->global_rect_cache = global_rect;
        ci->global_rect_cache.position -= p_clip_rect.position;
        // Reset on each gather, because _light_mask_canvas_items only ever sets it.
        ci->light_masked = false;

        // Moves the level into array range: the lowest allowed z gives slot 0.
        const int zidx = p_z - VisualServer::CANVAS_ITEM_Z_MIN;
        // The tail pointer lets an item join the end of its level without walking the list, which
        // keeps the drawing order.
        if (r_z_tails[zidx]) {
            r_z_tails[zidx]->next = ci;
        } else {
            r_z_heads[zidx] = ci;
        }
        r_z_tails[zidx] = ci;
        // Cuts the link left over from an earlier gather. Since an item has a single next pointer,
        // it can be in one list at a time, and a list must be rendered before its items are
        // gathered again.
        ci->next = nullptr;
    }

    gather_children(false);
}

void VisualServerCanvas::_render_item_subtree(Item *p_item, const Transform2D &p_transform, const Rect2 &p_clip_rect,
                                              const Color &p_modulate, RasterizerCanvas::Light *p_lights) {
    // The arrays are shared between calls, so the lists of the previous call have to be dropped
    // first.
    for (int i = 0; i < Z_RANGE; i++) {
        z_list[i] = nullptr;
        z_last_list[i] = nullptr;
    }
    // Starts with white because the canvas colour in p_modulate goes to the renderer separately;
    // using it here too would apply it twice.
    _gather_canvas_item(p_item, p_transform, p_clip_rect, Color(1, 1, 1, 1), 0, z_list, z_last_list, nullptr, nullptr);
    RasterizerCanvas *renderer = VisualComponents::canvas_renderer;
    renderer->canvas_render_items_begin(p_modulate, p_lights, p_transform);
    // Slot 0 is the lowest z, so higher levels are drawn over lower ones.
    for (int i = 0; i < Z_RANGE; i++) {
        if (!z_list[i]) {
            continue;
        }
        renderer->canvas_render_items(z_list[i], VisualServer::CANVAS_ITEM_Z_MIN + i, p_modulate, p_lights,
                                      p_transform);
    }
    renderer->canvas_render_items_end();
}

// Draws one canvas, in one of two ways. Without mirroring, its items share one set of z lists.
// With at least one mirrored child, each child is gathered and drawn on its own, so z levels then
// order items within a child's tree and not between children.
void VisualServerCanvas::render_canvas(Canvas *p_canvas, const Transform2D &p_transform,
                                       RasterizerCanvas::Light *p_lights, RasterizerCanvas::Light *p_masked_lights,
                                       const Rect2 &p_clip_rect, int p_canvas_layer) {
    RasterizerCanvas *renderer = VisualComponents::canvas_renderer;
    // Must be paired with canvas_end on each way out of this method, including the early returns.
    renderer->canvas_begin();

    if (p_canvas->children_order_dirty) {
        p_canvas->child_items.sort_custom<ChildItemIndexSort>();
        p_canvas->children_order_dirty = false;
    }

    const int l = p_canvas->child_items.size();
    // Taken after the sort, which may move the array's storage.
    const Canvas::ChildItem *ci = p_canvas->child_items.ptr();

    bool has_mirror = false;
    for (int i = 0; i < l; i++) {
        if (ci[i].mirror.x || ci[i].mirror.y) {
            has_mirror = true;
            break;
        }
    }

    if (has_mirror) {
        // Each mirrored item is drawn again at its offsets; mask lights mark nothing here.
        for (int i = 0; i < l; i++) {
            const Canvas::ChildItem &ci2 = ci[i];
            // Each pass is gathered and drawn before the next one starts, because the passes reuse
            // the same items and their next pointers.
            _render_item_subtree(ci2.item, p_transform, p_clip_rect, p_canvas->modulate, p_lights);
            if (ci2.mirror.x != 0) {
                const Transform2D xform2 = p_transform * Transform2D(0, Vector2(ci2.mirror.x, 0));
                _render_item_subtree(ci2.item, xform2, p_clip_rect, p_canvas->modulate, p_lights);
            }
            if (ci2.mirror.y != 0) {
                const Transform2D xform2 = p_transform * Transform2D(0, Vector2(0, ci2.mirror.y));
                _render_item_subtree(ci2.item, xform2, p_clip_rect, p_canvas->modulate, p_lights);
            }
            // The diagonal copy completes the block: a mirror of (100,50) draws the item at its
            // own place and moved by (100,0), (0,50) and (100,50).
            if (ci2.mirror.y != 0 && ci2.mirror.x != 0) {
                const Transform2D xform2 = p_transform * Transform2D(0, ci2.mirror);
                _render_item_subtree(ci2.item, xform2, p_clip_rect, p_canvas->modulate, p_lights);
            }
        }
        renderer->canvas_end();
        return;
    }

    // Z levels of this call of its own.
    Vector<RasterizerCanvas::Item *> heads;
    Vector<RasterizerCanvas::Item *> tails;
    // If memory runs out, this canvas is left undrawn, but the renderer's begin is still closed.
    if (heads.resize(Z_RANGE) != OK || tails.resize(Z_RANGE) != OK) {
        renderer->canvas_end();
        return;
    }
    RasterizerCanvas::Item **z_heads = heads.ptrw();
    RasterizerCanvas::Item **z_tails = tails.ptrw();
    // The gather takes a null tail to mean an empty level, so the slots need a defined start
    // value.
    for (int i = 0; i < Z_RANGE; i++) {
        z_heads[i] = nullptr;
        z_tails[i] = nullptr;
    }
    for (int i = 0; i < l; i++) {
        // The children go into the same lists one after the other, so within a level a later child
        // is drawn over an earlier one.
        _gather_canvas_item(ci[i].item, p_transform, p_clip_rect, Color(1, 1, 1, 1), 0, z_heads, z_tails, nullptr,
                            nullptr);
    }

    renderer->canvas_render_items_begin(p_canvas->modulate, p_lights, p_transform);
    for (int i = 0; i < Z_RANGE; i++) {
        if (!z_heads[i]) {
            continue;
        }
        const int z = VisualServer::CANVAS_ITEM_Z_MIN + i;
        // Marks the items before their list is handed over, so that the renderer gets them with
        // light_masked already settled.
        if (p_masked_lights) {
            _light_mask_canvas_items(z, z_heads[i], p_masked_lights, p_canvas_layer);
        }
        renderer->canvas_render_items(z_heads[i], z, p_canvas->modulate, p_lights, p_transform);
    }
    renderer->canvas_render_items_end();
    renderer->canvas_end();
}

void VisualServerCanvas::_light_mask_canvas_items(int p_z, RasterizerCanvas::Item *p_canvas_item,
                                                  RasterizerCanvas::Light *p_masked_lights, int p_canvas_layer) {
    // Tests each item of one level against each light in the mask chain. One matching light is
    // enough to set the flag, and further matches change nothing.
    for (RasterizerCanvas::Item *ci = p_canvas_item; ci; ci = ci->next) {
        for (RasterizerCanvas::Light *light = p_masked_lights; light; light = light->mask_next) {
            // Layer, mask bits, z level and area must all match. Both ranges include their ends,
            // so a light with z_min 0 and z_max 5 still reaches an item at 5.
            if (p_canvas_layer >= light->layer_min && p_canvas_layer <= light->layer_max &&
                (ci->light_mask & light->item_cull_mask) && p_z >= light->z_min && p_z <= light->z_max &&
                ci->global_rect_cache.intersects_transformed_rect(light->transform_cache, light->rect_cache)) {
                ci->light_masked = true;
            }
        }
    }
}
