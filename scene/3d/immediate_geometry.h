#ifndef VEXEL_IMMEDIATE_GEOMETRY_H
#define VEXEL_IMMEDIATE_GEOMETRY_H

// ImmediateGeometry: geometry streamed vertex by vertex to one server immediate object, the base of
// the node's instance. The node keeps only the box of the vertices added since the last clear and
// the textures passed to begin, so they live while the server draws with them.
//
// Main thread only.

#include "core/templates/list.h"
#include "scene/3d/visual_instance.h"
#include "scene/resources/mesh.h"
#include "scene/resources/texture.h"

class ImmediateGeometry : public GeometryInstance {
    VXCLASS(ImmediateGeometry, GeometryInstance);

    RID im; // owned
    List<Ref<Texture>> cached_textures; // every texture given to begin since the last clear
    bool empty = true; // no vertex since construction or the last clear
    AABB aabb;

protected:
    static void _bind_methods();

public:
    void begin(Mesh::PrimitiveType p_primitive, const Ref<Texture> &p_texture = Ref<Texture>());
    void set_normal(const Vector3 &p_normal);
    void set_tangent(const Plane &p_tangent);
    void set_color(const Color &p_color);
    void set_uv(const Vector2 &p_uv);
    void set_uv2(const Vector2 &p_uv2);
    void add_vertex(const Vector3 &p_vertex);
    void end();
    void clear();
    // A UV sphere of 6 * lats * lons vertices between the caller's begin and end.
    void add_sphere(int p_lats, int p_lons, float p_radius, bool p_add_uv = true);

    int get_cached_texture_count() const { return cached_textures.size(); }

    AABB get_aabb() const override { return aabb; }
    PoolVector<Face3> get_faces(uint32_t p_usage_flags) const override;

    ImmediateGeometry();
    ~ImmediateGeometry() override;
};

#endif // VEXEL_IMMEDIATE_GEOMETRY_H
