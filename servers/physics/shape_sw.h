#ifndef VEXEL_SHAPE_SW_H
#define VEXEL_SHAPE_SW_H

// The shapes of the built-in 3D server. Every shape lives in its own local frame; the narrow phase
// places it with a transform. A shape counts the collision objects that use it (its owners) so
// that changing its data updates them and freeing it removes it from each.
//
// Convex shapes answer support queries: the point (or the feature: edge, face, circle) farthest
// along a direction. Concave shapes (triangle meshes) instead hand out the faces that overlap a box.

#include "core/math/aabb.h"
#include "core/math/geometry.h"
#include "core/templates/local_vector.h"
#include "core/templates/map.h"
#include "core/templates/rid.h"
#include "servers/physics_server.h"

class ShapeSW;

class ShapeOwnerSW : public RID_Data {
public:
    virtual void _shape_changed() = 0;
    virtual void remove_shape(ShapeSW *p_shape) = 0;
    virtual ~ShapeOwnerSW() {}
};

class ShapeSW : public RID_Data {
    RID self;
    AABB aabb;
    bool configured = false;
    float custom_bias = 0.0f;
    Map<ShapeOwnerSW *, int> owners; // owner -> how many of its shape entries use this shape

protected:
    void configure(const AABB &p_aabb);

public:
    enum SupportKind {
        SUPPORT_POINT,
        SUPPORT_EDGE,
        SUPPORT_FACE,
        SUPPORT_CIRCLE, // centre, a rim point, a rim point a quarter turn away
    };
    // Directions within these of a face normal (dot) or an edge (|dot|) select that feature.
    static constexpr double SUPPORT_FACE_THRESHOLD = 0.9998;
    static constexpr double SUPPORT_EDGE_THRESHOLD = 0.0002;
    // A cylinder's own: its cap above, its side below (|local y| of the direction).
    static constexpr double CYLINDER_CAP_THRESHOLD = 0.999;
    static constexpr double CYLINDER_SIDE_THRESHOLD = 0.002;
    // The most points a support feature can have: callers give get_supports room for this many.
    static constexpr int MAX_SUPPORTS = 16;

    void set_self(const RID &p_self) { self = p_self; }
    RID get_self() const { return self; }

    virtual PhysicsServer::ShapeType get_type() const = 0;
    _FORCE_INLINE_ AABB get_aabb() const { return aabb; }
    _FORCE_INLINE_ bool is_configured() const { return configured; }
    virtual bool is_concave() const { return false; }
    virtual bool is_motion_shape() const { return false; }
    // Solid volume; +inf for a plane, 0 for a ray.
    virtual float get_volume() const = 0;

    virtual void project_range(const Vector3 &p_normal, const Transform &p_transform, float &r_min,
                               float &r_max) const = 0;
    virtual Vector3 get_support(const Vector3 &p_normal) const;
    // Writes at most p_max points (p_max >= 1); a feature with more points than that is given as
    // its single support point.
    virtual void get_supports(const Vector3 &p_normal, int p_max, Vector3 *r_supports, int &r_amount,
                              SupportKind &r_type) const = 0;
    virtual Vector3 get_closest_point_to(const Vector3 &p_point) const = 0;
    virtual bool intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_point,
                                   Vector3 &r_normal) const = 0;
    virtual bool intersect_point(const Vector3 &p_point) const = 0;
    virtual Vector3 get_moment_of_inertia(float p_mass) const = 0;

    virtual void set_data(const Variant &p_data) = 0;
    virtual Variant get_data() const = 0;

    void set_custom_bias(float p_bias) { custom_bias = p_bias; }
    float get_custom_bias() const { return custom_bias; }

    void add_owner(ShapeOwnerSW *p_owner);
    void remove_owner(ShapeOwnerSW *p_owner);
    bool is_owner(ShapeOwnerSW *p_owner) const { return owners.has(p_owner); }
    const Map<ShapeOwnerSW *, int> &get_owners() const { return owners; }

    ShapeSW() {}
    virtual ~ShapeSW();
};

class ConcaveShapeSW : public ShapeSW {
public:
    // Returns true to stop the cull at once (the faces seen so far stay seen).
    typedef bool (*Callback)(void *p_userdata, ShapeSW *p_convex);
    virtual bool is_concave() const override { return true; }
    // Calls p_callback with each face near p_local_aabb, as a temporary convex shape on the stack.
    virtual void cull(const AABB &p_local_aabb, Callback p_callback, void *p_userdata) const = 0;
    virtual void get_supports(const Vector3 &, int, Vector3 *, int &r_amount, SupportKind &r_type) const override {
        r_amount = 0;
        r_type = SUPPORT_POINT;
    }
};

