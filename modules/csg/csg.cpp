/*
 * Combines two triangle brushes by union, intersection or subtraction. The merge pairs faces whose
 * boxes overlap and, where two faces meet, cuts each along the other in a 2D frame of its own
 * plane. Cut and uncut faces then go into one merge mesh, which welds their corners on a snap grid
 * and marks the faces that lie inside the other brush by counting ray crossings. The operation
 * decides from that mark and the source brush which faces reach the result. The order matters: all
 * cutting ends before the first face is welded, and all faces are in before they are classified.
 * One snap distance serves both the cutting and the welding.
 */
#include "modules/csg/csg.h"

// Sections: brush; point in triangle; merge mesh (weld, face tree, inside test); face splitter
// (construction, points, segments, output); face pairs; merge.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/math/geometry.h"

namespace {

// A corner this close to a plane counts as lying on it. The early rejection in update_faces and
// the point search in insert_face share the value, so a corner that one treats as touching is
// touching for the other as well.
constexpr float PLANE_EPSILON = 0.00001f;

// The normal of the side from which the corners run clockwise; zero for a degenerate triangle.
Vector3 face_normal(const Vector3 &p_a, const Vector3 &p_b, const Vector3 &p_c) {
    // For a = (0,0,0), b = (1,0,0), c = (0,1,0) this gives (0,0,-1): seen from +z the corners run
    // counter-clockwise, so the normal points away from there.
    const Vector3 n = (p_a - p_c).cross(p_a - p_b);
    const real_t length = n.length();
    return length == 0 ? Vector3() : n / length;
}

// A zero vector stays zero and is not divided by its length; update_faces relies on this when an
// edge has no direction, as the cross product is then zero and the axis is skipped.
Vector3 safe_normalized(const Vector3 &p_v) {
    const real_t length = p_v.length();
    return length == 0 ? Vector3() : p_v / length;
}

Vector2 safe_normalized(const Vector2 &p_v) {
    const real_t length = p_v.length();
    return length == 0 ? Vector2() : p_v / length;
}

// Twice the signed area, positive when the corners run counter-clockwise: (0,0), (1,0), (0,1)
// gives 1 and the reverse order gives -1.
real_t area2(const Vector2 &p_0, const Vector2 &p_1, const Vector2 &p_2) {
    return (p_1.x - p_0.x) * (p_2.y - p_0.y) - (p_1.y - p_0.y) * (p_2.x - p_0.x);
}

real_t cross2(const Vector2 &p_u, const Vector2 &p_w) { return p_u.x * p_w.y - p_u.y * p_w.x; }

// The tolerance is 0.00001 up to a size of 1 and grows with p_b beyond that, so around 100 it is
// 0.001. The exact test first also lets equal infinities match, whose difference would be NaN.
bool approx_equal_relative(real_t p_a, real_t p_b) {
    if (p_a == p_b) {
        return true;
    }
    return std::fabs(p_a - p_b) < std::max(real_t(1e-5), real_t(1e-5) * std::fabs(p_b));
}

// Möller–Trumbore with a tolerance on the barycentric bounds.
bool ray_hits_triangle(const Vector3 &p_from, const Vector3 &p_dir, const Vector3 &p_0, const Vector3 &p_1,
                       const Vector3 &p_2, real_t p_tolerance, Vector3 &r_hit) {
    const Vector3 e1 = p_1 - p_0;
    const Vector3 e2 = p_2 - p_0;
    const Vector3 h = p_dir.cross(e2);
    // Near zero when the ray runs parallel to the triangle or the triangle has no area; the
    // division below would then blow up, so it counts as a miss.
    const real_t a = e1.dot(h);
    if (std::fabs(a) < real_t(1e-5)) {
        return false;
    }
    const real_t f = 1 / a;
    const Vector3 s = p_from - p_0;
    const real_t u = f * s.dot(h);
    if (u < -p_tolerance || u > 1 + p_tolerance) {
        return false;
    }
    const Vector3 q = s.cross(e1);
    const real_t v = f * p_dir.dot(q);
    if (v < -p_tolerance || u + v > 1 + p_tolerance) {
        return false;
    }
    // With a unit direction t is the distance along the ray. Surfaces behind the start or touching
    // it are dropped here, which is why the coplanar case is handled separately in
    // _is_face_inside.
    const real_t t = f * e2.dot(q);
    if (t < p_tolerance) {
        return false;
    }
    r_hit = p_from + p_dir * t;
    return true;
}

// One crossing per surface: a ray through an edge or corner shared by several faces counts once.
void add_hit_distance(Vector<real_t> &r_hits, real_t p_distance) {
    for (int i = 0; i < r_hits.size(); i++) {
        if (approx_equal_relative(p_distance, r_hits[i])) {
            return;
        }
    }
    (void)r_hits.push_back(p_distance);
}

// Boxes that merely touch count as overlapping, because the comparison is strict. Faces lying
// against each other have flat boxes that share a plane, and they must still be paired.
bool boxes_overlap(const AABB &p_a, const AABB &p_b) {
    for (int i = 0; i < 3; i++) {
        if (p_a.position[i] > p_b.position[i] + p_b.size[i] || p_b.position[i] > p_a.position[i] + p_a.size[i]) {
            return false;
        }
    }
    return true;
}

AABB merge_boxes(const AABB &p_a, const AABB &p_b) {
    AABB out = p_a;
    out.merge_with(p_b);
    return out;
}

} // namespace

// ---- Brush ----

void CSGBrush::build_from_faces(const PoolVector<Vector3> &p_vertices, const PoolVector<Vector2> &p_uvs,
                                const PoolVector<bool> &p_smooth, const Vector<Ref<Material>> &p_materials,
                                const PoolVector<bool> &p_invert) {
    faces.clear();
    const int vc = p_vertices.size();
    // The faces are already gone at this point, so a vertex count that is no multiple of three
    // leaves the brush without faces.
    ERR_FAIL_COND((vc % 3) != 0);
    const int face_count = vc / 3;

    PoolVector<Vector3>::Read rv = p_vertices.read();
    PoolVector<Vector2>::Read ruv = p_uvs.read();
    PoolVector<bool>::Read rs = p_smooth.read();
    PoolVector<bool>::Read ri = p_invert.read();
    // Each side array is optional: it is used only when its size fits the vertices or faces
    // exactly, and ignored as a whole otherwise. Without them a face is neither smooth nor
    // inverted and has material -1.
    const bool use_uvs = p_uvs.size() == vc;
    const bool use_smooth = p_smooth.size() == face_count;
    const bool use_invert = p_invert.size() == face_count;
    const bool use_materials = p_materials.size() == face_count;

    ERR_FAIL_COND(faces.resize(face_count) != OK);
    Map<Ref<Material>, int> material_map;
    Face *w = faces.ptrw();
    for (int i = 0; i < face_count; i++) {
        Face &f = w[i];
        for (int j = 0; j < 3; j++) {
            f.vertices[j] = rv[i * 3 + j];
            if (use_uvs) {
                f.uvs[j] = ruv[i * 3 + j];
            }
        }
        f.smooth = use_smooth && rs[i];
        f.invert = use_invert && ri[i];
        f.material = -1;
        if (use_materials && p_materials[i].is_valid()) {
            const Map<Ref<Material>, int>::Element *e = material_map.find(p_materials[i]);
            if (e) {
                f.material = e->get();
            } else {
                // The size before the insert is the next free index, so materials are numbered by
                // first appearance: faces with M, N, M get 0, 1, 0.
                f.material = material_map.size();
                material_map.insert(p_materials[i], f.material);
            }
        }
    }

    materials.clear();
    ERR_FAIL_COND(materials.resize(material_map.size()) != OK);
    for (const Map<Ref<Material>, int>::Element *e = material_map.front(); e; e = e->next()) {
        // The map runs in key order, not in order of numbering, so the stored index and not the
        // loop position picks the slot.
        materials.write[e->get()] = e->key();
    }
    _rebuild_face_aabbs();
}

