/*
 * Blends child animation nodes by where a 2D point, read from the tree on each pass, falls among
 * their positions. Interpolated mode weights the corners of one triangle; the other modes play the
 * nearest point and remember it, with its length, in two tree parameters. Triangles store slot
 * numbers, so inserting or removing a point renumbers them. With automatic triangles, adding or
 * moving a point marks the list dirty and queues _update_triangles; process, add_triangle and
 * get_triangle_point run a pending update first. Changes of the child nodes are passed upward
 * through tree_changed.
 */
#include "scene/animation/animation_blend_space_2d.h"

// Sections:
//   parameters, properties, children
//   blend points
//   triangles
//   processing
//   bindings

#include "core/math/delaunay.h"
#include "core/object/class_db.h"

// -- Parameters, properties, children --------------------------------------------------------------

void AnimationNodeBlendSpace2D::get_parameter_list(List<PropertyInfo> *r_list) const {
    r_list->push_back(PropertyInfo(Variant::VECTOR2, blend_position));
    // These two are working state of _process_discrete, kept with the tree's parameters and not in
    // this object. Usage 0 keeps them from being shown or stored.
    r_list->push_back(PropertyInfo(Variant::INT, closest, PROPERTY_HINT_NONE, "", 0));
    r_list->push_back(PropertyInfo(Variant::REAL, length_internal, PROPERTY_HINT_NONE, "", 0));
}

Variant AnimationNodeBlendSpace2D::get_parameter_default_value(const StringName &p_parameter) const {
    // -1 means that no point is playing yet, so the first discrete pass counts as a switch and
    // starts the nearest point from time 0.
    if (p_parameter == closest) {
        return -1;
    }
    if (p_parameter == length_internal) {
        return 0;
    }
    return Vector2();
}

void AnimationNodeBlendSpace2D::_validate_property(PropertyInfo &r_property) const {
    if (auto_triangles && r_property.name == "triangles") {
        r_property.usage = 0; // automatic triangles are never stored
    }
    // With 4 live points, the properties of slot 4 and up are switched off.
    if (blend_point_table::is_unused_point_property(r_property.name, blend_points_used)) {
        r_property.usage = 0;
    }
    AnimationRootNode::_validate_property(r_property);
}

// The name is the slot number as text; a number that is not live gives a null reference.
Ref<AnimationNode> AnimationNodeBlendSpace2D::get_child_by_name(const StringName &p_name) {
    return get_blend_point_node(String(p_name).to_int());
}

void AnimationNodeBlendSpace2D::_tree_changed() {
    (void)emit_signal("tree_changed");
}

// -- Blend points ------------------------------------------------------------------------------------

void AnimationNodeBlendSpace2D::add_blend_point(const Ref<AnimationRootNode> &p_node, const Vector2 &p_position,
                                                int p_at_index) {
    ERR_FAIL_COND(blend_points_used >= MAX_BLEND_POINTS);
    ERR_FAIL_COND(p_node.is_null());
    ERR_FAIL_COND(p_at_index < -1 || p_at_index > blend_points_used);
    // Holding itself, the space would forward its own "tree_changed" and process itself without end.
    ERR_FAIL_COND_MSG(p_node->holds_node(this),
                      "A blend point's node may not be the blend space itself, nor hold it, nor nest deeper than " +
                          itos(MAX_GRAPH_DEPTH) + " levels.");

    int index = blend_points_used;
    // Appending leaves the stored corners valid, so only an insertion further down renumbers them.
    // Putting a point into slot 1 turns the triangle 0, 1, 2 into 0, 2, 3. Raising each corner
    // from that slot upward also keeps the three in ascending order.
    if (p_at_index != -1 && p_at_index != blend_points_used) {
        index = p_at_index;
        for (int i = 0; i < triangles.size(); i++) {
            for (int k = 0; k < 3; k++) {
                if (triangles[i].points[k] >= index) {
                    triangles.write[i].points[k]++; // the corner moved up one slot
                }
            }
        }
    }
    blend_point_table::insert(blend_points, blend_points_used, index, p_node, p_position);
    (void)p_node->connect("tree_changed", this, "_tree_changed", Vector<Variant>(), CONNECT_REFERENCE_COUNTED);
    // With manual triangles this does nothing, and the new point belongs to no triangle until
    // add_triangle names it.
    _request_auto_triangulation();
    (void)emit_signal("tree_changed"); // nobody listening is no failure
}