class PlaneShapeSW : public ShapeSW {
    Plane plane; // the solid is normal . p <= d

public:
    Plane get_plane() const { return plane; }
    virtual PhysicsServer::ShapeType get_type() const override { return PhysicsServer::SHAPE_PLANE; }
    virtual float get_volume() const override;
    virtual void project_range(const Vector3 &p_normal, const Transform &p_transform, float &r_min,
                               float &r_max) const override;
    virtual Vector3 get_support(const Vector3 &p_normal) const override;
    virtual void get_supports(const Vector3 &, int, Vector3 *, int &r_amount, SupportKind &r_type) const override {
        r_amount = 0;
        r_type = SUPPORT_POINT;
    }
    virtual Vector3 get_closest_point_to(const Vector3 &p_point) const override;
    virtual bool intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_point,
                                   Vector3 &r_normal) const override;
    virtual bool intersect_point(const Vector3 &p_point) const override;
    virtual Vector3 get_moment_of_inertia(float) const override { return Vector3(); }
    virtual void set_data(const Variant &p_data) override;
    virtual Variant get_data() const override { return plane; }
};

class RayShapeSW : public ShapeSW {
    float length = 1.0f;
    bool slips_on_slope = false;

public:
    float get_length() const { return length; }
    bool get_slips_on_slope() const { return slips_on_slope; }
    virtual PhysicsServer::ShapeType get_type() const override { return PhysicsServer::SHAPE_RAY; }
    virtual float get_volume() const override { return 0.0f; }
    virtual void project_range(const Vector3 &, const Transform &, float &r_min, float &r_max) const override {
        r_min = 0.0f;
        r_max = 1.0f;
    }
    virtual Vector3 get_support(const Vector3 &p_normal) const override;
    virtual void get_supports(const Vector3 &p_normal, int p_max, Vector3 *r_supports, int &r_amount,
                              SupportKind &r_type) const override;
    virtual Vector3 get_closest_point_to(const Vector3 &p_point) const override;
    virtual bool intersect_segment(const Vector3 &, const Vector3 &, Vector3 &, Vector3 &) const override {
        return false;
    }
    virtual bool intersect_point(const Vector3 &) const override { return false; }
    virtual Vector3 get_moment_of_inertia(float) const override { return Vector3(); }
    virtual void set_data(const Variant &p_data) override;
    virtual Variant get_data() const override;
};

class SphereShapeSW : public ShapeSW {
    float radius = 0.0f;

public:
    float get_radius() const { return radius; }
    virtual PhysicsServer::ShapeType get_type() const override { return PhysicsServer::SHAPE_SPHERE; }
    virtual float get_volume() const override;
    virtual void project_range(const Vector3 &p_normal, const Transform &p_transform, float &r_min,
                               float &r_max) const override;
    virtual Vector3 get_support(const Vector3 &p_normal) const override { return p_normal * radius; }
    virtual void get_supports(const Vector3 &p_normal, int p_max, Vector3 *r_supports, int &r_amount,
                              SupportKind &r_type) const override;
    virtual Vector3 get_closest_point_to(const Vector3 &p_point) const override;
    virtual bool intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_point,
                                   Vector3 &r_normal) const override;
    virtual bool intersect_point(const Vector3 &p_point) const override { return p_point.length() < radius; }
    virtual Vector3 get_moment_of_inertia(float p_mass) const override;
    virtual void set_data(const Variant &p_data) override;
    virtual Variant get_data() const override { return radius; }
};

class BoxShapeSW : public ShapeSW {
    Vector3 half_extents;

public:
    Vector3 get_half_extents() const { return half_extents; }
    // The range along p_normal of a box of half extents p_half placed by p_transform.
    static void project_box(const Vector3 &p_half, const Vector3 &p_normal, const Transform &p_transform,
                            float &r_min, float &r_max);
    virtual PhysicsServer::ShapeType get_type() const override { return PhysicsServer::SHAPE_BOX; }
    virtual float get_volume() const override { return 8.0f * half_extents.x * half_extents.y * half_extents.z; }
    virtual void project_range(const Vector3 &p_normal, const Transform &p_transform, float &r_min,
                               float &r_max) const override;
    virtual Vector3 get_support(const Vector3 &p_normal) const override;
    virtual void get_supports(const Vector3 &p_normal, int p_max, Vector3 *r_supports, int &r_amount,
                              SupportKind &r_type) const override;
    virtual Vector3 get_closest_point_to(const Vector3 &p_point) const override;
    virtual bool intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_point,
                                   Vector3 &r_normal) const override;
    virtual bool intersect_point(const Vector3 &p_point) const override;
    virtual Vector3 get_moment_of_inertia(float p_mass) const override;
    virtual void set_data(const Variant &p_data) override;
    virtual Variant get_data() const override { return half_extents; }
};