// Materials, uvs and flags carry over as they are; only the corners move, so the face boxes copied
// with the faces are out of date until they are rebuilt at the end.
void CSGBrush::copy_transformed(const CSGBrush *p_brush, const Transform &p_xform) {
    faces = p_brush->faces;
    materials = p_brush->materials;
    Face *w = faces.ptrw();
    for (int i = 0; i < faces.size(); i++) {
        for (int j = 0; j < 3; j++) {
            w[i].vertices[j] = p_xform.xform(p_brush->faces[i].vertices[j]);
        }
    }
    _rebuild_face_aabbs();
}

// Must run after any change of face corners, since merge picks the face pairs to cut from these
// boxes alone and would skip a pair whose box is stale.
void CSGBrush::_rebuild_face_aabbs() {
    Face *w = faces.ptrw();
    for (int i = 0; i < faces.size(); i++) {
        // Starting at a corner with zero size keeps the box to the three corners and does not draw
        // in any other point.
        w[i].aabb = AABB(w[i].vertices[0], Vector3());
        w[i].aabb.expand_to(w[i].vertices[1]);
        w[i].aabb.expand_to(w[i].vertices[2]);
    }
}

// ---- Point in triangle ----

bool csg_point_in_triangle(const Vector3 &p_point, const Vector3 &p_a, const Vector3 &p_b, const Vector3 &p_c,
                           int p_depth) {
    // Writes the point as alpha * a + beta * b + gamma * c and solves for the weights by Cramer's
    // rule. The determinant vanishes when the triangle's plane passes through the origin, or when
    // the triangle has no area.
    const real_t det = p_a.dot(p_b.cross(p_c));
    if (std::fabs(det) < real_t(1e-5)) {
        if (p_depth >= 3 || p_depth < 0) {
            return false;
        }
        // Moving everything by one unit along x, then y, then z takes the plane off the origin
        // without changing the answer. A triangle in the plane z = 0 stays singular after the x
        // and y shifts and is solved after the z shift. A triangle without area stays singular
        // through all three and ends as false.
        Vector3 shift;
        shift[p_depth] = 1;
        return csg_point_in_triangle(p_point + shift, p_a + shift, p_b + shift, p_c + shift, p_depth + 1);
    }
    const real_t alpha = p_point.dot(p_b.cross(p_c)) / det;
    const real_t beta = p_point.dot(p_c.cross(p_a)) / det;
    const real_t gamma = p_point.dot(p_a.cross(p_b)) / det;
    // The weights add up to 1 exactly when the point lies in the plane of the corners, so this sum
    // is the plane test and the signs below are the edge tests. Points on an edge have a zero
    // weight and count as inside.
    const real_t sum = alpha + beta + gamma;
    const bool in_plane =
            sum == 1 || std::fabs(sum - 1) < std::max(real_t(1e-5), real_t(1e-5) * std::fabs(sum));
    if (!in_plane) {
        return false;
    }
    return alpha >= 0 && beta >= 0 && gamma >= 0;
}

// ---- Merge mesh ----

CSGMergeMesh::SnapKey CSGMergeMesh::snap_key(const Vector3 &p_point, float p_snap) {
    int32_t cell[3];
    for (int i = 0; i < 3; i++) {
        // The offset moves the cell borders away from multiples of the snap, where rounding would
        // scatter equal coordinates over two cells. With a snap of 0.001, 0.0005 becomes 0.81234
        // and falls in cell 0, while 0.0007 becomes 1.01234 and falls in cell 1.
        const double v = (double(p_point[i]) + 0.31234 * double(p_snap)) / double(p_snap);
        // Converting NaN or a value beyond the 32-bit range to an integer is undefined in C++, so
        // NaN goes to cell 0 and far values to the outermost cells.
        if (std::isnan(v)) {
            cell[i] = 0;
        } else if (v >= 2147483647.0) {
            cell[i] = INT32_MAX;
        } else if (v <= -2147483648.0) {
            cell[i] = INT32_MIN;
        } else {
            cell[i] = int32_t(v); // toward zero: the cell holding zero is twice as wide
        }
    }
    SnapKey key;
    key.x = cell[0];
    key.y = cell[1];
    key.z = cell[2];
    return key;
}

// The first point to land in a cell stands for it: later points there get its index and so take
// its position. Returns -1 when the point cannot be stored, in which case the cell is not entered
// either.
int CSGMergeMesh::_weld(const Vector3 &p_point) {
    const SnapKey key = snap_key(p_point, vertex_snap);
    if (const int *found = snap_index.getptr(key)) {
        return *found;
    }
    const int index = points.size();
    if (points.push_back(p_point)) {
        return -1;
    }
    snap_index.set(key, index);
    return index;
}

void CSGMergeMesh::add_triangle(const Vector3 p_points[3], const Vector2 p_uvs[3], bool p_smooth, bool p_invert,
                                const Ref<Material> &p_material, bool p_from_brush_b) {
    MergedFace face;
    for (int i = 0; i < 3; i++) {
        face.point_indices[i] = _weld(p_points[i]);
        if (face.point_indices[i] < 0) {
            return; // out of memory, reported by the allocator
        }
    }
    // Welding can pull two corners of a thin triangle together. Such a face has no area and no
    // normal, so it is dropped, and this happens before the material is entered so that it adds
    // none.
    if (face.point_indices[0] == face.point_indices[1] || face.point_indices[0] == face.point_indices[2] ||
        face.point_indices[1] == face.point_indices[2]) {
        return;
    }
    if (p_material.is_valid()) {
        const Map<Ref<Material>, int>::Element *e = materials.find(p_material);
        if (e) {
            face.material = e->get();
        } else {
            // The size is read before the insert and becomes the new material's index. Materials
            // of both brushes share this numbering, which merge later turns into the result's
            // list.
            face.material = materials.size();
            materials.insert(p_material, face.material);
        }
    }
    face.from_brush_b = p_from_brush_b;
    face.smooth = p_smooth;
    face.invert = p_invert;
    for (int i = 0; i < 3; i++) {
        face.uvs[i] = p_uvs[i];
    }
    (void)faces.push_back(face);
}

