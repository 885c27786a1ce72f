/*
 * Turns a list of points into one indexed triangle list and gives it to the visual server. Setters
 * such as set_polygon store a value and call update(); the draw notification then runs _draw,
 * which does the real work in a fixed order: skeleton, points, inversion, texture coordinates,
 * bone weights, colours, triangles. The point index ties all the per-vertex arrays together. The
 * setters don't compare lengths, so _draw and _build_skin check each array against the points
 * actually drawn and fall back or skip on a mismatch.
 */
#include "scene/2d/polygon_2d.h"

#include <cmath>

#include "core/math/geometry.h"
#include "scene/2d/skeleton_2d.h"
#include "servers/visual_server.h"

// -- Drawing ---------------------------------------------------------------------------------------

Vector<Vector2> Polygon2D::invert_outline(const Vector<Vector2> &p_points, float p_border) {
    // Builds a rectangle with the outline as a hole, yet as a single loop, since the triangulator
    // takes one point list. The rectangle is the bounds grown by the border. A thin slit joins it
    // to the outline at the point with the largest y, and seven points inserted there run out,
    // round the rectangle and back, so n points become n + 7.
    const int count = p_points.size();
    if (count == 0) {
        return p_points;
    }
    // Starts at the first point with zero size; starting from an empty rectangle would wrongly
    // pull the origin into the bounds.
    Rect2 bounds(p_points[0], Vector2());
    int highest = -1;
    float highest_y = -1e20f;
    float winding = 0;
    for (int i = 0; i < count; i++) {
        const Vector2 &p = p_points[i];
        if (i > 0) {
            bounds.expand_to(p);
        }
        // The strict comparison keeps the first of several equally high values. This point lies on
        // the edge of the bounds, so a straight cut from it towards larger y meets no other part
        // of the outline.
        if (p.y > highest_y) {
            highest = i;
            highest_y = p.y;
        }
        const Vector2 &next = p_points[(i + 1) % count];
        // Sums signed areas, so the sign gives the direction of the outline. For (0,0), (10,0),
        // (10,10), (0,10) the third edge adds -10 * 20 = -200 and the others add 0. The negative
        // total selects the clockwise list.
        winding += (next.x - p.x) * (next.y + p.y);
    }
    if (highest < 0) {
        return p_points; // no point has a comparable y (all not-a-number): nothing to cut into
    }
    const float b = p_border;
    const float left = bounds.position.x - b;
    const float top = bounds.position.y - b;
    const float right = bounds.position.x + bounds.size.x + b;
    const float bottom = bounds.position.y + bounds.size.y + b;
    const Vector2 h = p_points[highest];
    // The small step to the left gives the slit two sides, as far as float can resolve it, so the
    // loop needn't run back over the same line.
    const float slit_x = float(double(h.x) - 0.00001);

    Vector<Vector2> out = p_points;
    // With the square above and a border of 5, h is (10,10). The loop goes on from there to
    // (10,15), (15,15), (15,-5), (-5,-5), (-5,15), (9.99999,15) and (9.99999,10), and then
    // continues to (0,10).
    const Vector2 clockwise[7] = {Vector2(h.x, h.y + b),     Vector2(right, bottom), Vector2(right, top),
                                  Vector2(left, top),        Vector2(left, bottom),  Vector2(slit_x, h.y + b),
                                  Vector2(slit_x, h.y)};
    const Vector2 counter[7] = {Vector2(slit_x, h.y + b), Vector2(left, bottom),  Vector2(left, top),
                                Vector2(right, top),      Vector2(right, bottom), Vector2(h.x, h.y + b),
                                Vector2(h.x, h.y)};
    const Vector2 *inserted = clockwise;
    // An outline running the other way reaches the cut from its left side. Its own point therefore
    // becomes the left lip of the slit, and the reversed list ends on the true point. Without the
    // swap the two sides would cross.
    if (winding > 0) {
        out.write[highest] = Vector2(slit_x, h.y);
        inserted = counter;
    }
    for (int i = 0; i < 7; i++) {
        (void)out.insert(highest + 1 + i, inserted[i]);
    }
    return out;
}

