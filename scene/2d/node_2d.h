#ifndef VEXEL_NODE_2D_H
#define VEXEL_NODE_2D_H

// Node2D: a CanvasItem with a local transform made of a position, a rotation (radians) and a
// scale, plus a z index (-4096 to 4096) and a z-relative flag. It keeps both the components and
// the composed matrix: a component change rebuilds the matrix; set_transform stores the matrix as
// given (shear included) and the components are derived from it lazily, on their next access.
// Every change goes to the visual server at once; inside the tree it also runs the transform-change
// step of CanvasItem. Each scale axis is held at an absolute value of at least 0.00001.

#include "scene/2d/canvas_item.h"

class Node2D : public CanvasItem {
    VXCLASS(Node2D, CanvasItem);

    // The components; mutable because the getters derive them from a stale matrix first.
    mutable Vector2 position;
    mutable float angle = 0; // radians
    mutable Vector2 scale = Vector2(1, 1);
    int z_index = 0;
    bool z_relative = true;

    Transform2D matrix;
    mutable bool parts_stale = false; // the matrix was assigned: derive the components before use

    void _refresh_transform_parts() const;
    void _clamp_scale();

protected:
    static void _bind_methods();
    void _update_transform();

public:
    static constexpr float SCALE_MIN = 0.00001f;

    void set_position(const Vector2 &p_position);
    void set_rotation(float p_radians);
    void set_rotation_degrees(float p_degrees);
    void set_scale(const Vector2 &p_scale);
    Vector2 get_position() const;
    float get_rotation() const;
    float get_rotation_degrees() const;
    Vector2 get_scale() const;

    void rotate(float p_radians);
    void move_x(float p_delta, bool p_scaled = false);
    void move_y(float p_delta, bool p_scaled = false);
    void translate(const Vector2 &p_amount);
    void global_translate(const Vector2 &p_amount);
    void apply_scale(const Vector2 &p_amount);

    void set_global_position(const Vector2 &p_position);
    Vector2 get_global_position() const;
    void set_global_rotation(float p_radians);
    float get_global_rotation() const;
    void set_global_rotation_degrees(float p_degrees);
    float get_global_rotation_degrees() const;
    void set_global_scale(const Vector2 &p_scale);
    Vector2 get_global_scale() const;

    void set_transform(const Transform2D &p_transform);
    void set_global_transform(const Transform2D &p_transform);
    Transform2D get_transform() const override { return matrix; }

    void look_at(const Vector2 &p_point);
    float get_angle_to(const Vector2 &p_point) const;
    Vector2 to_local(const Vector2 &p_global) const;
    Vector2 to_global(const Vector2 &p_local) const;

    void set_z_index(int p_z);
    int get_z_index() const { return z_index; }
    void set_z_as_relative(bool p_enabled);
    bool is_z_relative() const { return z_relative; }

    Transform2D get_relative_transform_to_parent(const Node *p_parent) const;

    Node2D() {}
};

#endif // VEXEL_NODE_2D_H
