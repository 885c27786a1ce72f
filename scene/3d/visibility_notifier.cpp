/*
 * Reports when a node's box comes into or leaves a camera's view. Notifiers register their
 * world-space boxes with a WorldNotifierIndex, which, at most once per frame and only after a
 * change, culls them against each camera and compares the result with the pairs recorded before.
 * Differences become _enter_camera and _exit_camera calls, which emit the signals and run the
 * screen hooks; VisibilityEnabler uses those hooks to switch bodies and animations on and off.
 * Handlers may remove notifiers or cameras during a walk, so the index works on copied lists and
 * looks entries up again before each call.
 */
#include "scene/3d/visibility_notifier.h"

#include "core/config/engine.h"
#include "core/object/class_db.h"
#include "core/object/object_hold.h"
#include "scene/3d/camera.h"
#include "scene/3d/physics_body.h"
#include "scene/animation/animation_player.h"
#include "scene/animation/animation_tree.h"
#include "scene/animation/animation_tree_player.h"
#include "scene/main/scene_string_names.h"
#include "servers/visual_server.h"

// -- VisibilityNotifier -------------------------------------------------------------------------------

// While rooms are loaded, their gameplay area decides what counts as on screen.
static bool _portals_active() {
    const Engine *engine = Engine::get_singleton();
    return engine && engine->are_portals_active();
}


VisibilityNotifier::VisibilityNotifier() {
    // Without this the node would not receive NOTIFICATION_TRANSFORM_CHANGED, and its box in the
    // index would stay where it first entered the world.
    set_notify_transform(true);
}

// Both run from the world's notifier index, not under a call made for this notifier: they hold it,
// since a handler may free it ("free the bullet once it is off screen").
void VisibilityNotifier::_enter_camera(Camera *p_camera) {
    const ObjectHold hold(this);
    // Enter and exit come strictly in pairs per camera; a second enter is reported and changes
    // nothing, so the size of the set is the number of cameras seeing this notifier.
    ERR_FAIL_COND(cameras.has(p_camera));
    cameras.insert(p_camera);
    const SceneStringNames *names = SceneStringNames::get_singleton();
    // Only the first camera brings the notifier on screen. With portals active and the notifier
    // outside the gameplay area nothing is announced here; NOTIFICATION_ENTER_GAMEPLAY does it
    // later if a camera still sees it.
    if (cameras.size() == 1 && (!_portals_active() || in_gameplay)) {
        (void)emit_signal(names->screen_entered); // failed targets are reported by the emission
        _screen_enter();
    }
    (void)emit_signal(names->camera_entered, p_camera); // failed targets are reported by the emission
}

void VisibilityNotifier::_exit_camera(Camera *p_camera) {
    const ObjectHold hold(this);
    ERR_FAIL_COND(!cameras.has(p_camera));
    cameras.erase(p_camera);
    // Read before the emission: it was on screen by these, whatever the handlers change.
    const bool was_on_screen = in_gameplay || !_portals_active();
    const SceneStringNames *names = SceneStringNames::get_singleton();
    (void)emit_signal(names->camera_exited, p_camera); // failed targets are reported by the emission
    // The count is read after camera_exited has been emitted. Only the loss of the last camera
    // takes the notifier off screen, and only if it had been announced as on screen.
    if (cameras.size() == 0 && was_on_screen) {
        (void)emit_signal(names->screen_exited); // failed targets are reported by the emission
        _screen_exit();
    }
}

bool VisibilityNotifier::is_on_screen() const {
    // The same condition that decides whether screen_entered is emitted, so a poll and the signals
    // follow one rule.
    return cameras.size() != 0 && (!_portals_active() || in_gameplay);
}

void VisibilityNotifier::set_aabb(const AABB &p_aabb) {
    if (aabb == p_aabb) {
        return;
    }
    aabb = p_aabb;
    // Outside a world there is nothing to update: entering one computes the world box from the
    // aabb stored here.
    if (is_inside_world() && world.is_valid()) {
        const AABB world_aabb = _world_aabb();
        world->get_notifier_index()->_notifier_update(this, world_aabb);
        world_aabb_center = world_aabb.get_center();
    }
}

AABB VisibilityNotifier::_world_aabb() const {
    return get_global_transform().xform(aabb);
}

