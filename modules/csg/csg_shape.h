#ifndef VEXEL_CSG_SHAPE_H
#define VEXEL_CSG_SHAPE_H

// The CSG scene nodes. A CSG node whose parent is a CSG node is a child shape: its geometry joins
// the parent's by the child's operation. A CSG node under anything else is a root: it turns the
// combined brush into an ArrayMesh (one surface per material) and, with use_collision, into the
// faces of a static body's concave shape.
//
// Every node caches its combined brush (its own brush merged with its visible CSG children in
// child order). A change marks the node and its CSG ancestors dirty and queues one deferred
// "_update_shape" on the root, so any number of changes before the next message-queue flush cost
// one rebuild. Main thread only.

#include "modules/csg/csg.h"
#include "scene/3d/path.h"
#include "scene/3d/visual_instance.h"
#include "scene/resources/concave_polygon_shape.h"
#include "scene/resources/mesh.h"

class CSGShape : public GeometryInstance {
    VXCLASS(CSGShape, GeometryInstance);

public:
    enum Operation : int {
        OPERATION_UNION,
        OPERATION_INTERSECTION,
        OPERATION_SUBTRACTION,
    };

    // The smallest snap accepted: a snap at or below zero (or not finite) would make every weld
    // cell infinite.
    static constexpr float MIN_SNAP = 0.0001f;

private:
    Operation operation = OPERATION_UNION;
    CSGShape *parent_csg = nullptr; // not owned; null: this is a root
    CSGBrush *combined_brush = nullptr; // owned cache; null until built
    AABB bounds; // of combined_brush, in own space
    bool dirty = false;
    bool was_visible = false; // own visibility flag when last recorded
    float snap = 0.001f; // handed to the merges of this node's children
    bool use_collision = false;
    uint32_t collision_layer = 1;
    uint32_t collision_mask = 1;
    Ref<ConcavePolygonShape> collision_shape; // null unless a body exists
    RID collision_body; // empty unless a body exists
    bool calculate_tangents = true;
    Ref<ArrayMesh> built_mesh; // roots only: the mesh of the last rebuild, also the visual base

    void _create_body(bool p_at_tree_entry);
    void _free_body();
    void _update_collision_faces();

protected:
    void _notification(int p_what);
    void _validate_property(PropertyInfo &r_property) const override;
    static void _bind_methods();

    // A new brush in own space that the caller owns, or null.
    virtual CSGBrush *_build_brush() = 0;

public:
    // Queues one deferred rebuild on the root; with p_parent_removing the node queues its own
    // (it is about to become a root).
    void _mark_dirty(bool p_parent_removing = false);
    // The cached brush (still owned by the node), rebuilt first when dirty; null when none.
    CSGBrush *_get_combined_brush();
    void _update_shape();
    void update_shape_if_dirty();

    bool is_root_shape() const { return parent_csg == nullptr; }
    bool is_dirty() const { return dirty; }

    void set_operation(Operation p_operation);
    Operation get_operation() const { return operation; }
    // Values at or below zero and non-finite values are taken as MIN_SNAP. Takes effect at the
    // next rebuild caused by something else.
    void set_snap(float p_snap);
    float get_snap() const { return snap; }
    void set_calculate_tangents(bool p_calculate);
    bool is_calculating_tangents() const { return calculate_tangents; }

    void set_use_collision(bool p_enable);
    bool is_using_collision() const { return use_collision; }
    void set_collision_layer(uint32_t p_layer);
    uint32_t get_collision_layer() const { return collision_layer; }
    void set_collision_mask(uint32_t p_mask);
    uint32_t get_collision_mask() const { return collision_mask; }
    void set_collision_layer_bit(int p_bit, bool p_value);
    bool get_collision_layer_bit(int p_bit) const;
    void set_collision_mask_bit(int p_bit, bool p_value);
    bool get_collision_mask_bit(int p_bit) const;
    RID get_collision_body() const { return collision_body; }
    Ref<ConcavePolygonShape> get_collision_shape() const { return collision_shape; }

    // [identity Transform, mesh] for a root that has built its mesh, else an empty Array.
    Array get_meshes() const;
    // Corners of the combined brush, three per face, invert flags not applied. Inside the tree only.
    virtual PoolVector<Vector3> get_brush_faces();

    AABB get_aabb() const override { return bounds; }
    PoolVector<Face3> get_faces(uint32_t p_usage_flags) const override;

    CSGShape();
    ~CSGShape() override;
};

class CSGCombiner : public CSGShape {
    VXCLASS(CSGCombiner, CSGShape);

protected:
    CSGBrush *_build_brush() override;
};

