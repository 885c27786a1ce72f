/*
 * Tracks whether a rectangle is seen by any viewport and switches other nodes on and off by it.
 * The notifier keeps its global bounds in the world's index from entering the tree to leaving it,
 * and the index calls back _enter_viewport and _exit_viewport. These maintain the set of viewports
 * and, when it gains its first or loses its last member, emit the screen signals and call two
 * virtual hooks. The enabler overrides the hooks to switch the nodes it gathered on entering the
 * tree, with on_screen recording which way they were last switched.
 */
#include "scene/2d/visibility_notifier_2d.h"

#include "scene/2d/animated_sprite.h"
#include "scene/2d/particles_2d.h"
#include "scene/2d/physics_body_2d.h"
#include "scene/animation/animation_player.h"
#include "scene/main/viewport.h"

VisibilityNotifier2D::VisibilityNotifier2D() {
    // Without this the transform notification would not arrive, and the index would keep the old
    // bounds after the node moved.
    set_notify_transform(true);
}

// The result is the axis-aligned box around the transformed rectangle, so a rotated node is
// watched by more than its own area: the default 20 by 20 turned 45 degrees gives about 28.3 by
// 28.3.
Rect2 VisibilityNotifier2D::_get_global_rect() const {
    return get_global_transform().xform(rect);
}

void VisibilityNotifier2D::set_rect(const Rect2 &p_rect) {
    rect = p_rect;
    if (is_inside_tree() && registered_world.is_valid()) {
        registered_world->get_notifier_index()->_notifier_update(this, _get_global_rect());
    }
}

void VisibilityNotifier2D::_enter_viewport(Viewport *p_viewport) {
    ERR_FAIL_COND(viewports.has(p_viewport));
    viewports.insert(p_viewport);
    const ObjectID self_id = get_instance_id();
    // A size of 1 straight after an insert means the first viewport. Entering A and then B gives
    // screen_entered, viewport_entered for A, then viewport_entered for B.
    if (viewports.size() == 1) {
        (void)emit_signal("screen_entered");
        if (!ObjectDB::get_instance(self_id)) {
            return;
        }
        _handle_screen_enter();
    }
    (void)emit_signal("viewport_entered", p_viewport);
}

void VisibilityNotifier2D::_exit_viewport(Viewport *p_viewport) {
    ERR_FAIL_COND(!viewports.has(p_viewport));
    viewports.erase(p_viewport);
    const ObjectID self_id = get_instance_id();
    (void)emit_signal("viewport_exited", p_viewport);
    if (!ObjectDB::get_instance(self_id)) {
        return;
    }
    // The order mirrors the entry: leaving B and then A gives viewport_exited for B,
    // viewport_exited for A, then screen_exited.
    if (viewports.empty()) {
        (void)emit_signal("screen_exited");
        if (!ObjectDB::get_instance(self_id)) {
            return;
        }
        _handle_screen_exit();
    }
}

void VisibilityNotifier2D::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_TREE: {
            // Remembered so that later updates and the removal go to the same index that received
            // the entry.
            registered_world = get_world_2d();
            if (registered_world.is_valid()) {
                registered_world->get_notifier_index()->_notifier_add(this, _get_global_rect());
            }
        } break;
        case NOTIFICATION_TRANSFORM_CHANGED: {
            if (registered_world.is_valid()) {
                registered_world->get_notifier_index()->_notifier_update(this, _get_global_rect());
            }
        } break;
        case NOTIFICATION_EXIT_TREE: {
            if (registered_world.is_valid()) {
                Ref<World2D> world = registered_world;
                // Cleared before the removal, so that a set_rect or a move made meanwhile finds no
                // world and does not update the entry being removed. The local reference keeps the
                // world alive for the call.
                registered_world.unref();
                world->get_notifier_index()->_notifier_remove(this);
            }
        } break;
        default:
            break;
    }
}

void VisibilityNotifier2D::_bind_methods() {
    ClassDB::bind_method("set_rect", &VisibilityNotifier2D::set_rect);
    ClassDB::bind_method("get_rect", &VisibilityNotifier2D::get_rect);
    ClassDB::bind_method("is_on_screen", &VisibilityNotifier2D::is_on_screen);
    const StringName notifier_class = "VisibilityNotifier2D";
    ClassDB::add_property(notifier_class, PropertyInfo(Variant::RECT2, "rect"), "set_rect", "get_rect");
    ClassDB::add_signal(notifier_class, MethodInfo("viewport_entered", PropertyInfo(Variant::OBJECT, "viewport",
                                                                                    PROPERTY_HINT_RESOURCE_TYPE,
                                                                                    "Viewport")));
    ClassDB::add_signal(notifier_class, MethodInfo("viewport_exited", PropertyInfo(Variant::OBJECT, "viewport",
                                                                                   PROPERTY_HINT_RESOURCE_TYPE,
                                                                                   "Viewport")));
    ClassDB::add_signal(notifier_class, MethodInfo("screen_entered"));
    ClassDB::add_signal(notifier_class, MethodInfo("screen_exited"));
}

