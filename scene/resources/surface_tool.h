#ifndef VEXEL_SURFACE_TOOL_H
#define VEXEL_SURFACE_TOOL_H

// SurfaceTool: builds one mesh surface vertex by vertex and writes it into an ArrayMesh or into
// the nine-entry surface array. Attribute setters set the "current" value that each add_vertex
// snapshots; an attribute may start only before the first vertex of a surface. The tool can also
// be filled from an existing surface, indexed, expanded, and given normals and tangents.
//
// Failures report and change nothing. In particular an index list naming a vertex the tool does
// not hold is refused whole by deindex (and so by generate_normals), never half expanded.

#include "core/object/reference.h"
#include "core/templates/local_vector.h"
#include "core/templates/map.h"
#include "scene/resources/mesh.h"

class SurfaceTool : public Reference {
    VXCLASS(SurfaceTool, Reference);

public:
    struct Vertex {
        Vector3 vertex;
        Color color = Color(0, 0, 0, 1);
        Vector3 normal;
        Vector3 binormal; // from normal x tangent and the tangent's sign, or from tangent generation
        Vector3 tangent;
        Vector2 uv;
        Vector2 uv2;
        Vector<int> bones;
        Vector<real_t> weights; // parallel to bones

        // Every field but the tangent; a NaN never matches.
        bool operator==(const Vertex &p_vertex) const;
    };

    // djb2 over the raw bytes of the fields (so 0.0 and -0.0 differ).
    struct VertexHasher {
        static uint32_t hash(const Vertex &p_vertex);
    };

private:
    bool begun = false;
    bool first = false; // no vertex since begin
    Mesh::PrimitiveType primitive = Mesh::PRIMITIVE_LINES;
    uint32_t format = 0; // Mesh::ARRAY_FORMAT_* of what was collected
    Ref<Material> material;
    LocalVector<Vertex> vertex_array;
    LocalVector<int> index_array;
    Map<int, bool> smooth_groups; // keyed by the index (or vertex) count where the switch starts

    // The current values; colour, normal, UVs and tangent survive begin and clear.
    Color last_color = Color(0, 0, 0, 1);
    Vector3 last_normal;
    Vector2 last_uv;
    Vector2 last_uv2;
    Vector<int> last_bones;
    Vector<real_t> last_weights;
    Plane last_tangent; // direction in normal, handedness in d

    // Expands the index list; false (with a report, nothing changed) when an index names no vertex.
    bool _deindex();
    static void _read_surface_arrays(const Array &p_arrays, LocalVector<Vertex> &r_vertices,
                                     LocalVector<int> &r_indices, uint32_t &r_format);
    static void _create_list(const Ref<Mesh> &p_existing, int p_surface, LocalVector<Vertex> &r_vertices,
                             LocalVector<int> &r_indices, uint32_t &r_format);
    void _add_triangle_fan_bound(const Vector<Vector3> &p_vertices, const Vector<Vector2> &p_uvs,
                                 const Vector<Color> &p_colors, const Vector<Vector2> &p_uv2s,
                                 const Vector<Vector3> &p_normals, const Array &p_tangents);

protected:
    static void _bind_methods();

public:
    void begin(Mesh::PrimitiveType p_primitive);
    void add_vertex(const Vector3 &p_vertex);
    void add_color(Color p_color);
    void add_normal(const Vector3 &p_normal);
    void add_tangent(const Plane &p_tangent);
    void add_uv(const Vector2 &p_uv);
    void add_uv2(const Vector2 &p_uv2);
    void add_bones(const Vector<int> &p_bones);
    void add_weights(const Vector<real_t> &p_weights);
    void add_smooth_group(bool p_smooth);
    void add_triangle_fan(const Vector<Vector3> &p_vertices, const Vector<Vector2> &p_uvs = Vector<Vector2>(),
                          const Vector<Color> &p_colors = Vector<Color>(),
                          const Vector<Vector2> &p_uv2s = Vector<Vector2>(),
                          const Vector<Vector3> &p_normals = Vector<Vector3>(),
                          const Vector<Plane> &p_tangents = Vector<Plane>());
    void add_index(int p_index);

    void index();
    void deindex();
    void generate_normals(bool p_flip = false);
    void generate_tangents();

    void set_material(const Ref<Material> &p_material) { material = p_material; }
    void clear();

    void create_from(const Ref<Mesh> &p_existing, int p_surface);
    void create_from_blend_shape(const Ref<Mesh> &p_existing, int p_surface, const String &p_blend_shape_name);
    void append_from(const Ref<Mesh> &p_existing, int p_surface, const Transform &p_xform);

    // Adds the collected surface to p_existing (a new mesh when null); nothing without vertices.
    Ref<ArrayMesh> commit(const Ref<ArrayMesh> &p_existing = Ref<ArrayMesh>(),
                          uint32_t p_flags = Mesh::ARRAY_COMPRESS_DEFAULT);
    Array commit_to_arrays();

    // Read access for callers that go on from the collected data.
    const LocalVector<Vertex> &get_vertex_array() const { return vertex_array; }
    const LocalVector<int> &get_index_array() const { return index_array; }
    uint32_t get_format() const { return format; }
    Mesh::PrimitiveType get_primitive() const { return primitive; }
    Ref<Material> get_material() const { return material; }
    bool is_begun() const { return begun; }
};

// Plain values and copy-on-write vectors: moving the bytes moves the record.
VEXEL_DECLARE_RELOCATABLE(SurfaceTool::Vertex)

#endif // VEXEL_SURFACE_TOOL_H
