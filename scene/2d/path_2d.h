#ifndef VEXEL_PATH_2D_H
#define VEXEL_PATH_2D_H

// Path2D holds a Curve2D in its local space; PathFollow2D, as a direct child of a Path2D, places
// itself on that curve at a distance (offset) along the baked curve, optionally shifted and turned
// to the curve's direction. A PathFollow2D does not listen to the curve: it moves only when one of
// its setters runs or it enters the tree.

#include "scene/2d/node_2d.h"
#include "scene/resources/curve.h"

class Path2D : public Node2D {
    VXCLASS(Path2D, Node2D);

    Ref<Curve2D> curve;

    void _curve_changed();

protected:
    static void _bind_methods();

public:
    // May be empty. Setting the same curve again reconnects its "changed" signal.
    void set_curve(const Ref<Curve2D> &p_curve);
    Ref<Curve2D> get_curve() const { return curve; }

    Path2D();
};

class PathFollow2D : public Node2D {
    VXCLASS(PathFollow2D, Node2D);

    Path2D *path = nullptr; // the direct parent while inside the tree, when it is a Path2D
    float offset = 0;       // curve units; wrapped or clamped to the baked length while under a path
    float h_offset = 0;
    float v_offset = 0;
    float lookahead = 4;
    bool cubic = true;
    bool loop = true;
    bool rotate = true;

    // Nothing without a path, a curve, or with a curve of baked length 0.
    void _place_on_curve();

protected:
    void _validate_property(PropertyInfo &r_property) const override;
    void _notification(int p_what);
    static void _bind_methods();

public:
    // Refuses infinite and NaN values. Under a path, wraps into [0, L) with loop on (a whole number
    // of lengths stays at L) or clamps to [0, L] with loop off; with L 0 the value is kept as given.
    void set_offset(float p_offset);
    float get_offset() const { return offset; }
    void set_h_offset(float p_h_offset);
    float get_h_offset() const { return h_offset; }
    void set_v_offset(float p_v_offset);
    float get_v_offset() const { return v_offset; }
    // The offset as a fraction of the baked length; 0 (getter) or nothing (setter) without a length.
    void set_unit_offset(float p_unit_offset);
    float get_unit_offset() const;

    void set_rotate(bool p_rotate);
    bool is_rotating() const { return rotate; }
    void set_cubic_interpolation(bool p_enable) { cubic = p_enable; }
    bool get_cubic_interpolation() const { return cubic; }
    void set_loop(bool p_loop) { loop = p_loop; }
    bool has_loop() const { return loop; }
    void set_lookahead(float p_lookahead) { lookahead = p_lookahead; }
    float get_lookahead() const { return lookahead; }

    String get_configuration_warning() const override;
};

#endif // VEXEL_PATH_2D_H