// Builds a bounding box tree over the faces listed in p_entries, reordering that list in place,
// and returns the index of the subtree's root, or -1 for no faces. Face f keeps node f; inner
// nodes take the slots from r_next_node on. The node array must be large enough beforehand, as
// nothing here grows it. r_max_depth ends as the number of levels, which the walk in
// _is_face_inside uses as its stack size.
int CSGMergeMesh::_build_face_tree(Vector<FaceTreeNode> &r_nodes, int *p_entries, int p_count, int p_depth,
                                   int &r_max_depth, int &r_next_node) {
    if (p_depth > r_max_depth) {
        r_max_depth = p_depth;
    }
    if (p_count == 0) {
        return -1;
    }
    FaceTreeNode *nodes = r_nodes.ptrw();
    // Up to eight faces form one chain through next, entered at its first face. Twenty faces split
    // into 10 and 10, then each into 5 and 5: four chains under three inner nodes.
    if (p_count <= 8) {
        for (int i = 0; i < p_count - 1; i++) {
            nodes[p_entries[i]].next = p_entries[i + 1];
        }
        return p_entries[0];
    }
    AABB box = nodes[p_entries[0]].aabb;
    for (int i = 1; i < p_count; i++) {
        box.merge_with(nodes[p_entries[i]].aabb);
    }
    // The longest side of the box is the split axis; on a tie x goes before y, and both go before
    // z.
    int axis;
    if (box.size.x < box.size.y) {
        axis = box.size.z > box.size.y ? 2 : 1;
    } else {
        axis = box.size.z > box.size.x ? 2 : 0;
    }
    const int half = p_count / 2;
    // Only the median has to be in place: smaller centres end up before it and larger ones after
    // it, which costs less than a full sort. Splitting by count keeps the tree balanced even when
    // many centres coincide.
    std::nth_element(p_entries, p_entries + half, p_entries + p_count,
                     [nodes, axis](int p_l, int p_r) { return nodes[p_l].center[axis] < nodes[p_r].center[axis]; });
    const int left = _build_face_tree(r_nodes, p_entries, half, p_depth + 1, r_max_depth, r_next_node);
    const int right = _build_face_tree(r_nodes, p_entries + half, p_count - half, p_depth + 1, r_max_depth, r_next_node);
    // The index is taken after both children are built, so an inner node comes after the inner
    // nodes below it and the root comes last.
    const int index = r_next_node++;
    FaceTreeNode &node = r_nodes.ptrw()[index];
    node.face = -1;
    node.left = left;
    node.right = right;
    node.next = -1;
    node.aabb = box;
    node.center = box.position + box.size * 0.5f;
    return index;
}

// Shoots a ray from the face's centre along its normal and counts the distinct surfaces it meets
// in both brushes. If the face's own brush is closed and the normal points out of it, the ray
// crosses that brush an even number of times, so an odd total means that it starts inside the
// other one.
bool CSGMergeMesh::_is_face_inside(const Vector<FaceTreeNode> &p_nodes, int p_max_depth, int p_root,
                                   int p_face) const {
    const MergedFace &face = faces[p_face];
    const Vector3 c0 = points[face.point_indices[0]];
    const Vector3 c1 = points[face.point_indices[1]];
    const Vector3 c2 = points[face.point_indices[2]];
    const Vector3 from = (c0 + c1 + c2) / 3;
    const Vector3 normal = face_normal(c0, c1, c2);

    // One list per brush, because add_hit_distance merges equal distances: a surface of A and one
    // of B at the same distance are two crossings and must not become one.
    Vector<real_t> hits_a;
    Vector<real_t> hits_b;

    enum VisitState { TEST, VISIT_LEFT, VISIT_RIGHT, DONE };
    struct StackEntry {
        int node;
        VisitState state;
    };
    Vector<StackEntry> stack;
    // Without memory for the stack the face counts as outside.
    if (stack.resize(MAX(p_max_depth, 1)) != OK) {
        return false;
    }
    StackEntry *s = stack.ptrw();
    int level = 0;
    // The explicit stack replaces recursion. Each entry remembers how far its node has got, from
    // the test through the left and right child to done, and the state is advanced before a child
    // is pushed so that the walk resumes correctly on return.
    s[0] = {p_root, TEST};
    while (level >= 0) {
        StackEntry &entry = s[level];
        const FaceTreeNode &node = p_nodes[entry.node];
        switch (entry.state) {
            case TEST: {
                if (node.face < 0) {
                    entry.state = node.aabb.intersects_ray(from, normal) ? VISIT_LEFT : DONE;
                    break;
                }
                // A node with a face is the head of a chain, so all its links are tested here. The
                // head's own box says nothing about the others, hence the box test for each link.
                for (int n = entry.node; n >= 0; n = p_nodes[n].next) {
                    const FaceTreeNode &leaf = p_nodes[n];
                    if (leaf.face == p_face || !leaf.aabb.intersects_ray(from, normal)) {
                        continue;
                    }
                    const MergedFace &other = faces[leaf.face];
                    const Vector3 o0 = points[other.point_indices[0]];
                    const Vector3 o1 = points[other.point_indices[1]];
                    const Vector3 o2 = points[other.point_indices[2]];
                    const Vector3 other_normal = face_normal(o0, o1, o2);
                    Vector<real_t> &hits = other.from_brush_b ? hits_b : hits_a;
                    // With no other crossings, A's copy of a shared surface gets one hit at
                    // distance 0 and becomes inside, while B's copy gets none and stays outside. A
                    // union then keeps only B's copy, an intersection only A's, and a subtraction
                    // keeps neither.
                    if ((normal - other_normal).length_squared() < real_t(1e-10) &&
                        csg_point_in_triangle(from, o0, o1, o2)) {
                        // The same surface seen from both brushes: the copy of A counts B's face.
                        if (!face.from_brush_b) {
                            add_hit_distance(hits, 0);
                        }
                        continue;
                    }
                    Vector3 hit;
                    if (ray_hits_triangle(from, normal, o0, o1, o2, real_t(1e-5), hit)) {
                        add_hit_distance(hits, from.distance_to(hit));
                    }
                }
                entry.state = DONE;
            } break;
            case VISIT_LEFT:
                entry.state = VISIT_RIGHT;
                if (node.left >= 0 && level + 1 < stack.size()) {
                    s[++level] = {node.left, TEST};
                }
                break;
            case VISIT_RIGHT:
                entry.state = DONE;
                if (node.right >= 0 && level + 1 < stack.size()) {
                    s[++level] = {node.right, TEST};
                }
                break;
            case DONE:
                level--;
                break;
        }
    }
    // A face of A within a cube B meets B once, and the odd total makes it inside. A face in front
    // of B with its ray passing through meets B twice, which is even and so outside.
    return ((hits_a.size() + hits_b.size()) & 1) == 1;
}