// Triangles name slots, not places, so manual ones stay as they are and simply change shape.
// Automatic ones are requested again, because the triangulation depends on the positions.
void AnimationNodeBlendSpace2D::set_blend_point_position(int p_point, const Vector2 &p_position) {
    ERR_FAIL_INDEX(p_point, blend_points_used);
    blend_points[p_point].position = p_position;
    _request_auto_triangulation();
}

Vector2 AnimationNodeBlendSpace2D::get_blend_point_position(int p_point) const {
    ERR_FAIL_INDEX_V(p_point, blend_points_used, Vector2());
    return blend_points[p_point].position;
}

void AnimationNodeBlendSpace2D::set_blend_point_node(int p_point, const Ref<AnimationRootNode> &p_node) {
    ERR_FAIL_INDEX(p_point, blend_points_used);
    ERR_FAIL_COND(p_node.is_null());
    ERR_FAIL_COND_MSG(p_node->holds_node(this),
                      "A blend point's node may not be the blend space itself, nor hold it, nor nest deeper than " +
                          itos(MAX_GRAPH_DEPTH) + " levels.");

    // The alias gives access to the old node only until the assignment, so the disconnect has to
    // come first. Slots and positions do not change here, and the triangles can stay.
    Ref<AnimationRootNode> &node = blend_points[p_point].node;
    node->disconnect("tree_changed", this, "_tree_changed");
    node = p_node;
    (void)node->connect("tree_changed", this, "_tree_changed", Vector<Variant>(), CONNECT_REFERENCE_COUNTED);
    (void)emit_signal("tree_changed");
}

Ref<AnimationRootNode> AnimationNodeBlendSpace2D::get_blend_point_node(int p_point) const {
    ERR_FAIL_INDEX_V(p_point, blend_points_used, Ref<AnimationRootNode>());
    return blend_points[p_point].node;
}

void AnimationNodeBlendSpace2D::remove_blend_point(int p_point) {
    ERR_FAIL_INDEX(p_point, blend_points_used);
    ERR_FAIL_COND(blend_points[p_point].node.is_null());

    // One count of the connection is given back; if the same node also sits in another slot, that
    // slot's connection remains.
    blend_points[p_point].node->disconnect("tree_changed", this, "_tree_changed");

    // Triangles that use the point go, and the others are renumbered for the slots that move down.
    // Removing point 1 drops the triangle 0, 1, 2 and turns 0, 2, 3 into 0, 1, 2.
    for (int i = 0; i < triangles.size(); i++) {
        bool uses_point = false;
        for (int k = 0; k < 3; k++) {
            if (triangles[i].points[k] == p_point) {
                uses_point = true;
                break;
            }
        }
        if (uses_point) {
            triangles.remove(i);
            i--; // the next triangle took its place
            continue;
        }
        for (int k = 0; k < 3; k++) {
            if (triangles[i].points[k] > p_point) {
                triangles.write[i].points[k]--;
            }
        }
    }

    blend_point_table::remove(blend_points, blend_points_used, p_point);
    (void)emit_signal("tree_changed");
}

// Setter behind the numbered node properties: the first free index appends a point at the origin,
// to be moved by its pos property, a live index swaps the node, and an index further up is
// refused.
void AnimationNodeBlendSpace2D::_add_blend_point(int p_index, const Ref<AnimationRootNode> &p_node) {
    if (p_index == blend_points_used) {
        add_blend_point(p_node, Vector2(), -1);
        return;
    }
    set_blend_point_node(p_index, p_node);
}

