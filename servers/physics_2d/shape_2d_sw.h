#ifndef VEXEL_SHAPE_2D_SW_H
#define VEXEL_SHAPE_2D_SW_H

// The collision shapes of the 2D engine, each in its own local frame: line, ray, segment, circle,
// rectangle, capsule, convex polygon and concave polygon. The server makes and frees them; bodies
// and areas attach them and register as their owners, and are told through _shape_data_changed
// when an accepted set_data changes the shape. A rejected set_data reports and changes nothing.
//
// The geometric operations never report and allocate nothing: the collision solver and the space
// queries call them for every candidate of every step. project_range and project_range_swept are
// inline per kind so the separating-axis tests can resolve them at build time.

#include "core/math/rect2.h"
#include "core/math/transform_2d.h"
#include "core/math/vector2.h"
#include "core/templates/map.h"
#include "core/templates/rid.h"
#include "core/templates/vector.h"
#include "core/variant/variant.h"
#include "servers/physics_2d_server.h"

class Shape2DSW;

// Whoever holds shapes: told when one changes, asked to drop one that is freed.
class ShapeOwner2DSW : public RID_Data {
public:
    virtual void _shape_data_changed() = 0;
    virtual void remove_shape(Shape2DSW *p_shape) = 0;
    ~ShapeOwner2DSW() override {}
};

class Shape2DSW : public RID_Data {
    RID self;
    Rect2 aabb;
    bool configured = false;
    float custom_bias = 0;
    Map<ShapeOwner2DSW *, int> owners; // owner -> the number of entries by which it holds the shape

protected:
    // Stores the bounds and tells every owner once.
    void configure(const Rect2 &p_aabb);

public:
    void set_self(const RID &p_self) { self = p_self; }
    RID get_self() const { return self; }

    virtual Physics2DServer::ShapeType get_type() const = 0;
    virtual bool is_concave() const { return false; }
    virtual bool contains_point(const Vector2 &p_point) const = 0;
    virtual void project_range_virtual(const Vector2 &p_normal, const Transform2D &p_transform, real_t &r_min,
                                       real_t &r_max) const = 0;
    Vector2 get_support(const Vector2 &p_normal) const;
    // Up to two points (an edge) in local space; r_amount 0 when the shape has none.
    virtual void get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const = 0;
    // p_begin and p_end in local space; point and normal in local space.
    virtual bool intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point,
                                   Vector2 &r_normal) const = 0;
    virtual real_t get_moment_of_inertia(real_t p_mass, const Size2 &p_scale) const = 0;
    virtual void set_data(const Variant &p_data) = 0;
    virtual Variant get_data() const = 0;

    Rect2 get_aabb() const { return aabb; }
    bool is_configured() const { return configured; }
    void set_custom_bias(float p_bias) { custom_bias = p_bias; }
    float get_custom_bias() const { return custom_bias; }

    void add_owner(ShapeOwner2DSW *p_owner);
    void remove_owner(ShapeOwner2DSW *p_owner);
    bool is_owner(ShapeOwner2DSW *p_owner) const { return owners.has(p_owner); }
    const Map<ShapeOwner2DSW *, int> &get_owners() const { return owners; }

    Shape2DSW() {}
    ~Shape2DSW() override;
};

// The shared swept-range rule: the shape at p_transform and at p_transform moved by p_cast.
#define DEFAULT_PROJECT_RANGE_SWEPT                                                                                    \
    _FORCE_INLINE_ void project_range_swept(const Vector2 &p_cast, const Vector2 &p_normal,                            \
                                            const Transform2D &p_transform, real_t &r_min, real_t &r_max) const {      \
        real_t mina, maxa, minb, maxb;                                                                                 \
        Transform2D ofsb = p_transform;                                                                                \
        ofsb.elements[2] += p_cast;                                                                                    \
        project_range(p_normal, p_transform, mina, maxa);                                                              \
        project_range(p_normal, ofsb, minb, maxb);                                                                     \
        r_min = MIN(mina, minb);                                                                                       \
        r_max = MAX(maxa, maxb);                                                                                       \
    }                                                                                                                  \
    void project_range_virtual(const Vector2 &p_normal, const Transform2D &p_transform, real_t &r_min,                 \
                               real_t &r_max) const override {                                                         \
        project_range(p_normal, p_transform, r_min, r_max);                                                            \
    }

// The half-plane normal . p < d.
class LineShape2DSW : public Shape2DSW {
    Vector2 normal;
    real_t d = 0;

public:
    Vector2 get_normal() const { return normal; }
    real_t get_d() const { return d; }