// Fills four bone slots per vertex, with vertex j owning slots j * 4 to j * 4 + 3. Slots left over
// stay at bone 0 with weight 0. A bone entry that can't be used is skipped and the remaining ones
// still count.
void Polygon2D::_build_skin(Skeleton2D *p_skeleton, int p_count, Vector<int> &r_bones,
                            Vector<float> &r_weights) const {
    ERR_FAIL_COND(r_bones.resize(p_count * 4) != OK);
    ERR_FAIL_COND(r_weights.resize(p_count * 4) != OK);
    // Taken after both resizes, because a resize may move the buffer and leave an earlier pointer
    // dangling.
    int *slot_bones = r_bones.ptrw();
    float *slot_weights = r_weights.ptrw();
    for (int i = 0; i < p_count * 4; i++) {
        slot_bones[i] = 0;
        slot_weights[i] = 0;
    }
    for (int b = 0; b < bone_weights.size(); b++) {
        const BoneEntry &entry = bone_weights[b];
        // The weights are read by vertex index below, so a list of another length can't be matched
        // to the points. The path is tested before get_node is asked for it.
        if (entry.weights.size() != p_count || !p_skeleton->has_node(entry.path)) {
            continue;
        }
        Bone2D *bone = Object::cast_to<Bone2D>(p_skeleton->get_node(entry.path));
        if (!bone) {
            continue;
        }
        const int bone_index = bone->get_index_in_skeleton(); // completes a pending bone setup
        for (int j = 0; j < p_count; j++) {
            const float w = entry.weights[j];
            // A shortcut: a zero weight would not pass the comparison below either.
            if (w == 0) {
                continue;
            }
            // The four largest weights in decreasing order; NaN and negative weights never enter.
            int *vertex_bones = slot_bones + j * 4;
            float *vertex_weights = slot_weights + j * 4;
            // An insertion into a sorted list of four. With 0.5, 0.3, 0.1, 0 in the slots, a new
            // 0.4 gives 0.5, 0.4, 0.3, 0.1, and a following 0.2 then pushes out the 0.1. On equal
            // weights the earlier bone keeps its place.
            for (int k = 0; k < 4; k++) {
                // Written as a negated less-than because a comparison with NaN is false: this form
                // skips NaN, where >= would let it through.
                if (!(vertex_weights[k] < w)) {
                    continue;
                }
                // Runs from the last slot backwards so that each value is moved before it is
                // overwritten.
                for (int m = 3; m > k; m--) {
                    vertex_bones[m] = vertex_bones[m - 1];
                    vertex_weights[m] = vertex_weights[m - 1];
                }
                vertex_bones[k] = bone_index;
                vertex_weights[k] = w;
                break;
            }
        }
    }
    for (int j = 0; j < p_count; j++) {
        float *vertex_weights = slot_weights + j * 4;
        const float total = vertex_weights[0] + vertex_weights[1] + vertex_weights[2] + vertex_weights[3];
        // Scales the kept weights to a sum of 1, since dropped bones or unnormalised input leave
        // another total: 0.5, 0.4, 0.3, 0.2 add up to 1.4, so the first becomes about 0.357. A
        // vertex without bones has total 0 and is left alone to avoid dividing by zero.
        if (total == 0) {
            continue;
        }
        for (int k = 0; k < 4; k++) {
            vertex_weights[k] /= total;
        }
    }
}

