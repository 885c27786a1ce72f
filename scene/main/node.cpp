/*
 * Implements the tree that scenes are built from: parent and child links, entry into and exit from
 * a SceneTree, and the names, owners, groups, pause state and interpolation flags that hang on
 * those links. Linking or unlinking a child leads to _set_tree, which runs the enter, ready or
 * exit pass over the subtree and so calls scripts. Scripts may free nodes or change child lists,
 * so walks over children raise data.blocked, under which add_child, remove_child and move_child
 * refuse to work. Duplication and replacement are built on these same operations. Remote calls go
 * to a MultiplayerAPI, which reaches nodes through an interface object.
 */
#include "scene/main/node.h"

#include "core/config/project_settings.h"
#include "core/io/resource.h"
#include "core/io/resource_loader.h"
#include "core/object/message_queue.h"
#include "core/string/core_string_names.h"
#include "core/object/script_language.h"
#include "core/string/print_string.h"
#include "core/templates/safe_refcount.h"
#include "scene/animation/scene_tree_tween.h"
#include "scene/main/instance_placeholder.h"
#include "scene/resources/packed_scene.h"
#include "scene/main/scene_string_names.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"

#include <algorithm>

// Sections: construction; child management; tree passes and notifications; names, unique names
// and owners; paths and lookup; processing, pause and interpolation; groups; duplication and
// replacement; propagation, deferred free and diagnostics; network master and remote calls;
// script interface.

int Node::orphan_node_count = 0;
// Counts changes of parent links: _add_child_nocheck and remove_child add one each. The relaxed
// order keeps the count itself exact but publishes nothing else about the tree to another thread.
std::atomic<uint64_t> Node::parent_changes{0};

namespace {

// Usage bit of a property whose resource value a duplicate must not share with its source.
constexpr uint32_t PROPERTY_USAGE_DO_NOT_SHARE = 1u << 21;

} // namespace

// Serial of the fast generated names; 0 until the scene classes are registered, which sets it to
// 1 (see register_scene_types).
SafeRefCount node_hrcr_count;

// -- Construction -----------------------------------------------------------------------------------

Node::Data::Data()
    : pause_mode(PAUSE_MODE_INHERIT), physics_interpolation_mode(PHYSICS_INTERPOLATION_MODE_INHERIT),
      physics_process(false), idle_process(false), physics_process_internal(false), idle_process_internal(false),
      input(false), unhandled_input(false), unhandled_key_input(false), physics_interpolated(true),
      physics_interpolation_reset_requested(false), physics_interpolated_client_side(false),
      use_identity_transform(false), parent_owned(false), in_constructor(true), use_placeholder(false),
      display_folded(false), editable_instance(false), inside_tree(false), ready_notified(false),
      ready_first(true) {}

// A new node counts as an orphan until NOTIFICATION_ENTER_TREE moves it to the tree's node_count;
// NOTIFICATION_EXIT_TREE moves it back. The destructor takes it off again, so the counter holds
// the nodes that are alive outside a tree.
Node::Node() {
    orphan_node_count++;
}

// Expects a node that is already detached. Clearing the child list frees no nodes: the children
// were deleted one by one while NOTIFICATION_PREDELETE was handled, when this node could still be
// called.
Node::~Node() {
    data.grouped.clear();
    data.owned.clear();
    data.children.clear();

    // Deletion through memdelete detached the node in its NOTIFICATION_PREDELETE handling.
    ERR_FAIL_COND(data.parent);

    orphan_node_count--;
    if (data.path_cache) {
        memdelete(data.path_cache);
        data.path_cache = nullptr;
    }
}

// -- Child management -------------------------------------------------------------------------------

void Node::add_child(Node *p_child, bool p_legible_unique_name) {
    // All checks come before the first change, so a refused call leaves both nodes as they were.
    // The child must have no parent, and this node must not be in the middle of a walk over its
    // children. The name is settled before the link is made: _validate_child_name compares it with
    // the siblings and may rewrite it, and _add_child_nocheck then takes the result.
    ERR_FAIL_NULL(p_child);
    ERR_FAIL_COND_MSG(p_child == this, vformat("Can't add child '%s' to itself.", p_child->get_name()));
    ERR_FAIL_COND_MSG(p_child->data.parent, vformat("Can't add child '%s' to '%s', already has a parent '%s'.",
                                                    p_child->get_name(), get_name(),
                                                    p_child->data.parent->get_name()));
    ERR_FAIL_COND_MSG(data.blocked > 0, "Parent node is busy setting up children, add_node() failed. Consider "
                                        "using call_deferred(\"add_child\", child) instead.");

    _validate_child_name(p_child, p_legible_unique_name);
    _add_child_nocheck(p_child, p_child->data.name);
}

// Links the child without checks: the caller vouches that it has no parent and that p_name is free
// among the siblings. List entry, position and parent pointer are all set before the first
// notification, so a handler sees a finished link. If this node is in a tree, the child enters it
// before the function returns.
void Node::_add_child_nocheck(Node *p_child, const StringName &p_name) {
    p_child->data.name = p_name;
    p_child->data.pos = data.children.size();
    data.children.push_back(p_child);
    p_child->data.parent = this;
    parent_changes.fetch_add(1, std::memory_order_relaxed);
    p_child->notification(NOTIFICATION_PARENTED);

    if (data.tree) {
        // The id is taken before the pass, because afterwards p_child may point at freed memory.
        // Only the ObjectDB lookup can tell, and p_child is not touched until it has answered.
        const ObjectID child_id = p_child->get_instance_id();
        p_child->_set_tree(data.tree);
        if (!ObjectDB::get_instance(child_id)) {
            return; // the child freed itself entering the tree; its deletion took it out of the list
        }
    }

    // A child a node class adds for its own use while it is being constructed.
    p_child->data.parent_owned = data.in_constructor;
    on_child_added(p_child);

    if (data.inside_tree && data.tree->is_physics_interpolation_enabled()) {
        p_child->request_physics_interpolation_reset();
    }
}

void Node::request_physics_interpolation_reset() {
    _propagate_physics_interpolation_reset_requested();
}

// Flags a node only if it is interpolated itself, but visits the children either way: a child with
// mode ON can be interpolated below a parent that is not.
void Node::_propagate_physics_interpolation_reset_requested() {
    if (is_physics_interpolated()) {
        data.physics_interpolation_reset_requested = true;
    }
    data.blocked++;
    for (int i = 0; i < data.children.size(); i++) {
        data.children[i]->_propagate_physics_interpolation_reset_requested();
    }
    data.blocked--;
}

// Adds first and moves afterwards, so if p_node has another parent the child is still added, stays
// last, and a warning is printed. With children A, B, C, adding X below A appends X at index 3 and
// then moves it to index 1, giving A, X, B, C.
void Node::add_child_below_node(Node *p_node, Node *p_child, bool p_legible_unique_name) {
    ERR_FAIL_NULL(p_node);
    ERR_FAIL_NULL(p_child);

    add_child(p_child, p_legible_unique_name);

    if (p_node->data.parent == this) {
        move_child(p_child, p_node->get_position_in_parent() + 1);
    } else {
        WARN_PRINT("Cannot move under node " + String(p_node->get_name()) + " as " + String(p_child->get_name()) +
                   " does not share a parent.");
    }
}

// Takes the child out in a fixed order. It leaves the tree while the parent link and the list
// entry still stand, so exit handlers can still reach the parent; after that the entry goes, the
// siblings are renumbered and the link is cleared. The child is not freed: the caller has to keep
// it, add it elsewhere or delete it.
void Node::remove_child(Node *p_child) {
    ERR_FAIL_NULL(p_child);
    ERR_FAIL_COND_MSG(data.blocked > 0, "Parent node is busy setting up children, remove_node() failed. Consider "
                                        "using call_deferred(\"remove_child\", child) instead.");

    int child_count = data.children.size();
    Node **children = data.children.ptrw();
    int idx = -1;

    // The stored position normally gives the index without a search. The entry is still compared
    // with p_child, because a node of another parent also has a position, one that refers to a
    // different list. Such a node is not found by the scan either and ends in the error below.
    if (p_child->data.pos >= 0 && p_child->data.pos < child_count && children[p_child->data.pos] == p_child) {
        idx = p_child->data.pos;
    } else {
        // A stale position: find the child by scanning.
        for (int i = 0; i < child_count; i++) {
            if (children[i] == p_child) {
                idx = i;
                break;
            }
        }
    }

    ERR_FAIL_COND_MSG(idx == -1, vformat("Cannot remove child node '%s' as it is not a child of this node.",
                                         p_child->get_name()));

    p_child->_set_tree(nullptr);

    on_child_removed(p_child);
    p_child->notification(NOTIFICATION_UNPARENTED);

    data.children.remove(idx);

    // Renumber the later children, each told that it moved.
    child_count = data.children.size();
    // The removal may have given the list another buffer, so the pointer is fetched again.
    // Removing B from A, B, C, D gives C position 1 and D position 2; A keeps its place and is not
    // notified.
    children = data.children.ptrw();
    for (int i = idx; i < child_count; i++) {
        children[i]->data.pos = i;
        children[i]->notification(NOTIFICATION_MOVED_IN_PARENT);
    }

    p_child->data.parent = nullptr;
    parent_changes.fetch_add(1, std::memory_order_relaxed);
    p_child->data.pos = -1;

    // Runs last, when the parent link is gone, so the owner search in it cannot climb above the
    // removed child. The argument is this node's own state: tree_exited is emitted only if the
    // child was taken out of a live tree.
    p_child->_propagate_after_exit_tree(data.inside_tree);
}

// p_pos is the index the child has after the move. The range check allows one more than the last
// index, which the code below turns into the last place. A move to the current position returns
// before any notification or tree change is reported.
void Node::move_child(Node *p_child, int p_pos) {
    ERR_FAIL_NULL(p_child);
    ERR_FAIL_INDEX_MSG(p_pos, data.children.size() + 1, vformat("Invalid new child position: %d.", p_pos));
    ERR_FAIL_COND_MSG(p_child->data.parent != this, "Child is not a child of this node.");
    ERR_FAIL_COND_MSG(data.blocked > 0, "Parent node is busy setting up children, move_child() failed. Consider "
                                        "using call_deferred(\"move_child\") instead (or \"popup\" if this is "
                                        "from a popup).");

    // One past the end means last.
    if (p_pos == data.children.size()) {
        p_pos--;
    }
    if (p_child->data.pos == p_pos) {
        return;
    }

    const int motion_from = MIN(p_pos, p_child->data.pos);
    const int motion_to = MAX(p_pos, p_child->data.pos);

    // Rotated in place: a remove and an insert would lose the child if the insert's growth failed.
    Node **children = data.children.ptrw();
    ERR_FAIL_NULL(children);
    // In A, B, C, D, moving A from 0 to 2 rotates the first three entries and gives B, C, A, D;
    // moving D from 3 to 1 gives A, D, B, C. Entries outside motion_from to motion_to keep their
    // index, so only that range is renumbered and notified.
    if (p_child->data.pos < p_pos) {
        std::rotate(children + p_child->data.pos, children + p_child->data.pos + 1, children + p_pos + 1);
    } else {
        std::rotate(children + p_pos, children + p_child->data.pos, children + p_child->data.pos + 1);
    }

    if (data.tree) {
        data.tree->tree_changed();
    }

    // All positions are rewritten before the first handler runs, since a handler may ask any
    // sibling for its position. The block keeps handlers from changing the list while the index
    // range is walked.
    data.blocked++;
    for (int i = motion_from; i <= motion_to; i++) {
        data.children[i]->data.pos = i;
    }
    on_child_moved(p_child);
    for (int i = motion_from; i <= motion_to; i++) {
        data.children[i]->notification(NOTIFICATION_MOVED_IN_PARENT);
    }
    // Tree order changed: the child's groups sort again at their next ordered use.
    for (Map<StringName, GroupData>::Element *E = p_child->data.grouped.front(); E; E = E->next()) {
        if (E->get().group) {
            E->get().group->order_dirty = true;
            E->get().group->priority_dirty = true;
        }
    }
    data.blocked--;
}

// Makes the node the last of its siblings. The index is the size minus one because the node is
// already one of them. Without a parent nothing happens.
void Node::raise() {
    if (!data.parent) {
        return;
    }
    data.parent->move_child(this, data.parent->data.children.size() - 1);
}

// Valid indices run from 0 to the child count minus one. A negative index is an error that yields
// null; it does not count from the end.
Node *Node::get_child(int p_index) const {
    ERR_FAIL_INDEX_V(p_index, data.children.size(), nullptr);
    return data.children[p_index];
}

// Builds an array of the children as they are at this moment; children added or removed later do
// not show up in it. If the array cannot be sized, an empty one is returned.
Array Node::_get_children() const {
    Array arr;
    const int count = get_child_count();
    ERR_FAIL_COND_V(arr.resize(count) != OK, Array());
    for (int i = 0; i < count; i++) {
        arr[i] = data.children[i];
    }
    return arr;
}

// -- Tree passes and notifications ------------------------------------------------------------------

void Node::_set_tree(SceneTree *p_tree) {
    // A node that is already in a tree leaves it completely before data.tree is set again, so
    // groups, counts and the viewport of the old tree are given up before new ones are taken. With
    // a null p_tree only this exit part does any work.
    if (data.tree) {
        _propagate_exit_tree(); // one change notice per leaving node; clears data.tree
    }

    data.tree = p_tree;

    if (data.tree) {
        // The enter and ready passes run scripts, which may free this node: look it up again
        // after each, and tell the tree through its own pointer.
        SceneTree *tree = data.tree;
        const ObjectID id = get_instance_id();
        _propagate_enter_tree();
        if (!ObjectDB::get_instance(id)) {
            tree->tree_changed();
            return;
        }
        // Under a parent that is not ready yet, the parent's own ready pass reaches this subtree.
        if (!data.parent || data.parent->data.ready_notified) {
            _propagate_ready();
        }
        tree->tree_changed();
    }
}