// Along Z; the cap spheres sit at (0, 0, +-height / 2).
class CapsuleShapeSW : public ShapeSW {
    float height = 0.0f;
    float radius = 0.0f;

public:
    float get_height() const { return height; }
    float get_radius() const { return radius; }
    virtual PhysicsServer::ShapeType get_type() const override { return PhysicsServer::SHAPE_CAPSULE; }
    virtual float get_volume() const override;
    virtual void project_range(const Vector3 &p_normal, const Transform &p_transform, float &r_min,
                               float &r_max) const override;
    virtual Vector3 get_support(const Vector3 &p_normal) const override;
    virtual void get_supports(const Vector3 &p_normal, int p_max, Vector3 *r_supports, int &r_amount,
                              SupportKind &r_type) const override;
    virtual Vector3 get_closest_point_to(const Vector3 &p_point) const override;
    virtual bool intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_point,
                                   Vector3 &r_normal) const override;
    virtual bool intersect_point(const Vector3 &p_point) const override;
    virtual Vector3 get_moment_of_inertia(float p_mass) const override;
    virtual void set_data(const Variant &p_data) override;
    virtual Variant get_data() const override;
};

// Along Y; the caps are the discs y = +-height / 2.
class CylinderShapeSW : public ShapeSW {
    float height = 0.0f;
    float radius = 0.0f;

public:
    float get_height() const { return height; }
    float get_radius() const { return radius; }
    virtual PhysicsServer::ShapeType get_type() const override { return PhysicsServer::SHAPE_CYLINDER; }
    virtual float get_volume() const override;
    virtual void project_range(const Vector3 &p_normal, const Transform &p_transform, float &r_min,
                               float &r_max) const override;
    virtual Vector3 get_support(const Vector3 &p_normal) const override;
    virtual void get_supports(const Vector3 &p_normal, int p_max, Vector3 *r_supports, int &r_amount,
                              SupportKind &r_type) const override;
    virtual Vector3 get_closest_point_to(const Vector3 &p_point) const override;
    virtual bool intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_point,
                                   Vector3 &r_normal) const override;
    virtual bool intersect_point(const Vector3 &p_point) const override;
    virtual Vector3 get_moment_of_inertia(float p_mass) const override;
    virtual void set_data(const Variant &p_data) override;
    virtual Variant get_data() const override;
};

class ConvexPolygonShapeSW : public ShapeSW {
    Geometry::MeshData mesh; // the hull; faces empty when the points span no volume
    LocalVector<Vector3> points; // the points given, finite ones only

public:
    const Geometry::MeshData &get_mesh() const { return mesh; }
    virtual PhysicsServer::ShapeType get_type() const override { return PhysicsServer::SHAPE_CONVEX_POLYGON; }
    virtual float get_volume() const override;
    virtual void project_range(const Vector3 &p_normal, const Transform &p_transform, float &r_min,
                               float &r_max) const override;
    virtual Vector3 get_support(const Vector3 &p_normal) const override;
    virtual void get_supports(const Vector3 &p_normal, int p_max, Vector3 *r_supports, int &r_amount,
                              SupportKind &r_type) const override;
    virtual Vector3 get_closest_point_to(const Vector3 &p_point) const override;
    virtual bool intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_point,
                                   Vector3 &r_normal) const override;
    virtual bool intersect_point(const Vector3 &p_point) const override;
    virtual Vector3 get_moment_of_inertia(float p_mass) const override;
    virtual void set_data(const Variant &p_data) override;
    virtual Variant get_data() const override;
};

// One triangle, made on the stack for tests against concave shapes. Not owned by the server.
class FaceShapeSW : public ShapeSW {
public:
    Vector3 normal; // of the winding a, b, c
    Vector3 vertex[3];

