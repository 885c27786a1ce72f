/*
 * Keeps an object's shapes and their broad phase elements in step. Changes to a shape's geometry
 * end in _shape_changed, which refreshes the boxes through _update_shapes and then tells the
 * derived class through _shapes_changed. A shape's id is nonzero while it is registered, so
 * _update_shapes creates the missing elements and moves the others. _set_space withdraws the
 * elements from the old space before it registers them in the new one.
 */
#include "servers/physics_2d/collision_object_2d_sw.h"

#include "servers/physics_2d/physics_2d_server_sw.h"
#include "servers/physics_2d/space_2d_sw.h"

void CollisionObject2DSW::add_shape(Shape2DSW *p_shape, const Transform2D &p_transform, bool p_disabled) {
    Shape s;
    s.shape = p_shape;
    s.xform = p_transform;
    s.xform_inv = s.xform.affine_inverse();
    s.at_origin = p_transform == Transform2D();
    s.bpid = 0;
    s.disabled = p_disabled;
    shapes.push_back(s);
    p_shape->add_owner(this);
    _shape_changed();
}

void CollisionObject2DSW::set_shape(int p_index, Shape2DSW *p_shape) {
    ERR_FAIL_INDEX(p_index, shapes.size());
    // Release the old shape while its pointer is still at hand. An existing element stays
    // registered and is only moved to the new shape's box.
    shapes[p_index].shape->remove_owner(this);
    shapes.write[p_index].shape = p_shape;
    p_shape->add_owner(this);
    _shape_changed();
}

void CollisionObject2DSW::set_shape_metadata(int p_index, const Variant &p_metadata) {
    ERR_FAIL_INDEX(p_index, shapes.size());
    shapes.write[p_index].metadata = p_metadata;
}

void CollisionObject2DSW::set_shape_transform(int p_index, const Transform2D &p_transform) {
    ERR_FAIL_INDEX(p_index, shapes.size());
    shapes.write[p_index].xform = p_transform;
    shapes.write[p_index].xform_inv = p_transform.affine_inverse();
    shapes.write[p_index].at_origin = p_transform == Transform2D();
    _shape_changed();
}

void CollisionObject2DSW::set_shape_as_disabled(int p_idx, bool p_disabled) {
    ERR_FAIL_INDEX(p_idx, shapes.size());
    Shape &shape = shapes.write[p_idx];
    if (shape.disabled == p_disabled) {
        return;
    }
    // Outside a space the flag is enough, as _update_shapes reads it on joining. Inside one,
    // disabling must remove the element here, because _update_shapes skips disabled shapes and
    // would leave the old box behind.
    shape.disabled = p_disabled;
    if (!space) {
        return;
    }
    if (p_disabled && shape.bpid != 0) {
        space->get_broadphase()->remove(shape.bpid);
        shape.bpid = 0;
        _shape_changed();
    } else if (!p_disabled && shape.bpid == 0) {
        _shape_changed(); // the refresh registers it
    }
}

void CollisionObject2DSW::remove_shape(Shape2DSW *p_shape) {
    // Several entries may name the shape: scan again from the same index after each removal.
    for (int i = 0; i < shapes.size(); i++) {
        if (shapes[i].shape == p_shape) {
            remove_shape(i);
            i--;
        }
    }
}

void CollisionObject2DSW::remove_shape(int p_index) {
    ERR_FAIL_INDEX(p_index, shapes.size());
    // Every element from the index on leaves the broad phase: their indices shift.
    for (int i = p_index; i < shapes.size(); i++) {
        if (shapes[i].bpid == 0) {
            continue;
        }
        // A nonzero id implies a space, since _set_space clears the ids on leaving one.
        // _shape_changed then registers the later shapes again: taking shape 1 out of four brings
        // old 2 and 3 back as 1 and 2.
        space->get_broadphase()->remove(shapes[i].bpid);
        shapes.write[i].bpid = 0;
    }
    shapes[p_index].shape->remove_owner(this);
    shapes.remove(p_index);
    _shape_changed();
}

void CollisionObject2DSW::_set_static(bool p_static) {
    if (_static == p_static) {
        return;
    }
    // Elements made later receive the flag when _update_shapes creates them.
    _static = p_static;
    if (!space) {
        return;
    }
    for (int i = 0; i < get_shape_count(); i++) {
        const Shape &s = shapes[i];
        if (s.bpid > 0) {
            space->get_broadphase()->set_static(s.bpid, _static);
        }
    }
}

