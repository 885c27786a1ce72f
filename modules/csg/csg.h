#ifndef VEXEL_CSG_H
#define VEXEL_CSG_H

// Constructive solid geometry on triangle soups.
//
// CSGBrush holds a solid as independent triangles (no adjacency), each with UVs, shading flags
// and a material slot. CSGBoolean::merge combines two brushes by union, intersection or
// subtraction in three phases: faces that cross are cut along each other (update_faces and the
// per-face CSGFaceSplitter, which holds one face as a 2D triangulation in its own plane), all
// pieces are welded on a lattice one snap distance wide (CSGMergeMesh), and each piece is kept or
// dropped by a ray cast from its centroid that counts the other brush's surfaces it crosses.
//
// All geometry is single precision except the weld cell of a point (double). Everything here is
// a plain value that lives on the caller's thread; nothing is shared.

#include "core/math/aabb.h"
#include "core/math/plane.h"
#include "core/math/transform.h"
#include "core/math/vector2.h"
#include "core/math/vector3.h"
#include "core/templates/hash_map.h"
#include "core/templates/map.h"
#include "core/templates/pool_vector.h"
#include "core/templates/vector.h"
#include "scene/resources/material.h"

struct CSGBrush {
    struct Face {
        Vector3 vertices[3]; // corners in winding order
        Vector2 uvs[3]; // zero when none were given
        AABB aabb; // tight box of the corners, no margin
        bool smooth = false;
        bool invert = false; // shown from the other side: the mesh reverses winding and normal
        int material = -1; // index into materials; -1: none
    };

    Vector<Face> faces;
    Vector<Ref<Material>> materials; // never null entries

    // Replaces the content. A per-face array (smooth, materials, invert) is used only when it
    // holds exactly one entry per face, the UV array only with one entry per vertex; any other
    // length means "not given". A vertex count that is not a multiple of 3 leaves no faces.
    void build_from_faces(const PoolVector<Vector3> &p_vertices, const PoolVector<Vector2> &p_uvs,
                          const PoolVector<bool> &p_smooth, const Vector<Ref<Material>> &p_materials,
                          const PoolVector<bool> &p_invert);
    // This brush becomes p_brush with every corner mapped by p_xform; the winding is kept as it
    // is, also under a mirroring transform.
    void copy_transformed(const CSGBrush *p_brush, const Transform &p_xform);
    void _rebuild_face_aabbs();
};

// Whether p_point lies on the triangle (in its plane, inside or on its border), from the point's
// coefficients in the basis of the three corner vectors. A triangle whose plane passes within
// reach of the origin is moved along x, then y, then z (p_depth counts the moves, callers pass 0).
bool csg_point_in_triangle(const Vector3 &p_point, const Vector3 &p_a, const Vector3 &p_b, const Vector3 &p_c,
                           int p_depth = 0);

// The welded faces of one merge.
struct CSGMergeMesh {
    struct MergedFace {
        bool from_brush_b = false;
        bool inside = false; // set by classify_faces
        int point_indices[3] = {0, 0, 0};
        Vector2 uvs[3];
        bool smooth = false;
        bool invert = false;
        int material = -1;
    };

    // The weld cell of a point: each coordinate offset by 0.31234 cells, divided by the snap and
    // cut toward zero, saturated to the 32-bit range (a point far out, or a tiny snap, still gets
    // a cell instead of an undefined conversion).
    struct SnapKey {
        int32_t x = 0;
        int32_t y = 0;
        int32_t z = 0;
        bool operator==(const SnapKey &p_other) const { return x == p_other.x && y == p_other.y && z == p_other.z; }
    };
    struct SnapKeyHasher {
        static uint32_t hash(const SnapKey &p_key) {
            uint32_t h = 5381;
            h = h * 33 + uint32_t(p_key.x);
            h = h * 33 + uint32_t(p_key.y);
            h = h * 33 + uint32_t(p_key.z);
            return h;
        }
    };
    static SnapKey snap_key(const Vector3 &p_point, float p_snap);

    Vector<Vector3> points; // a point keeps the position of the first corner that made it
    Vector<MergedFace> faces;
    Map<Ref<Material>, int> materials; // by object identity; index = entries when first seen
    float vertex_snap = 0.001f;