// Keeps a ghost in the visual server just while the node is roaming and in a world. It is also
// called on entering the world, because the mode may have been set earlier, when no ghost could be
// made. An existing ghost is reused and only attached to the new scenario.
void VisibilityNotifier::_portal_mode_changed() {
    VisualServer *vs = VisualServer::get_singleton();
    if (get_portal_mode() == PORTAL_MODE_ROAMING && is_inside_world()) {
        if (ghost.is_null()) {
            ghost = vs->ghost_create();
        }
        const Ref<World> current = get_world();
        if (current.is_valid() && current->get_scenario().is_valid() && is_inside_tree()) {
            vs->ghost_set_scenario(ghost, current->get_scenario(), get_instance_id(), _world_aabb());
        }
        return;
    }
    if (ghost.is_valid()) {
        vs->free(ghost);
        ghost = RID();
    }
}

VisibilityNotifier::~VisibilityNotifier() {
    // Leaving the world detaches the ghost but does not free it, so one can still be held here.
    if (ghost.is_valid()) {
        VisualServer::get_singleton()->free(ghost);
    }
}

void VisibilityNotifier::set_max_distance(float p_max_distance) {
    // Zero, negative and tiny values all switch the limit off. Otherwise the square is kept as
    // well, so that the walk can compare squared distances without a root: a limit of 50 is tested
    // as 2500.
    if (double(p_max_distance) <= 0.00001) {
        max_distance = 0;
        max_distance_squared = 0;
        max_distance_active = false;
        return;
    }
    max_distance = p_max_distance;
    max_distance_active = true;
    max_distance_squared = p_max_distance * p_max_distance;
    // While no limit is active, transform changes do not refresh the centre, so it may be out of
    // date when a limit is switched on.
    if (is_inside_world()) {
        world_aabb_center = _world_aabb().get_center();
    }
}

void VisibilityNotifier::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_WORLD: {
            // The world is kept in a member so that leaving unregisters from the same index that
            // was entered, whatever get_world() answers by then.
            world = get_world();
            ERR_FAIL_COND(!world.is_valid());
            const AABB world_aabb = get_global_transform().xform(aabb);
            world->get_notifier_index()->_notifier_add(this, world_aabb);
            world_aabb_center = world_aabb.get_center();
            _portal_mode_changed();
        } break;
        case NOTIFICATION_TRANSFORM_CHANGED: {
            // A transform change can arrive while the node is in no world; there is then no index
            // entry to move.
            if (!world.is_valid()) {
                break;
            }
            const AABB world_aabb = get_global_transform().xform(aabb);
            world->get_notifier_index()->_notifier_update(this, world_aabb);
            if (max_distance_active) {
                world_aabb_center = world_aabb.get_center();
            }
            if (ghost.is_valid()) {
                VisualServer::get_singleton()->ghost_update(ghost, world_aabb);
            }
        } break;
        // Only matters with portals active, where on screen means seen by a camera and inside the
        // gameplay area. The camera calls cover the first half of that condition, these two cases
        // the second, so a notifier already in view is announced when it enters gameplay.
        case NOTIFICATION_ENTER_GAMEPLAY: {
            in_gameplay = true;
            if (cameras.size() && _portals_active()) {
                (void)emit_signal(SceneStringNames::get_singleton()->screen_entered);
                _screen_enter();
            }
        } break;
        case NOTIFICATION_EXIT_GAMEPLAY: {
            in_gameplay = false;
            if (cameras.size() && _portals_active()) {
                (void)emit_signal(SceneStringNames::get_singleton()->screen_exited);
                _screen_exit();
            }
        } break;
        case NOTIFICATION_EXIT_WORLD: {
            ERR_FAIL_COND(!world.is_valid());
            // Removal sends the outstanding exits, so camera_exited and screen_exited handlers run
            // inside this call. The world reference is dropped only afterwards, which keeps the
            // index alive while it works.
            world->get_notifier_index()->_notifier_remove(this);
            world.unref();
            // An empty scenario detaches the ghost, and _portal_mode_changed attaches it again
            // when the node enters a world.
            if (ghost.is_valid()) {
                VisualServer::get_singleton()->ghost_set_scenario(ghost, RID(), get_instance_id(), AABB());
            }
        } break;
        default:
            break;
    }
}