    virtual PhysicsServer::ShapeType get_type() const override { return PhysicsServer::SHAPE_CONCAVE_POLYGON; }
    virtual float get_volume() const override { return 0.0f; }
    virtual void project_range(const Vector3 &p_normal, const Transform &p_transform, float &r_min,
                               float &r_max) const override;
    virtual Vector3 get_support(const Vector3 &p_normal) const override;
    virtual void get_supports(const Vector3 &p_normal, int p_max, Vector3 *r_supports, int &r_amount,
                              SupportKind &r_type) const override;
    virtual Vector3 get_closest_point_to(const Vector3 &p_point) const override;
    virtual bool intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_point,
                                   Vector3 &r_normal) const override;
    virtual bool intersect_point(const Vector3 &) const override { return false; }
    virtual Vector3 get_moment_of_inertia(float) const override { return Vector3(); }
    virtual void set_data(const Variant &) override {}
    virtual Variant get_data() const override { return Variant(); }
    void configure_face();
};

// A triangle mesh: three corners per face in a PoolVector3Array, corners not shared. Queries walk a
// tree over the faces' boxes, built once by set_data and stored flat in pre-order (node 0 the root,
// each node followed by its left subtree, then its right one).
class ConcavePolygonShapeSW : public ConcaveShapeSW {
public:
    struct Face {
        Vector3 normal;  // of the face's plane: (a - c) x (a - b), normalized
        int indices[3]; // into vertices
    };
    struct BVH {
        AABB aabb;          // encloses every face below the node
        int left = -1;      // node index; -1 for none
        int right = -1;     // node index; -1 for none
        int face_index = -1; // -1 for an inner node; a leaf holds exactly one face
    };

private:
    LocalVector<Face> faces;
    LocalVector<Vector3> vertices; // three per face, in input order
    LocalVector<BVH> bvh;

    struct BuildElement {
        AABB aabb;
        Vector3 center;
        int face_index;
    };
    int _build(BuildElement *p_elements, int p_count);
    bool _cull(int p_node, const AABB &p_local_aabb, Callback p_callback, void *p_userdata,
               FaceShapeSW &r_face) const;
    void _intersect_segment(int p_node, const Vector3 &p_begin, const Vector3 &p_end, const Vector3 &p_dir,
                            float &r_best, int &r_hits, Vector3 &r_point, Vector3 &r_normal) const;
    void _setup(const PoolVector<Vector3> &p_corners);

public:
    virtual PhysicsServer::ShapeType get_type() const override { return PhysicsServer::SHAPE_CONCAVE_POLYGON; }
    virtual float get_volume() const override { return 0.0f; }
    virtual void project_range(const Vector3 &p_normal, const Transform &p_transform, float &r_min,
                               float &r_max) const override;
    virtual Vector3 get_support(const Vector3 &p_normal) const override;
    virtual Vector3 get_closest_point_to(const Vector3 &p_point) const override;
    // The hit nearest to p_begin (a hit at p_begin itself does not count); the normal is the face's
    // own, whichever side the segment comes from.
    virtual bool intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_point,
                                   Vector3 &r_normal) const override;
    virtual bool intersect_point(const Vector3 &) const override { return false; }
    virtual Vector3 get_moment_of_inertia(float p_mass) const override;
    // Faces whose boxes overlap p_local_aabb (boxes that only touch it are left out).
    virtual void cull(const AABB &p_local_aabb, Callback p_callback, void *p_userdata) const override;
    virtual void set_data(const Variant &p_data) override;
    virtual Variant get_data() const override;

    const LocalVector<BVH> &get_bvh() const { return bvh; }
};

// Terrain: a grid of width x depth heights, one unit apart on X and Z and centred on the origin;
// sample (x, z) is heights[z * width + x]. Cell (x, z) is the quad of samples x..x+1, z..z+1, split
// into the triangles (x, z), (x+1, z), (x, z+1) and (x+1, z), (x+1, z+1), (x, z+1). Nothing is
// stored per triangle: faces are made from the heights on every visit.
class HeightMapShapeSW : public ConcaveShapeSW {
public:
    static constexpr int GRID_CHUNK_CELLS = 16;
    struct HeightRange {
        float min = 0.0f;
        float max = 0.0f;
    };

private:
    PoolVector<real_t> heights;
    int width = 0; // samples along X
    int depth = 0; // samples along Z
    Vector3 local_origin; // grid coordinates of the shape's origin
    // Height range of each 16 x 16-cell chunk, so long segments skip chunks they pass above or
    // below. Empty for a map of fewer than two chunks.
    LocalVector<HeightRange> bounds_grid;
    int bounds_grid_width = 0;
    int bounds_grid_depth = 0;