// -- VisibilityEnabler2D ---------------------------------------------------------------------------

namespace {

// Asked once per node, at gathering. A body in another mode at that moment is not watched, even if
// its mode changes later.
bool is_switchable(Node *p_node) {
    if (RigidBody2D *body = Object::cast_to<RigidBody2D>(p_node)) {
        return body->get_mode() == RigidBody2D::MODE_RIGID || body->get_mode() == RigidBody2D::MODE_CHARACTER;
    }
    return Object::cast_to<AnimationPlayer>(p_node) || Object::cast_to<AnimatedSprite>(p_node) ||
           Object::cast_to<Particles2D>(p_node);
}

} // namespace

void VisibilityEnabler2D::_gather_nodes(Node *p_start) {
    // Depth first in child order, with an explicit stack: a scene may be deeper than the C stack.
    Vector<Node *> stack;
    stack.push_back(p_start);
    while (!stack.empty()) {
        Node *node = stack[stack.size() - 1];
        stack.remove(stack.size() - 1);
        if (is_switchable(node)) {
            Vector<Variant> binds;
            // The node is bound as an argument because the signal itself carries none and
            // _node_removed has to know which entry to drop.
            binds.push_back(node);
            (void)node->connect("tree_exiting", this, "_node_removed", binds, CONNECT_ONESHOT);
            // The entry must exist before the switch, since _change_node_state rejects a node that
            // is not in the map.
            nodes[node] = Variant();
            _change_node_state(node, false);
        }
        // Pushed from last to first, so that the first child is popped first.
        for (int i = node->get_child_count() - 1; i >= 0; i--) {
            Node *child = node->get_child(i);
            if (child->get_filename().empty()) { // a scene instanced here is left alone, whole
                stack.push_back(child);
            }
        }
    }
}

// The flags are read at the time of each switch. No earlier state is kept: switching on starts a
// sprite or an emitter whatever it was doing before it was switched off.
void VisibilityEnabler2D::_change_node_state(Node *p_node, bool p_enabled) {
    ERR_FAIL_COND(!nodes.has(p_node));
    if (enabler[ENABLER_FREEZE_BODIES]) {
        if (RigidBody2D *body = Object::cast_to<RigidBody2D>(p_node)) {
            body->set_sleeping(!p_enabled);
        }
    }
    if (enabler[ENABLER_PAUSE_ANIMATIONS]) {
        if (AnimationPlayer *player = Object::cast_to<AnimationPlayer>(p_node)) {
            player->set_active(p_enabled);
        }
    }
    if (enabler[ENABLER_PAUSE_ANIMATED_SPRITES]) {
        if (AnimatedSprite *sprite = Object::cast_to<AnimatedSprite>(p_node)) {
            if (p_enabled) {
                sprite->play();
            } else {
                sprite->stop();
            }
        }
    }
    if (enabler[ENABLER_PAUSE_PARTICLES]) {
        if (Particles2D *particles = Object::cast_to<Particles2D>(p_node)) {
            particles->set_emitting(p_enabled);
        }
    }
}

void VisibilityEnabler2D::_change_all(bool p_enabled) {
    // Switching can run script code that frees watched nodes: walk a copy, skip the forgotten.
    Vector<Node *> watched;
    for (Map<Node *, Variant>::Element *E = nodes.front(); E; E = E->next()) {
        watched.push_back(E->key());
    }
    for (int i = 0; i < watched.size(); i++) {
        // Until this check passes, a copied pointer serves only as a key, since _node_removed
        // erases nodes that leave the tree during the walk.
        if (nodes.has(watched[i])) {
            _change_node_state(watched[i], p_enabled);
        }
    }
}

void VisibilityEnabler2D::_handle_screen_enter() {
    _change_all(true);
    if (Node *parent = get_parent()) {
        if (enabler[ENABLER_PARENT_PHYSICS_PROCESS]) {
            parent->set_physics_process(true);
        }
        if (enabler[ENABLER_PARENT_PROCESS]) {
            parent->set_process(true);
        }
    }
    // Set last, so that a node leaving the tree while the others are being switched on still
    // counts as off screen, and _node_removed switches it on itself.
    on_screen = true;
}

void VisibilityEnabler2D::_handle_screen_exit() {
    _change_all(false);
    if (Node *parent = get_parent()) {
        if (enabler[ENABLER_PARENT_PHYSICS_PROCESS]) {
            parent->set_physics_process(false);
        }
        if (enabler[ENABLER_PARENT_PROCESS]) {
            parent->set_process(false);
        }
    }
    on_screen = false;
}

void VisibilityEnabler2D::_node_removed(Node *p_node) {
    // The switch comes before the erase, because _change_node_state fails for a node no longer in
    // the map.
    if (!on_screen) {
        _change_node_state(p_node, true);
    }
    nodes.erase(p_node);
}