void Polygon2D::_draw() {
    if (polygon.size() < 3) {
        return;
    }
    VisualServer *vs = VisualServer::get_singleton();
    Skeleton2D *skeleton_node = nullptr;
    // A path to nothing and a path to a node of another type both end as a null skeleton, and the
    // polygon is then drawn unskinned.
    if (has_node(skeleton)) {
        skeleton_node = Object::cast_to<Skeleton2D>(get_node(skeleton));
    }
    if (vs) {
        // Also called when there is no skeleton: the empty RID replaces one attached by an earlier
        // draw.
        vs->canvas_item_attach_skeleton(get_canvas_item(), skeleton_node ? skeleton_node->get_skeleton() : RID());
    }
    const ObjectID new_skeleton_id = skeleton_node ? skeleton_node->get_instance_id() : 0;
    // Reconnects only when the skeleton has changed, so repeated draws don't connect the same
    // signal twice. The old one is looked up by id because it may have been freed since; the
    // lookup then yields null and there is nothing to disconnect.
    if (new_skeleton_id != connected_skeleton_id) {
        if (Object *old = ObjectDB::get_instance(connected_skeleton_id)) {
            old->disconnect("bone_setup_changed", this, "_skeleton_bone_setup_changed");
        }
        if (skeleton_node) {
            (void)skeleton_node->connect("bone_setup_changed", this, "_skeleton_bone_setup_changed");
        }
        connected_skeleton_id = new_skeleton_id;
    }

    int count = polygon.size();
    // Internal vertices sit at the end of the list and are no part of the outline. With 7 points
    // of which 3 are internal, the first 4 are drawn as the outline. Explicit polygons without
    // inversion can use all 7, since their elements name vertices by index.
    if ((invert || polygons.empty()) && internal_vertex_count > 0) {
        count -= internal_vertex_count;
    }
    if (count <= 0) {
        return;
    }
    Vector<Vector2> points;
    (void)points.resize(count);
    for (int i = 0; i < count; i++) {
        points.write[i] = polygon[i] + offset;
    }
    if (invert) {
        points = invert_outline(points, invert_border);
        // The count has to follow the inserted points, because the length checks below use it. An
        // inverted square has 11 points, so 4 texture coordinates or 4 colours no longer match and
        // the fallbacks apply.
        count = points.size();
    }

    Vector<Vector2> uvs;
    if (texture.is_valid()) {
        Transform2D texmat(tex_rot, tex_ofs);
        texmat.scale(tex_scale);
        const Size2 size = texture->get_size();
        const bool own_uv = uv.size() == count;
        (void)uvs.resize(count);
        // Without matching coordinates the points themselves are used, offset included. Dividing
        // by the texture size turns pixels into fractions: with an identity transform, (32, 16) on
        // a 64 by 64 texture gives (0.5, 0.25).
        for (int i = 0; i < count; i++) {
            uvs.write[i] = texmat.xform(own_uv ? uv[i] : points[i]) / size;
        }
    }

    Vector<int> bones;
    Vector<float> weights;
    // Inversion inserts points that have no weights and shifts the index of those after them, so
    // an inverted polygon is drawn without skinning.
    if (skeleton_node && !invert && !bone_weights.empty()) {
        _build_skin(skeleton_node, count, bones, weights);
    }

    Vector<Color> colors;
    // Per-vertex colours need one entry per drawn point; otherwise a single entry colours the
    // whole polygon.
    if (vertex_colors.size() == count) {
        colors = vertex_colors;
    } else {
        colors.push_back(color);
    }

    Vector<int> indices;
    // Explicit elements are triangulated one by one and gathered into one index list. Inversion
    // ignores them, as their indices refer to the points before the insertion.
    if (!invert && !polygons.empty()) {
        for (int i = 0; i < polygons.size(); i++) {
            const Vector<int> element = polygons[i];
            if (element.size() < 3) {
                continue;
            }
            Vector<Vector2> element_points;
            bool whole = true;
            for (int j = 0; j < element.size(); j++) {
                const int idx = element[j];
                // Must come before the macro, which jumps to the next index and would leave the
                // flag unset.
                whole = whole && idx >= 0 && idx < points.size();
                ERR_CONTINUE(idx < 0 || idx >= points.size());
                element_points.push_back(points[idx]);
            }
            // An element naming a missing vertex is left out whole: its triangles would be built on
            // a point list that no longer lines up with its index numbers.
            if (!whole) {
                continue;
            }
            const Vector<int> triangles = Geometry::triangulate_polygon(element_points);
            for (int j = 0; j < triangles.size(); j++) {
                // The triangulator numbers the element's own points from 0, so its result is
                // mapped back: for element 4, 7, 9 the triangle 0, 1, 2 becomes 4, 7, 9.
                indices.push_back(element[triangles[j]]);
            }
        }
    } else {
        indices = Geometry::triangulate_polygon(points);
    }
    if (indices.empty() || !vs) {
        return;
    }
    vs->canvas_item_add_triangle_array(get_canvas_item(), indices, points, colors, uvs, bones, weights,
                                       texture.is_valid() ? texture->get_rid() : RID(), -1, RID(),
                                       antialiased, false);
}