    Physics2DServer::ShapeType get_type() const override { return Physics2DServer::SHAPE_LINE; }
    bool contains_point(const Vector2 &p_point) const override;
    void get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const override;
    bool intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point,
                           Vector2 &r_normal) const override;
    real_t get_moment_of_inertia(real_t, const Size2 &) const override { return 0; }
    void set_data(const Variant &p_data) override;
    Variant get_data() const override;

    _FORCE_INLINE_ void project_range(const Vector2 &, const Transform2D &, real_t &r_min, real_t &r_max) const {
        r_min = -1e10;
        r_max = 1e10;
    }
    _FORCE_INLINE_ void project_range_swept(const Vector2 &, const Vector2 &p_normal, const Transform2D &p_transform,
                                            real_t &r_min, real_t &r_max) const {
        project_range(p_normal, p_transform, r_min, r_max);
    }
    void project_range_virtual(const Vector2 &p_normal, const Transform2D &p_transform, real_t &r_min,
                               real_t &r_max) const override {
        project_range(p_normal, p_transform, r_min, r_max);
    }
};

// The segment from (0, 0) to (0, length).
class RayShape2DSW : public Shape2DSW {
    real_t length = 0;
    bool slips_on_slope = false;

public:
    real_t get_length() const { return length; }
    bool get_slips_on_slope() const { return slips_on_slope; }

    Physics2DServer::ShapeType get_type() const override { return Physics2DServer::SHAPE_RAY; }
    bool contains_point(const Vector2 &) const override { return false; }
    void get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const override;
    bool intersect_segment(const Vector2 &, const Vector2 &, Vector2 &, Vector2 &) const override { return false; }
    real_t get_moment_of_inertia(real_t, const Size2 &) const override { return 0; }
    void set_data(const Variant &p_data) override;
    Variant get_data() const override;

    _FORCE_INLINE_ void project_range(const Vector2 &p_normal, const Transform2D &p_transform, real_t &r_min,
                                      real_t &r_max) const {
        r_max = p_normal.dot(p_transform.get_origin());
        r_min = p_normal.dot(p_transform.xform(Vector2(0, length)));
        if (r_max < r_min) {
            SWAP(r_max, r_min);
        }
    }
    DEFAULT_PROJECT_RANGE_SWEPT
};

class SegmentShape2DSW : public Shape2DSW {
    Vector2 a;
    Vector2 b;
    Vector2 n; // (b - a) turned clockwise; not normalised when set from data

public:
    const Vector2 &get_a() const { return a; }
    const Vector2 &get_b() const { return b; }
    const Vector2 &get_normal() const { return n; }
    _FORCE_INLINE_ Vector2 get_xformed_normal(const Transform2D &p_xform) const {
        return (p_xform.xform(b) - p_xform.xform(a)).normalized().tangent();
    }

    Physics2DServer::ShapeType get_type() const override { return Physics2DServer::SHAPE_SEGMENT; }
    bool contains_point(const Vector2 &) const override { return false; }
    void get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const override;
    bool intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point,
                           Vector2 &r_normal) const override;
    real_t get_moment_of_inertia(real_t p_mass, const Size2 &p_scale) const override;
    void set_data(const Variant &p_data) override;
    Variant get_data() const override;

    _FORCE_INLINE_ void project_range(const Vector2 &p_normal, const Transform2D &p_transform, real_t &r_min,
                                      real_t &r_max) const {
        r_max = p_normal.dot(p_transform.xform(a));
        r_min = p_normal.dot(p_transform.xform(b));
        if (r_max < r_min) {
            SWAP(r_max, r_min);
        }
    }
    DEFAULT_PROJECT_RANGE_SWEPT

    SegmentShape2DSW() {}
    // A part of a concave polygon: no RID, no owners, unit normal.
    SegmentShape2DSW(const Vector2 &p_a, const Vector2 &p_b, const Vector2 &p_n) : a(p_a), b(p_b), n(p_n) {}
};

class CircleShape2DSW : public Shape2DSW {
    real_t radius = 0;

public:
    real_t get_radius() const { return radius; }

