#ifndef VEXEL_SOFT_BODY_BULLET_H
#define VEXEL_SOFT_BODY_BULLET_H

// A soft body of the Bullet server: surface 0 of a mesh turned into a Bullet soft body, its
// vertices merged into one node per position. The settings and pins are kept here, so the Bullet
// body can be rebuilt whenever the mesh changes; a soft body simulates only in a soft world.

#include <BulletSoftBody/btSoftBody.h>

#include "modules/bullet/collision_object_bullet.h"
#include "scene/resources/mesh.h"

class SoftBodyVisualServerHandler;

class SoftBodyBullet : public CollisionObjectBullet {
    btSoftBody *bt_soft_body = nullptr; // also bt_object, owned; null until built from a mesh
    // Per Bullet node, the mesh vertices merged into it, in vertex order.
    Vector<Vector<int>> node_vertices;
    int source_vertex_count = 0; // surface 0's vertex count when the body was built
    btSoftBody::Material *material = nullptr; // owned by the Bullet body
    Ref<Mesh> soft_mesh;

    int simulation_precision = 5;
    float total_mass = 1.0f;
    float linear_stiffness = 0.5f;
    float area_angular_stiffness = 0.5f;
    float volume_stiffness = 0.5f;
    float pressure_coefficient = 0.0f;
    float pose_matching_coefficient = 0.0f;
    float damping_coefficient = 0.01f;
    float drag_coefficient = 0.0f;
    Vector<int> pinned_nodes; // node indices, each once, in pin order

    void destroy_soft_body();
    void setup_soft_body();
    void set_node_mass(int p_node_index, btScalar p_mass);
    btScalar get_node_mass(int p_node_index) const;
    // Surface 0's vertex positions, or an empty array without them.
    PoolVector<Vector3> surface_vertices() const;

public:
    SoftBodyBullet();
    ~SoftBodyBullet() override;

    btSoftBody *get_bt_soft_body() const { return bt_soft_body; }

    void set_space(SpaceBullet *p_space) override;
    // Builds the Bullet body from p_mesh (none: no body). A mesh without an index array, without
    // vertices, with fewer than three indices or with an index outside its vertices is reported
    // and builds nothing.
    void set_soft_mesh(const Ref<Mesh> &p_mesh);
    // The mesh's rest shape placed by the transform, without deformation.
    void set_soft_transform(const Transform &p_transform);
    // Writes node positions and normals into the sink's vertices, and the bounds.
    void update_visual_server(SoftBodyVisualServerHandler *p_sink);

    void set_simulation_precision(int p_iterations);
    int get_simulation_precision() const { return simulation_precision; }
    void set_total_mass(float p_mass); // a mass of 0 or less becomes 1
    float get_total_mass() const { return total_mass; }
    void set_linear_stiffness(float p_value);
    float get_linear_stiffness() const { return linear_stiffness; }
    void set_area_angular_stiffness(float p_value);
    float get_area_angular_stiffness() const { return area_angular_stiffness; }
    void set_volume_stiffness(float p_value);
    float get_volume_stiffness() const { return volume_stiffness; }
    void set_pressure_coefficient(float p_value);
    float get_pressure_coefficient() const { return pressure_coefficient; }
    void set_pose_matching_coefficient(float p_value);
    float get_pose_matching_coefficient() const { return pose_matching_coefficient; }
    void set_damping_coefficient(float p_value);
    float get_damping_coefficient() const { return damping_coefficient; }
    void set_drag_coefficient(float p_value);
    float get_drag_coefficient() const { return drag_coefficient; }

    Vector3 get_node_position(int p_node_index) const; // world space; (0, 0, 0) without a body
    void set_node_position(int p_node_index, const Vector3 &p_position);
    Vector3 get_vertex_offset(int p_vertex_index) const; // a mesh vertex's own position
    void reset_all_node_mass();
    void pin_node(int p_node_index);
    void unpin_node(int p_node_index);
    bool is_node_pinned(int p_node_index) const;
};

#endif // VEXEL_SOFT_BODY_BULLET_H
