/*
 * Keeps the shape entries of a body or area in step with the broad phase of its space. Most edits
 * change the entry list first and then run _shape_changed, which places the enabled shapes again
 * and ends in the subclass hook _shapes_changed. A bpid of 0 means that a shape has no broad-phase
 * entry, and ids other than 0 exist only while a space is set. Adding a shape takes a short path
 * that places the new shape alone, as long as shapes_in_place says the other boxes are current.
 */
#include "servers/physics/collision_object_sw.h"

#include "servers/physics/space_sw.h"

CollisionObjectSW::CollisionObjectSW(Type p_type) : type(p_type) {}

// Only the shapes' owner records are dropped here. Broad-phase entries hold a pointer to this
// object, so it has to leave its space before it is destroyed.
CollisionObjectSW::~CollisionObjectSW() {
    for (uint32_t i = 0; i < shapes.size(); i++) {
        if (shapes[i].shape) {
            shapes[i].shape->remove_owner(this);
        }
    }
}

void CollisionObjectSW::add_shape(ShapeSW *p_shape, const Transform &p_transform, bool p_disabled) {
    Shape s;
    s.shape = p_shape;
    s.xform = p_transform;
    s.xform_inv = s.xform.affine_inverse();
    s.at_origin = p_transform == Transform();
    s.disabled = p_disabled;
    shapes.push_back(s);
    p_shape->add_owner(this);
    // The other shapes' boxes stay what they are: placing them all again made filling a body
    // shape by shape quadratic.
    if (space && shapes_in_place) {
        if (!p_disabled) {
            _place_shape(shapes.size() - 1, Vector3());
        }
    } else {
        _update_shapes();
    }
    _shapes_changed();
}

void CollisionObjectSW::set_shape(int p_index, ShapeSW *p_shape) {
    ERR_FAIL_INDEX(p_index, (int)shapes.size());
    // The broad-phase entry, if there is one, keeps its id; _shape_changed only moves it to the
    // new shape's box.
    shapes[p_index].shape->remove_owner(this);
    shapes[p_index].shape = p_shape;
    p_shape->add_owner(this);
    _shape_changed();
}

void CollisionObjectSW::set_shape_transform(int p_index, const Transform &p_transform) {
    ERR_FAIL_INDEX(p_index, (int)shapes.size());
    shapes[p_index].xform = p_transform;
    shapes[p_index].xform_inv = p_transform.affine_inverse();
    shapes[p_index].at_origin = p_transform == Transform();
    _shape_changed();
}

void CollisionObjectSW::set_shape_disabled(int p_index, bool p_disabled) {
    ERR_FAIL_INDEX(p_index, (int)shapes.size());
    Shape &s = shapes[p_index];
    if (s.disabled == p_disabled) {
        return;
    }
    s.disabled = p_disabled;
    if (!space) {
        return;
    }
    // _update_shapes passes over disabled shapes, so without this removal the old box would stay
    // and go on pairing. Enabling needs no step here: _place_shape makes an entry for a shape
    // whose bpid is 0.
    if (p_disabled && s.bpid != 0) {
        space->get_broadphase()->remove(s.bpid);
        s.bpid = 0;
    }
    _shape_changed();
}

void CollisionObjectSW::remove_shape(ShapeSW *p_shape) {
    // Every entry that uses the shape goes, last first so the indices before it stay.
    for (int i = (int)shapes.size() - 1; i >= 0; i--) {
        if (shapes[i].shape == p_shape) {
            remove_shape(i);
        }
    }
}

void CollisionObjectSW::remove_shape(int p_index) {
    ERR_FAIL_INDEX(p_index, (int)shapes.size());
    // With four shapes, removing index 1 ends the entries of 1, 2 and 3; _shape_changed then
    // registers the last two again as 1 and 2.
    for (uint32_t i = p_index; i < shapes.size(); i++) {
        if (shapes[i].bpid == 0) {
            continue;
        }
        // The ids carry the shape index: the entries after the removed one register again.
        space->get_broadphase()->remove(shapes[i].bpid);
        shapes[i].bpid = 0;
    }
    shapes[p_index].shape->remove_owner(this);
    shapes.remove(p_index);
    _shape_changed();
}