// Each axis is corrected by itself: with a max of (1, 1), a min of (3, 0) becomes (0, 0). The max
// is never touched here.
void AnimationNodeBlendSpace2D::set_min_space(const Vector2 &p_min) {
    min_space = p_min;
    if (min_space.x >= max_space.x) {
        min_space.x = max_space.x - 1.0f;
    }
    if (min_space.y >= max_space.y) {
        min_space.y = max_space.y - 1.0f;
    }
}

// Here the max gives way: with a min of (-1, -1), a max of (-1, 2) becomes (0, 2).
void AnimationNodeBlendSpace2D::set_max_space(const Vector2 &p_max) {
    max_space = p_max;
    if (min_space.x >= max_space.x) {
        max_space.x = min_space.x + 1.0f;
    }
    if (min_space.y >= max_space.y) {
        max_space.y = min_space.y + 1.0f;
    }
}

// -- Triangles ---------------------------------------------------------------------------------------

void AnimationNodeBlendSpace2D::_request_auto_triangulation() {
    // A flag that is already up means a run is still owed, so a second request adds nothing.
    // Manual triangles are never recomputed.
    if (!auto_triangles || triangles_dirty) {
        return;
    }
    triangles_dirty = true;
    call_deferred("_update_triangles"); // however many edits come before the flush: one run
}

void AnimationNodeBlendSpace2D::_update_triangles() {
    // A queued call can arrive after process or another method has already done the work, or after
    // automatic mode was switched off; in both cases it leaves the list alone.
    if (!auto_triangles || !triangles_dirty) {
        return;
    }
    // The flag must drop before the loop below: add_triangle calls this method itself, and with
    // the flag still up each call would clear the list and start over without end.
    triangles_dirty = false;
    triangles.clear();
    // Fewer than three points make no triangle. The list then stays empty, and listeners are still
    // told.
    if (blend_points_used >= 3) {
        Vector<Vector2> positions;
        (void)positions.resize(blend_points_used);
        // Entry i is the point in slot i, so the corner numbers that come back from the
        // triangulator can be used directly as slot numbers.
        for (int i = 0; i < blend_points_used; i++) {
            positions.write[i] = blend_points[i].position;
        }
        const Vector<DelaunayTriangle> found = DelaunayTriangulator::triangulate(positions);
        for (int i = 0; i < found.size(); i++) {
            add_triangle(found[i].points[0], found[i].points[1], found[i].points[2], -1);
        }
    }
    (void)emit_signal("triangles_updated");
}

void AnimationNodeBlendSpace2D::add_triangle(int p_x, int p_y, int p_z, int p_at_index) {
    ERR_FAIL_INDEX(p_x, blend_points_used);
    ERR_FAIL_INDEX(p_y, blend_points_used);
    ERR_FAIL_INDEX(p_z, blend_points_used);

    // A pending run clears the list, so it has to happen before the new triangle is compared and
    // stored, or it would wipe that triangle later. When the call comes from _update_triangles,
    // the flag is already down and this returns at once.
    _update_triangles();

    BlendTriangle triangle;
    triangle.points[0] = p_x;
    triangle.points[1] = p_y;
    triangle.points[2] = p_z;
    int *corners = triangle.points;
    // An insertion sort of three entries: 4, 0, 2 becomes 0, 4, 2 and then 0, 2, 4.
    for (int i = 1; i < 3; i++) { // ascending: the stored form, which makes duplicates comparable
        for (int k = i; k > 0 && corners[k - 1] > corners[k]; k--) {
            SWAP(corners[k - 1], corners[k]);
        }
    }

    // Both sides are sorted, so comparing corner by corner finds the same triangle in whatever
    // order its points were given. A duplicate is reported and the list stays unchanged.
    for (int i = 0; i < triangles.size(); i++) {
        bool all_equal = true;
        for (int k = 0; k < 3; k++) {
            if (triangles[i].points[k] != triangle.points[k]) {
                all_equal = false;
                break;
            }
        }
        ERR_FAIL_COND(all_equal);
    }

    if (p_at_index == -1 || p_at_index == triangles.size()) {
        (void)triangles.push_back(triangle); // a failed growth is reported there
        return;
    }
    (void)triangles.insert(p_at_index, triangle); // a bad index is reported there
}

