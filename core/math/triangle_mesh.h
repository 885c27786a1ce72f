#ifndef VEXEL_TRIANGLE_MESH_H
#define VEXEL_TRIANGLE_MESH_H

// TriangleMesh: a triangle soup with welded vertices and a bounding-volume hierarchy over its
// triangles, built once from a flat list of corners and then only read.

#include "core/math/aabb.h"
#include "core/math/vector3.h"
#include "core/templates/pool_vector.h"
#include "core/object/reference.h"

class TriangleMesh : public Reference {
    VXCLASS(TriangleMesh, Reference);

public:
    struct Triangle {
        Vector3 normal;             // unit normal of the exact corners; zero for a degenerate triangle
        int indices[3] = {0, 0, 0}; // into the vertices, in corner order
    };

    struct BVH {
        AABB aabb;
        Vector3 center; // aabb.position + aabb.size * 0.5
        int left = -1;  // child node, -1 in leaves
        int right = -1;
        int face_index = -1; // triangle of a leaf, -1 in inner nodes
    };

private:
    PoolVector<Triangle> triangles; // input order
    PoolVector<Vector3> vertices;   // corners snapped to steps of 0.0001, in order of first appearance
    PoolVector<BVH> bvh; // leaves 0..n-1 (leaf i covers triangle i), then inner nodes in post-order; root last
    int max_depth = 0;   // depth of the deepest node; the root has depth 1
    bool valid = false;  // true once a build has completed

    int _create_bvh(BVH *p_bvh, BVH **p_bb, int p_from, int p_size, int p_depth, int &r_max_depth, int &r_max_alloc);

public:
    // Builds from p_faces, corners 3k, 3k + 1 and 3k + 2 forming triangle k. An empty list, or one
    // whose length is not a multiple of 3, is reported and leaves the mesh as it was but invalid.
    // A failed allocation (memory pool exhausted) also leaves the old arrays and the mesh invalid.
    void create(const PoolVector<Vector3> &p_faces);

    bool is_valid() const { return valid; }
    PoolVector<Vector3> get_vertices() const { return vertices; }
    PoolVector<Triangle> get_triangles() const { return triangles; }
    PoolVector<BVH> get_bvh() const { return bvh; }
    int get_max_depth() const { return max_depth; }

    TriangleMesh() {}
};

#endif // VEXEL_TRIANGLE_MESH_H