// The signal names declared here have to match those in SceneStringNames, which the emissions use.
void VisibilityNotifier::_bind_methods() {
    ClassDB::bind_method("set_aabb", &VisibilityNotifier::set_aabb);
    ClassDB::bind_method("get_aabb", &VisibilityNotifier::get_aabb);
    ClassDB::bind_method("set_max_distance", &VisibilityNotifier::set_max_distance);
    ClassDB::bind_method("get_max_distance", &VisibilityNotifier::get_max_distance);
    ClassDB::bind_method("is_on_screen", &VisibilityNotifier::is_on_screen);

    const StringName notifier = "VisibilityNotifier";
    const PropertyInfo camera(Variant::OBJECT, "camera", PROPERTY_HINT_RESOURCE_TYPE, "Camera");
    ClassDB::add_signal(notifier, MethodInfo("camera_entered", camera));
    ClassDB::add_signal(notifier, MethodInfo("camera_exited", camera));
    ClassDB::add_signal(notifier, MethodInfo("screen_entered"));
    ClassDB::add_signal(notifier, MethodInfo("screen_exited"));
    ClassDB::add_property(notifier, PropertyInfo(Variant::AABB, "aabb"), "set_aabb", "get_aabb");
    ClassDB::add_property(notifier, PropertyInfo(Variant::REAL, "max_distance", PROPERTY_HINT_RANGE, "0,32768,0.01"),
                          "set_max_distance", "get_max_distance");
}

// -- VisibilityEnabler --------------------------------------------------------------------------------

namespace {

// Static and kinematic bodies are left out. The mode is looked at only when the nodes are
// collected, so a body that changes mode later stays watched, or unwatched, as it was.
bool is_watched_kind(Node *p_node) {
    if (const RigidBody *body = Object::cast_to<RigidBody>(p_node)) {
        return body->get_mode() == RigidBody::MODE_RIGID || body->get_mode() == RigidBody::MODE_CHARACTER;
    }
    return Object::cast_to<AnimationPlayer>(p_node) || Object::cast_to<AnimationTree>(p_node) ||
           Object::cast_to<AnimationTreePlayer>(p_node);
}

} // namespace

void VisibilityEnabler::_find_nodes(Node *p_start) {
    // Depth first in child order, with an explicit stack: a scene may be deeper than the C stack.
    Vector<Node *> stack;
    stack.push_back(p_start);
    while (!stack.empty()) {
        Node *node = stack[stack.size() - 1];
        stack.remove(stack.size() - 1);
        // The one-shot connection passes the node itself to _node_removed, which forgets it before
        // it can become a dangling key.
        if (is_watched_kind(node)) {
            Vector<Variant> binds;
            binds.push_back(node);
            (void)node->connect("tree_exiting", this, "_node_removed", binds, CONNECT_ONESHOT);
            // The entry must exist first, because _change_node_state refuses unknown nodes. Nodes
            // start switched off and wait for the first _screen_enter.
            nodes[node] = Variant();
            _change_node_state(node, false);
        }
        // Pushed from last to first, so the first child is popped first: for children A and B the
        // stack receives B, then A, and A is handled with its whole subtree before B.
        for (int i = node->get_child_count() - 1; i >= 0; i--) {
            Node *child = node->get_child(i);
            if (child->get_filename().empty()) { // a scene instanced here is left alone, whole
                stack.push_back(child);
            }
        }
    }
}

// Applies one state according to the node's type, and only for the kinds that are enabled. Bodies
// use the inverse flag: on screen means not sleeping.
void VisibilityEnabler::_change_node_state(Node *p_node, bool p_enabled) {
    ERR_FAIL_COND(!nodes.has(p_node));
    if (enabler[ENABLER_FREEZE_BODIES]) {
        if (RigidBody *body = Object::cast_to<RigidBody>(p_node)) {
            body->set_sleeping(!p_enabled);
        }
    }
    if (enabler[ENABLER_PAUSE_ANIMATIONS]) {
        if (AnimationPlayer *player = Object::cast_to<AnimationPlayer>(p_node)) {
            player->set_active(p_enabled);
        } else if (AnimationTree *animation_tree = Object::cast_to<AnimationTree>(p_node)) {
            animation_tree->set_active(p_enabled);
        } else if (AnimationTreePlayer *tree_player = Object::cast_to<AnimationTreePlayer>(p_node)) {
            tree_player->set_active(p_enabled);
        }
    }
}