void CollisionObject2DSW::_unregister_shapes() {
    for (int i = 0; i < shapes.size(); i++) {
        Shape &s = shapes.write[i];
        if (s.bpid > 0) {
            space->get_broadphase()->remove(s.bpid);
            s.bpid = 0;
        }
    }
}

namespace {

// The box around p_rect carried by p_xform, grown by 2.5% of the previous box's width plus height.
Rect2 shape_box(const Rect2 &p_rect, const Transform2D &p_xform, const Rect2 &p_previous) {
    Rect2 box = p_xform.xform(p_rect);
    // An empty previous box gives no growth. For a steady 10 by 6 box the first result is exact
    // and the next grows by 16 * 0.025 = 0.4 a side, to 10.8 by 6.8; later ones settle near 0.44,
    // as each grown box feeds the next call.
    const real_t growth = (real_t)(((double)p_previous.size.x + (double)p_previous.size.y) * 0.5 * 0.05);
    box.position -= Vector2(growth, growth);
    box.size += Vector2(growth, growth) * 2.0;
    return box;
}

} // namespace

void CollisionObject2DSW::_update_shapes() {
    if (!space) {
        return;
    }
    for (int i = 0; i < shapes.size(); i++) {
        Shape &s = shapes.write[i];
        if (s.disabled) {
            continue;
        }
        const Rect2 shape_aabb = shape_box(s.shape->get_aabb(), shape_transform_after(transform, i), s.aabb_cache);
        s.aabb_cache = shape_aabb;
        if (s.bpid == 0) {
            s.bpid = space->get_broadphase()->create(this, i, shape_aabb, _static);
            space->get_broadphase()->set_static(s.bpid, _static);
        }
        space->get_broadphase()->move(s.bpid, shape_aabb);
    }
}

void CollisionObject2DSW::_update_shapes_with_motion(const Vector2 &p_motion) {
    if (!space) {
        return;
    }
    for (int i = 0; i < shapes.size(); i++) {
        Shape &s = shapes.write[i];
        if (s.disabled) {
            continue;
        }
        Rect2 shape_aabb = shape_transform_after(transform, i).xform(s.shape->get_aabb());
        // Covers both ends of the motion: a box from x 0 to 2 moved by 3 becomes 0 to 5.
        shape_aabb = shape_aabb.merge(Rect2(shape_aabb.position + p_motion, shape_aabb.size));
        s.aabb_cache = shape_aabb;
        if (s.bpid == 0) {
            s.bpid = space->get_broadphase()->create(this, i, shape_aabb, _static);
            space->get_broadphase()->set_static(s.bpid, _static);
        }
        space->get_broadphase()->move(s.bpid, shape_aabb);
    }
}

void CollisionObject2DSW::_set_space(Space2DSW *p_space) {
    if (space) {
        space->remove_object(this);
        for (int i = 0; i < shapes.size(); i++) {
            Shape &s = shapes.write[i];
            // The ids belong to this space's broad phase, so they are removed and zeroed before
            // space is replaced; a leftover id would be used on the next space's broad phase.
            if (s.bpid) {
                space->get_broadphase()->remove(s.bpid);
                s.bpid = 0;
            }
        }
    }
    space = p_space;
    if (space) {
        space->add_object(this);
        _update_shapes();
    }
}

void CollisionObject2DSW::_shape_changed() {
    _update_shapes();
    _shapes_changed();
}

void CollisionObject2DSW::set_collision_mask(uint32_t p_mask) {
    collision_mask = p_mask;
    // No box has moved, so the broad phase has to be told to look at the existing overlaps again.
    if (space) {
        for (int i = 0; i < shapes.size(); i++) {
            if (shapes[i].bpid && !shapes[i].disabled) {
                space->get_broadphase()->recheck_pairs(shapes[i].bpid);
            }
        }
    }
    _shapes_changed();
}

void CollisionObject2DSW::set_collision_layer(uint32_t p_layer) {
    collision_layer = p_layer;
    if (space) {
        for (int i = 0; i < shapes.size(); i++) {
            if (shapes[i].bpid && !shapes[i].disabled) {
                space->get_broadphase()->recheck_pairs(shapes[i].bpid);
            }
        }
    }
    _shapes_changed();
}

CollisionObject2DSW::CollisionObject2DSW(Type p_type) {
    _static = true;
    type = p_type;
}

CollisionObject2DSW::~CollisionObject2DSW() {}