void CSGMergeMesh::classify_faces() {
    const int face_count = faces.size();
    if (face_count == 0) {
        return;
    }
    Vector<FaceTreeNode> nodes;
    // Slots 0 to face_count - 1 belong to the faces and inner nodes follow. Chains hold at least
    // four faces once anything is split, so the inner nodes fit easily in the remaining two
    // thirds.
    ERR_FAIL_COND(nodes.resize(face_count * 3) != OK);
    AABB box_a;
    AABB box_b;
    bool has_a = false;
    bool has_b = false;
    {
        FaceTreeNode *w = nodes.ptrw();
        for (int i = 0; i < face_count; i++) {
            const MergedFace &f = faces[i];
            FaceTreeNode &leaf = w[i];
            leaf.face = i;
            AABB box(points[f.point_indices[0]], Vector3());
            box.expand_to(points[f.point_indices[1]]);
            box.expand_to(points[f.point_indices[2]]);
            leaf.center = box.position + box.size * 0.5f;
            // A face parallel to an axis plane has a flat box. The margin of one snap on each side
            // gives it thickness for the ray and overlap tests.
            box.position -= Vector3(vertex_snap, vertex_snap, vertex_snap);
            box.size += Vector3(vertex_snap, vertex_snap, vertex_snap) * 2;
            leaf.aabb = box;
            if (f.from_brush_b) {
                box_b = has_b ? merge_boxes(box_b, box) : box;
                has_b = true;
            } else {
                box_a = has_a ? merge_boxes(box_a, box) : box;
                has_a = true;
            }
        }
    }
    // Brushes whose boxes are apart cannot contain each other's faces, so the inside marks stay as
    // they were and no tree is built.
    if (!boxes_overlap(box_a, box_b)) {
        return;
    }
    AABB overlap;
    for (int i = 0; i < 3; i++) {
        // The common part of both boxes: with A from 0 to 2 and B from 1 to 5 on an axis it runs
        // from 1 to 2. A face inside the other brush has to reach into this region.
        const real_t lo = MAX(box_a.position[i], box_b.position[i]);
        const real_t hi = MIN(box_a.position[i] + box_a.size[i], box_b.position[i] + box_b.size[i]);
        overlap.position[i] = lo;
        overlap.size[i] = hi - lo;
    }
    if (overlap.size.x == 0 && overlap.size.y == 0 && overlap.size.z == 0) {
        return;
    }

    Vector<int> entries;
    ERR_FAIL_COND(entries.resize(face_count) != OK);
    // The tree builder shuffles these indices and leaves the face nodes where they are, so
    // nodes[i] below is still the box of face i.
    for (int i = 0; i < face_count; i++) {
        entries.write[i] = i;
    }
    // The root is built at depth 1, so the deepest value equals the number of stack levels needed.
    int max_depth = 0;
    int next_node = face_count;
    const int root = _build_face_tree(nodes, entries.ptrw(), face_count, 1, max_depth, next_node);

    MergedFace *w = faces.ptrw();
    for (int i = 0; i < face_count; i++) {
        // The box test comes first because it is far cheaper than the tree walk. Setting marks
        // during the loop does not disturb later faces, as the ray test does not read them.
        if (boxes_overlap(nodes[i].aabb, overlap) && _is_face_inside(nodes, max_depth, root, i)) {
            w[i].inside = true;
        }
    }
}

// ---- Face splitter: construction and points ----

CSGFaceSplitter::CSGFaceSplitter(const CSGBrush &p_brush, int p_face, float p_vertex_snap) {
    // Sets up a 2D frame in the face's plane, with the first corner as origin, and starts with the
    // whole face as a single triangle. All later cutting works in this frame, and emit_faces maps
    // the pieces back.
    const CSGBrush::Face &face = p_brush.faces[p_face];
    snap_distance_squared = p_vertex_snap * p_vertex_snap;
    const Vector3 &w0 = face.vertices[0];
    const Vector3 &w1 = face.vertices[1];
    const Vector3 &w2 = face.vertices[2];
    plane.normal = face_normal(w0, w1, w2);
    plane.d = plane.normal.dot(w0);

    const Vector3 x = safe_normalized(w1 - w2);
    // Taking y as x cross normal makes the frame a mirrored one. Corners that run clockwise in the
    // world therefore run counter-clockwise in the plane and have a positive area2, which
    // _degenerate and the area tests in _add_point depend on.
    const Vector3 y = safe_normalized(x.cross(plane.normal));
    plane_to_world.basis.set_axis(0, x);
    plane_to_world.basis.set_axis(1, y);
    plane_to_world.basis.set_axis(2, plane.normal);
    plane_to_world.origin = w0;
    world_to_plane = plane_to_world.affine_inverse();

    for (int i = 0; i < 3; i++) {
        const Vector3 p = world_to_plane.xform(face.vertices[i]);
        Vertex v;
        v.position = Vector2(p.x, p.y);
        v.uv = face.uvs[i];
        (void)vertices.push_back(v);
    }
    Triangle t;
    t.corners[0] = 0;
    t.corners[1] = 1;
    t.corners[2] = 2;
    (void)triangles.push_back(t);
}

bool CSGFaceSplitter::_parallel_within_snap(const Vector2 &p_a0, const Vector2 &p_a1, const Vector2 &p_b0,
                                            const Vector2 &p_b1) const {
    const Vector2 d1 = p_a1 - p_a0;
    const Vector2 d2 = p_b1 - p_b0;
    const real_t l1 = d1.dot(d1);
    const real_t l2 = d2.dot(d2);
    // A direction shorter than the snap distance has no reliable angle and counts as parallel to
    // anything.
    if (l1 < snap_distance_squared || l2 < snap_distance_squared) {
        return true;
    }
    const real_t p = d2.dot(d1);
    // The squared distance from the tip of the shorter vector to the line of the longer one. For
    // (10,0) and (3,0.5): 9.25 - 30 * 30 / 100 = 0.25, the square of 0.5, so the comparison below
    // needs the squared snap.
    const real_t off = l1 > l2 ? l2 - p * p / l1 : l1 - p * p / l2;
    return off < snap_distance_squared;
}

// The area is signed, so a triangle that runs the wrong way round counts as degenerate, just like
// a sliver.
bool CSGFaceSplitter::_degenerate(const Triangle &p_triangle) const {
    return area2(vertices[p_triangle.corners[0]].position, vertices[p_triangle.corners[1]].position,
                 vertices[p_triangle.corners[2]].position) < snap_distance_squared;
}

// An existing vertex within the snap distance wins and keeps its own position and uv, so callers
// must read the position back from the returned index. New vertices are appended, which leaves the
// indices held by triangles valid. Returns -1 if the vertex cannot be stored.
int CSGFaceSplitter::_find_or_add_vertex(const Vector2 &p_position, const Vector2 &p_uv) {
    for (int i = 0; i < vertices.size(); i++) {
        if (_within_snap(vertices[i].position, p_position)) {
            return i;
        }
    }
    Vertex v;
    v.position = p_position;
    v.uv = p_uv;
    if (vertices.push_back(v)) {
        return -1;
    }
    return vertices.size() - 1;
}

namespace {

// Interpolates linearly by the distance from p_e0: a point 1 along an edge of length 4 gets a
// quarter of the way from p_u0 to p_u1. An edge too short to divide by gives p_u0.
Vector2 uv_along_edge(const Vector2 &p_point, const Vector2 &p_e0, const Vector2 &p_e1, const Vector2 &p_u0,
                      const Vector2 &p_u1) {
    const real_t length = (p_e1 - p_e0).length();
    if (length >= real_t(0.00001)) {
        return p_u0 + (p_u1 - p_u0) * ((p_point - p_e0).length() / length);
    }
    return p_u0;
}

CSGFaceSplitter::Triangle make_triangle(int p_0, int p_1, int p_2) {
    CSGFaceSplitter::Triangle t;
    t.corners[0] = p_0;
    t.corners[1] = p_1;
    t.corners[2] = p_2;
    return t;
}

} // namespace