int AnimationNodeBlendSpace2D::get_triangle_point(int p_triangle, int p_point) {
    // The update comes before the index checks, because it can change how many triangles there
    // are. A bad index gives -1, which is no valid slot.
    _update_triangles();
    ERR_FAIL_INDEX_V(p_point, 3, -1);
    ERR_FAIL_INDEX_V(p_triangle, triangles.size(), -1);
    return triangles[p_triangle].points[p_point];
}

// Later triangles move down by one, so an index kept from before the call may name a different
// triangle.
void AnimationNodeBlendSpace2D::remove_triangle(int p_triangle) {
    ERR_FAIL_INDEX(p_triangle, triangles.size());
    triangles.remove(p_triangle);
}

void AnimationNodeBlendSpace2D::_set_triangles(const PoolVector<int> &p_triangles) {
    if (auto_triangles) {
        return; // computed, never restored
    }
    // The array is flat, three slot numbers per triangle. Each triple goes through add_triangle,
    // so its points must be live already, and a bad or repeated triple is reported and left out
    // while the rest are still added.
    ERR_FAIL_COND(p_triangles.size() % 3 != 0);
    for (int i = 0; i < p_triangles.size(); i += 3) {
        add_triangle(p_triangles[i], p_triangles[i + 1], p_triangles[i + 2], -1);
    }
}

PoolVector<int> AnimationNodeBlendSpace2D::_get_triangles() const {
    PoolVector<int> indices;
    // A const method cannot run the pending update, so it hands out an empty array instead of
    // outdated triangles.
    if (auto_triangles && triangles_dirty) {
        return indices;
    }
    (void)indices.resize(triangles.size() * 3);
    // The triangles 0, 1, 2 and 1, 2, 3 come out as 0, 1, 2, 1, 2, 3, the layout that
    // _set_triangles reads.
    for (int i = 0; i < triangles.size(); i++) {
        for (int k = 0; k < 3; k++) {
            indices.set(i * 3 + k, triangles[i].points[k]);
        }
    }
    return indices;
}

void AnimationNodeBlendSpace2D::set_auto_triangles(bool p_enable) {
    if (auto_triangles == p_enable) {
        return;
    }
    // The flag is set first because the request checks it. Switching on asks for a run that will
    // replace the manual triangles; switching off asks for nothing, and the triangles at hand stay
    // as the manual list.
    auto_triangles = p_enable;
    _request_auto_triangulation();
}

// -- Processing --------------------------------------------------------------------------------------

float AnimationNodeBlendSpace2D::process(float p_time, bool p_seek) {
    // The queued update may not have run yet in this frame, and the interpolated mode needs
    // triangles that match the current points.
    _update_triangles();
    const Vector2 point = get_parameter(blend_position);
    // Both discrete modes share one method, which tells them apart only at the moment of a switch.
    if (blend_mode == BLEND_MODE_INTERPOLATED) {
        return _process_interpolated(point, p_time, p_seek);
    }
    return _process_discrete(point, p_time, p_seek);
}

namespace {
// The nearest place to p_point on the segment from p_from to p_to.
Vector2 nearest_on_segment(const Vector2 &p_from, const Vector2 &p_to, const Vector2 &p_point) {
    // Projects the point onto the line and limits the result to the segment. From (0, 0) to (4,
    // 0), the point (1, 3) gives t = 4 / 16 = 0.25 and the place (1, 0); the point (-2, 1) gives t
    // = -0.5 and so p_from.
    const Vector2 n = p_to - p_from;
    const real_t l2 = n.length_squared();
    // The two ends practically coincide, and dividing by such a length would make t meaningless.
    if (l2 < 1e-20f) {
        return p_from;
    }
    const real_t t = n.dot(p_point - p_from) / l2;
    if (t <= 0) {
        return p_from;
    }
    if (t >= 1) {
        return p_to;
    }
    return p_from + n * t;
}
} // namespace

