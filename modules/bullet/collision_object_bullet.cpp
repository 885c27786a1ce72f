/*
 * Keeps an object's list of shape entries and builds from it the one collision shape its Bullet
 * object uses. Changes to an entry, to the list or to the object's scale end in rebuild_shapes,
 * which takes the object out of its space, frees the old Bullet shapes, makes new ones and puts it
 * back. Bullet holds a transform without scale, so the scale stays in the stored transform, is
 * baked into the child shapes and is multiplied back in when the transform is read.
 */
#include "modules/bullet/collision_object_bullet.h"

#include "core/error/error_macros.h"
#include "modules/bullet/area_bullet.h"
#include "modules/bullet/space_bullet.h"

CollisionObjectBullet::~CollisionObjectBullet() {
    for (int i = 0; i < overlapped_areas.size(); i++) {
        overlapped_areas[i]->drop_object_overlaps(this);
    }
    for (int i = 0; i < shapes.size(); i++) {
        shapes[i].shape->remove_owner(this, true);
    }
    release_bt_shapes();
}

void CollisionObjectBullet::attach_bt_object(btCollisionObject *p_object) {
    bt_object = p_object;
    p_object->setUserPointer(this);
    p_object->setUserIndex(type);
    // Bullet calls the contact-added callback only for pairs where an object has this flag. That
    // callback and the dispatcher read the user pointer and index set above.
    p_object->setCollisionFlags(p_object->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
}

// A lone shape can be both main_shape and the only child, so it is left to the loop and deleted
// once. A compound does not own its children, so both it and they are deleted here.
void CollisionObjectBullet::release_bt_shapes() {
    if (!(child_shapes.size() == 1 && main_shape == child_shapes[0])) {
        delete main_shape;
    }
    main_shape = nullptr;
    for (int i = 0; i < child_shapes.size(); i++) {
        delete child_shapes[i];
    }
    child_shapes.clear();
    child_shape_index.clear();
    child_transforms.clear();
}

void CollisionObjectBullet::set_collision_layer(uint32_t p_layer) {
    collision_layer = p_layer;
    if (space && bt_object) {
        space->refilter(this);
    }
}

void CollisionObjectBullet::set_collision_mask(uint32_t p_mask) {
    collision_mask = p_mask;
    if (space && bt_object) {
        space->refilter(this);
    }
}

void CollisionObjectBullet::set_transform(const Transform &p_transform) {
    // Compared before the stored transform is overwritten. Moving or turning alone skips the
    // costly rebuild, and rebuild_shapes later reads the new scale from the stored transform.
    const bool rescaled = !(p_transform.basis.get_scale() - transform.basis.get_scale()).is_equal_approx(Vector3());
    transform = p_transform;
    if (bt_object) {
        btTransform t = to_bt(p_transform);
        remove_basis_scale(t.getBasis());
        bt_object->setWorldTransform(t);
        // Set along with the world transform so that interpolation does not start from the old
        // place.
        bt_object->setInterpolationWorldTransform(t);
        if (rescaled) {
            rebuild_shapes();
        }
    }
}

Transform CollisionObjectBullet::get_transform() const {
    if (!bt_object) {
        return transform;
    }
    Transform t = from_bt(bt_object->getWorldTransform());
    // Multiplying on the right scales the object's own axes: a scale of (2, 1, 1) doubles the
    // first column of Bullet's rotation, whichever way it points.
    t.basis = t.basis * Basis().scaled(transform.basis.get_scale());
    return t;
}

void CollisionObjectBullet::add_shape(ShapeBullet *p_shape, const Transform &p_transform, bool p_disabled) {
    ShapeEntry e;
    e.shape = p_shape;
    e.transform = p_transform;
    e.disabled = p_disabled;
    shapes.push_back(e);
    p_shape->add_owner(this);
    rebuild_shapes();
}

void CollisionObjectBullet::set_shape(int p_index, ShapeBullet *p_shape) {
    ERR_FAIL_INDEX(p_index, shapes.size());
    shapes[p_index].shape->remove_owner(this);
    shapes.write[p_index].shape = p_shape;
    p_shape->add_owner(this);
    rebuild_shapes();
}

void CollisionObjectBullet::set_shape_transform(int p_index, const Transform &p_transform) {
    ERR_FAIL_INDEX(p_index, shapes.size());
    shapes.write[p_index].transform = p_transform;
    rebuild_shapes();
}

void CollisionObjectBullet::set_shape_disabled(int p_index, bool p_disabled) {
    ERR_FAIL_INDEX(p_index, shapes.size());
    if (shapes[p_index].disabled == p_disabled) {
        return;
    }
    shapes.write[p_index].disabled = p_disabled;
    rebuild_shapes();
}

ShapeBullet *CollisionObjectBullet::get_shape(int p_index) const {
    ERR_FAIL_INDEX_V(p_index, shapes.size(), nullptr);
    return shapes[p_index].shape;
}

Transform CollisionObjectBullet::get_shape_transform(int p_index) const {
    ERR_FAIL_INDEX_V(p_index, shapes.size(), Transform());
    return shapes[p_index].transform;
}

void CollisionObjectBullet::remove_shape(int p_index) {
    ERR_FAIL_INDEX(p_index, shapes.size());
    shapes[p_index].shape->remove_owner(this);
    // Later entries move down by one index; the rebuild renews child_shape_index to match.
    shapes.remove(p_index);
    rebuild_shapes();
}

void CollisionObjectBullet::remove_all_shapes(bool p_permanently) {
    for (int i = 0; i < shapes.size(); i++) {
        shapes[i].shape->remove_owner(this, true);
    }
    shapes.clear();
    // A permanent removal leaves the Bullet shapes already built in place, to be freed by
    // release_bt_shapes.
    if (!p_permanently) {
        rebuild_shapes();
    }
}

void CollisionObjectBullet::remove_shape_full(ShapeBullet *p_shape) {
    // Walks backwards so that a removal does not shift entries still to be checked: from A, B, A
    // it removes indices 2 and 0 and leaves B.
    for (int i = shapes.size() - 1; i >= 0; i--) {
        if (shapes[i].shape == p_shape) {
            shapes.remove(i);
        }
    }
    p_shape->remove_owner(this, true);
    rebuild_shapes();
}

void CollisionObjectBullet::shape_changed(ShapeBullet *p_shape) {
    (void)p_shape;
    rebuild_shapes();
}

void CollisionObjectBullet::rebuild_shapes() {
    if (!bt_object) {
        return;
    }
    // Bullet caches pairs and bounds per object: take it out of the world while its shape changes.
    SpaceBullet *in_space = space;
    if (in_space) {
        in_space->remove_bt_object(this);
    }
    // Until setCollisionShape below, the Bullet object may point at a freed shape, so it must stay
    // out of the world in between.
    release_bt_shapes();
    const Vector3 body_scale = transform.basis.get_scale();
    // Passing false builds no bounding tree over the children; the count only reserves room.
    btCompoundShape *compound = new btCompoundShape(false, shapes.size());
    for (int i = 0; i < shapes.size(); i++) {
        const ShapeEntry &e = shapes[i];
        if (e.disabled) {
            continue;
        }
        btTransform t = to_bt(e.transform);
        remove_basis_scale(t.getBasis());
        // The body's scale stretches the offset, while the entry's own scale affects only the
        // shape's size. With offset (1, 0, 0), entry scale 2 and body scale 3, the child sits at
        // (3, 0, 0) and is made 6 times as large.
        t.setOrigin(to_bt(e.transform.origin * body_scale));
        // The terrain is centred on its height range; put its samples back where they were given.
        t.setOrigin(t.getOrigin() + t.getBasis() * btVector3(0, e.shape->get_vertical_offset(), 0));
        btCollisionShape *child = e.shape->create_bt_shape(e.transform.basis.get_scale() * body_scale);
        child_shapes.push_back(child);
        // Disabled entries get no child, so the numbering differs: with entry 1 of three disabled,
        // this holds 0, 2.
        child_shape_index.push_back(i);
        child_transforms.push_back(t);
        compound->addChildShape(t, child);
    }
    if (compound->getNumChildShapes() == 0) {
        delete compound;
        // Reached with no entries or with all of them disabled; the Bullet object still gets a
        // valid shape.
        main_shape = new btEmptyShape;
    } else if (shapes.size() == 1 && child_transforms[0] == btTransform::getIdentity()) {
        // Bullet gets a lone shape at the object's origin as it is: no compound to walk, and a
        // mesh it can smooth the inner edges of.
        delete compound;
        main_shape = child_shapes[0];
    } else {
        main_shape = compound;
    }
    bt_object->setCollisionShape(main_shape);
    on_shapes_rebuilt();
    if (in_space) {
        in_space->add_bt_object(this);
    }
}

// Brings the columns to unit length, first replacing those that are nearly zero with directions
// perpendicular to the others.
void remove_basis_scale(btMatrix3x3 &r_basis) {
    btVector3 c0 = r_basis.getColumn(0);
    btVector3 c1 = r_basis.getColumn(1);
    btVector3 c2 = r_basis.getColumn(2);
    // Compared with squared lengths, so a column shorter than about 1.2e-7 counts as zero.
    const btScalar eps = 1.4210855e-14f;
    const bool z0 = c0.length2() < eps;
    const bool z1 = c1.length2() < eps;
    const bool z2 = c2.length2() < eps;
    if (z0) {
        if (z1) {
            if (z2) {
                c0 = btVector3(1, 0, 0);
                c1 = btVector3(0, 1, 0);
                c2 = btVector3(0, 0, 1);
            } else {
                // Swapping two components and negating one gives a perpendicular vector: c2 = (0,
                // 0, 2) yields c1 = (0, 2, 0) and c0 = (4, 0, 0), normalized below. The other
                // cases with two zero columns work alike.
                c1 = btVector3(0, c2.z(), -c2.y());
                c0 = c1.cross(c2);
            }
        } else if (z2) {
            c0 = btVector3(c1.y(), -c1.x(), 0);
            c2 = c0.cross(c1);
        } else {
            c0 = c1.cross(c2);
        }
    } else if (z1) {
        if (z2) {
            c2 = btVector3(-c0.z(), 0, c0.x());
            c1 = c2.cross(c0);
        } else {
            c1 = c2.cross(c0);
        }
    } else if (z2) {
        c2 = c0.cross(c1);
    }
    // Parallel columns give a zero cross product, and a column along an axis a zero rebuilt
    // neighbour: rebuild around the longest column, keeping the handedness, instead of dividing by
    // zero below.
    if (c0.length2() < eps || c1.length2() < eps || c2.length2() < eps) {
        // For columns (1, 0, 0), (2, 0, 0) and zero, the second is longest. Filling the next two
        // slots cyclically gives c1 = (1, 0, 0), c2 = (0, 1, 0), c0 = (0, 0, 1), which is
        // right-handed.
        btVector3 *columns[3] = {&c0, &c1, &c2};
        int longest = 0;
        for (int i = 1; i < 3; i++) {
            if (columns[i]->length2() > columns[longest]->length2()) {
                longest = i;
            }
        }
        const btVector3 n = columns[longest]->normalized();
        btVector3 p, q; // with n, a right-handed frame: q = n x p
        btPlaneSpace1(n, p, q);
        *columns[longest] = n;
        *columns[(longest + 1) % 3] = p;
        *columns[(longest + 2) % 3] = q;
    }
    c0.normalize();
    c1.normalize();
    c2.normalize();
    // setValue takes rows, so each column's components are spread across the three rows.
    r_basis.setValue(c0.x(), c1.x(), c2.x(), c0.y(), c1.y(), c2.y(), c0.z(), c1.z(), c2.z());
}
