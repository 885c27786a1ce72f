/*
 * Keeps a node's local and global placement, its visibility and its interpolated pose, and
 * registers all of it with ClassDB. The local placement exists in two forms, a matrix and a
 * rotation/scale pair; dirty bits tell which form is stale, and getters rebuild it on demand. A
 * local change marks the global transform stale through the Spatial children in the tree, and
 * get_global_transform later recomputes it from the parent chain. The links to parent and
 * viewport, which most of this relies on, are made and dropped by the enter and exit
 * notifications. Interpolated reads use a separate record of two poses, created on the first such
 * read.
 */
#include "scene/3d/spatial.h"

#include "core/config/engine.h"
#include "core/math/math_funcs.h"
#include "core/math/transform_interpolator.h"
#include "core/object/object_hold.h"
#include "core/object/script_language.h"
#include "core/templates/local_vector.h"
#include "scene/main/scene_string_names.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"

namespace {

// Degrees and radians in single precision, multiplied first, as scripts see them.
constexpr float SPATIAL_PI = 3.1415927f;

// Multiplying before dividing fixes the rounding scripts see: 1.5707964 * 180 / 3.1415927 gives
// about 90.
Vector3 to_degrees(const Vector3 &p_rad) {
    return Vector3(p_rad.x * 180.0f / SPATIAL_PI, p_rad.y * 180.0f / SPATIAL_PI, p_rad.z * 180.0f / SPATIAL_PI);
}

Vector3 to_radians(const Vector3 &p_deg) {
    return Vector3(p_deg.x * SPATIAL_PI / 180.0f, p_deg.y * SPATIAL_PI / 180.0f, p_deg.z * SPATIAL_PI / 180.0f);
}

} // namespace

// Both list entries are given this node, so a list holding one can get back to the node it belongs
// to.
Spatial::Spatial() : xform_change(this), client_physics_interpolation_entry(this) {}

Spatial::~Spatial() {
    // Frees the interpolation record if leaving the tree has not done so already; the record
    // belongs to this node alone.
    _disable_client_physics_interpolation();
    data.children.clear();
    // xform_change unlinks itself from whatever list holds it.
}

// Rebuilds the basis from rotation and scale. The origin is not touched, which is why
// set_translation can write it directly while DIRTY_LOCAL is still set. It runs from const
// getters, so the cached data is reached through _mut().
void Spatial::_update_local_transform() const {
    Data &d = _mut();
    d.local_transform.basis.set_euler_scale(d.rotation, d.scale);
    d.dirty &= ~DIRTY_LOCAL;
}

// The reverse of _update_local_transform: splits the basis back into scale and rotation. Call it
// only when DIRTY_VECTORS is set, since it overwrites both vectors, including a rotation or scale
// not yet built into the matrix.
void Spatial::_update_rotation_and_scale() const {
    Data &d = _mut();
    d.scale = d.local_transform.basis.get_scale();
    d.rotation = d.local_transform.basis.get_rotation();
    d.dirty &= ~DIRTY_VECTORS;
}

// Queues the node for a later NOTIFICATION_TRANSFORM_CHANGED instead of sending it now. The
// in_list() test means several moves before the queue is handled leave one entry. Callers must be
// inside the tree, because get_tree() is used unchecked.
void Spatial::_notify_dirty() {
    if (data.notify_transform && !data.ignore_notification && !xform_change.in_list()) {
        get_tree()->get_transform_notify_list().add(&xform_change);
    }
}

// Marks the global transform stale here and in the subtree below, children first. Nothing is
// computed: each node recalculates when it is next read. The walk does not stop at nodes already
// dirty, so every change costs a visit to the whole subtree outside top-level branches.
void Spatial::_propagate_transform_changed(Spatial *p_origin) {
    if (!is_inside_tree()) {
        return;
    }
    for (List<Spatial *>::Element *E = data.children.front(); E; E = E->next()) {
        Spatial *child = E->get();
        if (child->data.toplevel_active) {
            continue; // a top-level subtree keeps its place in the world
        }
        child->_propagate_transform_changed(p_origin);
    }
    _notify_dirty();
    data.dirty |= DIRTY_GLOBAL;
}