// Makes the point a vertex of the triangulation and returns its index, or -1 when it lies outside
// every usable triangle. A point at a corner reuses that corner, a point on an edge splits the
// triangle in two, and a point in the interior splits it in three.
int CSGFaceSplitter::_add_point(const Vector2 &p_point) {
    int result = -1;
    int t = 0;
    while (t < triangles.size()) {
        const Triangle tri = triangles[t];
        const int c[3] = {tri.corners[0], tri.corners[1], tri.corners[2]};
        const Vector2 pos[3] = {vertices[c[0]].position, vertices[c[1]].position, vertices[c[2]].position};
        const Vector2 uv[3] = {vertices[c[0]].uv, vertices[c[1]].uv, vertices[c[2]].uv};
        if (_degenerate(tri)) {
            t++;
            continue;
        }
        for (int k = 0; k < 3; k++) {
            if (_within_snap(p_point, pos[k])) {
                return c[k];
            }
        }

        int edge = -1;
        for (int k = 0; k < 3; k++) {
            const Vector2 q = Geometry::get_closest_point_to_segment_2d(p_point, pos[k], pos[(k + 1) % 3]);
            if (_within_snap(q, p_point)) {
                edge = k;
                break;
            }
        }
        if (edge >= 0) {
            const int k = edge;
            const Vector2 e0 = pos[k];
            const Vector2 e1 = pos[(k + 1) % 3];
            const int o = c[(k + 2) % 3];
            const Vector2 new_uv = uv_along_edge(p_point, e0, e1, uv[k], uv[(k + 1) % 3]);
            const int v = _find_or_add_vertex(p_point, new_uv);
            if (v < 0) {
                return result;
            }
            result = v;
            // The point has snapped to the corner opposite its own edge, so the triangle is flat
            // and goes away. The next triangle slides into slot t, hence no step forward.
            if (v == o) {
                triangles.remove(t);
                continue;
            }
            const Vector2 pv = vertices[v].position;
            const Vector2 po = vertices[o].position;
            // Both halves would be slivers, so the triangle stays whole.
            if (_parallel_within_snap(pv, e0, pv, po) && _parallel_within_snap(pv, e1, pv, po)) {
                t++;
                continue;
            }
            // Both halves keep the winding: corners 0, 1, 2 with vertex 3 on the edge from 0 to 1
            // become 2 0 3 and 3 1 2. They take slots t and t + 1 and are stepped over, but the
            // walk goes on because a neighbour sharing the edge must be split as well.
            triangles.remove(t);
            (void)triangles.insert(t, make_triangle(o, c[k], v));
            (void)triangles.insert(t, make_triangle(v, c[(k + 1) % 3], o));
            t += 2;
            continue;
        }

        const Vector2 a = pos[0] - p_point;
        const Vector2 b = pos[1] - p_point;
        const Vector2 cc = pos[2] - p_point;
        const bool s0 = cross2(a, b) > 0;
        const bool s1 = cross2(b, cc) > 0;
        const bool s2 = cross2(cc, a) > 0;
        // Equal signs mean that the point lies on the same side of all three edges, whichever way
        // the corners run.
        if (s0 == s1 && s1 == s2) {
            Vector2 new_uv;
            if (p_point.distance_squared_to(pos[0]) < real_t(1e-10)) {
                new_uv = uv[0];
            } else if (p_point.distance_squared_to(pos[1]) < real_t(1e-10)) {
                new_uv = uv[1];
            } else if (p_point.distance_squared_to(pos[2]) < real_t(1e-10)) {
                new_uv = uv[2];
            } else {
                const Vector2 e1 = pos[1] - pos[0];
                const Vector2 e2 = pos[2] - pos[0];
                const Vector2 q = p_point - pos[0];
                const real_t d11 = e1.dot(e1);
                const real_t d12 = e1.dot(e2);
                const real_t d22 = e2.dot(e2);
                // Barycentric weights from dot products. With e1 = (2,0), e2 = (0,2) and q =
                // (1,0.5) the scale is 16, beta is 0.5, gamma 0.25 and alpha 0.25. A zero scale
                // means that the corners are in line, and the first uv is used.
                const real_t scale = d11 * d22 - d12 * d12;
                if (scale == 0) {
                    new_uv = uv[0];
                } else {
                    const real_t beta = (d22 * q.dot(e1) - d12 * q.dot(e2)) / scale;
                    const real_t gamma = (d11 * q.dot(e2) - d12 * q.dot(e1)) / scale;
                    const real_t alpha = 1 - beta - gamma;
                    new_uv = uv[0] * alpha + uv[1] * beta + uv[2] * gamma;
                }
            }
            const int v = _find_or_add_vertex(p_point, new_uv);
            if (v < 0) {
                return result;
            }
            const Vector2 pv = vertices[v].position;
            // A piece too flat to count is left out. The tests use the stored vertex position,
            // which can differ from p_point after snapping.
            if (area2(pos[0], pos[1], pv) >= snap_distance_squared) {
                (void)triangles.push_back(make_triangle(c[0], c[1], v));
            }
            if (area2(pos[1], pos[2], pv) >= snap_distance_squared) {
                (void)triangles.push_back(make_triangle(c[1], c[2], v));
            }
            if (area2(pos[2], pos[0], pv) >= snap_distance_squared) {
                (void)triangles.push_back(make_triangle(c[2], c[0], v));
            }
            // The pieces were appended, so slot t still holds the old triangle until here. An
            // interior point belongs to one triangle only, so the search ends.
            triangles.remove(t);
            return v;
        }
        t++;
    }
    return result;
}

// ---- Face splitter: segments ----

void CSGFaceSplitter::insert_face(const CSGBrush &p_brush, int p_face) {
    // Finds where the other brush's face meets this plane and cuts along it. Each edge contributes
    // at most one point, so three slots suffice.
    const CSGBrush::Face &face = p_brush.faces[p_face];
    Vector2 points[3];
    int point_count = 0;
    for (int i = 0; i < 3; i++) {
        const Vector3 &p = face.vertices[i];
        const Vector3 &q = face.vertices[(i + 1) % 3];
        const real_t dist_p = plane.normal.dot(p) - plane.d;
        const real_t dist_q = plane.normal.dot(q) - plane.d;
        // A corner on the plane is taken when it starts an edge, and an edge that ends on the
        // plane is skipped, so each such corner counts once. With distances 1, -1 and 0 the first
        // edge gives a crossing, the second nothing and the third its corner: one segment.
        if (std::fabs(dist_p) <= PLANE_EPSILON) {
            const Vector3 projected = world_to_plane.xform(p - plane.normal * dist_p);
            points[point_count++] = Vector2(projected.x, projected.y);
            continue;
        }
        if (std::fabs(dist_q) <= PLANE_EPSILON) {
            continue;
        }
        if ((plane.normal.dot(p) > plane.d) == (plane.normal.dot(q) > plane.d)) {
            continue;
        }
        Vector3 crossing;
        if (plane.intersects_segment(p, q, &crossing)) {
            const Vector3 local = world_to_plane.xform(crossing);
            points[point_count++] = Vector2(local.x, local.y);
        }
    }

    // All end points become vertices before any cutting, so that a segment ending in the middle of
    // a triangle has a vertex to end at. Points outside this face stay at -1.
    int inserted[3] = {-1, -1, -1};
    for (int i = 0; i < point_count; i++) {
        inserted[i] = _add_point(points[i]);
    }

    // False when the cut reached its split bound.
    auto insert_segment = [&](int p_from, int p_to) -> bool {
        Vector<int> indices;
        const Vector2 segment[2] = {points[p_from], points[p_to]};
        if (!_cut_segment(segment, indices)) {
            return false;
        }
        // The cut records only vertices on triangle edges it meets, so the segment's ends are
        // added here. An end outside the face is -1 and is ignored.
        _add_vertex_idx_sorted(indices, inserted[p_from]);
        _add_vertex_idx_sorted(indices, inserted[p_to]);
        _collapse_segment(indices);
        return true;
    };
    // One point is a mere touch and cuts nothing, two are an ordinary crossing, and three mean
    // that the other face lies in this plane, so all its sides are cut in.
    const int segment_count = point_count == 2 ? 1 : (point_count == 3 ? 3 : 0);
    for (int e = 0; e < segment_count; e++) {
        ERR_FAIL_COND_MSG(!insert_segment(e, (e + 1) % point_count),
                          "Too many splits while cutting a face; the rest of the cut is skipped.");
    }
}