    // Welds the corners; a triangle whose corners weld together is dropped without a trace.
    void add_triangle(const Vector3 p_points[3], const Vector2 p_uvs[3], bool p_smooth, bool p_invert,
                      const Ref<Material> &p_material, bool p_from_brush_b);
    // Sets `inside` on the faces that lie inside the other brush.
    void classify_faces();

private:
    struct FaceTreeNode {
        int face = -1; // leaf entry: its face; -1 in inner nodes
        int left = -1;
        int right = -1;
        int next = -1; // next entry of a leaf chain
        Vector3 center;
        AABB aabb;
    };
    int _weld(const Vector3 &p_point);
    int _build_face_tree(Vector<FaceTreeNode> &r_nodes, int *p_entries, int p_count, int p_depth, int &r_max_depth,
                         int &r_next_node);
    bool _is_face_inside(const Vector<FaceTreeNode> &p_nodes, int p_max_depth, int p_root, int p_face) const;

    HashMap<SnapKey, int, SnapKeyHasher> snap_index; // weld cell to index into points
};

// One face held as a 2D triangulation in its plane, cut by the traces of crossing faces.
struct CSGFaceSplitter {
    struct Vertex {
        Vector2 position; // in plane coordinates
        Vector2 uv;
    };
    struct Triangle {
        int corners[3] = {0, 0, 0}; // into vertices, winding order
    };

    Vector<Vertex> vertices; // only grows
    Vector<Triangle> triangles;
    Plane plane;
    Transform world_to_plane;
    Transform plane_to_world;
    float snap_distance_squared = 0;

    // The empty splitter: emits nothing, so its face is dropped.
    CSGFaceSplitter() {}
    CSGFaceSplitter(const CSGBrush &p_brush, int p_face, float p_vertex_snap);

    // Inserts p_point; the vertex that stands for it, or -1 when it lies in no usable triangle
    // (then nothing changed).
    int _add_point(const Vector2 &p_point);
    // Cuts the trace of face p_face of p_brush into the triangulation.
    void insert_face(const CSGBrush &p_brush, int p_face);
    void emit_faces(CSGMergeMesh &r_mesh, bool p_smooth, bool p_invert, const Ref<Material> &p_material,
                    bool p_from_brush_b) const;

    // Returns false when the split bound was reached: the segment is left partly cut.
    bool _cut_segment(const Vector2 p_segment[2], Vector<int> &r_indices);
    void _add_vertex_idx_sorted(Vector<int> &r_indices, int p_new_vertex_index) const;
    void _collapse_segment(const Vector<int> &p_indices);

    // Splits of one segment stop at this multiple of the triangle count at its start (a walk that
    // keeps re-splitting the same sliver would otherwise never end); a crossing splits a triangle
    // at most a few times.
    static constexpr int MAX_SPLITS_PER_TRIANGLE = 16;
    int max_splits_per_triangle = MAX_SPLITS_PER_TRIANGLE;

private:
    bool _within_snap(const Vector2 &p_a, const Vector2 &p_b) const {
        return p_a.distance_squared_to(p_b) < snap_distance_squared;
    }
    bool _parallel_within_snap(const Vector2 &p_a0, const Vector2 &p_a1, const Vector2 &p_b0,
                               const Vector2 &p_b1) const;
    bool _degenerate(const Triangle &p_triangle) const;
    int _find_or_add_vertex(const Vector2 &p_position, const Vector2 &p_uv);
};

struct CSGFaceSplitterSet {
    Map<int, CSGFaceSplitter> splitters_a;
    Map<int, CSGFaceSplitter> splitters_b;
};

struct CSGBoolean {
    enum Operation : int {
        OPERATION_UNION,
        OPERATION_INTERSECTION,
        OPERATION_SUBTRACTION,
    };

    // r_result receives p_a combined with p_b; any other operation value acts as union. The
    // snap is expected positive (the shape node keeps it so).
    static void merge(int p_operation, const CSGBrush &p_a, const CSGBrush &p_b, CSGBrush &r_result,
                      float p_vertex_snap);
    // Tests one face pair whose boxes overlap and cuts both faces along each other when they cross.
    static void update_faces(const CSGBrush &p_brush_a, int p_face_a, const CSGBrush &p_brush_b, int p_face_b,
                             CSGFaceSplitterSet &r_splitters, float p_vertex_snap);
};

#endif // VEXEL_CSG_H