// The common last step of the local setters. They must update the data and dirty bits before
// calling it, because the local notification is sent at once and its handler may read the
// transform back. That notification is sent outside the tree too, whereas the global one needs the
// tree.
void Spatial::_local_transform_changed() {
    if (is_inside_tree()) {
        _propagate_transform_changed(this);
    }
    if (data.notify_local_transform) {
        notification(NOTIFICATION_LOCAL_TRANSFORM_CHANGED);
    }
}

void Spatial::set_transform(const Transform &p_transform) {
    data.local_transform = p_transform;
    // The matrix is now the valid form, so the vectors must be read from it again. Clearing
    // DIRTY_LOCAL matters as much: left set, the next get_transform would rebuild the basis from
    // the old rotation and scale and lose the new one.
    data.dirty |= DIRTY_VECTORS;
    data.dirty &= ~DIRTY_LOCAL;
    _local_transform_changed();
}

Transform Spatial::get_transform() const {
    if (data.dirty & DIRTY_LOCAL) {
        _update_local_transform();
    }
    return data.local_transform;
}

// Turns the wanted world placement into a local one by undoing the parent's. With an unrotated,
// unscaled parent at (10, 0, 0), a target origin of (12, 0, 0) is stored as (2, 0, 0). Without a
// Spatial parent, or while top-level, local and global are the same and the value is stored as is.
void Spatial::set_global_transform(const Transform &p_transform) {
    const Transform local = (data.parent && !data.toplevel_active)
                                    ? data.parent->get_global_transform().affine_inverse() * p_transform
                                    : p_transform;
    set_transform(local);
}

// Returns the cached world transform, recomputing it when stale. The recursion climbs through the
// parents until one is clean or has no parent to follow, and each stale node on the way refreshes
// its own cache. Outside the tree it reports an error and returns Transform().
Transform Spatial::get_global_transform() const {
    ERR_FAIL_COND_V(!is_inside_tree(), Transform());
    if (data.dirty & DIRTY_GLOBAL) {
        // local_transform is read directly below, so a pending rotation or scale has to be built
        // into it first.
        if (data.dirty & DIRTY_LOCAL) {
            _update_local_transform();
        }
        Data &d = _mut();
        if (d.parent && !d.toplevel_active) {
            d.global_transform = d.parent->get_global_transform() * d.local_transform;
        } else {
            d.global_transform = d.local_transform;
        }
        // Removes scale from the cached global basis only; the local transform keeps it. Children
        // multiply by this cached result, so they do not inherit the removed scale either.
        if (d.disable_scale) {
            d.global_transform.basis.orthonormalize();
        }
        d.dirty &= ~DIRTY_GLOBAL;
    }
    return data.global_transform;
}

// Position is held only in the matrix, so neither rotation nor scale goes stale and no local dirty
// bit changes.
void Spatial::set_translation(const Vector3 &p_translation) {
    data.local_transform.origin = p_translation;
    _local_transform_changed();
}

void Spatial::set_rotation(const Vector3 &p_euler_rad) {
    // The matrix is about to be rebuilt from both vectors, so the scale it holds must be saved
    // first. After set_transform with a scale of 2, skipping this would rebuild with whatever
    // scale was stored earlier. The old rotation is not extracted because the next step replaces
    // it.
    if (data.dirty & DIRTY_VECTORS) {
        data.scale = data.local_transform.basis.get_scale();
        data.dirty &= ~DIRTY_VECTORS;
    }
    data.rotation = p_euler_rad;
    data.dirty |= DIRTY_LOCAL;
    _local_transform_changed();
}

Vector3 Spatial::get_rotation() const {
    if (data.dirty & DIRTY_VECTORS) {
        _update_rotation_and_scale();
    }
    return data.rotation;
}

void Spatial::set_rotation_degrees(const Vector3 &p_euler_deg) {
    set_rotation(to_radians(p_euler_deg));
}

Vector3 Spatial::get_rotation_degrees() const {
    return to_degrees(get_rotation());
}