float AnimationNodeBlendSpace2D::_process_interpolated(const Vector2 &p_point, float p_time, bool p_seek) {
    // With no triangle there is nothing to weight; no child is processed in this pass, so none of
    // them advances.
    if (triangles.empty()) {
        return 0;
    }

    int chosen = -1;
    float weights[3] = {0, 0, 0};
    Vector2 best;
    bool any_edge = false;
    // The first triangle in the list that holds the point ends the search. Until one is found,
    // each triangle offers its three edges, and the nearest edge over all of them serves a point
    // outside every triangle.
    for (int i = 0; i < triangles.size(); i++) {
        Vector2 corners[3];
        for (int k = 0; k < 3; k++) {
            corners[k] = get_blend_point_position(get_triangle_point(i, k));
        }

        // With the corners taken relative to the point, it is inside when the three cross products
        // agree on being positive or not, which works for either winding. A zero counts as not
        // positive, so a point exactly on an edge can be judged outside; the edge search then
        // finds it at distance 0.
        const Vector2 an = corners[0] - p_point;
        const Vector2 bn = corners[1] - p_point;
        const Vector2 cn = corners[2] - p_point;
        const bool orient_ab = an.cross(bn) > 0;
        const bool inside = orient_ab == (bn.cross(cn) > 0) && orient_ab == (cn.cross(an) > 0);

        if (inside) {
            chosen = i;
            // The limit applies to the squared distance, so a point within about 1e-5 of a corner
            // gives that corner the full weight. Each branch sets all three weights, because an
            // edge of an earlier triangle may have left values in them.
            if (p_point.distance_squared_to(corners[0]) < 1e-10f) {
                weights[0] = 1, weights[1] = 0, weights[2] = 0;
            } else if (p_point.distance_squared_to(corners[1]) < 1e-10f) {
                weights[0] = 0, weights[1] = 1, weights[2] = 0;
            } else if (p_point.distance_squared_to(corners[2]) < 1e-10f) {
                weights[0] = 0, weights[1] = 0, weights[2] = 1;
            } else {
                // Barycentric coordinates of the point in the triangle.
                const Vector2 e = corners[1] - corners[0];
                const Vector2 f = corners[2] - corners[0];
                const Vector2 g = p_point - corners[0];
                const real_t ee = e.dot(e);
                const real_t ef = e.dot(f);
                const real_t ff = f.dot(f);
                const real_t ge = g.dot(e);
                const real_t gf = g.dot(f);
                const real_t denom = ee * ff - ef * ef;
                // Corners on one line make a triangle without area. A point on that line gives
                // three zero cross products and so passes the inside test, and the division below
                // would have a zero divisor; the first corner takes all the weight instead.
                if (denom == 0) {
                    weights[0] = 1, weights[1] = 0, weights[2] = 0;
                } else {
                    // For corners (0, 0), (4, 0), (0, 4) and the point (1, 2): ee and ff are 16,
                    // ef is 0, ge is 4, gf is 8 and denom is 256. That gives v = 64 / 256 = 0.25
                    // and w = 128 / 256 = 0.5, which leaves 0.25 for the first corner.
                    const real_t v = (ff * ge - ef * gf) / denom;
                    const real_t w = (ee * gf - ef * ge) / denom;
                    weights[0] = 1 - v - w, weights[1] = v, weights[2] = w;
                }
            }
            break;
        }

        // Edge j runs from corner j to corner (j + 1) % 3, so the third edge closes the triangle
        // back to corner 0.
        for (int j = 0; j < 3; j++) {
            const Vector2 &s0 = corners[j];
            const Vector2 &s1 = corners[(j + 1) % 3];
            const Vector2 q = nearest_on_segment(s0, s1, p_point);
            if (any_edge && (q - p_point).length() >= (best - p_point).length()) {
                continue; // the earlier edge stays on a tie
            }
            // Until the first edge has been taken, best holds no real candidate, which is why the
            // comparison above waits for this flag.
            any_edge = true;
            best = q;
            chosen = i;
            // The previous best edge may have weighted the corner that this edge leaves out, so
            // all three are cleared before two are set.
            weights[0] = weights[1] = weights[2] = 0;
            const real_t l = (s1 - s0).length();
            // Two corners in the same place: the edge has no length to divide by, so its first
            // corner takes the full weight.
            if (l == 0) {
                weights[j] = 1;
                continue;
            }
            // c is the share of the way from s0 to s1. For the edge from (0, 0) to (4, 0) and the
            // point (1, -3), q is (1, 0) and c is 0.25, so the weights are 0.75 and 0.25.
            const real_t c = (q - s0).length() / l;
            weights[j] = 1 - c;
            weights[(j + 1) % 3] = c;
        }
    }
    // Some triangle holds the point, or some edge is nearest: chosen is set.

    const int *corners = triangles[chosen].points;
    // The result is the shortest remaining time among the chosen triangle's corners, even a corner
    // of weight 0, where the 1D space takes the longest of all points. The first value is taken as
    // it is, since a minimum with the starting 0 could never rise above 0.
    float result = 0;
    bool first = true;
    for (int i = 0; i < blend_points_used; i++) {
        const BlendPoint<Vector2> &bp = blend_points[i];
        int corner = -1;
        // The live points are walked in slot order and matched back to a corner. The corner's
        // number also indexes weights, because both follow the order stored in the triangle.
        for (int k = 0; k < 3 && corner == -1; k++) {
            if (corners[k] == i) {
                corner = k;
            }
        }
        if (corner == -1) {
            (void)blend_node(bp.name, bp.node, p_time, p_seek, 0, FILTER_IGNORE, false); // keeps time
            continue;
        }
        const float rem = blend_node(bp.name, bp.node, p_time, p_seek, weights[corner], FILTER_IGNORE, false);
        result = first ? rem : MIN(result, rem);
        first = false;
    }

    set_parameter(closest, int(get_parameter(closest)));
    set_parameter(length_internal, float(get_parameter(length_internal)));
    return result;
}