void Polygon2D::_notification(int p_what) {
    if (p_what == NOTIFICATION_DRAW) {
        _draw();
    }
}

// -- State -----------------------------------------------------------------------------------------

void Polygon2D::set_polygon(const Vector<Vector2> &p_polygon) {
    // The other per-vertex arrays aren't touched or checked, so scripts may set them in any order
    // before the next draw.
    polygon = p_polygon;
    update();
}

void Polygon2D::set_uv(const Vector<Vector2> &p_uv) {
    uv = p_uv;
    update();
}

void Polygon2D::set_color(const Color &p_color) {
    color = p_color;
    update();
}

void Polygon2D::set_polygons(const Array &p_polygons) {
    // The elements are stored unchecked; _draw skips those that are too short or name a missing
    // vertex.
    polygons = p_polygons;
    update();
}

void Polygon2D::set_vertex_colors(const Vector<Color> &p_colors) {
    vertex_colors = p_colors;
    update();
}

void Polygon2D::set_texture(const Ref<Texture> &p_texture) {
    texture = p_texture;
    update();
}

void Polygon2D::set_texture_offset(const Vector2 &p_offset) {
    tex_ofs = p_offset;
    update();
}

void Polygon2D::set_texture_rotation(float p_rotation) {
    tex_rot = p_rotation;
    update();
}

void Polygon2D::set_texture_rotation_degrees(float p_degrees) {
    // Radians are the one stored form. The factor is pi / 180, so 90 degrees become about 1.5708,
    // and the call goes through the radian setter to get its redraw.
    set_texture_rotation(p_degrees * 0.017453292f);
}

float Polygon2D::get_texture_rotation_degrees() const {
    return tex_rot * 57.29578f;
}

void Polygon2D::set_texture_scale(const Vector2 &p_scale) {
    tex_scale = p_scale;
    update();
}

void Polygon2D::set_invert(bool p_invert) {
    invert = p_invert;
    update();
}

void Polygon2D::set_antialiased(bool p_antialiased) {
    antialiased = p_antialiased;
    update();
}

void Polygon2D::set_invert_border(float p_border) {
    // Stored as given: the range in the property registration is a hint for the editor and isn't
    // enforced here.
    invert_border = p_border;
    update();
}

void Polygon2D::set_offset(const Vector2 &p_offset) {
    offset = p_offset;
    update();
}

void Polygon2D::set_skeleton(const NodePath &p_skeleton) {
    if (skeleton == p_skeleton) {
        return;
    }
    // Just the path is stored. It is resolved in _draw, so it may name a node that doesn't exist
    // yet.
    skeleton = p_skeleton;
    update();
}

// -- Bones -----------------------------------------------------------------------------------------

void Polygon2D::add_bone(const NodePath &p_path, const Vector<real_t> &p_weights) {
    // The number of weights isn't checked here; an entry that doesn't fit the drawn points is
    // passed over by _build_skin.
    BoneEntry entry;
    entry.path = p_path;
    entry.weights = p_weights;
    bone_weights.push_back(entry);
}

NodePath Polygon2D::get_bone_path(int p_index) const {
    // A bad index reports an error and yields an empty path.
    ERR_FAIL_INDEX_V(p_index, bone_weights.size(), NodePath());
    return bone_weights[p_index].path;
}

Vector<real_t> Polygon2D::get_bone_weights(int p_index) const {
    ERR_FAIL_INDEX_V(p_index, bone_weights.size(), Vector<real_t>());
    return bone_weights[p_index].weights;
}

void Polygon2D::erase_bone(int p_idx) {
    ERR_FAIL_INDEX(p_idx, bone_weights.size());
    // Later entries move down by one, so an index held from before is out of date: after erasing
    // 1, the former 2 is 1.
    bone_weights.remove(p_idx);
}

void Polygon2D::set_bone_path(int p_index, const NodePath &p_path) {
    ERR_FAIL_INDEX(p_index, bone_weights.size());
    bone_weights.write[p_index].path = p_path;
    update();
}

