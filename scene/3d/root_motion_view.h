#ifndef VEXEL_ROOT_MOTION_VIEW_H
#define VEXEL_ROOT_MOTION_VIEW_H

// RootMotionView: shows the root motion of an AnimationTree as a square grid of lines on the
// node's local XZ plane, fading out towards `radius`. Each process step composes the tree's
// root-motion transform into an accumulated grid transform and redraws the grid through its
// inverse, so the grid moves against the motion. The accumulated translation wraps at the cell
// size (x and z; y too is kept at 0 with `zero_y`), so the grid never drifts off the node.
//
// The node follows its tree's process mode (idle or physics step). It draws through one server
// immediate object, its instance's base, which it owns.
//
// Main thread only.

#include "scene/3d/visual_instance.h"

class RootMotionView : public VisualInstance {
    VXCLASS(RootMotionView, VisualInstance);

public:
    // A smaller cell size is raised to this: 0 would divide by zero and a tiny one make the grid
    // endless.
    static constexpr float MIN_CELL_SIZE = 0.01f;
    // Cells drawn on each side of the centre at most, whatever radius / cell size asks for: one
    // redraw sends at most (2 * 256)^2 cells of four vertices.
    static constexpr int MAX_HALF_CELLS = 256;

private:
    RID grid_geometry; // owned; the instance's base
    NodePath animation_path; // of the AnimationTree to follow, from this node
    float cell_size = 1.0f;  // never below MIN_CELL_SIZE
    float radius = 10.0f;    // where the lines have faded out; 0 or less draws them transparent
    Color color = Color(0.5, 0.5, 1.0, 1.0);
    bool redraw_pending = false; // the next step redraws even without motion
    bool zero_y = true;
    Transform grid_transform; // accumulated root motion; origin x and z within one cell

    void _process_step();
    void _draw_grid();

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    void set_animation_path(const NodePath &p_path);
    NodePath get_animation_path() const { return animation_path; }
    void set_color(const Color &p_color);
    Color get_color() const { return color; }
    // Below MIN_CELL_SIZE (or not a number): MIN_CELL_SIZE, with a warning.
    void set_cell_size(float p_size);
    float get_cell_size() const { return cell_size; }
    void set_radius(float p_radius);
    float get_radius() const { return radius; }
    // Shows with the next redraw.
    void set_zero_y(bool p_zero_y) { zero_y = p_zero_y; }
    bool get_zero_y() const { return zero_y; }

    // Cells drawn on each side of the centre: the integer part of radius / cell size + 1, at most
    // MAX_HALF_CELLS, 0 for a negative radius.
    int get_half_cell_count() const;
    // The accumulated root motion (tests, tools).
    Transform get_grid_transform() const { return grid_transform; }
    RID get_grid_geometry() const { return grid_geometry; }

    // The square of radius around the node, whatever the motion and the cell size.
    AABB get_aabb() const override;
    PoolVector<Face3> get_faces(uint32_t p_usage_flags) const override;

    RootMotionView();
    ~RootMotionView() override;
};

#endif // VEXEL_ROOT_MOTION_VIEW_H