float AnimationNodeBlendSpace2D::_process_discrete(const Vector2 &p_point, float p_time, bool p_seek) {
    const int used = blend_points_used;
    const BlendPoint<Vector2> *points = blend_points;
    int playing = get_parameter(closest);
    float length = get_parameter(length_internal);
    // The parameter can be written from outside: only a live point index names a playing point.
    const bool playing_is_live = playing >= 0 && playing < used;

    // On equal distances the earlier slot wins. A point whose squared distance is 1e20 or more is
    // not considered, and nearest stays -1 when no point qualifies.
    int nearest = -1;
    float bound = 1e20f;
    for (int i = 0; i < used; i++) {
        const float d = points[i].position.distance_squared_to(p_point);
        if (d < bound) {
            bound = d;
            nearest = i;
        }
    }

    float result = 0;
    // The nearest point has changed, or nothing was playing yet. Points other than the old and the
    // new one are not processed in this mode, so their time stands still.
    if (nearest != -1 && nearest != playing) {
        float from = 0;
        // Carry mode advances the old point once more at weight 0 to learn its remaining time.
        // With a length of 2 and 0.5 left, from is 1.5; if the new point then reports 0.7 left,
        // the new length is 2.2. In plain discrete mode, or with no live point playing, from stays
        // 0. The live check also keeps -1 from being used as an index.
        if (blend_mode == BLEND_MODE_DISCRETE_CARRY && playing_is_live) {
            const float rem = blend_node(points[playing].name, points[playing].node, p_time, false, 0, FILTER_IGNORE,
                                         false);
            from = length - rem; // how far the old point had played
        }
        // Seeking makes the new point start exactly at from, whatever time an earlier turn had
        // left it at.
        result = blend_node(points[nearest].name, points[nearest].node, from, true, 1.0f, FILTER_IGNORE, false);
        length = from + result;
        playing = nearest;
    } else if (playing_is_live) {
        // Reached when the nearest point is the one already playing, or when none qualifies but
        // the old one is still live. The length recorded at the switch stays valid.
        result = blend_node(points[playing].name, points[playing].node, p_time, p_seek, 1.0f, FILTER_IGNORE, false);
    }

    // The next pass compares its nearest point with this value to tell a switch from continued
    // play.
    set_parameter(closest, playing);
    set_parameter(length_internal, length);
    return result;
}