void Spatial::set_scale(const Vector3 &p_scale) {
    // Mirrors set_rotation: here the rotation is rescued from the matrix, and the scale is about
    // to be replaced. Clearing DIRTY_VECTORS also stops a later getter from overwriting the new
    // scale with the matrix's old one.
    if (data.dirty & DIRTY_VECTORS) {
        data.rotation = data.local_transform.basis.get_rotation();
        data.dirty &= ~DIRTY_VECTORS;
    }
    data.scale = p_scale;
    data.dirty |= DIRTY_LOCAL;
    _local_transform_changed();
}

Vector3 Spatial::get_scale() const {
    if (data.dirty & DIRTY_VECTORS) {
        _update_rotation_and_scale();
    }
    return data.scale;
}

// Replaces the world origin and keeps the world basis. Like the other global setters built on
// get_global_transform, it needs the node inside the tree.
void Spatial::set_global_translation(const Vector3 &p_translation) {
    Transform transform = get_global_transform();
    transform.origin = p_translation;
    set_global_transform(transform);
}

void Spatial::set_global_rotation(const Vector3 &p_euler_rad) {
    Transform transform = get_global_transform();
    // The basis is built from the angles alone, so any scale in the previous global basis is not
    // carried over.
    transform.basis = Basis(p_euler_rad);
    set_global_transform(transform);
}

// Switches between following the parent and standing directly in the world, without a visible
// jump: the local transform is rewritten to give the same world placement under the new rule.
// Outside the tree only the wish is stored, and NOTIFICATION_ENTER_TREE does the conversion.
void Spatial::set_as_toplevel(bool p_enabled) {
    if (data.toplevel == p_enabled) {
        return;
    }
    if (is_inside_tree()) {
        if (p_enabled) {
            set_transform(get_global_transform());
        } else if (data.parent) {
            // The global transform must be read while toplevel_active is still true. At world (12,
            // 0, 0) under a plain parent at (10, 0, 0), the node gets the local origin (2, 0, 0).
            // With no Spatial parent the local transform already fits.
            set_transform(data.parent->get_global_transform().affine_inverse() * get_global_transform());
        }
        // Changed only after the conversion, because both get_global_transform and set_transform
        // above rely on the previous mode.
        data.toplevel_active = p_enabled;
    }
    data.toplevel = p_enabled;
}

Ref<World> Spatial::get_world() const {
    ERR_FAIL_COND_V(!is_inside_world(), Ref<World>());
    // Being inside the world does not guarantee a viewport: NOTIFICATION_ENTER_WORLD sets the flag
    // before it searches, and the search can find none.
    ERR_FAIL_COND_V(!data.viewport, Ref<World>());
    return data.viewport->find_world();
}

// Delivers a queued transform notification immediately. The entry is taken off the list first, so
// the same change is not delivered again from there, and a move made by the handler can queue a
// new one. Without a queued change it does nothing.
void Spatial::force_update_transform() {
    ERR_FAIL_COND(!is_inside_tree());
    if (!xform_change.in_list()) {
        return;
    }
    get_tree()->get_transform_notify_list().remove(&xform_change);
    notification(NOTIFICATION_TRANSFORM_CHANGED);
}

void Spatial::_propagate_visibility_changed() {
    // The "visibility_changed" handlers, here and below, may free this node or any child: this one
    // is held, and the children are taken by id and looked up again one by one (a freed node's
    // children went with it).
    const ObjectHold hold(this);
    notification(NOTIFICATION_VISIBILITY_CHANGED);
    (void)emit_signal(SceneStringNames::get_singleton()->visibility_changed); // failed targets are reported
    LocalVector<ObjectID> children;
    for (List<Spatial *>::Element *E = data.children.front(); E; E = E->next()) {
        children.push_back(E->get()->get_instance_id());
    }
    for (uint32_t i = 0; i < children.size(); i++) {
        Spatial *child = Object::cast_to<Spatial>(ObjectDB::get_instance(children[i]));
        // An earlier handler may have moved the child to another parent, hence the second parent
        // check. A child hidden by its own flag is skipped with its whole subtree, since a change
        // above it does not alter whether it shows.
        if (child && child->data.parent == this && child->data.visible) {
            child->_propagate_visibility_changed();
        }
    }
}

