/*
 * Turns the root motion an AnimationTree reports on each step into a moving grid of lines. The
 * setters here store a value and raise redraw_pending; drawing is left to the internal process
 * step, which reads the tree's motion, composes it into grid_transform and redraws if there was
 * motion or a redraw was asked for. The drawing replaces the content of one immediate object,
 * created with the node and freed with it. A missing or inactive tree leaves the grid standing
 * still.
 */
#include "scene/3d/root_motion_view.h"

#include "core/math/math_funcs.h"
#include "core/object/class_db.h"
#include "scene/animation/animation_tree.h"
#include "scene/resources/material.h"

RootMotionView::RootMotionView() {
    // The grid advances only from process notifications, so internal processing has to be on from
    // the start; _process_step may later swap it for the physics one.
    set_process_internal(true);
    grid_geometry = VisualServer::get_singleton()->immediate_create();
    set_base(grid_geometry);
}

RootMotionView::~RootMotionView() {
    // The instance lets go of the geometry before it is freed, so that it does not keep a base
    // that no longer exists.
    set_base(RID());
    VisualServer::get_singleton()->free(grid_geometry);
}

void RootMotionView::set_animation_path(const NodePath &p_path) {
    animation_path = p_path;
    redraw_pending = true;
}

void RootMotionView::set_color(const Color &p_color) {
    color = p_color;
    redraw_pending = true;
}

void RootMotionView::set_cell_size(float p_size) {
    if (!(p_size >= MIN_CELL_SIZE)) { // also catches a value that is not a number
        WARN_PRINT("RootMotionView: cell size " + rtos(p_size) + " is below the smallest, " + rtos(MIN_CELL_SIZE) +
                   ", which is used instead.");
        p_size = MIN_CELL_SIZE;
    }
    cell_size = p_size;
    redraw_pending = true;
}

void RootMotionView::set_radius(float p_radius) {
    radius = p_radius;
    redraw_pending = true;
}

// With radius 10 and cell size 1 this gives 11; with radius 10 and cell size 0.02 the quotient is
// about 501 and the result is 256. The upper limit is tested before the conversion, because
// converting a double outside the range of int is undefined.
int RootMotionView::get_half_cell_count() const {
    const double cells = double(radius) / double(cell_size) + 1.0;
    if (cells >= MAX_HALF_CELLS) {
        return MAX_HALF_CELLS;
    }
    return cells > 0 ? int(cells) : 0; // not a number: none
}

AABB RootMotionView::get_aabb() const {
    return AABB(Vector3(-radius, 0, -radius), Vector3(radius * 2, 0.001, radius * 2));
}

PoolVector<Face3> RootMotionView::get_faces(uint32_t p_usage_flags) const {
    (void)p_usage_flags;
    return PoolVector<Face3>();
}

void RootMotionView::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_TREE:
            VisualServer::get_singleton()->immediate_set_material(
                grid_geometry, SpatialMaterial::get_2d_material_rid(false, true, false, false, false));
            // Makes the first step after entering draw the grid even when no tree supplies motion.
            redraw_pending = true;
            break;
        case NOTIFICATION_INTERNAL_PROCESS:
        case NOTIFICATION_INTERNAL_PHYSICS_PROCESS:
            _process_step();
            break;
        default:
            break;
    }
}

void RootMotionView::_process_step() {
    Transform motion;
    AnimationTree *tree = Object::cast_to<AnimationTree>(get_node_or_null(animation_path));
    if (tree && tree->is_active() && tree->get_root_motion_track() != NodePath()) {
        // Step with the tree, so that each of its root motions is drawn once.
        if (is_processing_internal() && tree->get_process_mode() == AnimationTree::ANIMATION_PROCESS_PHYSICS) {
            // The two flags are swapped together, so one kind of step stays on and a motion is not
            // composed twice per frame.
            set_process_internal(false);
            set_physics_process_internal(true);
        }
        if (is_physics_processing_internal() && tree->get_process_mode() == AnimationTree::ANIMATION_PROCESS_IDLE) {
            set_process_internal(true);
            set_physics_process_internal(false);
        }
        motion = tree->get_root_motion_transform();
    }

    // Without a usable tree the motion is still the identity, so the step ends here unless a
    // setter asked for a redraw.
    if (!redraw_pending && motion == Transform()) {
        return; // the lines drawn before still hold
    }
    redraw_pending = false;

    // Strips scale from the step's motion, which would otherwise multiply up in grid_transform
    // over many steps.
    motion.basis.orthonormalize();
    // Multiplying on the right applies the motion in the frame reached so far: after a quarter
    // turn, a forward step follows the turned direction.
    grid_transform *= motion;
    // With cell size 1 an x of 1.3 becomes 0.3 and -0.25 becomes 0.75. The line pattern repeats
    // after one cell, so the jump does not show.
    grid_transform.origin.x = Math::fposmod(grid_transform.origin.x, cell_size);
    if (zero_y) {
        grid_transform.origin.y = 0;
    }
    grid_transform.origin.z = Math::fposmod(grid_transform.origin.z, cell_size);

    _draw_grid();
}