// Works from the parent down, because tree, depth and viewport are taken from the parent, which
// must have settled them first. A root gets depth 1, its children 2, and is_greater_than sizes its
// buffers by this number. A Viewport is its own viewport; other nodes take the one of their
// parent, so in effect the nearest one above.
void Node::_propagate_enter_tree() {
    if (data.parent) {
        data.tree = data.parent->data.tree;
        data.depth = data.parent->data.depth + 1;
    } else {
        data.depth = 1;
    }

    data.viewport = Object::cast_to<Viewport>(this);
    if (!data.viewport && data.parent) {
        data.viewport = data.parent->data.viewport;
    }

    data.inside_tree = true;

    // Groups joined outside a tree exist only in data.grouped. They are registered with the tree
    // here, before any handler runs, so a group call made from _enter_tree already reaches this
    // node.
    for (Map<StringName, GroupData>::Element *E = data.grouped.front(); E; E = E->next()) {
        E->get().group = data.tree->add_to_group(E->key(), this);
    }

    // Each callback below can free this node, so the id is kept in a local and looked up before
    // members are used again. A new callback added to this sequence needs the same check after it.
    const ObjectID id = get_instance_id();
    notification(NOTIFICATION_ENTER_TREE);

    const SceneStringNames *names = SceneStringNames::get_singleton();
    if (ObjectDB::get_instance(id) && get_script_instance()) {
        get_script_instance()->call_multilevel_reversed(names->_enter_tree, nullptr, 0);
    }
    if (!ObjectDB::get_instance(id)) {
        return; // freed by a script on the way in
    }

    (void)emit_signal(names->tree_entered); // failed targets are reported by the emission
    if (!ObjectDB::get_instance(id)) {
        return;
    }
    // The tree learns of the node only after the node's own enter callbacks have run. The parent's
    // signal follows, and both come before the children enter.
    data.tree->node_added(this);
    if (data.parent) {
        (void)data.parent->emit_signal(names->child_entered_tree, this); // failed targets are reported by the emission
    }

    data.blocked++;
    // The count is read again after every child: a callback above may have added one (which
    // entered at once).
    for (int i = 0; i < data.children.size(); i++) {
        // A child that a callback added has entered through its own _set_tree already. Entering it
        // again would count it twice in node_count and repeat its signals.
        if (!data.children[i]->is_inside_tree()) {
            data.children[i]->_propagate_enter_tree();
        }
    }
    data.blocked--;
}

// Children come before their parent, so a node's _ready finds its whole subtree ready.
// ready_notified is set at the start: a child that this node's _ready adds then gets its ready
// pass at once from _set_tree, instead of waiting for a walk that has already gone by.
void Node::_propagate_ready() {
    data.ready_notified = true;
    data.blocked++;
    for (int i = 0; i < data.children.size(); i++) {
        data.children[i]->_propagate_ready();
    }
    data.blocked--;

    const ObjectID id = get_instance_id();
    notification(NOTIFICATION_POST_ENTER_TREE);
    if (!ObjectDB::get_instance(id)) {
        return; // freed by a script on the way
    }

    // NOTIFICATION_POST_ENTER_TREE above is sent at each entry, NOTIFICATION_READY only while
    // ready_first is set. The flag is cleared before the notification, so a request_ready made
    // inside _ready is kept for the next entry.
    if (data.ready_first) {
        data.ready_first = false;
        notification(NOTIFICATION_READY);
        if (!ObjectDB::get_instance(id)) {
            return; // freed by its own _ready: no "ready" from a node that is gone
        }
        (void)emit_signal(SceneStringNames::get_singleton()->ready); // failed targets are reported by the emission
    }
}

// The mirror image of entering: the last child goes first, and children go before their parent, so
// a node exits while its ancestors are still in the tree. Tree, viewport and depth stay set until
// the end because _exit_tree, tree_exiting and the notification handlers still use them.
void Node::_propagate_exit_tree() {
    data.blocked++;
    for (int i = data.children.size() - 1; i >= 0; i--) {
        data.children[i]->_propagate_exit_tree();
    }
    data.blocked--;

    const SceneStringNames *names = SceneStringNames::get_singleton();
    if (get_script_instance()) {
        get_script_instance()->call_multilevel(names->_exit_tree, nullptr, 0);
    }
    (void)emit_signal(names->tree_exiting); // failed targets are reported by the emission

    notification(NOTIFICATION_EXIT_TREE, true);
    if (data.tree) {
        data.tree->node_removed(this);
    }

    if (data.parent) {
        (void)data.parent->emit_signal(names->child_exiting_tree, this); // failed targets are reported by the emission
    }

    // The node leaves the tree's groups but keeps its own record in data.grouped with the group
    // pointer cleared, so it joins the same groups again at its next entry.
    for (Map<StringName, GroupData>::Element *E = data.grouped.front(); E; E = E->next()) {
        if (data.tree) {
            data.tree->remove_from_group(E->key(), this);
        }
        E->get().group = nullptr;
    }

    data.viewport = nullptr;

    if (data.tree) {
        data.tree->tree_changed();
    }

    // From here the node counts as outside: is_inside_tree answers no and the depth of -1 is
    // refused by is_greater_than. With ready_notified cleared, children added before the next
    // ready pass wait for that pass again.
    data.inside_tree = false;
    data.ready_notified = false;
    data.tree = nullptr;
    data.depth = -1;
}

// Runs over a subtree that has just been cut off. If a scene root owned both A and its child B and
// A is removed, climbing the parents no longer reaches the root, so both lose it as owner; if A
// itself owned B, that ownership stays. Children are handled before this node emits tree_exited.
void Node::_propagate_after_exit_tree(bool p_emit) {
    // An owner that is no longer an ancestor is dropped.
    if (data.owner) {
        bool found = false;
        Node *parent = data.parent;
        while (parent) {
            if (parent == data.owner) {
                found = true;
                break;
            }
            parent = parent->data.parent;
        }
        if (!found) {
            _clean_up_owner();
        }
    }

    data.blocked++;
    for (int i = 0; i < data.children.size(); i++) {
        data.children[i]->_propagate_after_exit_tree(p_emit);
    }
    data.blocked--;

    if (p_emit) {
        // Failed targets are reported by the emission.
        (void)emit_signal(SceneStringNames::get_singleton()->tree_exited);
    }
}

// Runs nothing now. It makes the next ready pass send NOTIFICATION_READY again, which happens
// after the node has left the tree and come back. Only this node is affected, not its children.
void Node::request_ready() {
    data.ready_first = true;
}

// What nodes of every class do for a notification. The enter and exit cases belong together: one
// sets the pause owner, joins the input groups and moves the node between the counters, the other
// takes all of that back. A change to one usually needs its counterpart in the other.
void Node::_notification(int p_notification) {
    switch (p_notification) {
        case NOTIFICATION_PROCESS: {
            if (get_script_instance()) {
                Variant time = get_process_delta_time();
                const Variant *ptr[1] = {&time};
                get_script_instance()->call_multilevel(SceneStringNames::get_singleton()->_process, ptr, 1);
            }
        } break;
        case NOTIFICATION_PHYSICS_PROCESS: {
            if (get_script_instance()) {
                Variant time = get_physics_process_delta_time();
                const Variant *ptr[1] = {&time};
                get_script_instance()->call_multilevel(SceneStringNames::get_singleton()->_physics_process, ptr, 1);
            }
        } break;
        case NOTIFICATION_ENTER_TREE: {
            ERR_FAIL_COND(!get_viewport());
            ERR_FAIL_COND(!get_tree());

            // The parent has entered first, so its pause owner is already settled and can be
            // copied. An inheriting node without a parent gets none, which can_process treats as
            // not processing while the tree is paused.
            if (data.pause_mode == PAUSE_MODE_INHERIT) {
                data.pause_owner = data.parent ? data.parent->data.pause_owner : nullptr;
            } else {
                data.pause_owner = this;
            }

            // Modes ON and OFF do not depend on the parent, so only an inheriting node has
            // something to resolve here. Without a parent it counts as interpolated.
            if (data.physics_interpolation_mode == PHYSICS_INTERPOLATION_MODE_INHERIT) {
                _propagate_physics_interpolated(data.parent ? data.parent->is_physics_interpolated() : true);
            }

            // The group names contain the viewport's id, so they can be built only now that the
            // viewport is known. The setters outside a tree merely record the flag and rely on
            // this step.
            if (data.input) {
                add_to_group(_input_group_name("_vp_input"));
            }
            if (data.unhandled_input) {
                add_to_group(_input_group_name("_vp_unhandled_input"));
            }
            if (data.unhandled_key_input) {
                add_to_group(_input_group_name("_vp_unhandled_key_input"));
            }

            // Moves the node from the orphan count to the tree's count. The exit case does the
            // reverse, so a live node is counted in one of the two.
            get_tree()->node_count++;
            orphan_node_count--;
        } break;
        case NOTIFICATION_EXIT_TREE: {
            ERR_FAIL_COND(!get_viewport());
            ERR_FAIL_COND(!get_tree());

            get_tree()->node_count--;
            orphan_node_count++;

            // Has to happen before _propagate_exit_tree clears data.viewport, since the group name
            // is built from it. The flags stay set, so the next entry joins the groups of
            // whichever viewport is above the node then.
            if (data.input) {
                remove_from_group(_input_group_name("_vp_input"));
            }
            if (data.unhandled_input) {
                remove_from_group(_input_group_name("_vp_unhandled_input"));
            }
            if (data.unhandled_key_input) {
                remove_from_group(_input_group_name("_vp_unhandled_key_input"));
            }

            data.pause_owner = nullptr;
            // The cached path names ancestors that may not be above the node next time. get_path
            // builds a new one when it is asked again inside a tree.
            if (data.path_cache) {
                memdelete(data.path_cache);
                data.path_cache = nullptr;
            }
        } break;
        case NOTIFICATION_PATH_CHANGED: {
            if (data.path_cache) {
                memdelete(data.path_cache);
                data.path_cache = nullptr;
            }
        } break;
        case NOTIFICATION_READY: {
            ScriptInstance *instance = get_script_instance();
            if (instance) {
                const SceneStringNames *names = SceneStringNames::get_singleton();
                // A script that defines a callback is processed for it without asking.
                if (instance->has_method(names->_input)) {
                    set_process_input(true);
                }
                if (instance->has_method(names->_unhandled_input)) {
                    set_process_unhandled_input(true);
                }
                if (instance->has_method(names->_unhandled_key_input)) {
                    set_process_unhandled_key_input(true);
                }
                if (instance->has_method(names->_process)) {
                    set_process(true);
                }
                if (instance->has_method(names->_physics_process)) {
                    set_physics_process(true);
                }
                // _ready runs after processing has been switched on for the callbacks the script
                // defines. A script that calls set_process(false) in its _ready therefore has the
                // last word.
                instance->call_multilevel_reversed(names->_ready, nullptr, 0);
            }
        } break;
        // Marks the end of construction. Children added before this point are flagged parent_owned
        // by _add_child_nocheck, and _duplicate and replace_by leave those alone, because a new
        // object of the class makes its own. Children added from now on are ordinary ones.
        case NOTIFICATION_POSTINITIALIZE: {
            data.in_constructor = false;
        } break;
        case NOTIFICATION_PREDELETE: {
            if (data.parent && data.parent->data.blocked > 0) {
                // The parent is walking its children and cannot let this one go now: deleting it
                // would leave the walk holding a freed node. It is deleted at the next safe point.
                SceneTree *tree = data.tree ? data.tree : SceneTree::get_singleton();
                if (tree) {
                    ERR_PRINT("Node freed while its parent is busy with its children; it is deleted at the next "
                              "safe point instead.");
                    // cancel_free calls off the deletion under way and the queue takes the node
                    // over. Returning at once leaves the parent link and the children untouched
                    // until then.
                    cancel_free();
                    tree->queue_delete(this);
                    return;
                }
            }
            // Detaching comes before the children are deleted, so the subtree leaves the tree
            // while it is still whole and exit handlers can use any node in it.
            if (data.parent) {
                data.parent->remove_child(this);
            }
            // The last child first; each one's own deletion detaches it.
            while (data.children.size()) {
                Node *child = data.children[data.children.size() - 1];
                memdelete(child);
            }
        } break;
        default:
            break;
    }
}

// -- Names, unique names and owners -----------------------------------------------------------------

void Node::set_name(const String &p_name) {
    // The order of the steps matters. An empty name is refused before anything changes. The
    // owner's table of unique names is keyed by the name, so the old entry is released before
    // data.name is overwritten, and the new one is claimed only after the parent has resolved
    // clashes with siblings.
    String name = p_name.validate_node_name();

    ERR_FAIL_COND(name == "");

    if (data.unique_name_in_owner && data.owner) {
        _release_unique_name_in_owner();
    }
    data.name = name;

    if (data.parent) {
        data.parent->_validate_child_name(this);
    }

    if (data.unique_name_in_owner && data.owner) {
        _acquire_unique_name_in_owner();
    }

    // The paths of all nodes below contain this name, so the notification goes through the whole
    // subtree and each node drops its cached path. This also happens outside a tree, where no
    // signal is sent.
    propagate_notification(NOTIFICATION_PATH_CHANGED);

    if (is_inside_tree()) {
        (void)emit_signal("renamed"); // failed targets are reported by the emission
        get_tree()->node_renamed(this);
        get_tree()->tree_changed();
    }
}

// A linear scan of the children. p_except leaves out the child that is being named: when called
// from set_name it is already in the list and would clash with itself.
bool Node::_has_child_named(const StringName &p_name, const Node *p_except) const {
    const int count = data.children.size();
    Node *const *children = data.children.ptr();
    for (int i = 0; i < count; i++) {
        if (children[i] != p_except && children[i]->data.name == p_name) {
            return true;
        }
    }
    return false;
}

// Gives p_child a name that no sibling has and writes it straight into the child's data. No signal
// or path notification is sent; the callers do that where it is needed. p_readable selects between
// the serial form and the counted form below.
void Node::_validate_child_name(Node *p_child, bool p_readable) {
    if (!p_readable) {
        // Fast form: a clash (or no name) gets "@" markers and a process-wide serial.
        if (p_child->data.name != StringName() && !_has_child_named(p_child->data.name, p_child)) {
            return;
        }
        // ref() fails on a count of 0, so before the scene classes are registered the clash is
        // reported and the name stays as it is. Later each clash raises the serial: with the
        // serial at 12, a second "Enemy" becomes "@Enemy@12" and a child without a name "@@12".
        if (unlikely(!node_hrcr_count.ref())) {
            _err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!node_hrcr_count.ref()\" is true.");
            return;
        }
        const String name = p_child->data.name.operator String();
        p_child->data.name = "@" + name + "@" + itos(node_hrcr_count.get());
        return;
    }

    StringName name = p_child->data.name;
    _generate_serial_child_name(p_child, name);
    p_child->data.name = name;
}