void VisibilityEnabler::_change_all(bool p_enabled) {
    // Switching can run script code that frees watched nodes: walk a copy, skip the forgotten.
    Vector<Node *> watched;
    for (Map<Node *, Variant>::Element *E = nodes.front(); E; E = E->next()) {
        watched.push_back(E->key());
    }
    for (int i = 0; i < watched.size(); i++) {
        // The copied pointer is only compared with the keys here, not followed, so the test also
        // works for a node that has been freed, as long as _node_removed erased it.
        if (nodes.has(watched[i])) {
            _change_node_state(watched[i], p_enabled);
        }
    }
}

// The flag is set after the switching. A node that leaves the tree meanwhile therefore still finds
// screen_visible false in _node_removed and is switched on before it is forgotten.
void VisibilityEnabler::_screen_enter() {
    _change_all(true);
    screen_visible = true;
}

void VisibilityEnabler::_screen_exit() {
    _change_all(false);
    screen_visible = false;
}

// A node leaving while off screen is switched on again, so that it is not left asleep or inactive
// once nothing watches it. The entry is erased last because the switch needs it.
void VisibilityEnabler::_node_removed(Node *p_node) {
    if (!screen_visible) {
        _change_node_state(p_node, true);
    }
    nodes.erase(p_node);
}

void VisibilityEnabler::set_enabler(Enabler p_enabler, bool p_enable) {
    ERR_FAIL_INDEX(p_enabler, ENABLER_MAX);
    // Only the flag changes; watched nodes keep their present state, and the next switch is the
    // first to follow the new setting.
    enabler[p_enabler] = p_enable;
}

bool VisibilityEnabler::is_enabler_enabled(Enabler p_enabler) const {
    ERR_FAIL_INDEX_V(p_enabler, ENABLER_MAX, false);
    return enabler[p_enabler];
}

void VisibilityEnabler::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_TREE: {
            Node *start = this;
            // Climbs to the nearest node that is the root of a saved scene, or to the top if there
            // is none. An enabler inside an instanced enemy scene thus watches that enemy's nodes
            // and not the level around it. An enabler that is itself a scene root starts at
            // itself.
            while (start->get_parent() && start->get_filename().empty()) {
                start = start->get_parent();
            }
            _find_nodes(start);
        } break;
        case NOTIFICATION_EXIT_TREE: {
            // A copy: switching a node on can run script code that changes the watched set.
            Vector<Node *> watched;
            for (Map<Node *, Variant>::Element *E = nodes.front(); E; E = E->next()) {
                watched.push_back(E->key());
            }
            for (int i = 0; i < watched.size(); i++) {
                if (!nodes.has(watched[i])) {
                    continue;
                }
                // Nodes switched off by this enabler are handed back switched on; with the screen
                // visible they already are.
                if (!screen_visible) {
                    _change_node_state(watched[i], true);
                }
                // The one-shot connection has not fired for a node that is still watched, so it
                // has to be undone by hand; otherwise the node's later exit would call
                // _node_removed for a forgotten entry.
                watched[i]->disconnect("tree_exiting", this, "_node_removed");
            }
            nodes.clear();
        } break;
        default:
            break;
    }
}

void VisibilityEnabler::_bind_methods() {
    ClassDB::bind_method("set_enabler", &VisibilityEnabler::set_enabler);
    ClassDB::bind_method("is_enabler_enabled", &VisibilityEnabler::is_enabler_enabled);
    // Bound because the tree_exiting connections find their target by this name.
    ClassDB::bind_method("_node_removed", &VisibilityEnabler::_node_removed);

    const StringName cls = "VisibilityEnabler";
    // Both properties share one setter and getter. The last argument is passed as their first
    // parameter and so picks the entry of the enabler array.
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "pause_animations"), "set_enabler", "is_enabler_enabled",
                          ENABLER_PAUSE_ANIMATIONS);
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "freeze_bodies"), "set_enabler", "is_enabler_enabled",
                          ENABLER_FREEZE_BODIES);

    ClassDB::bind_integer_constant(cls, "Enabler", "ENABLER_PAUSE_ANIMATIONS", ENABLER_PAUSE_ANIMATIONS);
    ClassDB::bind_integer_constant(cls, "Enabler", "ENABLER_FREEZE_BODIES", ENABLER_FREEZE_BODIES);
    ClassDB::bind_integer_constant(cls, "Enabler", "ENABLER_MAX", ENABLER_MAX);
}

// -- WorldNotifierIndex -------------------------------------------------------------------------------

WorldNotifierIndex::WorldNotifierIndex() : octree(1.0, 0) {
    // Allocated once and reused by every pass. CULL_MAX is also the most notifiers a single camera
    // can be found to see.
    cull.resize(CULL_MAX);
}

