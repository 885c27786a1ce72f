/*
 * Welds a flat list of triangle corners into shared vertices and builds a bounding-volume tree
 * over the triangles. create fills one leaf per triangle while a map hands out vertex indices;
 * _create_bvh then reorders an array of leaf pointers by median splits and appends the inner nodes
 * behind the leaves. The work happens in local arrays that replace the members together at the
 * end.
 */
#include "core/math/triangle_mesh.h"

#include "core/templates/map.h"
#include "core/templates/sort_array.h"

namespace {

// Leaf order along one axis, by centre.
struct BVHCmpX {
    bool operator()(const TriangleMesh::BVH *p_left, const TriangleMesh::BVH *p_right) const {
        return p_left->center.x < p_right->center.x;
    }
};

struct BVHCmpY {
    bool operator()(const TriangleMesh::BVH *p_left, const TriangleMesh::BVH *p_right) const {
        return p_left->center.y < p_right->center.y;
    }
};

struct BVHCmpZ {
    bool operator()(const TriangleMesh::BVH *p_left, const TriangleMesh::BVH *p_right) const {
        return p_left->center.z < p_right->center.z;
    }
};

// Welding grid: the single-precision 0.0001 taken in double.
const double WELD_STEP = (double)0.0001f;

// Rounds to the nearest step: 0.00026 is 2.6 steps, floor(3.1) makes 3, so about 0.0003. Close
// values on two sides of a rounding limit stay apart: 0.00014 goes to step 1 and 0.00016 to step
// 2.
real_t snap_coordinate(real_t p_value) {
    return (real_t)(Math::floor((double)p_value / WELD_STEP + 0.5) * WELD_STEP);
}

} // namespace

// Builds the subtree over p_size leaf pointers from p_from on and returns its root's index in
// p_bvh, or -1 for no leaves. Only the pointers move, so leaf i stays at index i. With two or more
// leaves neither half is empty: 5 splits into 2 and 3.
int TriangleMesh::_create_bvh(BVH *p_bvh, BVH **p_bb, int p_from, int p_size, int p_depth, int &r_max_depth,
                              int &r_max_alloc) {
    if (p_depth > r_max_depth) {
        r_max_depth = p_depth;
    }

    if (p_size == 1) {
        // The leaf already lies in p_bvh, so its distance from the start is its index and no new
        // node is taken.
        return p_bb[p_from] - p_bvh;
    }
    if (p_size == 0) {
        return -1;
    }

    AABB aabb = p_bb[p_from]->aabb;
    for (int i = 1; i < p_size; i++) {
        aabb.merge_with(p_bb[p_from + i]->aabb);
    }

    // The longest axis; ties go to the lower one.
    int li = aabb.size.y > aabb.size.x ? 1 : 0;
    if (aabb.size.z > (li ? aabb.size.y : aabb.size.x)) {
        li = 2;
    }

    // Splitting by count rather than by position ends the recursion even when all centres
    // coincide. A full sort is not needed, only the median in its place with smaller centres
    // before it.
    switch (li) {
    case 0: {
        SortArray<BVH *, BVHCmpX> sort_x;
        sort_x.nth_element(0, p_size, p_size / 2, &p_bb[p_from]);
    } break;
    case 1: {
        SortArray<BVH *, BVHCmpY> sort_y;
        sort_y.nth_element(0, p_size, p_size / 2, &p_bb[p_from]);
    } break;
    case 2: {
        SortArray<BVH *, BVHCmpZ> sort_z;
        sort_z.nth_element(0, p_size, p_size / 2, &p_bb[p_from]);
    } break;
    }

    const int left = _create_bvh(p_bvh, p_bb, p_from, p_size / 2, p_depth + 1, r_max_depth, r_max_alloc);
    const int right =
        _create_bvh(p_bvh, p_bb, p_from + p_size / 2, p_size - p_size / 2, p_depth + 1, r_max_depth, r_max_alloc);

    // Taken after both children are finished, so the root gets the highest index. With 3 triangles
    // the leaves are 0 to 2, the right half's node is 3 and the root is 4.
    const int index = r_max_alloc++;
    BVH *node = &p_bvh[index];
    node->aabb = aabb;
    node->center = aabb.position + aabb.size * 0.5f;
    node->face_index = -1;
    node->left = left;
    node->right = right;

    return index;
}

