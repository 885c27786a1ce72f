/*
 * Turns shape overlap into events by comparing each test with the remembered state. When the
 * result flips, setup tells the area's monitor and, for a body, adds the area to or removes it
 * from those acting on it; when it does not, setup leaves everything alone. The destructors undo a
 * pair that is still colliding, so an entry is matched by an exit even if the shapes are taken
 * away while they overlap. All this relies on the area's settings being the same at exit as at
 * entry, which the area's setters see to by removing the shapes first.
 */
#include "servers/physics_2d/area_pair_2d_sw.h"

#include "servers/physics_2d/collision_solver_2d_sw.h"

namespace {

// A yes-or-no test: both motions are zero and no result callback is passed, so no contacts are
// collected. Each shape is placed by its object's transform times its own local one.
bool shapes_overlap(CollisionObject2DSW *p_a, int p_shape_a, CollisionObject2DSW *p_b, int p_shape_b) {
    return CollisionSolver2DSW::solve(p_a->get_shape(p_shape_a), p_a->get_transform() * p_a->get_shape_transform(p_shape_a),
                                      Vector2(), p_b->get_shape(p_shape_b),
                                      p_b->get_transform() * p_b->get_shape_transform(p_shape_b), Vector2(), nullptr,
                                      nullptr);
}

} // namespace

bool AreaPair2DSW::setup(real_t) {
    bool result = false;
    if (area->collides_with_layers(body) && shapes_overlap(body, body_shape, area, area_shape)) {
        result = true;
    }
    // Only a change goes further. Without this test a body resting in an area would be added and
    // counted again at each step.
    if (result == colliding) {
        return false;
    }
    colliding = result;
    if (result) {
        if (area->get_space_override_mode() != Physics2DServer::AREA_SPACE_OVERRIDE_DISABLED) {
            body->add_area(area);
        }
        if (area->has_monitor_callback()) {
            area->add_body_to_query(body, body_shape, area_shape);
        }
    } else {
        if (area->get_space_override_mode() != Physics2DServer::AREA_SPACE_OVERRIDE_DISABLED) {
            body->remove_area(area);
        }
        if (area->has_monitor_callback()) {
            area->remove_body_from_query(body, body_shape, area_shape);
        }
    }
    return false;
}

AreaPair2DSW::AreaPair2DSW(Body2DSW *p_body, int p_body_shape, Area2DSW *p_area, int p_area_shape) {
    body = p_body;
    area = p_area;
    body_shape = p_body_shape;
    area_shape = p_area_shape;
    body->add_constraint(this, 0);
    area->add_constraint(this);
    // A kinematic body at rest goes inactive in integrate_velocities, so a new pair wakes it.
    if (p_body->get_mode() == Physics2DServer::BODY_MODE_KINEMATIC) {
        p_body->set_active(true);
    }
}

AreaPair2DSW::~AreaPair2DSW() {
    if (colliding) {
        if (area->get_space_override_mode() != Physics2DServer::AREA_SPACE_OVERRIDE_DISABLED) {
            body->remove_area(area);
        }
        // Recording an exit queues the area on its space's list, so it is skipped once the area
        // has no space. The body's own list of areas needs no space and is cleaned up above
        // regardless.
        if (area->has_monitor_callback() && area->get_space()) {
            area->remove_body_from_query(body, body_shape, area_shape);
        }
    }
    body->remove_constraint(this);
    area->remove_constraint(this);
}

bool Area2Pair2DSW::setup(real_t) {
    bool result = false;
    if (area_a->collides_with_layers(area_b) && shapes_overlap(area_a, shape_a, area_b, shape_b)) {
        result = true;
    }
    if (result == colliding) {
        return false;
    }
    colliding = result;
    if (result) {
        if (area_b->has_area_monitor_callback() && area_a->is_monitorable()) {
            // Each area sees the other's shape first and its own second. With shape_a = 2 and
            // shape_b = 0, area_b records (2, 0) and area_a records (0, 2). The removals must use
            // the same order, or the balances would land on different keys.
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

Area2Pair2DSW::Area2Pair2DSW(Area2DSW *p_area_a, int p_shape_a, Area2DSW *p_area_b, int p_shape_b) {
    area_a = p_area_a;
    area_b = p_area_b;
    shape_a = p_shape_a;
    shape_b = p_shape_b;
    area_a->add_constraint(this);
    area_b->add_constraint(this);
}

Area2Pair2DSW::~Area2Pair2DSW() {
    if (colliding) {
        // Each side is checked by itself, since one area may monitor while the other does not, or
        // may already be out of its space.
        if (area_b->has_area_monitor_callback() && area_a->is_monitorable() && area_b->get_space()) {
            area_b->remove_area_from_query(area_a, shape_a, shape_b);
        }
        if (area_a->has_area_monitor_callback() && area_b->is_monitorable() && area_a->get_space()) {
            area_a->remove_area_from_query(area_b, shape_b, shape_a);
        }
    }
    area_a->remove_constraint(this);
    area_b->remove_constraint(this);
}