namespace {

// The separator text of "node/name_num_separator": none, space, underscore, dash; others a space.
String _name_num_separator() {
    // Without project settings the index stays 0, so no separator is used. Index 1, the "Space"
    // entry of the enum registered in _bind_methods, is served by the default case together with
    // values out of range.
    int index = 0;
    if (ProjectSettings::get_singleton()) {
        index = ProjectSettings::get_singleton()->get("node/name_num_separator");
    }
    switch (index) {
        case 0:
            return String();
        case 2:
            return "_";
        case 3:
            return "-";
        default:
            return " ";
    }
}

// "09" gives "10", "99" gives "100": the width grows only when the carry passes the first digit.
String _increment_name_digits(const String &p_digits) {
    // Adds one the way it is done on paper, from the last digit to the left: in "19" the 9 becomes
    // 0 and carries, the 1 becomes 2, and the result is "20". Working on text keeps leading zeros,
    // so "007" gives "008", and a long run of digits cannot overflow an integer.
    String digits = p_digits;
    int i = digits.length() - 1;
    for (; i >= 0; i--) {
        CharType c = digits[i];
        if (c == '9') {
            digits.set(i, '0');
            continue;
        }
        digits.set(i, c + 1);
        break;
    }
    if (i < 0) {
        digits = "1" + digits;
    }
    return digits;
}

} // namespace

// Leaves r_name alone if it is free and otherwise counts a number up until it is. Without a
// separator "Enemy" becomes "Enemy2" and "Enemy9" becomes "Enemy10". With an underscore "Enemy_9"
// becomes "Enemy_10", but "Enemy9" becomes "Enemy9_2", because its digits are not set off by the
// separator. Only r_name is written; the caller stores it in the child.
void Node::_generate_serial_child_name(const Node *p_child, StringName &r_name) const {
    if (r_name == StringName()) {
        // No name yet: take the class name, cased by "node/name_casing".
        r_name = p_child->get_class();
        int casing = 0;
        if (ProjectSettings::get_singleton()) {
            casing = ProjectSettings::get_singleton()->get("node/name_casing");
        }
        String name = r_name;
        switch (casing) {
            case 1:
                if (name.length()) {
                    // Only the first character is lowered, so a class called "HTTPRequest" gives
                    // "hTTPRequest".
                    name.set(0, name.to_lower()[0]);
                }
                break;
            case 2:
                name = name.camelcase_to_underscore(true);
                break;
            default:
                break;
        }
        r_name = name;
    }

    if (!_has_child_named(r_name, p_child)) {
        return;
    }

    const String name_string = r_name;
    String nums;
    // Collects the digits at the end of the name, from right to left, putting each in front of
    // those found so far: "Cam12" gives "2" and then "12". The first character that is not a digit
    // ends the search.
    for (int i = name_string.length() - 1; i >= 0; i--) {
        CharType n = name_string[i];
        if (n < '0' || n > '9') {
            break;
        }
        nums = String::chr(n) + nums;
    }

    String nnsep = _name_num_separator();
    // The index where the separator would have to start. For "Enemy_9" with an underscore it is 7
    // - 1 - 1 = 5, the underscore itself. An empty separator matches anywhere, so then all
    // trailing digits count. The index is negative when the name is too short to hold both parts,
    // as with "9" and an underscore.
    const int name_last_index = name_string.length() - nnsep.length() - nums.length();

    String name;
    // Digits count as the number only when the separator stands right before them.
    if (nums.length() > 0 && name_last_index >= 0 && name_string.substr(name_last_index, nnsep.length()) == nnsep) {
        name = name_string.substr(0, name_string.length() - nums.length());
    } else {
        name = name_string;
        nums = String();
    }

    // Each round tries a new number and there are only so many siblings, so the loop ends. A name
    // without a number fails the first try, since it is the one that clashed, and goes on with 2,
    // the plain name counting as the first. The separator is appended at that moment, and so only
    // once.
    for (;;) {
        const StringName attempt = name + nums;
        if (!_has_child_named(attempt, p_child)) {
            r_name = attempt;
            return;
        }
        if (nums.length() == 0) {
            nums = "2";
            name += nnsep;
        } else {
            nums = _increment_name_digits(nums);
        }
    }
}

// Claims the key "%name" in the owner's table. The first node keeps a name: if another one holds
// the key, this node gives up its unique flag with a warning and the entry stays as it is. The
// node needs its owner and its final name before this is called, as the key is built from them.
void Node::_acquire_unique_name_in_owner() {
    ERR_FAIL_NULL(data.owner);
    const StringName key = StringName("%" + String(data.name));
    Node **which = data.owner->data.owned_unique_nodes.getptr(key);
    if (which && *which != this) {
        // get_path works only inside a tree, so outside one the warning shows both nodes by their
        // path from the owner.
        const String which_path = is_inside_tree() ? (*which)->get_path() : data.owner->get_path_to(*which);
        const String this_path = is_inside_tree() ? get_path() : data.owner->get_path_to(this);
        WARN_PRINT(vformat(String(tr("Setting node name '%s' to be unique within scene for '%s', but it's already "
                                     "claimed by '%s'. This node is no longer set unique.")),
                           get_name(), this_path, which_path));
        data.unique_name_in_owner = false;
        return;
    }
    data.owner->data.owned_unique_nodes[key] = this;
}

// Must run while the node still has the name and the owner it made the claim with, otherwise the
// key is not found. The entry is erased only if it points at this node, because it may belong to
// another node with the same name.
void Node::_release_unique_name_in_owner() {
    ERR_FAIL_NULL(data.owner);
    const StringName key = StringName("%" + String(data.name));
    Node **which = data.owner->data.owned_unique_nodes.getptr(key);
    if (!which || *which != this) {
        return;
    }
    data.owner->data.owned_unique_nodes.erase(key);
}

// Without an owner the flag is only remembered, and set_owner makes the claim later. With an
// owner, enabling can still end with the flag off, because _acquire_unique_name_in_owner clears it
// when the name is taken.
void Node::set_unique_name_in_owner(bool p_enabled) {
    if (data.unique_name_in_owner == p_enabled) {
        return;
    }
    if (data.unique_name_in_owner && data.owner) {
        _release_unique_name_in_owner();
    }
    data.unique_name_in_owner = p_enabled;
    if (data.unique_name_in_owner && data.owner) {
        _acquire_unique_name_in_owner();
    }
}

// Undoes both sides of the ownership. The unique name goes first, as releasing it needs
// data.owner. data.OW is the list element that push_back returned in set_owner, so the owner's
// list is updated without a search; the element is gone after the erase and the pointer is cleared
// with it.
void Node::_clean_up_owner() {
    if (!data.owner) {
        return;
    }
    if (data.unique_name_in_owner) {
        _release_unique_name_in_owner();
    }
    data.owner->data.owned.erase(data.OW);
    data.owner = nullptr;
    data.OW = nullptr;
}

// An owner must be an ancestor, which is checked by climbing from the parent, so a node has to be
// added below its owner before this call. The old owner is dropped before the checks: a call that
// fails leaves the node without an owner, and passing null just clears it.
void Node::set_owner(Node *p_owner) {
    _clean_up_owner();

    ERR_FAIL_COND(p_owner == this);

    if (!p_owner) {
        return;
    }

    Node *check = get_parent();
    bool owner_valid = false;
    while (check) {
        if (check == p_owner) {
            owner_valid = true;
            break;
        }
        check = check->data.parent;
    }

    ERR_FAIL_COND(!owner_valid);

    data.owner = p_owner;
    data.OW = data.owner->data.owned.push_back(this);
    on_owner_changed();

    if (data.unique_name_in_owner) {
        _acquire_unique_name_in_owner();
    }
}

// Collects depth first, this node included. It tests the nodes of this subtree instead of reading
// p_by's own list, so nodes that p_by owns elsewhere are not reported.
void Node::get_owned_by(Node *p_by, List<Node *> *p_owned) {
    if (data.owner == p_by) {
        p_owned->push_back(this);
    }
    for (int i = 0; i < get_child_count(); i++) {
        get_child(i)->get_owned_by(p_by, p_owned);
    }
}

// -- Paths and lookup -------------------------------------------------------------------------------

SceneTree *Node::get_tree() const {
    // Outside a tree this is an error and not just a null answer, so callers that may run outside
    // one test is_inside_tree first.
    ERR_FAIL_COND_V(!data.tree, nullptr);
    return data.tree;
}

Ref<SceneTreeTween> Node::create_tween() {
    ERR_FAIL_COND_V_MSG(!data.tree, nullptr, "Can't create SceneTreeTween when not inside scene tree.");
    Ref<SceneTreeTween> tween = data.tree->create_tween();
    if (tween.is_valid()) {
        (void)tween->bind_node(this); // answers the tween itself
    }
    return tween;
}

// Climbs to the root, reverses the names and keeps the result in path_cache. The cache holds as
// long as no name on the way changes and the node stays in the tree: NOTIFICATION_PATH_CHANGED and
// NOTIFICATION_EXIT_TREE delete it. Code that renames a node inside a tree by a way other than
// set_name has to send the first of these, or old paths are returned.
NodePath Node::get_path() const {
    ERR_FAIL_COND_V_MSG(!is_inside_tree(), NodePath(), "Cannot get path of node as it is not in a scene tree.");

    if (data.path_cache) {
        return *data.path_cache;
    }

    Vector<StringName> path;
    const Node *n = this;
    while (n) {
        path.push_back(n->get_name());
        n = n->data.parent;
    }
    path.invert();

    data.path_cache = memnew(NodePath(path, true));
    return *data.path_cache;
}

// Goes up to the nearest shared ancestor and down from there. The path is collected backwards: for
// C in A/B/C and the target A/D the list is first D, then ".." for C and for B, and reversing it
// gives "../../D". A target below this node needs no ".." at all.
NodePath Node::get_path_to(const Node *p_node) const {
    ERR_FAIL_NULL_V(p_node, NodePath());

    if (this == p_node) {
        return NodePath(".");
    }

    Set<const Node *> visited;
    const Node *n = this;
    while (n) {
        visited.insert(n);
        n = n->data.parent;
    }

    // Climbing from p_node, the first node that is also on this node's way up is the deepest one
    // they share. p_node itself can be that node, when it is an ancestor of this one.
    const Node *common_parent = p_node;
    while (common_parent) {
        if (visited.has(common_parent)) {
            break;
        }
        common_parent = common_parent->data.parent;
    }

    // Nodes with different roots share no ancestor, for example when one of them is detached. That
    // is reported and gives an empty path.
    ERR_FAIL_COND_V(!common_parent, NodePath());

    Vector<StringName> path;
    n = p_node;
    while (n != common_parent) {
        path.push_back(n->get_name());
        n = n->data.parent;
    }

    n = this;
    const StringName up = SceneStringNames::get_singleton()->dot_dot;
    while (n != common_parent) {
        path.push_back(up);
        n = n->data.parent;
    }

    path.invert();
    return NodePath(path, false);
}

// The same search as in get_path_to, but without error messages: unrelated nodes and a null p_node
// simply give null. A node counts as its own ancestor here, so for a parent and its child the
// parent is the answer.
Node *Node::find_common_ancestor(const Node *p_node) const {
    if (this == p_node) {
        return const_cast<Node *>(p_node);
    }

    Set<const Node *> visited;
    const Node *n = this;
    while (n) {
        visited.insert(n);
        n = n->data.parent;
    }

    const Node *common_parent = p_node;
    while (common_parent) {
        if (visited.has(common_parent)) {
            break;
        }
        common_parent = common_parent->data.parent;
    }
    return const_cast<Node *>(common_parent);
}

// Follows the path one name at a time and returns null at the first name that leads nowhere,
// without a message; get_node adds that. A relative path starts at this node. An absolute one
// starts with no current node, and its first name has to be that of the root: "/root/Main" matches
// the root first and then looks for its child Main.
Node *Node::_get_node(const NodePath &p_path) const {
    ERR_FAIL_COND_V(!data.inside_tree && p_path.is_absolute(), nullptr);

    Node *current = nullptr;
    Node *root = nullptr;

    if (!p_path.is_absolute()) {
        current = const_cast<Node *>(this);
    } else {
        root = const_cast<Node *>(this);
        while (root->data.parent) {
            root = root->data.parent;
        }
    }

    const SceneStringNames *names = SceneStringNames::get_singleton();
    for (int i = 0; i < p_path.get_name_count(); i++) {
        const StringName name = p_path.get_name(i);
        Node *next = nullptr;

        if (name == names->dot) {
            next = current;
        } else if (name == names->dot_dot) {
            // Going above the topmost node ends the search with null. _duplicate_signals relies on
            // this to tell targets outside a copy from those inside it.
            if (current == nullptr || !current->data.parent) {
                return nullptr;
            }
            next = current->data.parent;
        } else if (current == nullptr) {
            if (name == root->get_name()) {
                next = root;
            }
        } else {
            // Children first: no child's name holds "%" (set_name strips it), so a unique-name
            // reference never matches one, and the text of the name is read only on a miss.
            const int count = current->data.children.size();
            Node *const *children = current->data.children.ptr();
            for (int j = 0; j < count; j++) {
                if (children[j]->data.name == name) {
                    next = children[j];
                    break;
                }
            }
            if (next == nullptr) {
                if (!String(name).begins_with("%")) {
                    return nullptr;
                }
                // A "%name" is looked up in the table of the node reached so far if that node owns
                // any unique nodes, otherwise in the table of its owner. The same reference
                // therefore works from the root of a scene and from the nodes inside it that own
                // no unique names themselves.
                const Node *table_holder = current;
                if (current->data.owned_unique_nodes.size() == 0) {
                    if (!current->data.owner) {
                        return nullptr;
                    }
                    table_holder = current->data.owner;
                }
                Node *const *unique = table_holder->data.owned_unique_nodes.getptr(name);
                if (!unique) {
                    return nullptr;
                }
                next = *unique;
            }
        }
        current = next;
    }

    return current;
}

