#ifndef VEXEL_MESH_DATA_TOOL_H
#define VEXEL_MESH_DATA_TOOL_H

// MeshDataTool: one triangle surface unpacked into vertex, edge and face records with their
// adjacency and a free metadata value each. The topology is fixed by the load: accessors change
// attributes and metadata only, so every stored index stays inside its array. A failed load leaves
// the previous records untouched; committing adds the records as a new surface of a mesh.

#include "core/object/reference.h"
#include "scene/resources/mesh.h"

class MeshDataTool : public Reference {
    VXCLASS(MeshDataTool, Reference);

    struct Vertex {
        Vector3 vertex;
        Color color = Color(0, 0, 0, 1);
        Vector3 normal;
        Plane tangent; // direction in normal, binormal sign in d
        Vector2 uv;
        Vector2 uv2;
        Vector<int> bones;      // empty or four
        Vector<real_t> weights; // empty or four
        Vector<int> edges;      // edges ending here, in creation order
        Vector<int> faces;      // one entry per face corner naming this vertex
        Variant meta;
    };

    struct Edge {
        int vertex[2] = {0, 0}; // the smaller index first
        Vector<int> faces;      // one entry per face side
        Variant meta;
    };

    struct Face {
        int v[3] = {0, 0, 0};
        int edges[3] = {0, 0, 0}; // side j joins corner j and corner (j + 1) % 3
        Variant meta;
    };

    int format = 0; // the source surface's format word, plus the bits of attributes set since
    Vector<Vertex> vertices;
    Vector<Edge> edges;
    Vector<Face> faces;
    Ref<Material> material;

protected:
    static void _bind_methods();

public:
    void clear();
    Error create_from_surface(const Ref<ArrayMesh> &p_mesh, int p_surface);
    Error commit_to_surface(const Ref<ArrayMesh> &p_mesh);

    int get_format() const { return format; }
    int get_vertex_count() const { return vertices.size(); }
    int get_edge_count() const { return edges.size(); }
    int get_face_count() const { return faces.size(); }

    void set_vertex(int p_idx, const Vector3 &p_vertex);
    Vector3 get_vertex(int p_idx) const;
    void set_vertex_normal(int p_idx, const Vector3 &p_normal);
    Vector3 get_vertex_normal(int p_idx) const;
    void set_vertex_tangent(int p_idx, const Plane &p_tangent);
    Plane get_vertex_tangent(int p_idx) const;
    void set_vertex_uv(int p_idx, const Vector2 &p_uv);
    Vector2 get_vertex_uv(int p_idx) const;
    void set_vertex_uv2(int p_idx, const Vector2 &p_uv2);
    Vector2 get_vertex_uv2(int p_idx) const;
    void set_vertex_color(int p_idx, const Color &p_color);
    Color get_vertex_color(int p_idx) const;
    void set_vertex_bones(int p_idx, const Vector<int> &p_bones);
    Vector<int> get_vertex_bones(int p_idx) const;
    void set_vertex_weights(int p_idx, const Vector<real_t> &p_weights);
    Vector<real_t> get_vertex_weights(int p_idx) const;
    void set_vertex_meta(int p_idx, const Variant &p_meta);
    Variant get_vertex_meta(int p_idx) const;
    Vector<int> get_vertex_edges(int p_idx) const;
    Vector<int> get_vertex_faces(int p_idx) const;

    int get_edge_vertex(int p_edge, int p_vertex) const;
    Vector<int> get_edge_faces(int p_edge) const;
    void set_edge_meta(int p_idx, const Variant &p_meta);
    Variant get_edge_meta(int p_idx) const;

    int get_face_vertex(int p_face, int p_vertex) const;
    int get_face_edge(int p_face, int p_vertex) const;
    void set_face_meta(int p_face, const Variant &p_meta);
    Variant get_face_meta(int p_face) const;
    // Unit normal from (p0 - p2) x (p0 - p1); zero for a degenerate face.
    Vector3 get_face_normal(int p_face) const;

    void set_material(const Ref<Material> &p_material) { material = p_material; }
    Ref<Material> get_material() const { return material; }

    MeshDataTool();
};

#endif // VEXEL_MESH_DATA_TOOL_H