// Changes only this node's own flag. The subtree is told even when a hidden ancestor means nothing
// on screen changes; is_visible_in_tree gives the combined answer.
void Spatial::set_visible(bool p_visible) {
    if (data.visible == p_visible) {
        return;
    }
    data.visible = p_visible;
    if (is_inside_tree()) {
        _propagate_visibility_changed();
    }
}

// True when this node and every linked Spatial ancestor are visible. The links exist only in the
// tree and only to a direct Spatial parent, so a plain Node in between ends the walk, and after
// leaving the tree the answer is the node's own flag.
bool Spatial::is_visible_in_tree() const {
    for (const Spatial *s = this; s; s = s->data.parent) {
        if (!s->data.visible) {
            return false;
        }
    }
    return true;
}

void Spatial::rotate(const Vector3 &p_axis, float p_angle) {
    Transform transform = get_transform();
    transform.basis = transform.basis.rotated(p_axis, p_angle);
    set_transform(transform);
}

// Multiplying on the right applies the turn before the existing basis, so p_axis is read in the
// node's own axes.
void Spatial::rotate_object_local(const Vector3 &p_axis, float p_angle) {
    Transform transform = get_transform();
    transform.basis = transform.basis * Basis(p_axis, p_angle);
    set_transform(transform);
}

// The scale is applied on the right, along the node's own axes, so a rotated node stretches along
// its sides rather than its parent's axes.
void Spatial::scale_object_local(const Vector3 &p_scale) {
    Transform transform = get_transform();
    transform.basis = transform.basis * Basis().scaled(p_scale);
    set_transform(transform);
}

// The offset is in the node's own axes and is affected by its scale: with no rotation and a scale
// of 2, an offset of (1, 0, 0) moves the origin by (2, 0, 0).
void Spatial::translate(const Vector3 &p_offset) {
    Transform transform = get_transform();
    transform.origin += transform.basis.xform(p_offset);
    set_transform(transform);
}

void Spatial::global_rotate(const Vector3 &p_axis, float p_angle) {
    Transform transform = get_global_transform();
    transform.basis = transform.basis.rotated(p_axis, p_angle);
    set_global_transform(transform);
}

void Spatial::global_scale(const Vector3 &p_scale) {
    Transform transform = get_global_transform();
    transform.basis = transform.basis.scaled(p_scale);
    set_global_transform(transform);
}

// The offset is added in world axes without passing through the basis, so unlike translate it
// ignores the node's rotation and scale.
void Spatial::global_translate(const Vector3 &p_offset) {
    Transform transform = get_global_transform();
    transform.origin += p_offset;
    set_global_transform(transform);
}

// Takes scale and skew out of the local basis. Going through set_transform marks the vectors
// stale, so the next get_scale reads the new basis.
void Spatial::orthonormalize() {
    Transform transform = get_transform();
    transform.orthonormalize();
    set_transform(transform);
}

// Turns the node in place; the target and up vector are in world space, and the node must be
// inside the tree to have a global origin.
void Spatial::look_at(const Vector3 &p_target, const Vector3 &p_up) {
    look_at_from_position(get_global_transform().origin, p_target, p_up);
}

void Spatial::look_at_from_position(const Vector3 &p_position, const Vector3 &p_target, const Vector3 &p_up) {
    ERR_FAIL_COND_MSG(p_position == p_target, "Node origin and target are in the same position, look_at() failed.");
    ERR_FAIL_COND_MSG(p_up == Vector3(), "The up vector can't be zero, look_at() failed.");
    // A zero cross product means up and direction are parallel and no sideways axis can be formed.
    // With up (0, 1, 0) and a target 5 units straight above, (0, 1, 0) x (0, 5, 0) is zero. The
    // two checks before it give clearer messages for cases that would also end here.
    ERR_FAIL_COND_MSG(p_up.cross(p_target - p_position) == Vector3(),
                      "Up vector and direction between node origin and target are aligned, look_at() failed.");
    // Read before the transform is replaced, as the looking basis does not contain the node's
    // scale. This is the local scale, and it is put back with the local setter at the end.
    const Vector3 original_scale = get_scale();
    Transform lookat;
    lookat.set_looking_at(p_position, p_target, p_up);
    set_global_transform(lookat);
    set_scale(original_scale);
}

// -- Client-side physics interpolation ---------------------------------------------------------------