// The empty path is caught here because _get_node, having no names to follow, would answer with
// this node.
Node *Node::get_node_or_null(const NodePath &p_path) const {
    if (p_path.is_empty()) {
        return nullptr;
    }
    return _get_node(p_path);
}

Node *Node::get_node(const NodePath &p_path) const {
    Node *node = get_node_or_null(p_path);
    if (unlikely(!node)) {
        if (p_path.is_absolute()) {
            ERR_FAIL_V_MSG(nullptr, vformat("(Node not found: \"%s\" (absolute path attempted from \"%s\").)",
                                            p_path, get_path()));
        }
        ERR_FAIL_V_MSG(nullptr, vformat("(Node not found: \"%s\" (relative to \"%s\").)", p_path, get_path()));
    }
    return node;
}

bool Node::has_node(const NodePath &p_path) const {
    return get_node_or_null(p_path) != nullptr;
}

// Depth first: a child is tested before its own descendants, and these before the next child. With
// p_owned a child without an owner is skipped together with everything below it, as the continue
// comes before the recursion. The node itself is not tested, and the first match wins.
Node *Node::find_node(const String &p_mask, bool p_recursive, bool p_owned) const {
    Node *const *cptr = data.children.ptr();
    const int ccount = data.children.size();
    for (int i = 0; i < ccount; i++) {
        if (p_owned && !cptr[i]->data.owner) {
            continue;
        }
        if (cptr[i]->data.name.operator String().match(p_mask)) {
            return cptr[i];
        }
        if (!p_recursive) {
            continue;
        }
        Node *ret = cptr[i]->find_node(p_mask, true, p_owned);
        if (ret) {
            return ret;
        }
    }
    return nullptr;
}

// Starts at the parent and goes up, so the nearest ancestor whose name matches is returned and
// this node is not considered.
Node *Node::find_parent(const String &p_mask) const {
    Node *p = data.parent;
    while (p) {
        if (p->data.name.operator String().match(p_mask)) {
            return p;
        }
        p = p->data.parent;
    }
    return nullptr;
}

// True at any depth below this node, false for the node itself. It climbs from p_node, so the cost
// depends on the depth and not on the number of children.
bool Node::is_a_parent_of(const Node *p_node) const {
    ERR_FAIL_NULL_V(p_node, false);
    Node *p = p_node->data.parent;
    while (p) {
        if (p == this) {
            return true;
        }
        p = p->data.parent;
    }
    return false;
}

// Tells whether this node comes after p_node in tree order, where a parent precedes its children
// and siblings follow their positions. Both ways down from the root are compared index by index: a
// node at 2 and one at 1, 5 differ at the first step, 2 is larger than 1, so the first node is
// greater. Both nodes must be in a tree, because the depth is set on entry.
bool Node::is_greater_than(const Node *p_node) const {
    ERR_FAIL_NULL_V(p_node, false);
    ERR_FAIL_COND_V(!data.inside_tree, false);
    ERR_FAIL_COND_V(!p_node->data.inside_tree, false);

    ERR_FAIL_COND_V(data.depth < 0, false);
    ERR_FAIL_COND_V(p_node->data.depth < 0, false);

    // Positions from the root down, on the stack: depths are small.
    int *this_stack = (int *)alloca(sizeof(int) * data.depth);
    int *that_stack = (int *)alloca(sizeof(int) * p_node->data.depth);

    // The climb goes from the node to the root, so the buffer is filled from its end. The index
    // must finish at exactly -1: anything else means that the stored depth and the real chain of
    // parents disagree, and the check inside the loop stops a write outside the buffer.
    const Node *n = this;
    int idx = data.depth - 1;
    while (n) {
        ERR_FAIL_INDEX_V(idx, data.depth, false);
        this_stack[idx--] = n->data.pos;
        n = n->data.parent;
    }
    ERR_FAIL_COND_V(idx != -1, false);
    n = p_node;
    idx = p_node->data.depth - 1;
    while (n) {
        ERR_FAIL_INDEX_V(idx, p_node->data.depth, false);
        that_stack[idx--] = n->data.pos;
        n = n->data.parent;
    }
    ERR_FAIL_COND_V(idx != -1, false);
    idx = 0;

    bool res;
    while (true) {
        // -2 past the end of a stack: an ancestor runs out first and sorts before its descendants.
        const int this_idx = (idx >= data.depth) ? -2 : this_stack[idx];
        const int that_idx = (idx >= p_node->data.depth) ? -2 : that_stack[idx];

        if (this_idx > that_idx) {
            res = true;
            break;
        } else if (this_idx < that_idx) {
            res = false;
            break;
        } else if (this_idx == -2) {
            res = false; // the same node
            break;
        }
        idx++;
    }
    return res;
}

// Splits a path such as "Sprite:texture:size" into the node, the last resource on the way and what
// remains. With p_last_is_property only "texture" is looked up and "size" goes to the leftover.
// Without it "size" is read too, but as it is not a resource it ends up in the leftover as well. A
// sub-name that reads as nil makes the whole call return null.
Node *Node::get_node_and_resource(const NodePath &p_path, Variant &r_res, Vector<StringName> &r_leftover_subpath,
                                  bool p_last_is_property) const {
    Node *node = get_node(p_path);
    r_res = Variant();
    r_leftover_subpath = Vector<StringName>();
    if (!node) {
        return nullptr;
    }

    if (p_path.get_subname_count()) {
        int j = 0;
        // The last sub-name is a property of the last resource, not a resource itself.
        for (; j < p_path.get_subname_count() - (int)p_last_is_property; j++) {
            // The first sub-name is read from the node, each later one from the resource found
            // just before it.
            const Object *from = j == 0 ? node : r_res.operator Object *();
            const Variant new_res_v = from ? from->get(p_path.get_subname(j)) : Variant();
            if (new_res_v.get_type() == Variant::NIL) {
                return nullptr;
            }
            // The first value that is not a resource ends the search without advancing j, so its
            // own name is the first one put into the leftover.
            if (!Object::cast_to<Resource>(new_res_v.operator Object *())) {
                break;
            }
            r_res = new_res_v;
        }
        for (; j < p_path.get_subname_count(); j++) {
            r_leftover_subpath.push_back(p_path.get_subname(j));
        }
    }
    return node;
}

// has_node goes first because get_node, which the next call uses, prints an error for a missing
// node. The leftover path is not examined: a path whose last name is an ordinary property of a
// resource also counts as found.
bool Node::has_node_and_resource(const NodePath &p_path) const {
    if (!has_node(p_path)) {
        return false;
    }
    Variant res;
    Vector<StringName> leftover_path;
    Node *node = get_node_and_resource(p_path, res, leftover_path, false);
    return node;
}

// The form for scripts: an array of three entries, the node, the resource and the leftover as a
// NodePath. Missing parts are filled with nil, so the positions stay the same whatever was found.
Array Node::_get_node_and_resource(const NodePath &p_path) {
    Variant res;
    Vector<StringName> leftover_path;
    Node *node = get_node_and_resource(p_path, res, leftover_path, false);
    Array result;
    if (node) {
        ERR_FAIL_COND_V(result.push_back(node) != OK, Array());
    } else {
        ERR_FAIL_COND_V(result.push_back(Variant()) != OK, Array());
    }
    if (res.get_type() != Variant::NIL) {
        ERR_FAIL_COND_V(result.push_back(res) != OK, Array());
    } else {
        ERR_FAIL_COND_V(result.push_back(Variant()) != OK, Array());
    }
    ERR_FAIL_COND_V(result.push_back(NodePath(Vector<StringName>(), leftover_path, false)) != OK, Array());
    return result;
}

// -- Processing, pause and interpolation ------------------------------------------------------------

void Node::set_process(bool p_process) {
    // The flag and the group membership change together. The early return is needed, not just
    // quicker: remove_from_group reports an error for a group the node is not in. The three
    // setters below follow the same pattern with their own flag and group.
    if (data.idle_process == p_process) {
        return;
    }
    data.idle_process = p_process;
    if (p_process) {
        add_to_group("idle_process", false);
    } else {
        remove_from_group("idle_process");
    }
}

void Node::set_physics_process(bool p_process) {
    if (data.physics_process == p_process) {
        return;
    }
    data.physics_process = p_process;
    if (p_process) {
        add_to_group("physics_process", false);
    } else {
        remove_from_group("physics_process");
    }
}

// Uses a flag and a group of its own, so a node class can run internal steps each frame while
// scripts switch set_process on and off without disturbing it.
void Node::set_process_internal(bool p_process_internal) {
    if (data.idle_process_internal == p_process_internal) {
        return;
    }
    data.idle_process_internal = p_process_internal;
    if (p_process_internal) {
        add_to_group("idle_process_internal", false);
    } else {
        remove_from_group("idle_process_internal");
    }
}

void Node::set_physics_process_internal(bool p_process_internal) {
    if (data.physics_process_internal == p_process_internal) {
        return;
    }
    data.physics_process_internal = p_process_internal;
    if (p_process_internal) {
        add_to_group("physics_process_internal", false);
    } else {
        remove_from_group("physics_process_internal");
    }
}

// The process groups the node is in are told of the change, each one only if the matching flag is
// set. Outside a tree there are no groups to tell and the value is just stored.
void Node::set_process_priority(int p_priority) {
    data.process_priority = p_priority;
    if (!data.tree) {
        return;
    }
    if (is_processing()) {
        data.tree->make_group_changed("idle_process");
    }
    if (is_processing_internal()) {
        data.tree->make_group_changed("idle_process_internal");
    }
    if (is_physics_processing()) {
        data.tree->make_group_changed("physics_process");
    }
    if (is_physics_processing_internal()) {
        data.tree->make_group_changed("physics_process_internal");
    }
}

// Outside a tree there is no frame time to read, so the answer is 0 and not an error.
// get_process_delta_time behaves the same way.
float Node::get_physics_process_delta_time() const {
    return data.tree ? data.tree->get_physics_process_time() : 0;
}

float Node::get_process_delta_time() const {
    return data.tree ? data.tree->get_idle_process_time() : 0;
}

// Only a change between inheriting and deciding for itself alters who the pause owner is. From
// Stop to Process the node remains its own owner, and as can_process reads the owner's mode at
// each call, nothing has to be passed down. Outside a tree the mode is only stored.
void Node::set_pause_mode(PauseMode p_mode) {
    const unsigned int mode = (unsigned int)p_mode & 3;
    if (data.pause_mode == mode) {
        return;
    }

    const bool prev_inherits = data.pause_mode == PAUSE_MODE_INHERIT;
    data.pause_mode = mode;
    if (!is_inside_tree()) {
        return; // resolved on entry
    }
    if ((data.pause_mode == PAUSE_MODE_INHERIT) == prev_inherits) {
        return; // the owner stays the same
    }

    Node *owner = nullptr;
    if (data.pause_mode == PAUSE_MODE_INHERIT) {
        if (data.parent) {
            owner = data.parent->data.pause_owner;
        }
    } else {
        owner = this;
    }
    _propagate_pause_owner(owner);
}

// Hands the owner down to inheriting nodes and stops at any descendant with a mode of its own,
// which keeps itself as owner together with the nodes below it. The first test lets the walk begin
// at the new owner, whose own mode is not Inherit. No handlers run here, so the child list is not
// blocked.
void Node::_propagate_pause_owner(Node *p_owner) {
    if (this != p_owner && data.pause_mode != PAUSE_MODE_INHERIT) {
        return;
    }
    data.pause_owner = p_owner;
    for (int i = 0; i < data.children.size(); i++) {
        data.children[i]->_propagate_pause_owner(p_owner);
    }
}

// While the tree is not paused every node inside it may process. In a paused tree the node's own
// mode decides, and an inheriting node asks its pause owner, which was worked out beforehand, so
// the check needs no climb. Outside a tree it reports an error and answers false.
bool Node::can_process() const {
    ERR_FAIL_COND_V(!is_inside_tree(), false);

    if (get_tree()->is_paused()) {
        if (data.pause_mode == PAUSE_MODE_STOP) {
            return false;
        }
        if (data.pause_mode == PAUSE_MODE_PROCESS) {
            return true;
        }
        if (data.pause_mode == PAUSE_MODE_INHERIT) {
            if (!data.pause_owner) {
                return false; // no owner: the root, which does not process while paused
            }
            if (data.pause_owner->data.pause_mode == PAUSE_MODE_PROCESS) {
                return true;
            }
            if (data.pause_owner->data.pause_mode == PAUSE_MODE_STOP) {
                return false;
            }
        }
    }
    return true;
}

// The four processing notifications go only to nodes that asked for them through the matching
// setter. Any other notification is let through.
bool Node::can_process_notification(int p_what) const {
    switch (p_what) {
        case NOTIFICATION_PHYSICS_PROCESS:
            return data.physics_process;
        case NOTIFICATION_PROCESS:
            return data.idle_process;
        case NOTIFICATION_INTERNAL_PROCESS:
            return data.idle_process_internal;
        case NOTIFICATION_INTERNAL_PHYSICS_PROCESS:
            return data.physics_process_internal;
        default:
            return true;
    }
}

// Works out the effective state from the new mode and then passes it down. An inheriting node
// outside a tree is taken as interpolated for now; its entry into a tree settles the state with
// the real parent.
void Node::set_physics_interpolation_mode(PhysicsInterpolationMode p_mode) {
    const unsigned int mode = (unsigned int)p_mode & 3;
    if (data.physics_interpolation_mode == mode) {
        return;
    }
    data.physics_interpolation_mode = mode;

    bool interpolate = true;
    switch (mode) {
        case PHYSICS_INTERPOLATION_MODE_INHERIT:
            if (is_inside_tree() && data.parent) {
                interpolate = data.parent->is_physics_interpolated();
            }
            break;
        case PHYSICS_INTERPOLATION_MODE_OFF:
            interpolate = false;
            break;
        default:
            interpolate = true;
            break;
    }

    // Switching off: reset while the subtree is still flagged as interpolated.
    if (is_inside_tree() && is_physics_interpolated() && !interpolate) {
        reset_physics_interpolation();
    }
    _propagate_physics_interpolated(interpolate);
}