// Splits every triangle whose edge the segment crosses and collects the vertices along the cut in
// r_indices. After a split the walk stays at the same slot, so the new pieces are examined too;
// they stop splitting once their crossings fall on their own corners. Returns false at the split
// bound or when a vertex cannot be stored, leaving the splits made so far in place.
bool CSGFaceSplitter::_cut_segment(const Vector2 p_segment[2], Vector<int> &r_indices) {
    const Vector2 &s0 = p_segment[0];
    const Vector2 &s1 = p_segment[1];
    // The bound grows with the number of triangles at the start. It guarantees an end to the walk
    // even if rounding keeps producing new crossings.
    const int64_t max_splits = int64_t(max_splits_per_triangle) * MAX(triangles.size(), 1);
    int64_t splits = 0;
    int t = 0;
    while (t < triangles.size()) {
        const Triangle tri = triangles[t];
        const int c[3] = {tri.corners[0], tri.corners[1], tri.corners[2]};
        bool split = false;
        for (int k = 0; k < 3 && !split; k++) {
            const Vector2 a = vertices[c[k]].position;
            const Vector2 b = vertices[c[(k + 1) % 3]].position;
            const Vector2 ua = vertices[c[k]].uv;
            const Vector2 ub = vertices[c[(k + 1) % 3]].uv;
            Vector2 q;
            // A segment end that lies on the edge is used directly, since an intersection test
            // right at the end of a segment could go either way through rounding.
            const Vector2 near0 = Geometry::get_closest_point_to_segment_2d(s0, a, b);
            const Vector2 near1 = Geometry::get_closest_point_to_segment_2d(s1, a, b);
            if (_within_snap(near0, s0)) {
                q = near0;
            } else if (_within_snap(near1, s1)) {
                q = near1;
            } else if (!Geometry::segment_intersects_segment_2d(s0, s1, a, b, &q)) {
                continue;
            }
            // Crossing at a corner needs no new vertex, and a segment running along the edge has
            // no single crossing point.
            if (_within_snap(q, a) || _within_snap(q, b) || _parallel_within_snap(s0, s1, a, b)) {
                continue;
            }
            const Vector2 new_uv = uv_along_edge(q, a, b, ua, ub);
            const int v = _find_or_add_vertex(q, new_uv);
            if (v < 0) {
                return false;
            }
            const int o = c[(k + 2) % 3];
            _add_vertex_idx_sorted(r_indices, v);
            if (++splits > max_splits) {
                return false;
            }
            if (v == o) {
                triangles.remove(t);
                split = true;
                break;
            }
            // The segment may leave the triangle through the opposite corner, which then belongs
            // to the cut although no edge was split there.
            const Vector2 nearest_o = Geometry::get_closest_point_to_segment_2d(vertices[o].position, s0, s1);
            if (_within_snap(nearest_o, vertices[o].position)) {
                _add_vertex_idx_sorted(r_indices, o);
            }
            triangles.remove(t);
            (void)triangles.insert(t, make_triangle(o, c[k], v));
            (void)triangles.insert(t, make_triangle(v, c[(k + 1) % 3], o));
            split = true;
        }
        if (!split) {
            t++;
        }
    }
    return true;
}

// Keeps the list ordered along the axis on which the cut extends furthest, which _collapse_segment
// needs to tell the ends from the vertices between them. Negative indices and repeats are ignored.
void CSGFaceSplitter::_add_vertex_idx_sorted(Vector<int> &r_indices, int p_new_vertex_index) const {
    if (p_new_vertex_index < 0 || r_indices.find(p_new_vertex_index) >= 0) {
        return;
    }
    ERR_FAIL_COND_MSG(p_new_vertex_index >= vertices.size(), "Invalid vertex index.");
    const Vector2 p = vertices[p_new_vertex_index].position;
    if (r_indices.empty()) {
        (void)r_indices.push_back(p_new_vertex_index);
        return;
    }
    if (r_indices.size() == 1) {
        const Vector2 f = vertices[r_indices[0]].position;
        // A single vertex gives no direction yet, so the axis comes from the difference to the new
        // one; the lower coordinate goes first.
        const int axis = std::fabs(p.y - f.y) > std::fabs(p.x - f.x) ? 1 : 0;
        if (f[axis] > p[axis]) {
            (void)r_indices.insert(0, p_new_vertex_index);
        } else {
            (void)r_indices.push_back(p_new_vertex_index);
        }
        return;
    }
    const Vector2 first = vertices[r_indices[0]].position;
    const Vector2 last = vertices[r_indices[r_indices.size() - 1]].position;
    // The first and last vertex now define the axis. With ends at x = 0 and x = 4, a vertex at x =
    // 2 goes between them, and one at x = 5 becomes the new last.
    const int axis = std::fabs(last.y - first.y) > std::fabs(last.x - first.x) ? 1 : 0;
    for (int i = 0; i < r_indices.size(); i++) {
        if (vertices[r_indices[i]].position[axis] > p[axis]) {
            (void)r_indices.insert(i, p_new_vertex_index);
            return;
        }
    }
    (void)r_indices.push_back(p_new_vertex_index);
}

