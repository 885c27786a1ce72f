/*
 * Turns a per-step shape test into enter and leave events. Both setup methods compare the fresh
 * result with the stored colliding flag and act only when it flips, so a lasting overlap is tested
 * each step but announced once. The destructors undo an overlap that still stands when the pair
 * goes away.
 */
#include "servers/physics/area_pair_sw.h"

#include "servers/physics/collision_solver_sw.h"

namespace {

bool shapes_overlap(const CollisionObjectSW *p_a, int p_shape_a, const CollisionObjectSW *p_b, int p_shape_b) {
    // A shape removed or disabled while the pair stands counts as no overlap, so the next setup
    // sends the leave event. The index tests come first because the calls after them need a valid
    // index.
    if (p_shape_a >= p_a->get_shape_count() || p_shape_b >= p_b->get_shape_count() ||
        p_a->is_shape_disabled(p_shape_a) || p_b->is_shape_disabled(p_shape_b)) {
        return false;
    }
    // With no callback or userdata passed, only the yes or no answer comes back, not contact
    // points.
    return CollisionSolverSW::solve_static(p_a->get_shape(p_shape_a),
                                           p_a->get_transform() * p_a->get_shape_transform(p_shape_a),
                                           p_b->get_shape(p_shape_b),
                                           p_b->get_transform() * p_b->get_shape_transform(p_shape_b), nullptr, nullptr);
}

} // namespace

AreaPairSW::AreaPairSW(BodySW *p_body, int p_body_shape, AreaSW *p_area, int p_area_shape)
        : body(p_body), area(p_area), body_shape(p_body_shape), area_shape(p_area_shape) {}

// For an overlap lasting from step 3 to step 5, step 3 adds, steps 4 and 5 return early and step 6
// removes. The result is false either way, as there is no impulse to solve.
bool AreaPairSW::setup(float) {
    const bool result = area->test_collision_mask(body) && shapes_overlap(body, body_shape, area, area_shape);
    if (result == colliding) {
        return false;
    }
    colliding = result;
    if (result) {
        if (area->get_space_override_mode() != PhysicsServer::AREA_SPACE_OVERRIDE_DISABLED) {
            body->add_area(area);
        }
        if (area->has_monitor_callback()) {
            area->add_body_to_query(body, body_shape, area_shape);
        }
    } else {
        // This balances the add above only while the mode stays on the same side of DISABLED,
        // which is why AreaSW::set_space_override_mode unregisters the shapes before storing a
        // change that crosses it.
        if (area->get_space_override_mode() != PhysicsServer::AREA_SPACE_OVERRIDE_DISABLED) {
            body->remove_area(area);
        }
        if (area->has_monitor_callback()) {
            area->remove_body_from_query(body, body_shape, area_shape);
        }
    }
    return false;
}

AreaPairSW::~AreaPairSW() {
    if (!colliding) {
        return;
    }
    if (area->get_space_override_mode() != PhysicsServer::AREA_SPACE_OVERRIDE_DISABLED) {
        body->remove_area(area);
    }
    // An area without a space has no list to queue a report on, and _queue_monitor_update would
    // raise an error.
    if (area->has_monitor_callback() && area->get_space()) {
        area->remove_body_from_query(body, body_shape, area_shape);
    }
}

Area2PairSW::Area2PairSW(AreaSW *p_area_a, int p_shape_a, AreaSW *p_area_b, int p_shape_b)
        : area_a(p_area_a), area_b(p_area_b), shape_a(p_shape_a), shape_b(p_shape_b) {}

bool Area2PairSW::setup(float) {
    const bool result = area_a->test_collision_mask(area_b) && shapes_overlap(area_a, shape_a, area_b, shape_b);
    if (result == colliding) {
        return false;
    }
    colliding = result;
    if (result) {
        // Each direction is decided on its own: the listener needs a callback and the other area
        // must be monitorable. The other area's shape is passed first, the listener's own second.
        if (area_b->has_area_monitor_callback() && area_a->is_monitorable()) {
            area_b->add_area_to_query(area_a, shape_a, shape_b);
        }
        if (area_a->has_area_monitor_callback() && area_b->is_monitorable()) {
            area_a->add_area_to_query(area_b, shape_b, shape_a);
        }
    } else {
        if (area_b->has_area_monitor_callback() && area_a->is_monitorable()) {
            area_b->remove_area_from_query(area_a, shape_a, shape_b);
        }
        if (area_a->has_area_monitor_callback() && area_b->is_monitorable()) {
            area_a->remove_area_from_query(area_b, shape_b, shape_a);
        }
    }
    return false;
}

Area2PairSW::~Area2PairSW() {
    if (!colliding) {
        return;
    }
    if (area_b->has_area_monitor_callback() && area_a->is_monitorable() && area_b->get_space()) {
        area_b->remove_area_from_query(area_a, shape_a, shape_b);
    }
    if (area_a->has_area_monitor_callback() && area_b->is_monitorable() && area_a->get_space()) {
        area_a->remove_area_from_query(area_b, shape_b, shape_a);
    }
}