void VisibilityEnabler2D::set_enabler(Enabler p_enabler, bool p_enable) {
    // Accepts 0 to 5; ENABLER_MAX, which is 6, would index past the array. The new flag counts
    // from the next switch, and nodes already switched are not revisited.
    ERR_FAIL_INDEX(p_enabler, ENABLER_MAX);
    enabler[p_enabler] = p_enable;
}

bool VisibilityEnabler2D::is_enabler_enabled(Enabler p_enabler) const {
    ERR_FAIL_INDEX_V(p_enabler, ENABLER_MAX, false);
    return enabler[p_enabler];
}

void VisibilityEnabler2D::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_TREE: {
            // Climbs to the nearest node, itself included, that has a scene file name, or else to
            // the topmost one. For a scene Level holding a plain Group that holds the enabler,
            // gathering starts at Level.
            Node *start = this;
            while (start->get_parent() && start->get_filename().empty()) {
                start = start->get_parent();
            }
            _gather_nodes(start);
            Node *parent = get_parent();
            if (!parent) {
                return;
            }
            // Right after its ready the parent stops processing, until the enabler comes on screen.
            Vector<Variant> off;
            off.push_back(false);
            // Counted connections let several enablers under one parent make the same connection
            // without it being refused as a duplicate.
            if (enabler[ENABLER_PARENT_PHYSICS_PROCESS]) {
                (void)parent->connect("ready", parent, "set_physics_process", off, CONNECT_REFERENCE_COUNTED);
            }
            if (enabler[ENABLER_PARENT_PROCESS]) {
                (void)parent->connect("ready", parent, "set_process", off, CONNECT_REFERENCE_COUNTED);
            }
        } break;
        case NOTIFICATION_EXIT_TREE: {
            for (Map<Node *, Variant>::Element *E = nodes.front(); E; E = E->next()) {
                // Nodes that were switched off must not stay idle once this enabler is no longer
                // there to switch them on.
                if (!on_screen) {
                    _change_node_state(E->key(), true);
                }
                // Otherwise a node leaving the tree later would still call _node_removed for an
                // entry already cleared.
                E->key()->disconnect("tree_exiting", this, "_node_removed");
            }
            nodes.clear();
        } break;
        default:
            break;
    }
}

void VisibilityEnabler2D::_bind_methods() {
    ClassDB::bind_method("set_enabler", &VisibilityEnabler2D::set_enabler);
    ClassDB::bind_method("is_enabler_enabled", &VisibilityEnabler2D::is_enabler_enabled);
    // Bound because _gather_nodes connects the signal to this method by name.
    ClassDB::bind_method("_node_removed", &VisibilityEnabler2D::_node_removed);

    const StringName cls = "VisibilityEnabler2D";
    const struct {
        const char *name;
        Enabler index;
    } flags[] = {
        {"pause_animations", ENABLER_PAUSE_ANIMATIONS},
        {"freeze_bodies", ENABLER_FREEZE_BODIES},
        {"pause_particles", ENABLER_PAUSE_PARTICLES},
        {"pause_animated_sprites", ENABLER_PAUSE_ANIMATED_SPRITES},
        {"process_parent", ENABLER_PARENT_PROCESS},
        {"physics_process_parent", ENABLER_PARENT_PHYSICS_PROCESS},
    };
    // The index is passed as the first argument to the shared accessors, so one pair serves all
    // six properties: setting "freeze_bodies" calls set_enabler with ENABLER_FREEZE_BODIES and the
    // value.
    for (const auto &flag : flags) {
        ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, flag.name), "set_enabler", "is_enabler_enabled",
                              flag.index);
    }

    ClassDB::bind_integer_constant(cls, "Enabler", "ENABLER_PAUSE_ANIMATIONS", ENABLER_PAUSE_ANIMATIONS);
    ClassDB::bind_integer_constant(cls, "Enabler", "ENABLER_FREEZE_BODIES", ENABLER_FREEZE_BODIES);
    ClassDB::bind_integer_constant(cls, "Enabler", "ENABLER_PAUSE_PARTICLES", ENABLER_PAUSE_PARTICLES);
    ClassDB::bind_integer_constant(cls, "Enabler", "ENABLER_PARENT_PROCESS", ENABLER_PARENT_PROCESS);
    ClassDB::bind_integer_constant(cls, "Enabler", "ENABLER_PARENT_PHYSICS_PROCESS", ENABLER_PARENT_PHYSICS_PROCESS);
    ClassDB::bind_integer_constant(cls, "Enabler", "ENABLER_PAUSE_ANIMATED_SPRITES", ENABLER_PAUSE_ANIMATED_SPRITES);
    ClassDB::bind_integer_constant(cls, "Enabler", "ENABLER_MAX", ENABLER_MAX);
}
