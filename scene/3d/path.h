#ifndef VEXEL_PATH_H
#define VEXEL_PATH_H

// Path holds a Curve3D in its local space and relays the curve's "changed" as "curve_changed"
// while in the tree. PathFollow, as a direct child of a Path, places itself on that curve at a
// distance (offset) along the baked curve, shifted sideways and up, and turned to follow the curve
// as its rotation mode says. A PathFollow does not listen to the curve: it moves only when one of
// its setters runs or it enters the tree.

#include "scene/3d/spatial.h"
#include "scene/resources/curve.h"

class Path : public Spatial {
    VXCLASS(Path, Spatial);

    Ref<Curve3D> curve; // a new, empty curve from construction on; null only after set_curve(null)

    void _curve_changed();

protected:
    static void _bind_methods();

public:
    // May be null. Setting the same curve again reconnects its "changed" signal.
    void set_curve(const Ref<Curve3D> &p_curve);
    Ref<Curve3D> get_curve() const { return curve; }

    Path();
};

class PathFollow : public Spatial {
    VXCLASS(PathFollow, Spatial);

public:
    enum RotationMode : int {
        ROTATION_NONE,
        ROTATION_Y,
        ROTATION_XY,
        ROTATION_XYZ,
        ROTATION_ORIENTED,
        ROTATION_MODE_MAX, // not a mode: the range bound of the setter
    };

private:
    Path *path = nullptr;   // the direct parent while inside the tree, when it is a Path
    float delta_offset = 0; // the last raw change made by set_offset (before wrapping or clamping)
    float offset = 0;       // curve units; wrapped or clamped to the baked length while under a path
    float h_offset = 0;
    float v_offset = 0;
    bool cubic = true;
    bool loop = true;
    RotationMode rotation_mode = ROTATION_XYZ;

    // Places the node on the curve; nothing without a path, a curve, or with a baked length of 0.
    // The Y, XY and XYZ modes turn the current basis (so turns accumulate) only when
    // p_update_rotation is set; the oriented mode rebuilds it, keeping its scale.
    void _update_transform(bool p_update_rotation);

protected:
    void _validate_property(PropertyInfo &r_property) const override;
    void _notification(int p_what);
    static void _bind_methods();

public:
    // Refuses infinite and NaN values. Under a path, wraps into [0, L) with loop on (a whole number
    // of lengths stays at L) or clamps to [0, L] with loop off; a curve of length 0 gives 0.
    void set_offset(float p_offset);
    float get_offset() const { return offset; }
    void set_h_offset(float p_h_offset);
    float get_h_offset() const { return h_offset; }
    void set_v_offset(float p_v_offset);
    float get_v_offset() const { return v_offset; }
    // The offset as a fraction of the baked length; 0 (getter) or nothing (setter) without a length.
    void set_unit_offset(float p_unit_offset);
    float get_unit_offset() const;

    // A value outside the enumeration is reported and not stored.
    void set_rotation_mode(RotationMode p_rotation_mode);
    RotationMode get_rotation_mode() const { return rotation_mode; }
    // Both store only: the node moves at its next update.
    void set_cubic_interpolation(bool p_enable) { cubic = p_enable; }
    bool get_cubic_interpolation() const { return cubic; }
    void set_loop(bool p_loop) { loop = p_loop; }
    bool has_loop() const { return loop; }

    // Empty while hidden or outside the tree. Otherwise the inherited warning, followed by an empty
    // entry (the separator alone, when there is a warning before it) under a parent that is no
    // Path, or when oriented along a curve without up vectors.
    String get_configuration_warning() const override;
};

VARIANT_ENUM_CAST(PathFollow::RotationMode)

#endif // VEXEL_PATH_H
