#ifndef VEXEL_SHAPE_2D_H
#define VEXEL_SHAPE_2D_H

// Shape2D: the base of the 2D collision shape resources. Each owns one shape of the 2D physics
// server (made by the kind's constructor, freed by this destructor); the kinds send their whole
// data form with shape_set_data on every set and emit "changed". The base holds the custom solver
// bias and answers the script-facing collision tests between two shapes.

#include "core/io/resource.h"
#include "core/math/rect2.h"
#include "core/math/transform_2d.h"
#include "core/object/class_db.h"

class Shape2D : public Resource {
    VXCLASS(Shape2D, Resource);

    RID shape;             // owned; constant for the resource's life
    float custom_bias = 0; // mirrored to the server shape by its setter only

    // The query behind the four collide calls: false (and no pairs) when the server says apart.
    bool _collide(const Transform2D &p_xform, const Vector2 &p_motion, const Ref<Shape2D> &p_shape,
                  const Transform2D &p_shape_xform, const Vector2 &p_shape_motion, Vector2 *r_results,
                  int p_result_max, int &r_count);

protected:
    static void _bind_methods();
    // p_rid: the server shape the kind just created; this resource owns it from now on.
    explicit Shape2D(const RID &p_rid);

    // The point of segment a-b nearest to p_point (a for a segment shorter than 1e-10).
    static Vector2 closest_point_on_segment(const Vector2 &p_point, const Vector2 &p_a, const Vector2 &p_b);
    // Whether the filled shapes also get a 1-pixel outline: "debug/shapes/collision/draw_2d_outlines"
    // (defined with true when absent), read on every draw.
    static bool should_draw_collision_outlines();
    // The filled outline, then, with the setting on, the open polyline and the line that closes it.
    static void draw_filled_outline(const RID &p_canvas_item, const Vector<Vector2> &p_outline, const Color &p_color);

public:
    // Hit test in local space; by default whether get_rect holds the point (tolerance unused).
    virtual bool _edit_hit_test(const Vector2 &p_point, double p_tolerance) const;
    // Adds the shape's picture to a canvas item of the visual server (the debug view of collision
    // shapes, editors); the base draws nothing.
    virtual void draw(const RID &p_canvas_item, const Color &p_color);
    virtual Rect2 get_rect() const { return Rect2(); }
    virtual real_t get_enclosing_radius() const { return 0; }

    void set_custom_solver_bias(real_t p_bias);
    real_t get_custom_solver_bias() const { return custom_bias; }

    bool collide(const Transform2D &p_local_xform, const Ref<Shape2D> &p_shape, const Transform2D &p_shape_xform);
    bool collide_with_motion(const Transform2D &p_local_xform, const Vector2 &p_local_motion,
                             const Ref<Shape2D> &p_shape, const Transform2D &p_shape_xform,
                             const Vector2 &p_shape_motion);
    // Pairs of contact points, flattened: element 2i on this shape, 2i + 1 on the other; at most
    // 16 pairs; empty when the shapes do not touch.
    Array collide_and_get_contacts(const Transform2D &p_local_xform, const Ref<Shape2D> &p_shape,
                                   const Transform2D &p_shape_xform);
    Array collide_with_motion_and_get_contacts(const Transform2D &p_local_xform, const Vector2 &p_local_motion,
                                               const Ref<Shape2D> &p_shape, const Transform2D &p_shape_xform,
                                               const Vector2 &p_shape_motion);

    RID get_rid() const override { return shape; }

    ~Shape2D() override;
};

#endif // VEXEL_SHAPE_2D_H