Transform Spatial::get_global_transform_interpolated() {
    // Blending applies only between physics ticks, with interpolation enabled for both tree and
    // node. In every other case, such as during a physics frame, the caller gets the exact current
    // transform.
    const Engine *engine = Engine::get_singleton();
    if (engine && !engine->is_in_physics_frame() && is_inside_tree() &&
        get_tree()->is_physics_interpolation_enabled() && is_physics_interpolated()) {
        return _get_global_transform_interpolated(engine->get_physics_interpolation_fraction());
    }
    return get_global_transform();
}

// Blends the poses of the last two ticks by the given fraction. The first call makes the record
// with both poses equal, so it returns the current transform whatever the fraction. Each later
// call pushes the timeout forward, which keeps the record updating while someone reads it.
Transform Spatial::_get_global_transform_interpolated(real_t p_interpolation_fraction) {
    ERR_FAIL_NULL_V(is_inside_tree(), Transform());
    const uint64_t tick = Engine::get_singleton() ? Engine::get_singleton()->get_physics_frames() : 0;

    if (!is_physics_interpolated_client_side()) {
        set_physics_interpolated_client_side(true);
        // The flag and the record are normally created and dropped together; a record present
        // without the flag would leak if it were replaced here.
        ERR_FAIL_COND_V(data.client_physics_interpolation_data, Transform());
        data.client_physics_interpolation_data = memnew(ClientPhysicsInterpolationData);
        ClientPhysicsInterpolationData &pid = *data.client_physics_interpolation_data;
        pid.global_xform_curr = get_global_transform();
        pid.global_xform_prev = pid.global_xform_curr;
        pid.current_physics_tick = tick;
        pid.timeout_physics_tick = tick + CLIENT_PHYSICS_INTERPOLATION_TIMEOUT;
    } else if (data.client_physics_interpolation_data) {
        data.client_physics_interpolation_data->timeout_physics_tick = tick + CLIENT_PHYSICS_INTERPOLATION_TIMEOUT;
    }

    (void)update_client_physics_interpolation_data(); // reports a missing record itself

    Transform result;
    if (const ClientPhysicsInterpolationData *pid = data.client_physics_interpolation_data) {
        const Transform &from = pid->global_xform_prev;
        const Transform &to = pid->global_xform_curr;
        // From x = 0 to x = 2 with a fraction of 0.25, the origin lies at x = 0.5.
        result.origin = from.origin + (to.origin - from.origin) * p_interpolation_fraction;
        // Spherical blending is used only when the helper accepts this pair of bases; others fall
        // back to a linear blend.
        const int method =
                basis_pair_can_slerp(from.basis, to.basis) ? BASIS_INTERPOLATION_SCALED_SLERP : BASIS_INTERPOLATION_LINEAR;
        interpolate_basis_by_method(from.basis, to.basis, result.basis, method, p_interpolation_fraction);
    }

    SceneTree *tree = get_tree();
    ERR_FAIL_NULL_V(tree, result);
    // Joins the tree's list once; the entry stays until _disable_client_physics_interpolation
    // removes it.
    if (!client_physics_interpolation_entry.in_list()) {
        tree->get_client_physics_interpolation_list().add(&client_physics_interpolation_entry);
    }
    return result;
}

// Moves the record to the current physics tick and returns false once the timeout has passed
// without a new read. Recorded at tick 10 and called at 11, the pose from 10 becomes the previous
// one; called at 14, both poses become the current transform. Repeated calls within one tick
// refresh only the current pose, so the start of the blend stays put.
bool Spatial::update_client_physics_interpolation_data() {
    ERR_FAIL_NULL_V(data.client_physics_interpolation_data, false);
    ClientPhysicsInterpolationData &pid = *data.client_physics_interpolation_data;
    const uint64_t tick = Engine::get_singleton() ? Engine::get_singleton()->get_physics_frames() : 0;
    if (tick != pid.current_physics_tick) {
        if (tick >= pid.timeout_physics_tick) {
            return false;
        }
        // An unbroken run of ticks blends from the last one; after a gap nothing is blended.
        pid.global_xform_prev = pid.current_physics_tick == tick - 1 ? pid.global_xform_curr : get_global_transform();
        pid.current_physics_tick = tick;
    }
    pid.global_xform_curr = get_global_transform();
    return true;
}