// A node's own mode replaces the value coming from above and is what its children receive. Below
// an Off node inheriting children are therefore off, while an On node among them switches its own
// subtree on again. Stopping where nothing changes spares the rest of the subtree the walk.
void Node::_propagate_physics_interpolated(bool p_interpolated) {
    switch (data.physics_interpolation_mode) {
        case PHYSICS_INTERPOLATION_MODE_OFF:
            p_interpolated = false;
            break;
        case PHYSICS_INTERPOLATION_MODE_ON:
            p_interpolated = true;
            break;
        default:
            break;
    }

    if (data.physics_interpolated == p_interpolated) {
        return; // the subtree already agrees
    }
    data.physics_interpolated = p_interpolated;
    on_physics_interpolated_changed();

    // on_physics_interpolated_changed can be overridden by other classes, so the child list is
    // blocked while the children's hooks run.
    data.blocked++;
    for (int i = 0; i < data.children.size(); i++) {
        data.children[i]->_propagate_physics_interpolated(p_interpolated);
    }
    data.blocked--;
}

bool Node::is_physics_interpolated_and_enabled() const {
    return is_inside_tree() && get_tree()->is_physics_interpolation_enabled() && is_physics_interpolated();
}

// The condition is tested for this node only; the notification then goes to all nodes below it,
// also to those that are not interpolated.
void Node::reset_physics_interpolation() {
    if (is_physics_interpolated_and_enabled()) {
        propagate_notification(NOTIFICATION_RESET_PHYSICS_INTERPOLATION);
    }
}

// Builds one group name per viewport: for a viewport with the id 1234 the prefix "_vp_input" gives
// "_vp_input1234". This keeps nodes of different viewports in separate groups. It must be called
// inside the tree, since it uses get_viewport without a check.
String Node::_input_group_name(const char *p_prefix) const {
    return String(p_prefix) + itos((int64_t)get_viewport()->get_instance_id());
}

// Outside a tree only the flag changes, because there is no viewport to name the group after;
// NOTIFICATION_ENTER_TREE joins the group later. Inside one the group follows at once. The next
// two setters work alike for their own flag and group.
void Node::set_process_input(bool p_enable) {
    if (p_enable == data.input) {
        return;
    }
    data.input = p_enable;
    if (!is_inside_tree()) {
        return;
    }
    if (p_enable) {
        add_to_group(_input_group_name("_vp_input"));
    } else {
        remove_from_group(_input_group_name("_vp_input"));
    }
}

void Node::set_process_unhandled_input(bool p_enable) {
    if (p_enable == data.unhandled_input) {
        return;
    }
    data.unhandled_input = p_enable;
    if (!is_inside_tree()) {
        return;
    }
    if (p_enable) {
        add_to_group(_input_group_name("_vp_unhandled_input"));
    } else {
        remove_from_group(_input_group_name("_vp_unhandled_input"));
    }
}

void Node::set_process_unhandled_key_input(bool p_enable) {
    if (p_enable == data.unhandled_key_input) {
        return;
    }
    data.unhandled_key_input = p_enable;
    if (!is_inside_tree()) {
        return;
    }
    if (p_enable) {
        add_to_group(_input_group_name("_vp_unhandled_key_input"));
    } else {
        remove_from_group(_input_group_name("_vp_unhandled_key_input"));
    }
}

// -- Groups -----------------------------------------------------------------------------------------

void Node::add_to_group(const StringName &p_identifier, bool p_persistent) {
    // data.grouped is the node's own record and holds in and out of a tree; the tree's group
    // object is attached only inside one. Adding a group again changes nothing, not even
    // p_persistent, so a group has to be removed first to change that.
    ERR_FAIL_COND(!p_identifier.operator String().length());

    if (data.grouped.has(p_identifier)) {
        return;
    }

    GroupData gd;
    if (data.tree) {
        gd.group = data.tree->add_to_group(p_identifier, this);
    }
    gd.persistent = p_persistent;
    data.grouped[p_identifier] = gd;
}

// Asking to leave a group the node is not in is an error, so callers check is_in_group or their
// own flag first. The tree is told before the record is erased.
void Node::remove_from_group(const StringName &p_identifier) {
    ERR_FAIL_COND(!data.grouped.has(p_identifier));

    if (data.tree) {
        data.tree->remove_from_group(p_identifier, this);
    }
    data.grouped.erase(p_identifier);
}

Array Node::_get_groups() const {
    Array groups;
    List<GroupInfo> gi;
    get_groups(&gi);
    for (List<GroupInfo>::Element *E = gi.front(); E; E = E->next()) {
        ERR_FAIL_COND_V(groups.push_back(String(E->get().name)) != OK, Array());
    }
    return groups;
}

// Also lists the groups that node code joins by itself, such as "idle_process". Those are added
// with p_persistent false, which is how a caller can tell them apart from persistent ones.
void Node::get_groups(List<GroupInfo> *p_groups) const {
    for (const Map<StringName, GroupData>::Element *E = data.grouped.front(); E; E = E->next()) {
        GroupInfo gi;
        gi.name = E->key();
        gi.persistent = E->get().persistent;
        p_groups->push_back(gi);
    }
}

int Node::get_persistent_group_count() const {
    int count = 0;
    for (const Map<StringName, GroupData>::Element *E = data.grouped.front(); E; E = E->next()) {
        if (E->get().persistent) {
            count++;
        }
    }
    return count;
}

// -- Duplication and replacement --------------------------------------------------------------------

namespace {

// A new resource of the same class with the stored properties copied; sub-resources are shared.
Variant _duplicate_resource(const Resource *p_resource) {
    // A class that cannot be instanced, or an object that is not a Resource, gives nil. The object
    // made by mistake is deleted first, as nothing else refers to it.
    Object *obj = ClassDB::instance(p_resource->get_class());
    Resource *copy = Object::cast_to<Resource>(obj);
    if (!copy) {
        if (obj) {
            memdelete(obj);
        }
        return Variant();
    }
    // Holding the copy in a reference from here on keeps it alive while its properties are set,
    // even if a setter takes and drops a reference of its own.
    Ref<Resource> holder(copy);
    List<PropertyInfo> plist;
    p_resource->get_property_list(&plist);
    for (List<PropertyInfo>::Element *E = plist.front(); E; E = E->next()) {
        // resource_path is left out so that the copy does not claim the file of its source.
        if (!(E->get().usage & PROPERTY_USAGE_STORAGE) || E->get().name == "resource_path") {
            continue;
        }
        copy->set(E->get().name, p_resource->get(E->get().name));
    }
    return Variant(holder.ptr()); // the Variant holds its own reference
}

} // namespace

// Builds the copy in stages: an empty counterpart, then stored properties, name and groups, then
// the children, and last the nodes that were added deep inside an instanced part. The result has
// no parent and belongs to the caller. If a child cannot be copied, the half-made copy is deleted
// with all that is attached to it and null is returned. Connections are left to duplicate, because
// their targets may not exist yet.
Node *Node::_duplicate(int p_flags, Map<const Node *, Node *> *r_duplimap) const {
    Node *node = nullptr;
    bool instanced = false;

    if (Object::cast_to<InstancePlaceholder>(this)) {
        const InstancePlaceholder *ip = Object::cast_to<const InstancePlaceholder>(this);
        // Made directly, because this class cannot be created by name as the last branch does. The
        // queued properties are copied by the general property loop below, since the placeholder
        // lists them as stored properties.
        InstancePlaceholder *nip = memnew(InstancePlaceholder);
        nip->set_instance_path(ip->get_instance_path());
        node = nip;
    } else if ((p_flags & DUPLICATE_USE_INSTANCING) && get_filename() != String()) {
        // A sub-scene is instanced again from its file; its own nodes come from the instance.
        const Ref<PackedScene> res = ResourceLoader::load(get_filename());
        ERR_FAIL_COND_V(res.is_null(), nullptr);
        node = res->instance(PackedScene::GEN_EDIT_STATE_DISABLED);
        ERR_FAIL_COND_V(!node, nullptr);
        node->set_scene_instance_load_placeholder(get_scene_instance_load_placeholder());
        instanced = true;
    } else {
        Object *obj = ClassDB::instance(get_class());
        ERR_FAIL_COND_V(!obj, nullptr);
        node = Object::cast_to<Node>(obj);
        if (!node) {
            memdelete(obj);
        }
        ERR_FAIL_COND_V(!node, nullptr);
    }

    // The file name is not a stored property (its usage is 0 in _bind_methods), so the property
    // loop would miss it.
    if (get_filename() != "") {
        node->set_filename(get_filename());
        node->set_editable_instance(is_editable_instance());
    }

    // The nodes whose properties are copied: this one and, of an instance, the nodes the instance
    // makes itself. Nodes added under the instanced part (hidden roots) are duplicated afterwards.
    List<const Node *> hidden_roots;
    List<const Node *> node_tree;
    node_tree.push_back(this);
    if (instanced) {
        // Holds this node and the nested instances found so far. A node whose owner is in this
        // list was made by an instance, so its counterpart exists in the copy already and only its
        // properties need copying. node_tree grows while it is walked, which makes this a search
        // level by level.
        List<const Node *> instance_roots;
        instance_roots.push_back(this);
        for (List<const Node *>::Element *N = node_tree.front(); N; N = N->next()) {
            for (int i = 0; i < N->get()->get_child_count(); i++) {
                Node *descendant = N->get()->get_child(i);
                if (instance_roots.find(descendant->get_owner())) {
                    node_tree.push_back(descendant);
                    if (descendant->get_filename() != "") {
                        instance_roots.push_back(descendant);
                    }
                } else if (descendant->get_parent() && descendant->get_parent() != this &&
                           descendant->get_parent() != descendant->get_owner()) {
                    // Such a node was added below some inner node of the instance. Direct children
                    // of this node are excluded because the child loop further down copies them.
                    // What lies below a hidden root is not scanned, since copying the root takes
                    // it along.
                    hidden_roots.push_back(descendant);
                }
            }
        }
    }

    for (List<const Node *>::Element *N = node_tree.front(); N; N = N->next()) {
        // The source and the copy have the same layout, so the path from this node leads to the
        // counterpart; for this node itself the path is "." and gives the copy. A node that the
        // fresh instance does not contain is reported and skipped.
        Node *current_node = node->get_node(get_path_to(N->get()));
        ERR_CONTINUE(!current_node);

        // The script goes first, because the properties it declares exist on the copy only once it
        // is attached. The loop below then skips "script", so that this flag alone decides whether
        // the script is copied.
        if (p_flags & DUPLICATE_SCRIPTS) {
            bool is_valid = false;
            Variant script = N->get()->get(CoreStringNames::get_singleton()->script, &is_valid);
            if (is_valid) {
                current_node->set(CoreStringNames::get_singleton()->script, script);
            }
        }

        List<PropertyInfo> plist;
        N->get()->get_property_list(&plist);
        for (List<PropertyInfo>::Element *E = plist.front(); E; E = E->next()) {
            if (!(E->get().usage & PROPERTY_USAGE_STORAGE)) {
                continue;
            }
            const String name = E->get().name;
            if (name == "script") {
                continue;
            }

            // The deep copy gives the duplicate arrays and dictionaries of its own, so changing
            // one later does not change the source. Resources stay shared unless the property is
            // marked otherwise below.
            Variant value = N->get()->get(name).duplicate(true);

            if (E->get().usage & PROPERTY_USAGE_DO_NOT_SHARE) {
                Resource *res = Object::cast_to<Resource>(value.operator Object *());
                if (res) { // a copy of its own for the duplicate
                    current_node->set(name, _duplicate_resource(res));
                }
            } else {
                current_node->set(name, value);
            }
        }
    }

    // The name is not a stored property either. The copy has no parent yet, so no sibling can
    // clash; its name is checked again when it is added somewhere.
    if (get_name() != String()) {
        node->set_name(get_name());
    }

    if (p_flags & DUPLICATE_GROUPS) {
        List<GroupInfo> gi;
        get_groups(&gi);
        for (List<GroupInfo>::Element *E = gi.front(); E; E = E->next()) {
            node->add_to_group(E->get().name, E->get().persistent);
        }
    }

    for (int i = 0; i < get_child_count(); i++) {
        // The constructor of the copy has made its own child of this kind already, and a second
        // one would double it.
        if (get_child(i)->data.parent_owned) {
            continue;
        }
        if (instanced && get_child(i)->data.owner == this) {
            continue; // the instance made it already
        }

        Node *dup = get_child(i)->_duplicate(p_flags, r_duplimap);
        if (!dup) {
            memdelete(node);
            return nullptr;
        }

        node->add_child(dup);
        // add_child appends, so the child is moved to the index it has in the source. If an
        // instance made A and C and the source has A, X, C, then X is appended at 2 and moved to
        // 1. A child that belongs at the end needs no move.
        if (i < node->get_child_count() - 1) {
            node->move_child(dup, i);
        }
    }

    for (List<const Node *>::Element *E = hidden_roots.front(); E; E = E->next()) {
        // The parent lies inside the instanced part, so it was made by the instance and can be
        // found by its path from this node. This loop runs after the children are in place.
        Node *parent = node->get_node(get_path_to(E->get()->get_parent()));
        if (!parent) {
            memdelete(node);
            return nullptr;
        }
        Node *dup = E->get()->_duplicate(p_flags, r_duplimap);
        if (!dup) {
            memdelete(node);
            return nullptr;
        }
        parent->add_child(dup);
        const int pos = E->get()->get_position_in_parent();
        if (pos < parent->get_child_count() - 1) {
            parent->move_child(dup, pos);
        }
    }

    // Records the source and copy of each node that _duplicate itself ran on. Inner nodes that
    // came ready-made from an instance have no entry.
    if (r_duplimap) {
        r_duplimap->insert(this, node);
    }
    return node;
}

// The connections are handled once here for the whole subtree, not in the recursive part, so every
// possible target has its copy by then.
Node *Node::duplicate(int p_flags) const {
    Node *dupe = _duplicate(p_flags);
    if (dupe && (p_flags & DUPLICATE_SIGNALS)) {
        _duplicate_signals(this, dupe);
    }
    return dupe;
}