class CSGPrimitive : public CSGShape {
    VXCLASS(CSGPrimitive, CSGShape);

    bool invert_faces = false;

protected:
    static void _bind_methods();
    // A new brush from the five parallel arrays, every face taking invert_faces.
    CSGBrush *_create_brush_from_arrays(const PoolVector<Vector3> &p_vertices, const PoolVector<Vector2> &p_uvs,
                                        const PoolVector<bool> &p_smooth, const Vector<Ref<Material>> &p_materials);

public:
    // Face counts of generated primitives above this are refused (an empty brush, with a report).
    static constexpr int64_t MAX_PRIMITIVE_FACES = 1 << 20;

    void set_invert_faces(bool p_invert);
    bool is_inverting_faces() const { return invert_faces; }
};

class CSGMesh : public CSGPrimitive {
    VXCLASS(CSGMesh, CSGPrimitive);

    Ref<Mesh> mesh;
    Ref<Material> material;

    void _mesh_changed();

protected:
    static void _bind_methods();
    CSGBrush *_build_brush() override;

public:
    void set_mesh(const Ref<Mesh> &p_mesh);
    Ref<Mesh> get_mesh() const { return mesh; }
    void set_material(const Ref<Material> &p_material);
    Ref<Material> get_material() const { return material; }
};

class CSGSphere : public CSGPrimitive {
    VXCLASS(CSGSphere, CSGPrimitive);

    Ref<Material> material;
    bool smooth_faces = true;
    float radius = 1.0f;
    int radial_segments = 12; // 4..MAX_RADIAL_SEGMENTS
    int rings = 6; // 1..MAX_RINGS

protected:
    static void _bind_methods();
    CSGBrush *_build_brush() override;

public:
    static constexpr int MAX_RADIAL_SEGMENTS = 100;
    static constexpr int MAX_RINGS = 100;

    void set_radius(float p_radius);
    float get_radius() const { return radius; }
    // Below 4 stores 4; above the maximum stores the maximum.
    void set_radial_segments(int p_radial_segments);
    int get_radial_segments() const { return radial_segments; }
    // Below 1 stores 1; above the maximum stores the maximum.
    void set_rings(int p_rings);
    int get_rings() const { return rings; }
    void set_smooth_faces(bool p_smooth_faces);
    bool get_smooth_faces() const { return smooth_faces; }
    void set_material(const Ref<Material> &p_material);
    Ref<Material> get_material() const { return material; }
};

class CSGBox : public CSGPrimitive {
    VXCLASS(CSGBox, CSGPrimitive);

    Ref<Material> material;
    float width = 2.0f;
    float height = 2.0f;
    float depth = 2.0f;

protected:
    static void _bind_methods();
    CSGBrush *_build_brush() override;

public:
    void set_width(float p_width);
    float get_width() const { return width; }
    void set_height(float p_height);
    float get_height() const { return height; }
    void set_depth(float p_depth);
    float get_depth() const { return depth; }
    void set_material(const Ref<Material> &p_material);
    Ref<Material> get_material() const { return material; }
};

class CSGCylinder : public CSGPrimitive {
    VXCLASS(CSGCylinder, CSGPrimitive);

    Ref<Material> material;
    float radius = 1.0f;
    float height = 1.0f;
    int sides = 8; // 3..MAX_SIDES
    bool cone = false;
    bool smooth_faces = true;

protected:
    static void _bind_methods();
    CSGBrush *_build_brush() override;

public:
    static constexpr int MAX_SIDES = 64;

    void set_radius(float p_radius);
    float get_radius() const { return radius; }
    void set_height(float p_height);
    float get_height() const { return height; }
    // Below 3 is refused; above the maximum stores the maximum.
    void set_sides(int p_sides);
    int get_sides() const { return sides; }
    void set_cone(bool p_cone);
    bool is_cone() const { return cone; }
    void set_smooth_faces(bool p_smooth_faces);
    bool get_smooth_faces() const { return smooth_faces; }
    void set_material(const Ref<Material> &p_material);
    Ref<Material> get_material() const { return material; }
};

class CSGTorus : public CSGPrimitive {
    VXCLASS(CSGTorus, CSGPrimitive);

    Ref<Material> material;
    float inner_radius = 2.0f;
    float outer_radius = 3.0f;
    int sides = 8; // 3..MAX_SIDES
    int ring_sides = 6; // 3..MAX_SIDES
    bool smooth_faces = true;

protected:
    static void _bind_methods();
    CSGBrush *_build_brush() override;

public:
    static constexpr int MAX_SIDES = 64;