    Physics2DServer::ShapeType get_type() const override { return Physics2DServer::SHAPE_CIRCLE; }
    bool contains_point(const Vector2 &p_point) const override;
    void get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const override;
    bool intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point,
                           Vector2 &r_normal) const override;
    real_t get_moment_of_inertia(real_t p_mass, const Size2 &p_scale) const override;
    void set_data(const Variant &p_data) override;
    Variant get_data() const override;

    _FORCE_INLINE_ void project_range(const Vector2 &p_normal, const Transform2D &p_transform, real_t &r_min,
                                      real_t &r_max) const {
        // An ellipse when scaled: its extent along the normal.
        const real_t d = p_normal.dot(p_transform.get_origin());
        const Vector2 local = p_transform.basis_xform_inv(p_normal);
        const real_t scale = local.length();
        r_min = d - radius * scale;
        r_max = d + radius * scale;
    }
    DEFAULT_PROJECT_RANGE_SWEPT
};

class RectangleShape2DSW : public Shape2DSW {
    Vector2 half_extents;

public:
    const Vector2 &get_half_extents() const { return half_extents; }

    Physics2DServer::ShapeType get_type() const override { return Physics2DServer::SHAPE_RECTANGLE; }
    bool contains_point(const Vector2 &p_point) const override;
    void get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const override;
    bool intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point,
                           Vector2 &r_normal) const override;
    real_t get_moment_of_inertia(real_t p_mass, const Size2 &p_scale) const override;
    void set_data(const Variant &p_data) override;
    Variant get_data() const override;

    _FORCE_INLINE_ void project_range(const Vector2 &p_normal, const Transform2D &p_transform, real_t &r_min,
                                      real_t &r_max) const {
        // The centre's projection and the half width across the normal: the corners' extremes
        // without placing the corners.
        const real_t c = p_normal.dot(p_transform.elements[2]);
        const real_t e = Math::abs(p_normal.dot(p_transform.elements[0])) * half_extents.x +
                         Math::abs(p_normal.dot(p_transform.elements[1])) * half_extents.y;
        r_min = c - e;
        r_max = c + e;
    }
    DEFAULT_PROJECT_RANGE_SWEPT

    // The axis from p_point to this rectangle's corner in p_point's quadrant; p_xform_inv is the
    // inverse of p_xform.
    _FORCE_INLINE_ Vector2 get_circle_axis(const Transform2D &p_xform, const Transform2D &p_xform_inv,
                                           const Vector2 &p_point) const {
        const Vector2 local = p_xform_inv.xform(p_point);
        const Vector2 he((local.x < 0) ? -half_extents.x : half_extents.x,
                         (local.y < 0) ? -half_extents.y : half_extents.y);
        return (p_xform.xform(he) - p_point).normalized();
    }
    // The axis between the facing corners of this rectangle (at p_xform) and another one.
    _FORCE_INLINE_ Vector2 get_box_axis(const Transform2D &p_xform, const Transform2D &p_xform_inv,
                                        const RectangleShape2DSW *p_b, const Transform2D &p_b_xform,
                                        const Transform2D &p_b_xform_inv) const {
        const Vector2 local_b = p_xform_inv.xform(p_b_xform.get_origin());
        const Vector2 he((local_b.x < 0) ? -half_extents.x : half_extents.x,
                         (local_b.y < 0) ? -half_extents.y : half_extents.y);
        const Vector2 local_a = p_b_xform_inv.xform(p_xform.get_origin());
        const Vector2 &hb = p_b->half_extents;
        const Vector2 he_b((local_a.x < 0) ? -hb.x : hb.x, (local_a.y < 0) ? -hb.y : hb.y);
        return (p_xform.xform(he) - p_b_xform.xform(he_b)).normalized();
    }
};

// Along local y: the rectangle |x| <= radius, |y| <= height / 2 with a circle on each end.
class CapsuleShape2DSW : public Shape2DSW {
    real_t radius = 0;
    real_t height = 0; // between the two end-circle centres

public:
    real_t get_radius() const { return radius; }
    real_t get_height() const { return height; }

    Physics2DServer::ShapeType get_type() const override { return Physics2DServer::SHAPE_CAPSULE; }
    bool contains_point(const Vector2 &p_point) const override;
    void get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const override;
    bool intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point,
                           Vector2 &r_normal) const override;
    real_t get_moment_of_inertia(real_t p_mass, const Size2 &p_scale) const override;
    void set_data(const Variant &p_data) override;
    Variant get_data() const override;

    _FORCE_INLINE_ void project_range(const Vector2 &p_normal, const Transform2D &p_transform, real_t &r_min,
                                      real_t &r_max) const {
        const Vector2 n = p_transform.basis_xform_inv(p_normal).normalized();
        const real_t h = (n.y > 0) ? height : -height;
        Vector2 e = n * radius;
        e.y = (real_t)((double)e.y + (double)h * 0.5);
        r_max = p_normal.dot(p_transform.xform(e));
        r_min = p_normal.dot(p_transform.xform(-e));
        if (r_min > r_max) {
            SWAP(r_min, r_max);
        }
    }
    DEFAULT_PROJECT_RANGE_SWEPT
};