void Polygon2D::set_bone_weights(int p_index, const Vector<real_t> &p_weights) {
    ERR_FAIL_INDEX(p_index, bone_weights.size());
    bone_weights.write[p_index].weights = p_weights;
    update();
}

void Polygon2D::_set_bones(const Array &p_bones) {
    // The list alternates path and weights, so its length must be even. An odd one is refused
    // before clear_bones runs, which keeps the present bones.
    ERR_FAIL_COND(p_bones.size() & 1);
    clear_bones();
    for (int i = 0; i < p_bones.size(); i += 2) {
        add_bone(NodePath(String(p_bones[i])), Vector<real_t>(p_bones[i + 1]));
    }
}

// The counterpart of _set_bones: entry i goes to positions 2i and 2i + 1, so two bones give an
// array of four. Changing the layout on one side alone would break the round trip.
Array Polygon2D::_get_bones() const {
    Array bones;
    ERR_FAIL_COND_V(bones.resize(bone_weights.size() * 2) != OK, Array());
    for (int i = 0; i < bone_weights.size(); i++) {
        bones[i * 2] = String(bone_weights[i].path); // stored as text, not as a path value
        bones[i * 2 + 1] = bone_weights[i].weights;
    }
    return bones;
}

// Methods are bound first because the properties below refer to their setters and getters by name;
// renaming one means changing both strings.
void Polygon2D::_bind_methods() {
    ClassDB::bind_method("set_polygon", &Polygon2D::set_polygon);
    ClassDB::bind_method("get_polygon", &Polygon2D::get_polygon);
    ClassDB::bind_method("set_uv", &Polygon2D::set_uv);
    ClassDB::bind_method("get_uv", &Polygon2D::get_uv);
    ClassDB::bind_method("set_color", &Polygon2D::set_color);
    ClassDB::bind_method("get_color", &Polygon2D::get_color);
    ClassDB::bind_method("set_polygons", &Polygon2D::set_polygons);
    ClassDB::bind_method("get_polygons", &Polygon2D::get_polygons);
    ClassDB::bind_method("set_vertex_colors", &Polygon2D::set_vertex_colors);
    ClassDB::bind_method("get_vertex_colors", &Polygon2D::get_vertex_colors);
    ClassDB::bind_method("set_texture", &Polygon2D::set_texture);
    ClassDB::bind_method("get_texture", &Polygon2D::get_texture);
    ClassDB::bind_method("set_texture_offset", &Polygon2D::set_texture_offset);
    ClassDB::bind_method("get_texture_offset", &Polygon2D::get_texture_offset);
    ClassDB::bind_method("set_texture_rotation", &Polygon2D::set_texture_rotation);
    ClassDB::bind_method("get_texture_rotation", &Polygon2D::get_texture_rotation);
    ClassDB::bind_method("set_texture_rotation_degrees", &Polygon2D::set_texture_rotation_degrees);
    ClassDB::bind_method("get_texture_rotation_degrees", &Polygon2D::get_texture_rotation_degrees);
    ClassDB::bind_method("set_texture_scale", &Polygon2D::set_texture_scale);
    ClassDB::bind_method("get_texture_scale", &Polygon2D::get_texture_scale);
    ClassDB::bind_method("set_invert", &Polygon2D::set_invert);
    ClassDB::bind_method("get_invert", &Polygon2D::get_invert);
    ClassDB::bind_method("set_antialiased", &Polygon2D::set_antialiased);
    ClassDB::bind_method("get_antialiased", &Polygon2D::get_antialiased);
    ClassDB::bind_method("set_invert_border", &Polygon2D::set_invert_border);
    ClassDB::bind_method("get_invert_border", &Polygon2D::get_invert_border);
    ClassDB::bind_method("set_offset", &Polygon2D::set_offset);
    ClassDB::bind_method("get_offset", &Polygon2D::get_offset);
    ClassDB::bind_method("add_bone", &Polygon2D::add_bone);
    ClassDB::bind_method("get_bone_count", &Polygon2D::get_bone_count);
    ClassDB::bind_method("get_bone_path", &Polygon2D::get_bone_path);
    ClassDB::bind_method("get_bone_weights", &Polygon2D::get_bone_weights);
    ClassDB::bind_method("erase_bone", &Polygon2D::erase_bone);
    ClassDB::bind_method("clear_bones", &Polygon2D::clear_bones);
    ClassDB::bind_method("set_bone_path", &Polygon2D::set_bone_path);
    ClassDB::bind_method("set_bone_weights", &Polygon2D::set_bone_weights);
    ClassDB::bind_method("set_skeleton", &Polygon2D::set_skeleton);
    ClassDB::bind_method("get_skeleton", &Polygon2D::get_skeleton);
    ClassDB::bind_method("set_internal_vertex_count", &Polygon2D::set_internal_vertex_count);
    ClassDB::bind_method("get_internal_vertex_count", &Polygon2D::get_internal_vertex_count);
    ClassDB::bind_method("_set_bones", &Polygon2D::_set_bones);
    ClassDB::bind_method("_get_bones", &Polygon2D::_get_bones);
    // Bound because _draw connects the skeleton's signal to this method by name.
    ClassDB::bind_method("_skeleton_bone_setup_changed", &Polygon2D::_skeleton_bone_setup_changed);

    const StringName cls = "Polygon2D";
    ClassDB::add_property(cls, PropertyInfo(Variant::COLOR, "color"), "set_color", "get_color");
    ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "offset"), "set_offset", "get_offset");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "antialiased"), "set_antialiased", "get_antialiased");
    ClassDB::add_property_group(cls, "Texture", "");
    ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture"),
                          "set_texture", "get_texture");
    // The group is opened a second time with a prefix, which suits the names starting with
    // "texture_". The property "texture" doesn't start that way, so it was registered under the
    // empty prefix.
    ClassDB::add_property_group(cls, "Texture", "texture_");
    ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "texture_offset"), "set_texture_offset",
                          "get_texture_offset");
    ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "texture_scale"), "set_texture_scale",
                          "get_texture_scale");
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::REAL, "texture_rotation_degrees", PROPERTY_HINT_RANGE,
                                       "-360,360,0.1,or_lesser,or_greater"),
                          "set_texture_rotation_degrees", "get_texture_rotation_degrees");
    // Usage 0 sets no flags, so the radian form is neither saved nor shown in the editor. The
    // degree form above covers both, and tex_rot isn't stored twice.
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "texture_rotation", PROPERTY_HINT_NONE, "", 0),
                          "set_texture_rotation", "get_texture_rotation");
    ClassDB::add_property_group(cls, "Skeleton", "");
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::NODE_PATH, "skeleton", PROPERTY_HINT_NODE_PATH_VALID_TYPES,
                                       "Skeleton2D"),
                          "set_skeleton", "get_skeleton");
    ClassDB::add_property_group(cls, "Invert", "invert_");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "invert_enable"), "set_invert", "get_invert");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "invert_border", PROPERTY_HINT_RANGE, "0.1,16384,0.1"),
                          "set_invert_border", "get_invert_border");
    ClassDB::add_property_group(cls, "Data", "");
    ClassDB::add_property(cls, PropertyInfo(Variant::POOL_VECTOR2_ARRAY, "polygon"), "set_polygon", "get_polygon");
    ClassDB::add_property(cls, PropertyInfo(Variant::POOL_VECTOR2_ARRAY, "uv"), "set_uv", "get_uv");
    ClassDB::add_property(cls, PropertyInfo(Variant::POOL_COLOR_ARRAY, "vertex_colors"), "set_vertex_colors",
                          "get_vertex_colors");
    ClassDB::add_property(cls, PropertyInfo(Variant::ARRAY, "polygons"), "set_polygons", "get_polygons");
    // Saved with the scene but hidden in the editor; loading passes the flat array to _set_bones.
    ClassDB::add_property(cls, PropertyInfo(Variant::ARRAY, "bones", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR),
                          "_set_bones", "_get_bones");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "internal_vertex_count", PROPERTY_HINT_RANGE, "0,1000"),
                          "set_internal_vertex_count", "get_internal_vertex_count");
}