// -- Bindings ----------------------------------------------------------------------------------------

void AnimationNodeBlendSpace2D::_bind_methods() {
    // As with add_triangle below, -1 is the default index and means append.
    ClassDB::bind_method("add_blend_point", &AnimationNodeBlendSpace2D::add_blend_point, -1);
    ClassDB::bind_method("set_blend_point_position", &AnimationNodeBlendSpace2D::set_blend_point_position);
    ClassDB::bind_method("get_blend_point_position", &AnimationNodeBlendSpace2D::get_blend_point_position);
    ClassDB::bind_method("set_blend_point_node", &AnimationNodeBlendSpace2D::set_blend_point_node);
    ClassDB::bind_method("get_blend_point_node", &AnimationNodeBlendSpace2D::get_blend_point_node);
    ClassDB::bind_method("remove_blend_point", &AnimationNodeBlendSpace2D::remove_blend_point);
    ClassDB::bind_method("get_blend_point_count", &AnimationNodeBlendSpace2D::get_blend_point_count);
    ClassDB::bind_method("add_triangle", &AnimationNodeBlendSpace2D::add_triangle, -1);
    ClassDB::bind_method("get_triangle_point", &AnimationNodeBlendSpace2D::get_triangle_point);
    ClassDB::bind_method("remove_triangle", &AnimationNodeBlendSpace2D::remove_triangle);
    ClassDB::bind_method("get_triangle_count", &AnimationNodeBlendSpace2D::get_triangle_count);
    ClassDB::bind_method("set_min_space", &AnimationNodeBlendSpace2D::set_min_space);
    ClassDB::bind_method("get_min_space", &AnimationNodeBlendSpace2D::get_min_space);
    ClassDB::bind_method("set_max_space", &AnimationNodeBlendSpace2D::set_max_space);
    ClassDB::bind_method("get_max_space", &AnimationNodeBlendSpace2D::get_max_space);
    ClassDB::bind_method("set_snap", &AnimationNodeBlendSpace2D::set_snap);
    ClassDB::bind_method("get_snap", &AnimationNodeBlendSpace2D::get_snap);
    ClassDB::bind_method("set_x_label", &AnimationNodeBlendSpace2D::set_x_label);
    ClassDB::bind_method("get_x_label", &AnimationNodeBlendSpace2D::get_x_label);
    ClassDB::bind_method("set_y_label", &AnimationNodeBlendSpace2D::set_y_label);
    ClassDB::bind_method("get_y_label", &AnimationNodeBlendSpace2D::get_y_label);
    ClassDB::bind_method("_add_blend_point", &AnimationNodeBlendSpace2D::_add_blend_point);
    ClassDB::bind_method("_set_triangles", &AnimationNodeBlendSpace2D::_set_triangles);
    ClassDB::bind_method("_get_triangles", &AnimationNodeBlendSpace2D::_get_triangles);
    ClassDB::bind_method("set_auto_triangles", &AnimationNodeBlendSpace2D::set_auto_triangles);
    ClassDB::bind_method("get_auto_triangles", &AnimationNodeBlendSpace2D::get_auto_triangles);
    ClassDB::bind_method("set_blend_mode", &AnimationNodeBlendSpace2D::set_blend_mode);
    ClassDB::bind_method("get_blend_mode", &AnimationNodeBlendSpace2D::get_blend_mode);
    // The last two are bound because signal connections and call_deferred find them by name.
    ClassDB::bind_method("_tree_changed", &AnimationNodeBlendSpace2D::_tree_changed);
    ClassDB::bind_method("_update_triangles", &AnimationNodeBlendSpace2D::_update_triangles);

    const StringName space = "AnimationNodeBlendSpace2D";
    // This comes before the triangles property because _set_triangles ignores its data while
    // automatic mode is on.
    ClassDB::add_property(space, PropertyInfo(Variant::BOOL, "auto_triangles", PROPERTY_HINT_NONE, "",
                                              PROPERTY_USAGE_NOEDITOR),
                          "set_auto_triangles", "get_auto_triangles");
    // One pair of properties per slot, with the slot number passed as the index argument. The node
    // goes first: it makes the slot live, and only then does the position setter accept it.
    for (int i = 0; i < MAX_BLEND_POINTS; i++) {
        const String prefix = "blend_point_" + itos(i);
        ClassDB::add_property(space,
                              PropertyInfo(Variant::OBJECT, prefix + "/node", PROPERTY_HINT_RESOURCE_TYPE,
                                           "AnimationRootNode", PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL),
                              "_add_blend_point", "get_blend_point_node", i);
        ClassDB::add_property(space,
                              PropertyInfo(Variant::VECTOR2, prefix + "/pos", PROPERTY_HINT_NONE, "",
                                           PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL),
                              "set_blend_point_position", "get_blend_point_position", i);
    }
    // Placed after the points, since add_triangle refuses corners that are not live slots yet.
    ClassDB::add_property(space, PropertyInfo(Variant::POOL_INT_ARRAY, "triangles", PROPERTY_HINT_NONE, "",
                                              PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL),
                          "_set_triangles", "_get_triangles");
    ClassDB::add_property(space, PropertyInfo(Variant::VECTOR2, "min_space", PROPERTY_HINT_NONE, "",
                                              PROPERTY_USAGE_NOEDITOR),
                          "set_min_space", "get_min_space");
    ClassDB::add_property(space, PropertyInfo(Variant::VECTOR2, "max_space", PROPERTY_HINT_NONE, "",
                                              PROPERTY_USAGE_NOEDITOR),
                          "set_max_space", "get_max_space");
    ClassDB::add_property(space, PropertyInfo(Variant::VECTOR2, "snap", PROPERTY_HINT_NONE, "",
                                              PROPERTY_USAGE_NOEDITOR),
                          "set_snap", "get_snap");
    ClassDB::add_property(space, PropertyInfo(Variant::STRING, "x_label", PROPERTY_HINT_NONE, "",
                                              PROPERTY_USAGE_NOEDITOR),
                          "set_x_label", "get_x_label");
    ClassDB::add_property(space, PropertyInfo(Variant::STRING, "y_label", PROPERTY_HINT_NONE, "",
                                              PROPERTY_USAGE_NOEDITOR),
                          "set_y_label", "get_y_label");
    // The hint lists its names in the same order as the BlendMode constants bound below; change
    // the two together.
    ClassDB::add_property(space, PropertyInfo(Variant::INT, "blend_mode", PROPERTY_HINT_ENUM,
                                              "Interpolated,Discrete,Carry", PROPERTY_USAGE_NOEDITOR),
                          "set_blend_mode", "get_blend_mode");

    // Sent after each automatic run, also when it leaves no triangles, but not after a manual add
    // or remove.
    ClassDB::add_signal(space, MethodInfo("triangles_updated"));

    ClassDB::bind_integer_constant(space, "BlendMode", "BLEND_MODE_INTERPOLATED", BLEND_MODE_INTERPOLATED);
    ClassDB::bind_integer_constant(space, "BlendMode", "BLEND_MODE_DISCRETE", BLEND_MODE_DISCRETE);
    ClassDB::bind_integer_constant(space, "BlendMode", "BLEND_MODE_DISCRETE_CARRY", BLEND_MODE_DISCRETE_CARRY);
}