// Drops the record, the list entry and the flag together, so the next interpolated read starts
// afresh. It can be called repeatedly: without a record it only clears the flag.
void Spatial::_disable_client_physics_interpolation() {
    if (data.client_physics_interpolation_data) {
        memdelete(data.client_physics_interpolation_data);
        data.client_physics_interpolation_data = nullptr;
        if (client_physics_interpolation_entry.in_list()) {
            SceneTree *tree = get_tree();
            if (tree) {
                tree->get_client_physics_interpolation_list().remove(&client_physics_interpolation_entry);
            }
        }
    }
    set_physics_interpolated_client_side(false);
}

void Spatial::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_RESET_PHYSICS_INTERPOLATION: {
            if (data.client_physics_interpolation_data) {
                // With both poses equal, any fraction gives the same result, so a sudden move is
                // not drawn as a slide from the old place.
                data.client_physics_interpolation_data->global_xform_prev =
                        data.client_physics_interpolation_data->global_xform_curr;
            }
        } break;
        case NOTIFICATION_ENTER_TREE: {
            ERR_FAIL_COND(!get_tree());
            Node *parent = get_parent();
            // A parent that is not a Spatial counts as none, and the node's local transform is
            // then its global one.
            data.parent = parent ? Object::cast_to<Spatial>(parent) : nullptr;
            // The list element is kept so that leaving can erase it directly, without searching
            // the parent's children.
            data.parent_entry = data.parent ? data.parent->data.children.push_back(this) : nullptr;
            if (data.toplevel) {
                if (data.parent) {
                    // A top-level node's local transform must hold its world placement: local (1,
                    // 0, 0) under a plain parent at (10, 0, 0) becomes (11, 0, 0). get_transform
                    // builds in any pending rotation or scale first, so afterwards only the
                    // vectors are stale.
                    data.local_transform = data.parent->get_global_transform() * get_transform();
                    data.dirty = DIRTY_VECTORS;
                }
                data.toplevel_active = true;
            }
            // A cached global transform may come from an earlier parent, so it is always
            // recomputed after entering.
            data.dirty |= DIRTY_GLOBAL;
            _notify_dirty();
            notification(NOTIFICATION_ENTER_WORLD);
        } break;
        case NOTIFICATION_EXIT_TREE: {
            // Done while the tree can still be reached, as the entry has to be taken off the
            // tree's list.
            _disable_client_physics_interpolation();
            notification(NOTIFICATION_EXIT_WORLD, true);
            if (xform_change.in_list()) {
                get_tree()->get_transform_notify_list().remove(&xform_change);
            }
            // parent_entry is set only together with data.parent, so this one test covers both
            // pointers.
            if (data.parent_entry) {
                data.parent->data.children.erase(data.parent_entry);
            }
            data.parent = nullptr;
            data.parent_entry = nullptr;
            data.toplevel_active = false;
        } break;
        case NOTIFICATION_ENTER_WORLD: {
            data.inside_world = true;
            data.viewport = nullptr;
            // Finds the nearest Viewport above the node, starting at its parent, so the node
            // itself is not considered. Plain Nodes on the way are passed over.
            for (Node *n = get_parent(); n; n = n->get_parent()) {
                data.viewport = Object::cast_to<Viewport>(n);
                if (data.viewport) {
                    break;
                }
            }
            ERR_FAIL_COND(!data.viewport);
            if (get_script_instance()) {
                get_script_instance()->call_multilevel(SceneStringNames::get_singleton()->_enter_world, nullptr, 0);
            }
        } break;
        case NOTIFICATION_EXIT_WORLD: {
            // The script is called before the world state is cleared, so get_world still works
            // inside its _exit_world.
            if (get_script_instance()) {
                get_script_instance()->call_multilevel(SceneStringNames::get_singleton()->_exit_world, nullptr, 0);
            }
            data.inside_world = false;
            data.viewport = nullptr;
        } break;
        default:
            break;
    }
}