void TriangleMesh::create(const PoolVector<Vector3> &p_faces) {
    // Cleared before the first check, so that each early return leaves the mesh marked invalid.
    valid = false;

    const int fc = p_faces.size();
    ERR_FAIL_COND(!fc || ((fc % 3) != 0));
    const int face_count = fc / 3;

    // Built aside and swapped in at the end, so a failed allocation leaves the old arrays whole.
    PoolVector<Triangle> new_triangles;
    PoolVector<BVH> new_bvh;
    PoolVector<Vector3> new_vertices;
    if (new_triangles.resize(face_count) != OK) {
        return;
    }
    // 3n leaves room for the 2n - 1 nodes; trimmed below.
    if (new_bvh.resize(face_count * 3) != OK) {
        return;
    }

    Map<Vector3, int> db;
    {
        PoolVector<Vector3>::Read f = p_faces.read();
        PoolVector<Triangle>::Write w = new_triangles.write();
        PoolVector<BVH>::Write bw = new_bvh.write();
        if (!f.ptr() || !w.ptr() || !bw.ptr()) {
            return; // no private copy could be made; the pool has reported
        }

        for (int i = 0; i < face_count; i++) {
            Triangle &t = w[i];
            BVH &leaf = bw[i];
            const Vector3 *corners = &f[i * 3];

            for (int j = 0; j < 3; j++) {
                const Vector3 vs(snap_coordinate(corners[j].x), snap_coordinate(corners[j].y),
                                 snap_coordinate(corners[j].z));

                int vidx;
                Map<Vector3, int>::Element *E = db.find(vs);
                if (E) {
                    vidx = E->get();
                } else {
                    // Read before the insertion below enlarges the map, so the indices run 0, 1, 2
                    // without gaps.
                    vidx = db.size();
                    db[vs] = vidx;
                }
                t.indices[j] = vidx;

                if (j == 0) {
                    leaf.aabb.position = vs;
                    leaf.aabb.size = Vector3();
                } else {
                    leaf.aabb.expand_to(vs);
                }
            }

            // The normal comes from the exact corners, not the welded ones.
            Vector3 normal = (corners[0] - corners[2]).cross(corners[0] - corners[1]);
            // Corners (0, 0, 0), (1, 0, 0), (0, 1, 0) give (0, 0, -1): the normal points to the
            // side from which the corners run clockwise.
            normal.normalize();
            t.normal = normal;

            leaf.left = -1;
            leaf.right = -1;
            leaf.face_index = i;
            leaf.center = leaf.aabb.position + leaf.aabb.size * 0.5f;
        }
    }

    if (new_vertices.resize(db.size()) != OK) {
        return;
    }
    {
        PoolVector<Vector3>::Write vw = new_vertices.write();
        if (!vw.ptr()) {
            return;
        }
        // The walk need not follow the index order, so each key is placed by its stored index.
        for (Map<Vector3, int>::Element *E = db.front(); E; E = E->next()) {
            vw[E->get()] = E->key();
        }
    }

    BVH **bwptrs = memnew_arr(BVH *, face_count);
    ERR_FAIL_COND(!bwptrs);

    int depth = 0;
    int node_count = face_count;
    {
        PoolVector<BVH>::Write bw = new_bvh.write();
        if (!bw.ptr()) {
            memdelete_arr(bwptrs);
            return;
        }
        // These pointers aim into the storage opened by bw and are used only while it is open.
        for (int i = 0; i < face_count; i++) {
            bwptrs[i] = &bw[i];
        }
        _create_bvh(bw.ptr(), bwptrs, 0, face_count, 1, depth, node_count);
    }
    memdelete_arr(bwptrs);

    // Drops the unused tail, which makes the root the last element. A single triangle keeps just
    // its leaf, which is then the root.
    if (new_bvh.resize(node_count) != OK) {
        return;
    }

    triangles = new_triangles;
    vertices = new_vertices;
    bvh = new_bvh;
    max_depth = depth;
    valid = true;
}