// Removes the vertices between the two ends of a cut, so that the cut runs in one edge instead of
// many short ones. The triangles around each removed vertex are tied to one of the ends.
void CSGFaceSplitter::_collapse_segment(const Vector<int> &p_indices) {
    const int m = p_indices.size() - 1;
    if (m < 2) {
        return;
    }
    const int h = m / 2;
    struct Recorded {
        int index;
        Triangle triangle;
        int corner;
    };
    for (int i = 1; i < m; i++) {
        // The first half goes to the first vertex and the rest to the last, each working inward
        // from its end. With indices 0 to 5, h is 2: vertices 1 and 2 move to 0, then 4 and 3 move
        // to 5.
        const int inner = i <= h ? p_indices[i] : p_indices[m + h - i];
        const int end = i <= h ? p_indices[0] : p_indices[m];

        Vector<Recorded> recorded;
        for (int t = 0; t < triangles.size(); t++) {
            for (int k = 0; k < 3; k++) {
                if (triangles[t].corners[k] == inner) {
                    (void)recorded.push_back({t, triangles[t], k});
                }
            }
        }
        Vector<int> strays;
        for (int r = 0; r < recorded.size(); r++) {
            const Recorded &rec = recorded[r];
            const int a = rec.triangle.corners[(rec.corner + 1) % 3];
            const int b = rec.triangle.corners[(rec.corner + 2) % 3];
            // This triangle already has the end as a corner, so replacing the inner vertex would
            // give it two equal corners; it is only removed.
            if (a == end || b == end) {
                continue;
            }
            const Vector2 pe = vertices[end].position;
            // A triangle that would be flat is not rebuilt. Its two outer corners may then lie on
            // the edge of another triangle without being a corner of it, so they are kept as
            // strays for the pass below.
            if (!_parallel_within_snap(vertices[a].position, pe, vertices[b].position, pe)) {
                (void)triangles.push_back(make_triangle(end, a, b));
                continue;
            }
            for (int stray : {a, b}) {
                if (strays.find(stray) < 0) {
                    (void)strays.push_back(stray);
                }
            }
        }
        // Going backwards keeps the recorded lower indices valid while higher ones are removed.
        // The replacements were appended behind all recorded triangles, so they do not shift them.
        for (int r = recorded.size() - 1; r >= 0; r--) {
            // A triangle holding the inner vertex twice is recorded twice: remove it once.
            if (r + 1 < recorded.size() && recorded[r + 1].index == recorded[r].index) {
                continue;
            }
            triangles.remove(recorded[r].index);
        }
        if (strays.empty()) {
            continue;
        }
        // Splits each triangle that has a stray on one of its edges, so that the stray becomes a
        // shared corner and neighbouring triangles meet corner to corner again.
        int t = 0;
        while (t < triangles.size()) {
            const Triangle tri = triangles[t];
            const int c[3] = {tri.corners[0], tri.corners[1], tri.corners[2]};
            bool changed = false;
            for (int s = 0; s < strays.size() && !changed; s++) {
                const int stray = strays[s];
                const Vector2 ps = vertices[stray].position;
                if (_within_snap(ps, vertices[c[0]].position) || _within_snap(ps, vertices[c[1]].position) ||
                    _within_snap(ps, vertices[c[2]].position)) {
                    continue;
                }
                int edge = -1;
                for (int k = 0; k < 3; k++) {
                    const Vector2 q = Geometry::get_closest_point_to_segment_2d(ps, vertices[c[k]].position,
                                                                                 vertices[c[(k + 1) % 3]].position);
                    if (_within_snap(q, ps)) {
                        edge = k;
                        break;
                    }
                }
                if (edge < 0) {
                    continue;
                }
                changed = true;
                triangles.remove(t);
                // The stray is the triangle's own opposite corner, so the triangle is flat and its
                // removal is enough.
                if (stray == c[(edge + 2) % 3]) {
                    break; // the walk goes on at the same index
                }
                (void)triangles.insert(t, make_triangle(c[(edge + 2) % 3], c[edge], stray));
                (void)triangles.insert(t, make_triangle(stray, c[(edge + 1) % 3], c[(edge + 2) % 3]));
                t += 2;
            }
            if (!changed) {
                t++;
            }
        }
    }
}

// ---- Face splitter: output ----

void CSGFaceSplitter::emit_faces(CSGMergeMesh &r_mesh, bool p_smooth, bool p_invert, const Ref<Material> &p_material,
                                 bool p_from_brush_b) const {
    // Pieces go back to the world with a plane coordinate of 0, so they lie in the face's plane
    // again, and the merge mesh welds them there. Their winding is that of the original face
    // because the frame is undone as a whole.
    for (int t = 0; t < triangles.size(); t++) {
        Vector3 corners[3];
        Vector2 uvs[3];
        for (int k = 0; k < 3; k++) {
            const Vertex &v = vertices[triangles[t].corners[k]];
            corners[k] = plane_to_world.xform(Vector3(v.position.x, v.position.y, 0));
            uvs[k] = v.uv;
        }
        r_mesh.add_triangle(corners, uvs, p_smooth, p_invert, p_material, p_from_brush_b);
    }
}

// ---- Face pairs ----