void RootMotionView::_draw_grid() {
    VisualServer *vs = VisualServer::get_singleton();
    vs->immediate_clear(grid_geometry);
    const int n = get_half_cell_count();
    const float c = cell_size;
    vs->immediate_begin(grid_geometry, VisualServer::PRIMITIVE_LINES, RID());
    // The upper end is exclusive: n = 11 gives 22 by 22 cells, 484 in all, with 1936 vertices.
    for (int i = -n; i < n; i++) {
        for (int j = -n; j < n; j++) {
            // A corner and its neighbours along x and z. The other two sides of the cell are drawn
            // by the adjacent cells, so no line is sent twice.
            const Vector3 points[3] = {
                grid_transform.xform_inv(Vector3(i * c, 0, j * c)),
                grid_transform.xform_inv(Vector3((i + 1) * c, 0, j * c)),
                grid_transform.xform_inv(Vector3(i * c, 0, (j + 1) * c)),
            };
            // The points are already in the node's space, so their length is the distance from the
            // node: with radius 10, a point 5 away keeps half the alpha, and one 10 or more away
            // gets zero.
            Color colors[3];
            for (int k = 0; k < 3; k++) {
                colors[k] = color;
                // Without a radius nothing is near enough to show.
                colors[k].a *= radius > 0 ? MAX(0.0f, 1.0f - points[k].length() / radius) : 0.0f;
            }
            // The segments a-b (along x) and a-d (along z).
            vs->immediate_color(grid_geometry, colors[0]);
            vs->immediate_vertex(grid_geometry, points[0]);
            vs->immediate_color(grid_geometry, colors[1]);
            vs->immediate_vertex(grid_geometry, points[1]);
            vs->immediate_color(grid_geometry, colors[0]);
            vs->immediate_vertex(grid_geometry, points[0]);
            vs->immediate_color(grid_geometry, colors[2]);
            vs->immediate_vertex(grid_geometry, points[2]);
        }
    }
    vs->immediate_end(grid_geometry);
}

void RootMotionView::_bind_methods() {
    ClassDB::bind_method("set_animation_path", &RootMotionView::set_animation_path);
    ClassDB::bind_method("get_animation_path", &RootMotionView::get_animation_path);
    ClassDB::bind_method("set_color", &RootMotionView::set_color);
    ClassDB::bind_method("get_color", &RootMotionView::get_color);
    ClassDB::bind_method("set_cell_size", &RootMotionView::set_cell_size);
    ClassDB::bind_method("get_cell_size", &RootMotionView::get_cell_size);
    ClassDB::bind_method("set_radius", &RootMotionView::set_radius);
    ClassDB::bind_method("get_radius", &RootMotionView::get_radius);
    ClassDB::bind_method("set_zero_y", &RootMotionView::set_zero_y);
    ClassDB::bind_method("get_zero_y", &RootMotionView::get_zero_y);

    const StringName view = "RootMotionView";
    ClassDB::add_property(view,
                          PropertyInfo(Variant::NODE_PATH, "animation_path", PROPERTY_HINT_NODE_PATH_VALID_TYPES,
                                       "AnimationTree"),
                          "set_animation_path", "get_animation_path");
    ClassDB::add_property(view, PropertyInfo(Variant::COLOR, "color"), "set_color", "get_color");
    // The range is a hint for editing; the limit that holds for values set from code is the lower
    // MIN_CELL_SIZE in set_cell_size.
    ClassDB::add_property(view,
                          PropertyInfo(Variant::REAL, "cell_size", PROPERTY_HINT_RANGE, "0.1,16,0.01,or_greater"),
                          "set_cell_size", "get_cell_size");
    ClassDB::add_property(view, PropertyInfo(Variant::REAL, "radius", PROPERTY_HINT_RANGE, "0.1,16,0.01,or_greater"),
                          "set_radius", "get_radius");
    ClassDB::add_property(view, PropertyInfo(Variant::BOOL, "zero_y"), "set_zero_y", "get_zero_y");
}