void Node::_duplicate_signals(const Node *p_original, Node *p_copy) const {
    // Breadth first over the source subtree, after the whole copy exists, so that a connection
    // to a later sibling finds its copy.
    List<const Node *> process_list;
    process_list.push_back(this);
    while (!process_list.empty()) {
        const Node *n = process_list.front()->get();
        process_list.pop_front();

        List<ConnectionRecord> conns;
        n->get_all_signal_connections(&conns);

        for (List<ConnectionRecord>::Element *E = conns.front(); E; E = E->next()) {
            // Only connections marked persistent are carried over; those made for the moment at
            // run time are left out.
            if (!(E->get().flags & CONNECT_PERSIST)) {
                continue;
            }
            Node *target = Object::cast_to<Node>(E->get().target);
            if (!target) {
                continue;
            }

            NodePath p = p_original->get_path_to(n);
            Node *copy = p_copy->get_node(p);

            // The same path is tried from the copy. A target outside the subtree has a path that
            // starts with "..", which leads nowhere from a copy without a parent, so has_node is
            // false and the original target is kept.
            NodePath ptarget = p_original->get_path_to(target);
            Node *copytarget = target;
            // A target inside the copied subtree is re-targeted at its copy; outside, it stays.
            if (p_copy->has_node(ptarget)) {
                copytarget = p_copy->get_node(ptarget);
            }

            // A constructor or an instanced sub-scene may have made this connection on the copy
            // already; the test keeps it from being made twice.
            if (copy && copytarget && !copy->is_connected(E->get().signal, copytarget, E->get().method)) {
                Error err = copy->connect(E->get().signal, copytarget, E->get().method, E->get().binds,
                                          E->get().flags);
                ERR_CONTINUE(err != OK);
            }
        }

        for (int i = 0; i < n->get_child_count(); i++) {
            process_list.push_back(n->get_child(i));
        }
    }
}

namespace {

// Searches the method list of the script itself. It is the slowest of the three tests in
// _replace_connections_target and is reached only when has_method has failed and there is a
// script.
bool _script_declares(const Ref<Script> &p_script, const StringName &p_method) {
    List<MethodInfo> methods;
    p_script->get_script_method_list(&methods);
    for (List<MethodInfo>::Element *E = methods.front(); E; E = E->next()) {
        if (E->get().name == String(p_method)) {
            return true;
        }
    }
    return false;
}

} // namespace

// Redirects the persistent connections that point at this node. It works on a list filled
// beforehand, so disconnecting does not disturb the loop. Other connections stay with this node.
void Node::_replace_connections_target(Node *p_new_target) {
    List<ConnectionRecord> cl;
    get_incoming_connections(&cl);

    for (List<ConnectionRecord>::Element *E = cl.front(); E; E = E->next()) {
        ConnectionRecord &c = E->get();
        if (!(c.flags & CONNECT_PERSIST)) {
            continue;
        }
        Object *source = c.source;
        // The old connection is cut before the new target is examined. If p_new_target has no such
        // method, an error is printed and the connection is not made again.
        source->_disconnect(c.signal, this, c.method, true);

        const Ref<Script> script(p_new_target->get_script());
        const bool valid = p_new_target->has_method(c.method) || script.is_null() || _script_declares(script, c.method);
        ERR_CONTINUE_MSG(!valid, "Attempt to connect signal '" + source->get_class() + "." + String(c.signal) +
                                     "' to nonexistent method '" + get_class() + "." + String(c.method) + "'.");
        Error err = source->connect(c.signal, p_new_target, c.method, c.binds, c.flags);
        ERR_CONTINUE(err != OK);
    }
}

namespace {

// Depth first: the nodes of p_node's subtree whose owner is p_by.
void _find_owned_by(Node *p_by, Node *p_node, List<Node *> *p_owned) {
    if (p_node->get_owner() == p_by) {
        p_owned->push_back(p_node);
    }
    for (int i = 0; i < p_node->get_child_count(); i++) {
        _find_owned_by(p_by, p_node->get_child(i), p_owned);
    }
}

} // namespace

// Puts p_node, which must have no parent, in the place of this node: same index, same children,
// same owner relations. All lists are collected before anything moves, because removing a node
// from its parent clears owners. This node ends up detached and is not freed. p_keep_data controls
// only whether the groups are copied.
void Node::replace_by(Node *p_node, bool p_keep_data) {
    ERR_FAIL_NULL(p_node);
    ERR_FAIL_COND(p_node->data.parent);

    // A copy of the list: detaching the children takes their entries out of data.owned, so
    // afterwards the original would no longer name them.
    List<Node *> owned = data.owned;
    List<Node *> owned_by_owner;
    Node *owner = (data.owner == this) ? p_node : data.owner;

    if (p_keep_data) {
        List<GroupInfo> groups;
        get_groups(&groups);
        for (List<GroupInfo>::Element *E = groups.front(); E; E = E->next()) {
            p_node->add_to_group(E->get().name, E->get().persistent);
        }
    }

    _replace_connections_target(p_node);

    // Nodes below this one that belong to the same owner as this node lose it when they are moved.
    // They are noted while the links still stand and get it back at the end.
    if (data.owner) {
        for (int i = 0; i < get_child_count(); i++) {
            _find_owned_by(data.owner, get_child(i), &owned_by_owner);
        }
    }

    Node *parent = data.parent;
    // Saved now because remove_child sets data.pos to -1.
    const int pos_in_parent = data.pos;

    if (data.parent) {
        parent->remove_child(this);
        parent->add_child(p_node);
        parent->move_child(p_node, pos_in_parent);
    }

    // Index 0 is taken each time, since the list closes up after a removal. As add_child appends,
    // the children arrive in their old order.
    while (get_child_count()) {
        Node *child = get_child(0);
        remove_child(child);
        if (!child->is_owned_by_parent()) {
            // Children a node class made for itself stay behind (detached).
            p_node->add_child(child);
        }
    }

    // Owners can be restored only here: set_owner accepts nothing but an ancestor, and only after
    // the moves are p_node and the children in their final places.
    p_node->set_owner(owner);
    for (List<Node *>::Element *E = owned.front(); E; E = E->next()) {
        E->get()->set_owner(p_node);
    }
    for (List<Node *>::Element *E = owned_by_owner.front(); E; E = E->next()) {
        E->get()->set_owner(owner);
    }

    p_node->set_filename(get_filename());
}

namespace {

// Replaces the owner p_from by p_to (null clears) in the subtree, each node busy while visited.
void _replace_owner_in_subtree(Node *p_node, Node *p_from, Node *p_to, bool p_only_unowned) {
    // p_only_unowned chooses the test. If true, nodes without an owner are matched and p_from is
    // ignored; if false, nodes owned by p_from are.
    if (p_only_unowned ? p_node->get_owner() == nullptr : p_node->get_owner() == p_from) {
        p_node->set_owner(p_to);
    }
    for (int i = 0; i < p_node->get_child_count(); i++) {
        _replace_owner_in_subtree(p_node->get_child(i), p_from, p_to, p_only_unowned);
    }
}

} // namespace

// Takes the node out of its parent and hands its children to that parent, where they are appended
// at the end in their old order. Children without an owner stay with this node. The node is not
// freed, so the caller still has to deal with it.
void Node::remove_and_skip() {
    ERR_FAIL_COND(!data.parent);

    Node *new_owner = get_owner();
    List<Node *> children;

    while (true) {
        bool clear = true;
        for (int i = 0; i < data.children.size(); i++) {
            Node *c_node = data.children[i];
            if (!c_node->get_owner()) {
                continue;
            }
            // Removing a child changes the list that the loop is walking, so the scan starts over
            // after each one. It ends with a round in which no child with an owner is left.
            remove_child(c_node);
            data.blocked++;
            _replace_owner_in_subtree(c_node, this, nullptr, false);
            data.blocked--;
            children.push_back(c_node);
            clear = false;
            break;
        }
        if (clear) {
            break;
        }
    }

    while (!children.empty()) {
        Node *c_node = children.front()->get();
        data.parent->add_child(c_node);
        data.blocked++;
        // The children lost their owner when they were removed. Now that they are below the
        // parent, which lies in new_owner's subtree, the owner can be set again. If this node had
        // no owner, the call sets none.
        _replace_owner_in_subtree(c_node, nullptr, new_owner, true);
        data.blocked--;
        children.pop_front();
    }

    data.parent->remove_child(this);
}

// -- Propagation, deferred free and diagnostics -----------------------------------------------------

void Node::propagate_notification(int p_notification) {
    // A node hears the notification before its children do. The list stays blocked during the
    // whole call, including this node's own handler, so a handler that wants to add or remove
    // children here has to use call_deferred.
    data.blocked++;
    notification(p_notification);
    for (int i = 0; i < data.children.size(); i++) {
        data.children[i]->propagate_notification(p_notification);
    }
    data.blocked--;
}

// Nodes that do not have the method are passed over without an error, and their children are still
// visited. p_parent_first chooses between calling on the way down and on the way back up. The
// child lists are blocked as in propagate_notification.
void Node::propagate_call(const StringName &p_method, const Array &p_args, bool p_parent_first) {
    data.blocked++;
    if (p_parent_first && has_method(p_method)) {
        callv(p_method, p_args);
    }
    for (int i = 0; i < data.children.size(); i++) {
        data.children[i]->propagate_call(p_method, p_args, p_parent_first);
    }
    if (!p_parent_first && has_method(p_method)) {
        callv(p_method, p_args);
    }
    data.blocked--;
}

void Node::queue_free() {
    // The deletion is only queued, so a node can ask for it from within its own callbacks and go
    // on running until they return.
    if (is_inside_tree()) {
        get_tree()->queue_delete(this);
        return;
    }
    // Outside a tree the running main loop's queue serves, when the main loop is a tree.
    SceneTree *tree = SceneTree::get_singleton();
    ERR_FAIL_NULL_MSG(tree, "Can't queue free a node when no SceneTree is the main loop.");
    tree->queue_delete(this);
}

void Node::print_tree() {
    _print_tree(this);
}

// Prints the paths as seen from the node print_tree was called on, so the first line is "." and
// deeper nodes show their way down from there.
void Node::_print_tree(const Node *p_node) {
    print_line(String(p_node->get_path_to(this)));
    for (int i = 0; i < data.children.size(); i++) {
        data.children[i]->_print_tree(p_node);
    }
}

void Node::print_tree_pretty() {
    _print_tree_pretty("", true);
}

void Node::_print_tree_pretty(const String &p_prefix, bool p_last) {
    // " ┖╴", " ┠╴" and " ┃ " in box-drawing characters.
    static const CharType last_mark[] = {' ', 0x2516, 0x2574, 0};
    static const CharType middle_mark[] = {' ', 0x2520, 0x2574, 0};
    static const CharType bar_mark[] = {' ', 0x2503, ' ', 0};

    // p_prefix carries the columns of the ancestors: a bar for one that has more siblings to
    // follow, blanks for one that was the last. Each piece is three characters wide, like the
    // marks, which keeps the levels aligned.
    print_line(p_prefix + String(p_last ? last_mark : middle_mark) + String(get_name()));
    const String child_prefix = p_prefix + (p_last ? String("   ") : String(bar_mark));
    for (int i = 0; i < data.children.size(); i++) {
        data.children[i]->_print_tree_pretty(child_prefix, i == data.children.size() - 1);
    }
}

Variant Node::call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
    // A script method of the name answers for itself, with its own argument rules.
    ScriptInstance *instance = get_script_instance();
    // Object::call does the rest of the checking; this adds that surplus arguments to a native
    // method are an error. r_error.argument then holds the number the method accepts. Vararg
    // methods take any number and are exempt.
    if (!instance || !instance->has_method(p_method)) {
        const MethodBind *method = ClassDB::get_method(get_class_name(), p_method);
        if (method && !method->is_vararg() && p_argcount > method->get_argument_count()) {
            r_error.error = Variant::CallError::CALL_ERROR_TOO_MANY_ARGUMENTS;
            r_error.argument = method->get_argument_count();
            return Variant();
        }
    }
    return Object::call(p_method, p_args, p_argcount, r_error);
}

// Applies the same limit as call: a method that accepts fewer arguments than p_argcount is
// answered with null, so this path cannot bypass the check made there.
MethodBind *Node::get_direct_method(const StringName &p_method, int p_argcount) const {
    MethodBind *method = Object::get_direct_method(p_method, p_argcount);
    if (method && !method->is_vararg() && p_argcount > method->get_argument_count()) {
        return nullptr;
    }
    return method;
}

// A script's own text wins if it declares itself valid. Otherwise the result is built from name,
// class and id: a Node named Player with the id 1234 gives "Player:[Node:1234]", and a node
// without a name gives only the bracketed part.
String Node::to_string() {
    if (get_script_instance()) {
        bool valid = false;
        String ret = get_script_instance()->to_string(&valid);
        if (valid) {
            return ret;
        }
    }
    const String object_text = "[" + get_class() + ":" + itos((int64_t)get_instance_id()) + "]";
    return (get_name() != StringName() ? String(get_name()) + ":" : String()) + object_text;
}

void Node::set_scene_instance_state(const Ref<SceneState> &p_state) {
    data.instance_state = p_state;
}

Ref<SceneState> Node::get_scene_instance_state() const {
    return data.instance_state;
}

void Node::set_scene_inherited_state(const Ref<SceneState> &p_state) {
    data.inherited_state = p_state;
}

Ref<SceneState> Node::get_scene_inherited_state() const {
    return data.inherited_state;
}

// The script is asked only if it is a tool script, since other scripts do not run in the editor,
// where this text is shown. Without an answer the empty string is returned.
String Node::get_configuration_warning() const {
    ScriptInstance *instance = get_script_instance();
    if (instance) {
        Ref<Script> script = instance->get_script();
        if (script.is_valid() && script->is_tool() && instance->has_method("_get_configuration_warning")) {
            Variant::CallError err;
            return instance->call("_get_configuration_warning", nullptr, 0, err);
        }
    }
    return String();
}

namespace {

// A node without an owner is left out together with everything below it; the base itself is
// accepted either way. The paths are put in quotes so that they can be inserted into code as
// string arguments, for example "Panel/Button".
void _add_nodes_to_options(const Node *p_base, const Node *p_node, List<String> *r_options) {
    if (p_node != p_base && !p_node->get_owner()) {
        return;
    }
    const String n = String(p_base->get_path_to(p_node));
    r_options->push_back(String("\"") + n + String("\""));
    for (int i = 0; i < p_node->get_child_count(); i++) {
        _add_nodes_to_options(p_base, p_node->get_child(i), r_options);
    }
}

} // namespace

void Node::get_argument_options(const StringName &p_function, int p_idx, List<String> *r_options) const {
    const String pf = p_function;
    if ((pf == "has_node" || pf == "get_node") && p_idx == 0) {
        _add_nodes_to_options(this, this, r_options);
    }
}