    struct WalkParams;
    struct WalkState;
    typedef bool (*CellTest)(WalkParams &p_params, const WalkState &p_state);
    static bool _cell_test(WalkParams &p_params, const WalkState &p_state);
    static bool _chunk_test(WalkParams &p_params, const WalkState &p_state);
    static bool _walk_grid_segment(CellTest p_test, WalkParams &p_params, const Vector3 &p_from, const Vector3 &p_to,
                                   int p_width, int p_depth, const Vector3 &p_offset);

    _FORCE_INLINE_ Vector3 _get_point(const real_t *p_heights, int p_x, int p_z) const {
        return Vector3(p_x - (width - 1) * 0.5f, p_heights[p_z * width + p_x], p_z - (depth - 1) * 0.5f);
    }
    void _get_cell(const Vector3 &p_point, int &r_x, int &r_y, int &r_z) const;
    // Loads triangle 0 or 1 of cell (x, z) into r_face.
    void _load_cell_face(const real_t *p_heights, int p_x, int p_z, int p_triangle, FaceShapeSW &r_face) const;

public:
    virtual PhysicsServer::ShapeType get_type() const override { return PhysicsServer::SHAPE_HEIGHTMAP; }
    virtual float get_volume() const override;
    virtual void project_range(const Vector3 &p_normal, const Transform &p_transform, float &r_min,
                               float &r_max) const override;
    virtual Vector3 get_support(const Vector3 &p_normal) const override;
    virtual Vector3 get_closest_point_to(const Vector3 &) const override { return Vector3(); }
    // A segment that is not finite hits nothing; so does every segment on a map one sample wide or deep.
    virtual bool intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_point,
                                   Vector3 &r_normal) const override;
    virtual bool intersect_point(const Vector3 &) const override { return false; }
    virtual Vector3 get_moment_of_inertia(float p_mass) const override;
    // Both triangles of every cell under the box, with one cell of margin around it; the box's height
    // range does not skip cells.
    virtual void cull(const AABB &p_local_aabb, Callback p_callback, void *p_userdata) const override;
    // A Dictionary: "width", "depth", "heights" (a PoolRealArray or an Image of format FORMAT_RF) and,
    // optionally, "min_height" and "max_height". Refused data leaves the shape as it was.
    virtual void set_data(const Variant &p_data) override;
    virtual Variant get_data() const override;

    int get_width() const { return width; }
    int get_depth() const { return depth; }
    const LocalVector<HeightRange> &get_bounds_grid() const { return bounds_grid; }
};

// A convex shape swept along a motion: the support of the shape, plus the motion when it points
// along the direction. Made on the stack by the shape casts.
class MotionShapeSW : public ShapeSW {
public:
    const ShapeSW *shape = nullptr;
    Vector3 motion; // in the shape's local frame

    virtual bool is_motion_shape() const override { return true; }
    virtual PhysicsServer::ShapeType get_type() const override { return PhysicsServer::SHAPE_CONVEX_POLYGON; }
    virtual float get_volume() const override { return 0.0f; }
    virtual void project_range(const Vector3 &p_normal, const Transform &p_transform, float &r_min,
                               float &r_max) const override;
    virtual Vector3 get_support(const Vector3 &p_normal) const override;
    virtual void get_supports(const Vector3 &p_normal, int p_max, Vector3 *r_supports, int &r_amount,
                              SupportKind &r_type) const override;
    virtual Vector3 get_closest_point_to(const Vector3 &p_point) const override { return p_point; }
    virtual bool intersect_segment(const Vector3 &, const Vector3 &, Vector3 &, Vector3 &) const override {
        return false;
    }
    virtual bool intersect_point(const Vector3 &) const override { return false; }
    virtual Vector3 get_moment_of_inertia(float) const override { return Vector3(); }
    virtual void set_data(const Variant &) override {}
    virtual Variant get_data() const override { return Variant(); }
};

// Closest point to p_point on the segment p_a..p_b.
Vector3 closest_point_on_segment(const Vector3 &p_point, const Vector3 &p_a, const Vector3 &p_b);
// Closest points of two segments.
void closest_points_between_segments(const Vector3 &p_a0, const Vector3 &p_a1, const Vector3 &p_b0,
                                     const Vector3 &p_b1, Vector3 &r_a, Vector3 &r_b);
// Whether every component of the vector is finite.
bool vector_is_finite(const Vector3 &p_vector);

#endif // VEXEL_SHAPE_SW_H