// Only registers the box: which cameras see it is settled by the next _update, so no enter call
// comes from here.
void WorldNotifierIndex::_notifier_add(VisibilityNotifier *p_notifier, const AABB &p_rect) {
    ERR_FAIL_COND(notifiers.has(p_notifier));
    NotifierRecord record;
    record.aabb = p_rect;
    record.id = octree.create(p_notifier, p_rect);
    notifiers[p_notifier] = record;
    changed = true;
}

void WorldNotifierIndex::_notifier_update(VisibilityNotifier *p_notifier, const AABB &p_rect) {
    Map<VisibilityNotifier *, NotifierRecord>::Element *E = notifiers.find(p_notifier);
    ERR_FAIL_COND(!E);
    // An unchanged box leaves the changed flag alone, so a scene in which nothing moves costs no
    // culling.
    if (E->get().aabb == p_rect) {
        return;
    }
    E->get().aabb = p_rect;
    octree.move(E->get().id, p_rect);
    changed = true;
}

// The notifier leaves the octree and the map before any exit is sent, so handlers already find it
// unregistered. The cameras that saw it are gathered first, because a handler could change the
// camera map while it is being walked.
void WorldNotifierIndex::_notifier_remove(VisibilityNotifier *p_notifier) {
    Map<VisibilityNotifier *, NotifierRecord>::Element *E = notifiers.find(p_notifier);
    ERR_FAIL_COND(!E);
    octree.erase(E->get().id);
    notifiers.erase(E);

    List<Camera *> removed;
    for (Map<Camera *, CameraRecord>::Element *F = cameras.front(); F; F = F->next()) {
        if (F->get().notifiers.erase(p_notifier)) {
            removed.push_back(F->key());
        }
    }
    // A handler may free the notifier or drop cameras: check before every call.
    const ObjectID notifier_id = p_notifier->get_instance_id();
    for (List<Camera *>::Element *F = removed.front(); F; F = F->next()) {
        if (!ObjectDB::get_instance(notifier_id) || !cameras.has(F->get())) {
            continue;
        }
        _tell_exit(p_notifier, F->get());
    }
    changed = true;
}

void WorldNotifierIndex::_add_camera(Camera *p_camera) {
    ERR_FAIL_COND(cameras.has(p_camera));
    cameras[p_camera] = CameraRecord();
    changed = true;
}

Vector<Camera *> WorldNotifierIndex::get_cameras() const {
    Vector<Camera *> list;
    for (const Map<Camera *, CameraRecord>::Element *e = cameras.front(); e; e = e->next()) {
        list.push_back(e->key());
    }
    return list;
}

// Nothing is stored: the walk reads position and frustum from the camera itself, so raising the
// flag is enough to have them looked at again.
void WorldNotifierIndex::_update_camera(Camera *p_camera) {
    Map<Camera *, CameraRecord>::Element *E = cameras.find(p_camera);
    ERR_FAIL_COND(!E);
    changed = true;
}

// Sends the exits while the camera is still in the map, and takes each pair out just before its
// call, so that a nested removal does not report the same pair twice. The final erase may find
// that such a nested removal has already dropped the camera.
void WorldNotifierIndex::_remove_camera(Camera *p_camera) {
    ERR_FAIL_COND(!cameras.has(p_camera));
    List<VisibilityNotifier *> seen;
    for (Map<VisibilityNotifier *, uint64_t>::Element *E = cameras[p_camera].notifiers.front(); E; E = E->next()) {
        seen.push_back(E->key());
    }
    for (List<VisibilityNotifier *>::Element *E = seen.front(); E; E = E->next()) {
        // Handlers may remove (or free) notifiers, or remove this camera, meanwhile.
        Map<Camera *, CameraRecord>::Element *C = cameras.find(p_camera);
        if (!C || !notifiers.has(E->get()) || !C->get().notifiers.erase(E->get())) {
            continue;
        }
        _tell_exit(E->get(), p_camera);
    }
    cameras.erase(p_camera);
}

void WorldNotifierIndex::_tell_exit(VisibilityNotifier *p_notifier, Camera *p_camera) {
    // A pair recorded by a pass whose enter call has not come yet (a handler of an earlier call of
    // the same pass ended it) was never entered: it gets no exit either.
    if (p_notifier->cameras.has(p_camera)) {
        p_notifier->_exit_camera(p_camera);
    }
}