// The text is kept in the node's metadata under this key; the getter asks has_meta first, so a
// node without a description gives an empty string.
void Node::_set_editor_description(const String &p_editor_description) {
    set_meta("_editor_description_", p_editor_description);
}

String Node::_get_editor_description() const {
    if (has_meta("_editor_description_")) {
        return get_meta("_editor_description_");
    }
    return String();
}

// -- Network master and remote calls ---------------------------------------------------------------

void Node::set_network_master(int p_peer_id, bool p_recursive) {
    // Only stores the id and sends nothing, so each peer has to make the same call to agree on the
    // master. The recursion covers the children present now; one added later keeps its own value.
    data.network_master = p_peer_id;
    if (p_recursive) {
        for (int i = 0; i < data.children.size(); i++) {
            data.children[i]->set_network_master(p_peer_id, true);
        }
    }
}

bool Node::is_network_master() const {
    ERR_FAIL_COND_V(!is_inside_tree(), false);
    return get_multiplayer()->get_network_unique_id() == data.network_master;
}

// An API set on the node itself wins, also outside a tree. Otherwise the tree's is used, and
// outside a tree the reference is empty. That is why is_network_master, rpcp and rsetp insist on
// being inside before they use the result.
Ref<MultiplayerAPI> Node::get_multiplayer() const {
    if (data.custom_multiplayer.is_valid()) {
        return data.custom_multiplayer;
    }
    if (!is_inside_tree()) {
        return Ref<MultiplayerAPI>();
    }
    return get_tree()->get_multiplayer();
}

void Node::set_custom_multiplayer(Ref<MultiplayerAPI> p_multiplayer) {
    data.custom_multiplayer = p_multiplayer;
}

// The disabled mode is stored as a missing entry, so get_node_rpc_mode answers false for it just
// as for a method that was never configured. rset_config does the same for properties.
void Node::rpc_config(const StringName &p_method, MultiplayerAPI::RPCMode p_mode) {
    if (p_mode == MultiplayerAPI::RPC_MODE_DISABLED) {
        data.rpc_methods.erase(p_method);
    } else {
        data.rpc_methods[p_method] = p_mode;
    }
}

void Node::rset_config(const StringName &p_property, MultiplayerAPI::RPCMode p_mode) {
    if (p_mode == MultiplayerAPI::RPC_MODE_DISABLED) {
        data.rpc_properties.erase(p_property);
    } else {
        data.rpc_properties[p_property] = p_mode;
    }
}

// r_mode is written only when the answer is true; on false the caller's value is left as it was.
bool Node::get_node_rpc_mode(const StringName &p_method, MultiplayerAPI::RPCMode &r_mode) const {
    const Map<StringName, MultiplayerAPI::RPCMode>::Element *E = data.rpc_methods.find(p_method);
    if (!E) {
        return false;
    }
    r_mode = E->get();
    return true;
}

bool Node::get_node_rset_mode(const StringName &p_property, MultiplayerAPI::RPCMode &r_mode) const {
    const Map<StringName, MultiplayerAPI::RPCMode>::Element *E = data.rpc_properties.find(p_property);
    if (!E) {
        return false;
    }
    r_mode = E->get();
    return true;
}

void Node::rpcp(int p_peer_id, bool p_unreliable, const StringName &p_method, const Variant **p_arg,
                int p_argcount) {
    ERR_FAIL_COND(!is_inside_tree());
    // Held for the call: a called method may replace the node's multiplayer.
    const Ref<MultiplayerAPI> multiplayer = get_multiplayer();
    multiplayer->rpcp(this, p_peer_id, p_unreliable, p_method, p_arg, p_argcount);
}

void Node::rsetp(int p_peer_id, bool p_unreliable, const StringName &p_property, const Variant &p_value) {
    ERR_FAIL_COND(!is_inside_tree());
    // The reference is held during the call for the same reason as in rpcp.
    const Ref<MultiplayerAPI> multiplayer = get_multiplayer();
    multiplayer->rsetp(this, p_peer_id, p_unreliable, p_property, p_value);
}

namespace {

// The leading arguments of the rpc bindings: p_fixed of them, the last the method name, before it
// the peer id. False, with the call error set, when they are missing or of the wrong type.
bool _rpc_arguments(const Variant **p_args, int p_argcount, int p_fixed, Variant::CallError &r_error) {
    // The count is checked first, so the entries read below exist. With p_fixed 2, for the forms
    // with an id, entry 0 must be an integer and entry 1 the method name; with 1, entry 0 is the
    // name. On failure r_error names the position and the expected type.
    if (p_argcount < p_fixed) {
        r_error.error = Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS;
        r_error.argument = p_fixed;
        return false;
    }
    if (p_fixed == 2 && p_args[0]->get_type() != Variant::INT) {
        r_error.error = Variant::CallError::CALL_ERROR_INVALID_ARGUMENT;
        r_error.argument = 0;
        r_error.expected = Variant::INT;
        return false;
    }
    if (p_args[p_fixed - 1]->get_type() != Variant::STRING) {
        r_error.error = Variant::CallError::CALL_ERROR_INVALID_ARGUMENT;
        r_error.argument = p_fixed - 1;
        r_error.expected = Variant::STRING;
        return false;
    }
    return true;
}

} // namespace

// Takes the method name off the front and passes on the rest. With only a name the pointer stands
// one past the last argument and the count is 0, so it is not read. Peer id 0 is passed where the
// _id forms pass the caller's choice.
Variant Node::_rpc_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
    if (!_rpc_arguments(p_args, p_argcount, 1, r_error)) {
        return Variant();
    }
    rpcp(0, false, StringName(p_args[0]->operator String()), &p_args[1], p_argcount - 1);
    r_error.error = Variant::CallError::CALL_OK;
    return Variant();
}

Variant Node::_rpc_unreliable_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
    if (!_rpc_arguments(p_args, p_argcount, 1, r_error)) {
        return Variant();
    }
    rpcp(0, true, StringName(p_args[0]->operator String()), &p_args[1], p_argcount - 1);
    r_error.error = Variant::CallError::CALL_OK;
    return Variant();
}

// Here two leading entries are fixed, the peer id and the method name, so the arguments of the
// remote method start at entry 2. For rpc_id(5, "hit", 10) one argument, the 10, is passed on.
Variant Node::_rpc_id_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
    if (!_rpc_arguments(p_args, p_argcount, 2, r_error)) {
        return Variant();
    }
    rpcp(*p_args[0], false, StringName(p_args[1]->operator String()), &p_args[2], p_argcount - 2);
    r_error.error = Variant::CallError::CALL_OK;
    return Variant();
}

Variant Node::_rpc_unreliable_id_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
    if (!_rpc_arguments(p_args, p_argcount, 2, r_error)) {
        return Variant();
    }
    rpcp(*p_args[0], true, StringName(p_args[1]->operator String()), &p_args[2], p_argcount - 2);
    r_error.error = Variant::CallError::CALL_OK;
    return Variant();
}

namespace {

// What the multiplayer protocol needs of nodes (it lives in the core, which knows no nodes).
class SceneNodeInterface : public MultiplayerAPI::NodeInterface {
    // The interface deals in plain Objects, so each method converts first. Something that is not a
    // Node gives a neutral answer: null, an empty path, false, or 1 as the network master.
    static Node *_node(Object *p_object) { return Object::cast_to<Node>(p_object); }

public:
    Object *get_node(Object *p_root, const NodePath &p_path) const override {
        Node *root = _node(p_root);
        return root ? root->get_node(p_path) : nullptr;
    }
    NodePath get_path(Object *p_node) const override {
        Node *node = _node(p_node);
        return node ? node->get_path() : NodePath();
    }
    NodePath get_path_to(Object *p_root, Object *p_node) const override {
        Node *root = _node(p_root);
        Node *node = _node(p_node);
        return root && node ? root->get_path_to(node) : NodePath();
    }
    bool is_inside_tree(Object *p_node) const override {
        Node *node = _node(p_node);
        return node && node->is_inside_tree();
    }
    int get_network_master(Object *p_node) const override {
        Node *node = _node(p_node);
        return node ? node->get_network_master() : 1;
    }
    bool is_network_master(Object *p_node) const override {
        Node *node = _node(p_node);
        return node && node->is_network_master();
    }
    bool get_rpc_config(Object *p_node, const StringName &p_method, MultiplayerAPI::RPCMode &r_mode) const override {
        Node *node = _node(p_node);
        return node && node->get_node_rpc_mode(p_method, r_mode);
    }
    bool get_rset_config(Object *p_node, const StringName &p_property,
                         MultiplayerAPI::RPCMode &r_mode) const override {
        Node *node = _node(p_node);
        return node && node->get_node_rset_mode(p_property, r_mode);
    }
    // The modes a script declares (remote func, puppet var...); false for a node without script.
    bool get_script_rpc_mode(Object *p_node, const StringName &p_method,
                             MultiplayerAPI::RPCMode &r_mode) const override {
        Node *node = _node(p_node);
        ScriptInstance *instance = node ? node->get_script_instance() : nullptr;
        if (!instance) {
            return false;
        }
        // True means only that the node has a script. Whether the method may be called remotely is
        // told by the mode written to r_mode.
        r_mode = MultiplayerAPI::RPCMode(instance->get_rpc_mode(p_method));
        return true;
    }
    bool get_script_rset_mode(Object *p_node, const StringName &p_member,
                              MultiplayerAPI::RPCMode &r_mode) const override {
        Node *node = _node(p_node);
        ScriptInstance *instance = node ? node->get_script_instance() : nullptr;
        if (!instance) {
            return false;
        }
        r_mode = MultiplayerAPI::RPCMode(instance->get_rset_mode(p_member));
        return true;
    }
};

// Holds no state, so one constant object serves all callers, and the pointer that
// get_multiplayer_node_interface returns stays valid while the program runs.
const SceneNodeInterface scene_node_interface;

} // namespace

const MultiplayerAPI::NodeInterface *Node::get_multiplayer_node_interface() {
    return &scene_node_interface;
}

// -- Script interface -------------------------------------------------------------------------------