    void set_inner_radius(float p_inner_radius);
    float get_inner_radius() const { return inner_radius; }
    void set_outer_radius(float p_outer_radius);
    float get_outer_radius() const { return outer_radius; }
    // Below 3 is refused; above the maximum stores the maximum.
    void set_sides(int p_sides);
    int get_sides() const { return sides; }
    void set_ring_sides(int p_ring_sides);
    int get_ring_sides() const { return ring_sides; }
    void set_smooth_faces(bool p_smooth_faces);
    bool get_smooth_faces() const { return smooth_faces; }
    void set_material(const Ref<Material> &p_material);
    Ref<Material> get_material() const { return material; }
};

class CSGPolygon : public CSGPrimitive {
    VXCLASS(CSGPolygon, CSGPrimitive);

public:
    enum Mode : int {
        MODE_DEPTH,
        MODE_SPIN,
        MODE_PATH,
    };
    enum PathRotation : int {
        PATH_ROTATION_POLYGON,
        PATH_ROTATION_PATH,
        PATH_ROTATION_PATH_FOLLOW,
    };
    enum PathIntervalType : int {
        PATH_INTERVAL_DISTANCE,
        PATH_INTERVAL_SUBDIVIDE,
    };

    // Extrusion steps beyond this give an empty brush with a report (a tiny interval on a long
    // path, or a huge subdivision, would size the arrays without limit).
    static constexpr int64_t MAX_EXTRUSION_STEPS = 100000;

private:
    Vector<Vector2> polygon;
    Ref<Material> material;
    Mode mode = MODE_DEPTH;
    float depth = 1.0f;
    float spin_degrees = 360.0f;
    int spin_sides = 8;
    NodePath path_node;
    PathIntervalType path_interval_type = PATH_INTERVAL_DISTANCE;
    float path_interval = 1.0f; // > 0 and finite
    float path_simplify_angle = 0.0f; // degrees
    PathRotation path_rotation = PATH_ROTATION_PATH_FOLLOW;
    bool path_local = false;
    Path *connected_path = nullptr; // not owned: the path whose signals reach this node
    bool smooth_faces = false;
    bool path_continuous_u = true;
    float path_u_distance = 1.0f;
    bool path_joined = false;

    void _path_changed();
    void _path_exited();
    void _disconnect_path();
    bool _is_editable_3d_polygon() const { return true; }
    bool _has_editable_3d_polygon_no_depth() const { return true; }

protected:
    void _notification(int p_what);
    void _validate_property(PropertyInfo &r_property) const override;
    static void _bind_methods();
    CSGBrush *_build_brush() override;

public:
    void set_polygon(const Vector<Vector2> &p_polygon);
    Vector<Vector2> get_polygon() const { return polygon; }
    void set_mode(Mode p_mode);
    Mode get_mode() const { return mode; }
    void set_depth(float p_depth);
    float get_depth() const { return depth; }
    void set_spin_degrees(float p_spin_degrees);
    float get_spin_degrees() const { return spin_degrees; }
    void set_spin_sides(int p_spin_sides);
    int get_spin_sides() const { return spin_sides; }
    void set_path_node(const NodePath &p_path);
    NodePath get_path_node() const { return path_node; }
    void set_path_interval_type(PathIntervalType p_interval_type);
    PathIntervalType get_path_interval_type() const { return path_interval_type; }
    // Refuses an interval at or below zero or not finite (it would give an infinite step count).
    void set_path_interval(float p_interval);
    float get_path_interval() const { return path_interval; }
    void set_path_simplify_angle(float p_angle);
    float get_path_simplify_angle() const { return path_simplify_angle; }
    void set_path_rotation(PathRotation p_rotation);
    PathRotation get_path_rotation() const { return path_rotation; }
    void set_path_local(bool p_enable);
    bool is_path_local() const { return path_local; }
    void set_path_continuous_u(bool p_enable);
    bool is_path_continuous_u() const { return path_continuous_u; }
    void set_path_u_distance(float p_distance);
    float get_path_u_distance() const { return path_u_distance; }
    void set_path_joined(bool p_enable);
    bool is_path_joined() const { return path_joined; }
    void set_smooth_faces(bool p_smooth_faces);
    bool get_smooth_faces() const { return smooth_faces; }
    void set_material(const Ref<Material> &p_material);
    Ref<Material> get_material() const { return material; }

    CSGPolygon();
};

VARIANT_ENUM_CAST(CSGShape::Operation);
VARIANT_ENUM_CAST(CSGPolygon::Mode);
VARIANT_ENUM_CAST(CSGPolygon::PathRotation);
VARIANT_ENUM_CAST(CSGPolygon::PathIntervalType);

#endif // VEXEL_CSG_SHAPE_H