// Each property below names its setter and getter by the strings bound here, so a rename has to be
// made in both places. Both gizmo update names lead to the same method.
void Spatial::_bind_methods() {
    ClassDB::bind_method("set_transform", &Spatial::set_transform);
    ClassDB::bind_method("get_transform", &Spatial::get_transform);
    ClassDB::bind_method("set_translation", &Spatial::set_translation);
    ClassDB::bind_method("get_translation", &Spatial::get_translation);
    ClassDB::bind_method("set_rotation", &Spatial::set_rotation);
    ClassDB::bind_method("get_rotation", &Spatial::get_rotation);
    ClassDB::bind_method("set_rotation_degrees", &Spatial::set_rotation_degrees);
    ClassDB::bind_method("get_rotation_degrees", &Spatial::get_rotation_degrees);
    ClassDB::bind_method("set_scale", &Spatial::set_scale);
    ClassDB::bind_method("get_scale", &Spatial::get_scale);
    ClassDB::bind_method("set_global_transform", &Spatial::set_global_transform);
    ClassDB::bind_method("get_global_transform", &Spatial::get_global_transform);
    ClassDB::bind_method("get_global_transform_interpolated", &Spatial::get_global_transform_interpolated);
    ClassDB::bind_method("set_global_translation", &Spatial::set_global_translation);
    ClassDB::bind_method("get_global_translation", &Spatial::get_global_translation);
    ClassDB::bind_method("set_global_rotation", &Spatial::set_global_rotation);
    ClassDB::bind_method("get_global_rotation", &Spatial::get_global_rotation);
    ClassDB::bind_method("get_parent_spatial", &Spatial::get_parent_spatial);
    ClassDB::bind_method("set_ignore_transform_notification", &Spatial::set_ignore_transform_notification);
    ClassDB::bind_method("set_as_toplevel", &Spatial::set_as_toplevel);
    ClassDB::bind_method("is_set_as_toplevel", &Spatial::is_set_as_toplevel);
    ClassDB::bind_method("set_disable_scale", &Spatial::set_disable_scale);
    ClassDB::bind_method("is_scale_disabled", &Spatial::is_scale_disabled);
    ClassDB::bind_method("get_world", &Spatial::get_world);
    ClassDB::bind_method("force_update_transform", &Spatial::force_update_transform);
    ClassDB::bind_method("_update_gizmo", &Spatial::update_gizmo);
    ClassDB::bind_method("update_gizmo", &Spatial::update_gizmo);
    ClassDB::bind_method("set_gizmo", &Spatial::set_gizmo);
    ClassDB::bind_method("get_gizmo", &Spatial::get_gizmo);
    ClassDB::bind_method("set_visible", &Spatial::set_visible);
    ClassDB::bind_method("is_visible", &Spatial::is_visible);
    ClassDB::bind_method("is_visible_in_tree", &Spatial::is_visible_in_tree);
    ClassDB::bind_method("show", &Spatial::show);
    ClassDB::bind_method("hide", &Spatial::hide);
    ClassDB::bind_method("set_notify_local_transform", &Spatial::set_notify_local_transform);
    ClassDB::bind_method("is_local_transform_notification_enabled", &Spatial::is_local_transform_notification_enabled);
    ClassDB::bind_method("set_notify_transform", &Spatial::set_notify_transform);
    ClassDB::bind_method("is_transform_notification_enabled", &Spatial::is_transform_notification_enabled);
    ClassDB::bind_method("rotate", &Spatial::rotate);
    ClassDB::bind_method("global_rotate", &Spatial::global_rotate);
    ClassDB::bind_method("global_scale", &Spatial::global_scale);
    ClassDB::bind_method("global_translate", &Spatial::global_translate);
    ClassDB::bind_method("rotate_object_local", &Spatial::rotate_object_local);
    ClassDB::bind_method("scale_object_local", &Spatial::scale_object_local);
    ClassDB::bind_method("translate_object_local", &Spatial::translate_object_local);
    ClassDB::bind_method("rotate_x", &Spatial::rotate_x);
    ClassDB::bind_method("rotate_y", &Spatial::rotate_y);
    ClassDB::bind_method("rotate_z", &Spatial::rotate_z);
    ClassDB::bind_method("translate", &Spatial::translate);
    ClassDB::bind_method("orthonormalize", &Spatial::orthonormalize);
    ClassDB::bind_method("set_identity", &Spatial::set_identity);
    ClassDB::bind_method("look_at", &Spatial::look_at);
    ClassDB::bind_method("look_at_from_position", &Spatial::look_at_from_position);
    ClassDB::bind_method("to_local", &Spatial::to_local);
    ClassDB::bind_method("to_global", &Spatial::to_global);

    const StringName spatial = "Spatial";
    ClassDB::bind_integer_constant(spatial, StringName(), "NOTIFICATION_TRANSFORM_CHANGED",
                                   NOTIFICATION_TRANSFORM_CHANGED);
    ClassDB::bind_integer_constant(spatial, StringName(), "NOTIFICATION_ENTER_WORLD", NOTIFICATION_ENTER_WORLD);
    ClassDB::bind_integer_constant(spatial, StringName(), "NOTIFICATION_EXIT_WORLD", NOTIFICATION_EXIT_WORLD);
    ClassDB::bind_integer_constant(spatial, StringName(), "NOTIFICATION_VISIBILITY_CHANGED",
                                   NOTIFICATION_VISIBILITY_CHANGED);
    ClassDB::bind_integer_constant(spatial, StringName(), "NOTIFICATION_ENTER_GAMEPLAY", NOTIFICATION_ENTER_GAMEPLAY);
    ClassDB::bind_integer_constant(spatial, StringName(), "NOTIFICATION_EXIT_GAMEPLAY", NOTIFICATION_EXIT_GAMEPLAY);

    ClassDB::add_property_group(spatial, "Transform", "");
    // The translation, rotation and scale properties, local and global, are other views of the
    // placement that "transform" holds. They are given restricted usage flags, while "transform"
    // keeps the default usage.
    ClassDB::add_property(spatial, PropertyInfo(Variant::VECTOR3, "translation", PROPERTY_HINT_NONE, "",
                                                PROPERTY_USAGE_EDITOR),
                          "set_translation", "get_translation");
    ClassDB::add_property(spatial, PropertyInfo(Variant::VECTOR3, "rotation_degrees", PROPERTY_HINT_NONE, "",
                                                PROPERTY_USAGE_EDITOR),
                          "set_rotation_degrees", "get_rotation_degrees");
    ClassDB::add_property(spatial, PropertyInfo(Variant::VECTOR3, "rotation", PROPERTY_HINT_NONE, "", 0),
                          "set_rotation", "get_rotation");
    ClassDB::add_property(spatial, PropertyInfo(Variant::VECTOR3, "scale", PROPERTY_HINT_NONE, "",
                                                PROPERTY_USAGE_EDITOR),
                          "set_scale", "get_scale");
    ClassDB::add_property(spatial, PropertyInfo(Variant::TRANSFORM, "global_transform", PROPERTY_HINT_NONE, "", 0),
                          "set_global_transform", "get_global_transform");
    ClassDB::add_property(spatial, PropertyInfo(Variant::VECTOR3, "global_translation", PROPERTY_HINT_NONE, "", 0),
                          "set_global_translation", "get_global_translation");
    ClassDB::add_property(spatial, PropertyInfo(Variant::VECTOR3, "global_rotation", PROPERTY_HINT_NONE, "", 0),
                          "set_global_rotation", "get_global_rotation");
    ClassDB::add_property_group(spatial, "Matrix", "");
    ClassDB::add_property(spatial, PropertyInfo(Variant::TRANSFORM, "transform"), "set_transform", "get_transform");
    ClassDB::add_property_group(spatial, "Visibility", "");
    ClassDB::add_property(spatial, PropertyInfo(Variant::BOOL, "visible"), "set_visible", "is_visible");
    ClassDB::add_property(spatial,
                          PropertyInfo(Variant::OBJECT, "gizmo", PROPERTY_HINT_RESOURCE_TYPE, "SpatialGizmo", 0),
                          "set_gizmo", "get_gizmo");

    ClassDB::add_signal(spatial, MethodInfo("visibility_changed"));
    ClassDB::add_signal(spatial, MethodInfo("gameplay_entered"));
    ClassDB::add_signal(spatial, MethodInfo("gameplay_exited"));
}