void Node::_bind_methods() {
    // Spelling of the names made up for children (see _validate_child_name).
    if (ProjectSettings::get_singleton()) {
        // The default 0 means no separator, and for the casing below it means the class name
        // unchanged. The order of the words in the two enum hints must match the case numbers in
        // _name_num_separator and _generate_serial_child_name.
        GLOBAL_DEF("node/name_num_separator", 0);
        ProjectSettings::get_singleton()->set_custom_property_info(
            "node/name_num_separator",
            PropertyInfo(Variant::INT, "node/name_num_separator", PROPERTY_HINT_ENUM, "None,Space,Underscore,Dash"));
        GLOBAL_DEF("node/name_casing", 0);
        ProjectSettings::get_singleton()->set_custom_property_info(
            "node/name_casing",
            PropertyInfo(Variant::INT, "node/name_casing", PROPERTY_HINT_ENUM, "PascalCase,camelCase,snake_case"));
    }

    // The values after a method pointer are the defaults of its last parameters when it is called
    // from a script. They are written separately from those in the C++ declaration, so a change to
    // one has to be made in the other.
    ClassDB::bind_method("add_child_below_node", &Node::add_child_below_node, false);
    ClassDB::bind_method("set_name", &Node::set_name);
    ClassDB::bind_method("get_name", &Node::get_name);
    ClassDB::bind_method("add_child", &Node::add_child, false);
    ClassDB::bind_method("remove_child", &Node::remove_child);
    ClassDB::bind_method("get_child_count", &Node::get_child_count);
    // Scripts get the array version, which _get_children builds; get_groups and
    // get_node_and_resource are bound to such wrappers too, because their C++ forms fill lists or
    // references.
    ClassDB::bind_method("get_children", &Node::_get_children);
    ClassDB::bind_method("get_child", &Node::get_child);
    ClassDB::bind_method("has_node", &Node::has_node);
    ClassDB::bind_method("get_node", &Node::get_node);
    ClassDB::bind_method("get_node_or_null", &Node::get_node_or_null);
    ClassDB::bind_method("get_parent", &Node::get_parent);
    ClassDB::bind_method("find_node", &Node::find_node, true, true);
    ClassDB::bind_method("find_parent", &Node::find_parent);
    ClassDB::bind_method("has_node_and_resource", &Node::has_node_and_resource);
    ClassDB::bind_method("get_node_and_resource", &Node::_get_node_and_resource);

    ClassDB::bind_method("is_inside_tree", &Node::is_inside_tree);
    ClassDB::bind_method("is_a_parent_of", &Node::is_a_parent_of);
    ClassDB::bind_method("is_greater_than", &Node::is_greater_than);
    ClassDB::bind_method("get_path", &Node::get_path);
    ClassDB::bind_method("get_path_to", &Node::get_path_to);
    ClassDB::bind_method("add_to_group", &Node::add_to_group, false);
    ClassDB::bind_method("remove_from_group", &Node::remove_from_group);
    ClassDB::bind_method("is_in_group", &Node::is_in_group);
    ClassDB::bind_method("move_child", &Node::move_child);
    ClassDB::bind_method("get_groups", &Node::_get_groups);
    ClassDB::bind_method("raise", &Node::raise);
    ClassDB::bind_method("set_owner", &Node::set_owner);
    ClassDB::bind_method("get_owner", &Node::get_owner);
    ClassDB::bind_method("remove_and_skip", &Node::remove_and_skip);
    ClassDB::bind_method("get_index", &Node::get_index);
    ClassDB::bind_method("get_position_in_parent", &Node::get_position_in_parent);
    ClassDB::bind_method("print_tree", &Node::print_tree);
    ClassDB::bind_method("print_tree_pretty", &Node::print_tree_pretty);
    ClassDB::bind_method("set_filename", &Node::set_filename);
    ClassDB::bind_method("get_filename", &Node::get_filename);
    ClassDB::bind_method("propagate_notification", &Node::propagate_notification);
    ClassDB::bind_method("propagate_call", &Node::propagate_call, Array(), false);
    ClassDB::bind_method("set_physics_process", &Node::set_physics_process);
    ClassDB::bind_method("get_physics_process_delta_time", &Node::get_physics_process_delta_time);
    ClassDB::bind_method("is_physics_processing", &Node::is_physics_processing);
    ClassDB::bind_method("get_process_delta_time", &Node::get_process_delta_time);
    ClassDB::bind_method("set_process", &Node::set_process);
    ClassDB::bind_method("set_process_priority", &Node::set_process_priority);
    ClassDB::bind_method("get_process_priority", &Node::get_process_priority);
    ClassDB::bind_method("is_processing", &Node::is_processing);
    ClassDB::bind_method("set_process_input", &Node::set_process_input);
    ClassDB::bind_method("is_processing_input", &Node::is_processing_input);
    ClassDB::bind_method("set_process_unhandled_input", &Node::set_process_unhandled_input);
    ClassDB::bind_method("is_processing_unhandled_input", &Node::is_processing_unhandled_input);
    ClassDB::bind_method("set_process_unhandled_key_input", &Node::set_process_unhandled_key_input);
    ClassDB::bind_method("is_processing_unhandled_key_input", &Node::is_processing_unhandled_key_input);
    ClassDB::bind_method("set_pause_mode", &Node::set_pause_mode);
    ClassDB::bind_method("get_pause_mode", &Node::get_pause_mode);
    ClassDB::bind_method("can_process", &Node::can_process);
    ClassDB::bind_method("print_stray_nodes", &Node::print_stray_nodes);

    ClassDB::bind_method("set_physics_interpolation_mode", &Node::set_physics_interpolation_mode);
    ClassDB::bind_method("get_physics_interpolation_mode", &Node::get_physics_interpolation_mode);
    ClassDB::bind_method("is_physics_interpolated", &Node::is_physics_interpolated);
    ClassDB::bind_method("is_physics_interpolated_and_enabled", &Node::is_physics_interpolated_and_enabled);
    ClassDB::bind_method("reset_physics_interpolation", &Node::reset_physics_interpolation);

    ClassDB::bind_method("set_display_folded", &Node::set_display_folded);
    ClassDB::bind_method("is_displayed_folded", &Node::is_displayed_folded);

    ClassDB::bind_method("set_process_internal", &Node::set_process_internal);
    ClassDB::bind_method("is_processing_internal", &Node::is_processing_internal);
    ClassDB::bind_method("set_physics_process_internal", &Node::set_physics_process_internal);
    ClassDB::bind_method("is_physics_processing_internal", &Node::is_physics_processing_internal);

    ClassDB::bind_method("get_tree", &Node::get_tree);
    ClassDB::bind_method("create_tween", &Node::create_tween);

    // By default a script call copies everything: instances from their files, connections, groups
    // and scripts.
    ClassDB::bind_method("duplicate", &Node::duplicate,
                         (int)(DUPLICATE_USE_INSTANCING | DUPLICATE_SIGNALS | DUPLICATE_GROUPS | DUPLICATE_SCRIPTS));
    ClassDB::bind_method("replace_by", &Node::replace_by, false);

    ClassDB::bind_method("set_scene_instance_load_placeholder", &Node::set_scene_instance_load_placeholder);
    ClassDB::bind_method("get_scene_instance_load_placeholder", &Node::get_scene_instance_load_placeholder);

    ClassDB::bind_method("get_viewport", &Node::get_viewport);

    ClassDB::bind_method("queue_free", &Node::queue_free);

    ClassDB::bind_method("request_ready", &Node::request_ready);

    ClassDB::bind_method("set_network_master", &Node::set_network_master, true);
    ClassDB::bind_method("get_network_master", &Node::get_network_master);
    ClassDB::bind_method("is_network_master", &Node::is_network_master);
    ClassDB::bind_method("get_multiplayer", &Node::get_multiplayer);
    ClassDB::bind_method("get_custom_multiplayer", &Node::get_custom_multiplayer);
    ClassDB::bind_method("set_custom_multiplayer", &Node::set_custom_multiplayer);
    ClassDB::bind_method("rpc_config", &Node::rpc_config);
    ClassDB::bind_method("rset_config", &Node::rset_config);

    // The MethodInfo describes only the fixed leading arguments. The rest arrives as a plain
    // array, which is why the binding functions check count and types themselves through
    // _rpc_arguments.
    MethodInfo rpc_info("rpc", PropertyInfo(Variant::STRING, "method"));
    ClassDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "rpc", &Node::_rpc_bind, rpc_info);
    MethodInfo rpc_unreliable_info("rpc_unreliable", PropertyInfo(Variant::STRING, "method"));
    ClassDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "rpc_unreliable", &Node::_rpc_unreliable_bind,
                                rpc_unreliable_info);
    MethodInfo rpc_id_info("rpc_id", PropertyInfo(Variant::INT, "peer_id"), PropertyInfo(Variant::STRING, "method"));
    ClassDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "rpc_id", &Node::_rpc_id_bind, rpc_id_info);
    MethodInfo rpc_unreliable_id_info("rpc_unreliable_id", PropertyInfo(Variant::INT, "peer_id"),
                                      PropertyInfo(Variant::STRING, "method"));
    ClassDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "rpc_unreliable_id", &Node::_rpc_unreliable_id_bind,
                                rpc_unreliable_id_info);

    ClassDB::bind_method("rset", &Node::rset);
    ClassDB::bind_method("rset_id", &Node::rset_id);
    ClassDB::bind_method("rset_unreliable", &Node::rset_unreliable);
    ClassDB::bind_method("rset_unreliable_id", &Node::rset_unreliable_id);

    ClassDB::bind_method("update_configuration_warning", &Node::update_configuration_warning);

    ClassDB::bind_method("_set_editor_description", &Node::_set_editor_description);
    ClassDB::bind_method("_get_editor_description", &Node::_get_editor_description);
    ClassDB::bind_method("_set_import_path", &Node::_set_import_path);
    ClassDB::bind_method("_get_import_path", &Node::_get_import_path);

    ClassDB::bind_method("set_unique_name_in_owner", &Node::set_unique_name_in_owner);
    ClassDB::bind_method("is_unique_name_in_owner", &Node::is_unique_name_in_owner);

    const StringName node = "Node";
    const StringName no_enum;
    const struct {
        const char *name;
        int value;
    } constants[] = {
        {"NOTIFICATION_ENTER_TREE", NOTIFICATION_ENTER_TREE},
        {"NOTIFICATION_EXIT_TREE", NOTIFICATION_EXIT_TREE},
        {"NOTIFICATION_MOVED_IN_PARENT", NOTIFICATION_MOVED_IN_PARENT},
        {"NOTIFICATION_READY", NOTIFICATION_READY},
        {"NOTIFICATION_PAUSED", NOTIFICATION_PAUSED},
        {"NOTIFICATION_UNPAUSED", NOTIFICATION_UNPAUSED},
        {"NOTIFICATION_PHYSICS_PROCESS", NOTIFICATION_PHYSICS_PROCESS},
        {"NOTIFICATION_PROCESS", NOTIFICATION_PROCESS},
        {"NOTIFICATION_PARENTED", NOTIFICATION_PARENTED},
        {"NOTIFICATION_UNPARENTED", NOTIFICATION_UNPARENTED},
        {"NOTIFICATION_INSTANCED", NOTIFICATION_INSTANCED},
        {"NOTIFICATION_DRAG_BEGIN", NOTIFICATION_DRAG_BEGIN},
        {"NOTIFICATION_DRAG_END", NOTIFICATION_DRAG_END},
        {"NOTIFICATION_PATH_CHANGED", NOTIFICATION_PATH_CHANGED},
        {"NOTIFICATION_INTERNAL_PROCESS", NOTIFICATION_INTERNAL_PROCESS},
        {"NOTIFICATION_INTERNAL_PHYSICS_PROCESS", NOTIFICATION_INTERNAL_PHYSICS_PROCESS},
        {"NOTIFICATION_POST_ENTER_TREE", NOTIFICATION_POST_ENTER_TREE},
        {"NOTIFICATION_RESET_PHYSICS_INTERPOLATION", NOTIFICATION_RESET_PHYSICS_INTERPOLATION},
        {"NOTIFICATION_WM_MOUSE_ENTER", NOTIFICATION_WM_MOUSE_ENTER},
        {"NOTIFICATION_WM_MOUSE_EXIT", NOTIFICATION_WM_MOUSE_EXIT},
        {"NOTIFICATION_WM_FOCUS_IN", NOTIFICATION_WM_FOCUS_IN},
        {"NOTIFICATION_WM_FOCUS_OUT", NOTIFICATION_WM_FOCUS_OUT},
        {"NOTIFICATION_WM_QUIT_REQUEST", NOTIFICATION_WM_QUIT_REQUEST},
        {"NOTIFICATION_WM_GO_BACK_REQUEST", NOTIFICATION_WM_GO_BACK_REQUEST},
        {"NOTIFICATION_WM_UNFOCUS_REQUEST", NOTIFICATION_WM_UNFOCUS_REQUEST},
        {"NOTIFICATION_OS_MEMORY_WARNING", NOTIFICATION_OS_MEMORY_WARNING},
        {"NOTIFICATION_TRANSLATION_CHANGED", NOTIFICATION_TRANSLATION_CHANGED},
        {"NOTIFICATION_WM_ABOUT", NOTIFICATION_WM_ABOUT},
        {"NOTIFICATION_CRASH", NOTIFICATION_CRASH},
        {"NOTIFICATION_OS_IME_UPDATE", NOTIFICATION_OS_IME_UPDATE},
        {"NOTIFICATION_APP_RESUMED", NOTIFICATION_APP_RESUMED},
        {"NOTIFICATION_APP_PAUSED", NOTIFICATION_APP_PAUSED},
        {"PAUSE_MODE_INHERIT", PAUSE_MODE_INHERIT},
        {"PAUSE_MODE_STOP", PAUSE_MODE_STOP},
        {"PAUSE_MODE_PROCESS", PAUSE_MODE_PROCESS},
        {"PHYSICS_INTERPOLATION_MODE_INHERIT", PHYSICS_INTERPOLATION_MODE_INHERIT},
        {"PHYSICS_INTERPOLATION_MODE_OFF", PHYSICS_INTERPOLATION_MODE_OFF},
        {"PHYSICS_INTERPOLATION_MODE_ON", PHYSICS_INTERPOLATION_MODE_ON},
        {"DUPLICATE_SIGNALS", DUPLICATE_SIGNALS},
        {"DUPLICATE_GROUPS", DUPLICATE_GROUPS},
        {"DUPLICATE_SCRIPTS", DUPLICATE_SCRIPTS},
        {"DUPLICATE_USE_INSTANCING", DUPLICATE_USE_INSTANCING},
    };
    // Each constant is bound under the name in the table. A new notification or mode has to be
    // added there to be visible to scripts.
    for (const auto &constant : constants) {
        ClassDB::bind_integer_constant(node, no_enum, constant.name, constant.value);
    }

    const PropertyInfo node_argument(Variant::OBJECT, "node", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT, "Node");
    // The first five signals are emitted by the node itself and carry no argument. The two child
    // signals are emitted by the parent and carry the child that enters or leaves.
    ClassDB::add_signal(node, MethodInfo("ready"));
    ClassDB::add_signal(node, MethodInfo("renamed"));
    ClassDB::add_signal(node, MethodInfo("tree_entered"));
    ClassDB::add_signal(node, MethodInfo("tree_exiting"));
    ClassDB::add_signal(node, MethodInfo("tree_exited"));
    ClassDB::add_signal(node, MethodInfo("child_entered_tree", node_argument));
    ClassDB::add_signal(node, MethodInfo("child_exiting_tree", node_argument));

    // Usage bit of properties that are stored but never shown.
    const uint32_t internal = PROPERTY_USAGE_INTERNAL;
    ClassDB::add_property(node,
                          PropertyInfo(Variant::STRING, "editor_description", PROPERTY_HINT_MULTILINE_TEXT, "",
                                       PROPERTY_USAGE_EDITOR | internal),
                          "_set_editor_description", "_get_editor_description");
    ClassDB::add_property(node,
                          PropertyInfo(Variant::NODE_PATH, "_import_path", PROPERTY_HINT_NONE, "",
                                       PROPERTY_USAGE_NOEDITOR | internal),
                          "_set_import_path", "_get_import_path");
    ClassDB::add_property(node, PropertyInfo(Variant::INT, "pause_mode", PROPERTY_HINT_ENUM, "Inherit,Stop,Process"),
                          "set_pause_mode", "get_pause_mode");
    ClassDB::add_property(node,
                          PropertyInfo(Variant::INT, "physics_interpolation_mode", PROPERTY_HINT_ENUM, "Inherit,Off,On"),
                          "set_physics_interpolation_mode", "get_physics_interpolation_mode");
    // Usage 0 means that the property is neither saved nor shown in the editor, though scripts can
    // use it. The same holds for filename and owner, so _duplicate copies name and file name by
    // hand.
    ClassDB::add_property(node, PropertyInfo(Variant::STRING, "name", PROPERTY_HINT_NONE, "", 0), "set_name",
                          "get_name");
    // Stored with the scene but not shown, so _duplicate copies it through the property loop. On a
    // copy without an owner the setter only keeps the flag, and the name is claimed once set_owner
    // is called.
    ClassDB::add_property(node,
                          PropertyInfo(Variant::BOOL, "unique_name_in_owner", PROPERTY_HINT_NONE, "",
                                       PROPERTY_USAGE_NOEDITOR),
                          "set_unique_name_in_owner", "is_unique_name_in_owner");
    ClassDB::add_property(node, PropertyInfo(Variant::STRING, "filename", PROPERTY_HINT_NONE, "", 0), "set_filename",
                          "get_filename");
    ClassDB::add_property(node, PropertyInfo(Variant::OBJECT, "owner", PROPERTY_HINT_RESOURCE_TYPE, "Node", 0),
                          "set_owner", "get_owner");
    ClassDB::add_property(node,
                          PropertyInfo(Variant::OBJECT, "multiplayer", PROPERTY_HINT_RESOURCE_TYPE, "MultiplayerAPI", 0),
                          "", "get_multiplayer");
    ClassDB::add_property(node,
                          PropertyInfo(Variant::OBJECT, "custom_multiplayer", PROPERTY_HINT_RESOURCE_TYPE,
                                       "MultiplayerAPI", 0),
                          "set_custom_multiplayer", "get_custom_multiplayer");
    ClassDB::add_property(node, PropertyInfo(Variant::INT, "process_priority"), "set_process_priority",
                          "get_process_priority");
}