void CollisionObjectSW::clear_shapes() {
    if (shapes.size() == 0) {
        return;
    }
    // This has to come before shapes.clear(), which would lose the ids needed to remove the
    // entries.
    if (space) {
        _unregister_shapes();
    }
    for (uint32_t i = 0; i < shapes.size(); i++) {
        shapes[i].shape->remove_owner(this);
    }
    shapes.clear();
    _shape_changed();
}

void CollisionObjectSW::_set_static(bool p_static) {
    if (_static == p_static) {
        return;
    }
    _static = p_static;
    if (!space) {
        return;
    }
    // Shapes without an entry need nothing now: _place_shape passes the stored flag on when it
    // registers them.
    for (uint32_t i = 0; i < shapes.size(); i++) {
        if (shapes[i].bpid > 0) {
            space->get_broadphase()->set_static(shapes[i].bpid, _static);
        }
    }
}

void CollisionObjectSW::_recheck_pairs() {
    if (!space) {
        return;
    }
    for (uint32_t i = 0; i < shapes.size(); i++) {
        if (shapes[i].bpid > 0) {
            space->get_broadphase()->recheck_pairs(shapes[i].bpid);
        }
    }
}

void CollisionObjectSW::set_collision_layer(uint32_t p_layer) {
    collision_layer = p_layer;
    _recheck_pairs();
}

void CollisionObjectSW::set_collision_mask(uint32_t p_mask) {
    collision_mask = p_mask;
    _recheck_pairs();
}

void CollisionObjectSW::_unregister_shapes() {
    shapes_in_place = false;
    for (uint32_t i = 0; i < shapes.size(); i++) {
        if (shapes[i].bpid > 0) {
            space->get_broadphase()->remove(shapes[i].bpid);
            shapes[i].bpid = 0;
        }
    }
}

void CollisionObjectSW::_update_shapes() {
    _update_shapes_with_motion(Vector3());
}

void CollisionObjectSW::_update_shapes_with_motion(const Vector3 &p_motion) {
    if (!space) {
        shapes_in_place = false;
        return;
    }
    for (uint32_t i = 0; i < shapes.size(); i++) {
        if (!shapes[i].disabled) {
            _place_shape(i, p_motion);
        }
    }
    // Boxes widened by a motion are not where a resting object's would be, so the next add_shape
    // has to place all of them again.
    shapes_in_place = p_motion == Vector3();
}

void CollisionObjectSW::_place_shape(uint32_t p_index, const Vector3 &p_motion) {
    Shape &s = shapes[p_index];
    const Transform xform = get_shape_world_transform((int)p_index);
    AABB shape_aabb = s.shape->get_aabb();
    AABB world = xform.xform(shape_aabb);
    if (p_motion != Vector3()) {
        // The box then covers both ends of the motion: one from 0 to 1 on x with a motion of 3
        // becomes 0 to 4.
        world.merge_with(AABB(world.position + p_motion, world.size));
    }
    s.aabb_cache = world;
    const float volume = Math::abs(s.shape->get_volume());
    s.area_cache = Math::is_finite(volume) ? volume : 0.0f;
    BroadPhaseSW *bp = space->get_broadphase();
    if (s.bpid == 0) {
        // The octree takes an entry's kind from set_static only.
        s.bpid = bp->create(this, p_index, world, _static);
        bp->set_static(s.bpid, _static);
    }
    // Needed after a create too: the octree's create ignores the box it is given.
    bp->move(s.bpid, world);
}

void CollisionObjectSW::_set_transform(const Transform &p_transform, bool p_update_shapes) {
    transform = p_transform;
    if (p_update_shapes) {
        _update_shapes();
    } else {
        // The boxes still stand at the old transform, so the short path of add_shape is closed
        // until all are placed again.
        shapes_in_place = false;
    }
}

void CollisionObjectSW::_shape_changed() {
    _update_shapes();
    _shapes_changed();
}

void CollisionObjectSW::_set_space(SpaceSW *p_space) {
    // The old entries must go while `space` still points to the space that holds them. In the new
    // space the object is added before its shapes are placed, because placing them can report
    // pairs at once.
    if (space) {
        space->remove_object(this);
        _unregister_shapes();
    }
    space = p_space;
    if (space) {
        space->add_object(this);
        _update_shapes();
    }
}