// True only if camera, notifier and the pair between them are all still recorded. It compares
// pointers without following them, so it can be asked about objects that handlers have removed.
bool WorldNotifierIndex::_sees(Camera *p_camera, VisibilityNotifier *p_notifier) const {
    const Map<Camera *, CameraRecord>::Element *C = cameras.find(p_camera);
    return C && notifiers.has(p_notifier) && C->get().notifiers.has(p_notifier);
}

void WorldNotifierIndex::_update(uint64_t p_frame) {
    if (p_frame == last_frame) {
        return;
    }
    // Stored before the changed flag is looked at, so a change that comes after this call has to
    // wait for a new frame number even if this call had nothing to do.
    last_frame = p_frame;
    if (!changed) {
        return;
    }

    // The camera keys are copied: handlers may add or remove cameras during the walk.
    LocalVector<Camera *> camera_list;
    for (Map<Camera *, CameraRecord>::Element *E = cameras.front(); E; E = E->next()) {
        camera_list.push_back(E->key());
    }
    for (uint32_t c = 0; c < camera_list.size(); c++) {
        Camera *camera = camera_list[c];
        Map<Camera *, CameraRecord>::Element *C = cameras.find(camera);
        if (!C) {
            continue;
        }
        // A fresh number for each camera visit marks what is seen now. With two cameras the first
        // gets 1, 3, 5: a pair still holding 3 during pass 5 was not seen again and is dropped. No
        // marks need clearing.
        pass++;
        const Vector3 position = camera->get_global_transform().origin;
        const Vector<Plane> planes = camera->get_frustum();
        const bool orthogonal = camera->get_projection() == Camera::PROJECTION_ORTHOGONAL;

        int culled = octree.cull_convex(planes, cull.ptr(), CULL_MAX);
        List<VisibilityNotifier *> added;
        // The index advances only for entries that are kept. A rejected one is overwritten by the
        // last: if a in [a, b, c] is too far away, the list becomes [c, b] and index 0 is examined
        // again.
        for (int i = 0; i < culled;) {
            VisibilityNotifier *n = cull[i];
            // Distance is measured from the camera to the centre of the box, not to its nearest
            // side, and a distance equal to the limit is already too far. Orthogonal cameras
            // ignore the limit.
            if (n->max_distance_active && !orthogonal) {
                const float distance_squared = (n->world_aabb_center - position).length_squared();
                if (distance_squared >= n->max_distance_squared) {
                    // A count above 0 lets a notifier beyond the limit stay visible, using up one
                    // per camera visit. At 0 it is skipped without a new mark, so a pair recorded
                    // earlier ends up in the removed list.
                    if (n->max_distance_grace_count == 0) {
                        cull[i] = cull[culled - 1];
                        culled--;
                        continue;
                    }
                    n->max_distance_grace_count--;
                }
            }
            // C can be used throughout this part because no handler runs before the added list is
            // walked.
            Map<VisibilityNotifier *, uint64_t>::Element *E = C->get().notifiers.find(n);
            if (E) {
                E->get() = pass;
            } else {
                C->get().notifiers.insert(n, pass);
                added.push_back(n);
            }
            i++;
        }

        // Collected in full before any call is made, since handlers may change the map that is
        // being walked here.
        List<VisibilityNotifier *> removed;
        for (Map<VisibilityNotifier *, uint64_t>::Element *E = C->get().notifiers.front(); E; E = E->next()) {
            if (E->get() != pass) {
                removed.push_back(E->key());
            }
        }

        for (List<VisibilityNotifier *>::Element *E = added.front(); E; E = E->next()) {
            // Still registered and still seen: a handler may have removed either meanwhile.
            if (_sees(camera, E->get())) {
                E->get()->_enter_camera(camera);
            }
        }
        for (List<VisibilityNotifier *>::Element *E = removed.front(); E; E = E->next()) {
            // Looked up again on each turn: an earlier handler may have removed the camera, which
            // would leave C pointing at a deleted element.
            C = cameras.find(camera);
            if (!C || !notifiers.has(E->get())) {
                continue; // the removal already told the notifier
            }
            // The pair is erased before the exit is sent; if it is already gone, a nested call has
            // dealt with it and nothing more is sent.
            if (!C->get().notifiers.erase(E->get())) {
                continue;
            }
            _tell_exit(E->get(), camera);
        }
    }
    changed = false;
}