class ConvexPolygonShape2DSW : public Shape2DSW {
public:
    struct Point {
        Vector2 pos;
        Vector2 normal; // of the edge from this point to the next
    };

private:
    Point *points = nullptr; // engine array, owned
    int point_count = 0;

    void _replace_points(Point *p_points, int p_count);

public:
    _FORCE_INLINE_ int get_point_count() const { return point_count; }
    _FORCE_INLINE_ const Vector2 &get_point(int p_idx) const { return points[p_idx].pos; }
    _FORCE_INLINE_ const Vector2 &get_segment_normal(int p_idx) const { return points[p_idx].normal; }
    _FORCE_INLINE_ Vector2 get_xformed_segment_normal(const Transform2D &p_xform, int p_idx) const {
        const Vector2 a = points[p_idx].pos;
        const int next = (p_idx + 1) % point_count;
        const Vector2 b = points[next].pos;
        return (p_xform.xform(b) - p_xform.xform(a)).normalized().tangent();
    }

    Physics2DServer::ShapeType get_type() const override { return Physics2DServer::SHAPE_CONVEX_POLYGON; }
    bool contains_point(const Vector2 &p_point) const override;
    void get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const override;
    bool intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point,
                           Vector2 &r_normal) const override;
    real_t get_moment_of_inertia(real_t p_mass, const Size2 &p_scale) const override;
    void set_data(const Variant &p_data) override;
    Variant get_data() const override;

    _FORCE_INLINE_ void project_range(const Vector2 &p_normal, const Transform2D &p_transform, real_t &r_min,
                                      real_t &r_max) const {
        if (!points || point_count <= 0) {
            r_min = r_max = 0;
            return;
        }
        r_min = r_max = p_normal.dot(p_transform.xform(points[0].pos));
        for (int i = 1; i < point_count; i++) {
            const real_t d = p_normal.dot(p_transform.xform(points[i].pos));
            if (d > r_max) {
                r_max = d;
            }
            if (d < r_min) {
                r_min = d;
            }
        }
    }
    DEFAULT_PROJECT_RANGE_SWEPT

    ConvexPolygonShape2DSW() {}
    ~ConvexPolygonShape2DSW() override;
};

class ConcaveShape2DSW : public Shape2DSW {
public:
    // Called with each part; true stops the walk.
    typedef bool (*QueryCallback)(void *p_userdata, Shape2DSW *p_convex);

    bool is_concave() const override { return true; }
    virtual void cull(const Rect2 &p_local_aabb, QueryCallback p_callback, void *p_userdata) const = 0;
};

// Segments in pairs of points, found through a box tree.
class ConcavePolygonShape2DSW : public ConcaveShape2DSW {
    struct Segment {
        int points[2];
    };
    struct BVH {
        Rect2 aabb;
        int left = -1;  // -1 in a leaf
        int right = -1; // in a leaf: the segment index
    };

    Vector<Segment> segments;
    Vector<Vector2> points;
    Vector<BVH> bvh;
    int bvh_depth = 0; // the deepest leaf, the root counting 1; sizes the walk stack

    int _generate_bvh(BVH *p_bvh, int p_len, int p_depth);

public:
    // The walk keeps at most this many levels on its stack; a deeper tree is refused by set_data.
    static const int MAX_TREE_DEPTH = 64;

    Physics2DServer::ShapeType get_type() const override { return Physics2DServer::SHAPE_CONCAVE_POLYGON; }
    bool contains_point(const Vector2 &) const override { return false; }
    void project_range_virtual(const Vector2 &, const Transform2D &, real_t &r_min, real_t &r_max) const override {
        r_min = 0;
        r_max = 0;
    }
    void get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const override;
    bool intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point,
                           Vector2 &r_normal) const override;
    real_t get_moment_of_inertia(real_t, const Size2 &) const override { return 0; }
    void set_data(const Variant &p_data) override;
    Variant get_data() const override;
    void cull(const Rect2 &p_local_aabb, QueryCallback p_callback, void *p_userdata) const override;
    int get_segment_count() const { return segments.size(); }
};

#undef DEFAULT_PROJECT_RANGE_SWEPT

#endif // VEXEL_SHAPE_2D_SW_H