void CSGBoolean::update_faces(const CSGBrush &p_brush_a, int p_face_a, const CSGBrush &p_brush_b, int p_face_b,
                              CSGFaceSplitterSet &r_splitters, float p_vertex_snap) {
    const Vector3 va[3] = {p_brush_a.faces[p_face_a].vertices[0], p_brush_a.faces[p_face_a].vertices[1],
                           p_brush_a.faces[p_face_a].vertices[2]};
    const Vector3 vb[3] = {p_brush_b.faces[p_face_b].vertices[0], p_brush_b.faces[p_face_b].vertices[1],
                           p_brush_b.faces[p_face_b].vertices[2]};
    const real_t s2 = p_vertex_snap * p_vertex_snap;
    auto has_short_edge = [s2](const Vector3 p_v[3]) {
        return p_v[0].distance_squared_to(p_v[1]) < s2 || p_v[0].distance_squared_to(p_v[2]) < s2 ||
               p_v[1].distance_squared_to(p_v[2]) < s2;
    };
    bool degenerate = false;
    // A face with an edge below the snap distance has no dependable plane. Giving it a default
    // splitter makes merge emit that splitter's triangles in place of the face itself. Both faces
    // are checked before leaving, so each is handled on its own account.
    if (has_short_edge(va)) {
        r_splitters.splitters_a.insert(p_face_a, CSGFaceSplitter());
        degenerate = true;
    }
    if (has_short_edge(vb)) {
        r_splitters.splitters_b.insert(p_face_b, CSGFaceSplitter());
        degenerate = true;
    }
    if (degenerate) {
        return;
    }

    // All three corners strictly on one side: the faces cannot cross.
    auto one_side = [](const Vector3 &p_normal, real_t p_d, const Vector3 p_v[3]) {
        int over = 0;
        int under = 0;
        for (int i = 0; i < 3; i++) {
            const real_t dist = p_normal.dot(p_v[i]) - p_d;
            // A corner on the plane counts for neither side, so faces that only touch go on to be
            // cut.
            if (std::fabs(dist) <= PLANE_EPSILON) {
                continue;
            }
            if (p_normal.dot(p_v[i]) > p_d) {
                over++;
            } else {
                under++;
            }
        }
        return over == 3 || under == 3;
    };

    const Vector3 normal_a = face_normal(va[0], va[1], va[2]);
    Plane plane_a(normal_a, normal_a.dot(va[0]));
    ERR_FAIL_COND_MSG(plane_a.normal == Vector3(), "Couldn't form plane from Brush A face.");
    if (one_side(plane_a.normal, plane_a.d, vb)) {
        return;
    }
    const Vector3 normal_b = face_normal(vb[0], vb[1], vb[2]);
    Plane plane_b(normal_b, normal_b.dot(vb[0]));
    ERR_FAIL_COND_MSG(plane_b.normal == Vector3(), "Couldn't form plane from Brush B face.");
    if (one_side(plane_b.normal, plane_b.d, va)) {
        return;
    }

    // Separating axis test on the nine cross products of the edge directions: if the projections
    // of both faces leave a gap on any of them, the faces do not meet and neither needs a
    // splitter.
    for (int i = 0; i < 3; i++) {
        const Vector3 axis_a = safe_normalized(va[i] - va[(i + 1) % 3]);
        for (int j = 0; j < 3; j++) {
            const Vector3 axis_b = safe_normalized(vb[j] - vb[(j + 1) % 3]);
            Vector3 axis = axis_a.cross(axis_b);
            // Parallel edges give no axis.
            if (axis == Vector3()) {
                continue;
            }
            axis = safe_normalized(axis);
            float min_a = 1e20f, max_a = -1e20f, min_b = 1e20f, max_b = -1e20f;
            for (int k = 0; k < 3; k++) {
                const float da = axis.dot(va[k]);
                const float db = axis.dot(vb[k]);
                min_a = MIN(min_a, da);
                max_a = MAX(max_a, da);
                min_b = MIN(min_b, db);
                max_b = MAX(max_b, db);
            }
            const float range_a = max_a - min_a;
            const float sum_a = min_a + max_a;
            // Widens B's range by half of A's and then compares it with A's centre alone. With A
            // from 0 to 2 and B from 3 to 4, the widened range is 2 to 5 and the centre 1, so dmin
            // is 1 and there is a gap. With B from 2 to 4, dmin is 0 and the faces touch.
            const double half = double(range_a) * 0.5;
            const double centre = double(sum_a) * 0.5;
            const float widened_min = float(double(min_b) - half);
            const float widened_max = float(double(max_b) + half);
            const float dmin = float(double(widened_min) - centre);
            const float dmax = float(double(widened_max) - centre);
            if (double(dmin) > 0.00001 || double(dmax) < -0.00001) {
                return;
            }
        }
    }

    // A splitter is created at the first face that meets this one, and later ones cut its existing
    // pieces further. A face that meets none has no splitter and passes through merge whole.
    Map<int, CSGFaceSplitter>::Element *ea = r_splitters.splitters_a.find(p_face_a);
    if (!ea) {
        ea = r_splitters.splitters_a.insert(p_face_a, CSGFaceSplitter(p_brush_a, p_face_a, p_vertex_snap));
        ERR_FAIL_COND(!ea);
    }
    ea->get().insert_face(p_brush_b, p_face_b);

    Map<int, CSGFaceSplitter>::Element *eb = r_splitters.splitters_b.find(p_face_b);
    if (!eb) {
        eb = r_splitters.splitters_b.insert(p_face_b, CSGFaceSplitter(p_brush_b, p_face_b, p_vertex_snap));
        ERR_FAIL_COND(!eb);
    }
    // Both directions use the unsplit faces of the brushes, so the outcome for one face does not
    // depend on how far the other has been cut.
    eb->get().insert_face(p_brush_a, p_face_a);
}

// ---- Merge ----

void CSGBoolean::merge(int p_operation, const CSGBrush &p_a, const CSGBrush &p_b, CSGBrush &r_result,
                       float p_vertex_snap) {
    CSGFaceSplitterSet splitters;
    for (int i = 0; i < p_a.faces.size(); i++) {
        for (int j = 0; j < p_b.faces.size(); j++) {
            if (boxes_overlap(p_a.faces[i].aabb, p_b.faces[j].aabb)) {
                update_faces(p_a, i, p_b, j, splitters, p_vertex_snap);
            }
        }
    }

    CSGMergeMesh mesh;
    mesh.vertex_snap = p_vertex_snap;
    auto add_brush = [&mesh](const CSGBrush &p_brush, const Map<int, CSGFaceSplitter> &p_splitters, bool p_from_b) {
        for (int i = 0; i < p_brush.faces.size(); i++) {
            const CSGBrush::Face &face = p_brush.faces[i];
            // An index outside the brush's list, such as -1, gives an empty reference, and
            // add_triangle then enters no material.
            const Ref<Material> material =
                    face.material >= 0 && face.material < p_brush.materials.size() ? p_brush.materials[face.material]
                                                                                    : Ref<Material>();
            const Map<int, CSGFaceSplitter>::Element *e = p_splitters.find(i);
            if (e) {
                e->get().emit_faces(mesh, face.smooth, face.invert, material, p_from_b);
            } else {
                mesh.add_triangle(face.vertices, face.uvs, face.smooth, face.invert, material, p_from_b);
            }
        }
    };
    // The flag records the source brush, on which the shared-surface rule, the choice of faces and
    // the turning of faces depend.
    add_brush(p_a, splitters.splitters_a, false);
    add_brush(p_b, splitters.splitters_b, true);
    mesh.classify_faces();

    // Subtraction keeps A's faces outside B and B's faces inside A, the latter as the walls of the
    // hole. An operation that is neither intersection nor subtraction is treated as a union.
    auto kept = [p_operation](const CSGMergeMesh::MergedFace &p_face) {
        switch (p_operation) {
            case OPERATION_INTERSECTION:
                return p_face.inside;
            case OPERATION_SUBTRACTION:
                return p_face.from_brush_b ? p_face.inside : !p_face.inside;
            default:
                return !p_face.inside;
        }
    };
    int count = 0;
    for (int i = 0; i < mesh.faces.size(); i++) {
        count += kept(mesh.faces[i]) ? 1 : 0;
    }
    // Neither input brush is read from here on; everything needed is in the merge mesh.
    r_result.faces.clear();
    ERR_FAIL_COND(r_result.faces.resize(count) != OK);
    CSGBrush::Face *w = r_result.faces.ptrw();
    int out = 0;
    for (int i = 0; i < mesh.faces.size(); i++) {
        const CSGMergeMesh::MergedFace &f = mesh.faces[i];
        if (!kept(f)) {
            continue;
        }
        CSGBrush::Face &face = w[out++];
        // B's faces look out of B, but as walls of the hole they must face the other way. Swapping
        // the last two corners, p q r to p r q, turns them, and the uvs follow the same order.
        const bool turn = p_operation == OPERATION_SUBTRACTION && f.from_brush_b;
        const int order[3] = {0, turn ? 2 : 1, turn ? 1 : 2};
        for (int k = 0; k < 3; k++) {
            face.vertices[k] = mesh.points[f.point_indices[order[k]]];
            face.uvs[k] = f.uvs[order[k]];
        }
        face.smooth = f.smooth;
        face.invert = f.invert;
        face.material = f.material;
    }
    // The result can be an input of the next merge, which needs these boxes to find its pairs.
    r_result._rebuild_face_aabbs();

    r_result.materials.clear();
    // The list includes materials whose faces were all dropped, so the indices already stored in
    // the faces stay correct without renumbering.
    ERR_FAIL_COND(r_result.materials.resize(mesh.materials.size()) != OK);
    for (const Map<Ref<Material>, int>::Element *e = mesh.materials.front(); e; e = e->next()) {
        r_result.materials.write[e->get()] = e->key();
    }
}
