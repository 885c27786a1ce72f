#ifndef VEXEL_NODE_H
#define VEXEL_NODE_H

// Node: the element of the scene tree.
//
// A node has a name unique among its siblings, at most one parent, ordered children that it owns
// (deleting a node deletes its subtree), an owner (the node whose scene it is saved with), group
// memberships, processing flags and, while it is in a tree, the SceneTree that drives it.
//
// Sections of node.cpp: child management; entering and leaving the tree; names, unique names and
// owners; paths and lookup; processing, pause and interpolation; groups; duplication and
// replacement; propagation, deferred free and diagnostics; network master and remote calls;
// script interface.
//
// Entering a tree: the enter pass runs top-down (NOTIFICATION_ENTER_TREE, _enter_tree,
// "tree_entered"), then the ready pass bottom-up (NOTIFICATION_POST_ENTER_TREE on every entry,
// NOTIFICATION_READY and "ready" only the first time or after request_ready). Leaving runs the
// exit pass bottom-up, last child first, then "tree_exited" deepest first.
//
// Busy rule: while a node's child list is walked (the passes, propagation, move_child) its
// add_child, remove_child and move_child are refused with a report; use call_deferred there.
//
// Threads: main thread only. queue_free hands the node to the tree's deletion queue, which any
// thread may use.

#include <atomic>

#include "core/io/multiplayer_api.h"
#include "core/object/object.h"
#include "core/string/node_path.h"
#include "core/templates/hash_map.h"
#include "core/templates/list.h"
#include "core/templates/map.h"
#include "core/templates/vector.h"

class SceneTree;
class SceneTreeTween;
class Viewport;
class Resource;
class SceneState;
struct TreeGroup;

class Node : public Object {
    VXCLASS(Node, Object);

public:
    enum PauseMode : int {
        PAUSE_MODE_INHERIT = 0,
        PAUSE_MODE_STOP = 1,
        PAUSE_MODE_PROCESS = 2,
    };

    enum PhysicsInterpolationMode : int {
        PHYSICS_INTERPOLATION_MODE_INHERIT = 0,
        PHYSICS_INTERPOLATION_MODE_OFF = 1,
        PHYSICS_INTERPOLATION_MODE_ON = 2,
    };

    enum DuplicateFlags : int {
        DUPLICATE_SIGNALS = 1,
        DUPLICATE_GROUPS = 2,
        DUPLICATE_SCRIPTS = 4,
        DUPLICATE_USE_INSTANCING = 8,
        // Not for scripts: duplication for replace_by and placeholders keeps the owner links of
        // the copy inside the copied subtree.
        DUPLICATE_FROM_EDITOR = 16,
    };

    enum {
        NOTIFICATION_ENTER_TREE = 10,
        NOTIFICATION_EXIT_TREE = 11,
        NOTIFICATION_MOVED_IN_PARENT = 12,
        NOTIFICATION_READY = 13,
        NOTIFICATION_PAUSED = 14,
        NOTIFICATION_UNPAUSED = 15,
        NOTIFICATION_PHYSICS_PROCESS = 16,
        NOTIFICATION_PROCESS = 17,
        NOTIFICATION_PARENTED = 18,
        NOTIFICATION_UNPARENTED = 19,
        NOTIFICATION_INSTANCED = 20,
        NOTIFICATION_DRAG_BEGIN = 21,
        NOTIFICATION_DRAG_END = 22,
        NOTIFICATION_PATH_CHANGED = 23,
        // 24 is not used.
        NOTIFICATION_INTERNAL_PROCESS = 25,
        NOTIFICATION_INTERNAL_PHYSICS_PROCESS = 26,
        NOTIFICATION_POST_ENTER_TREE = 27,
        NOTIFICATION_RESET_PHYSICS_INTERPOLATION = 28,

        // Sent by the tree and the main loop; the same numbers as MainLoop's.
        NOTIFICATION_WM_MOUSE_ENTER = 1002,
        NOTIFICATION_WM_MOUSE_EXIT = 1003,
        NOTIFICATION_WM_FOCUS_IN = 1004,
        NOTIFICATION_WM_FOCUS_OUT = 1005,
        NOTIFICATION_WM_QUIT_REQUEST = 1006,
        NOTIFICATION_WM_GO_BACK_REQUEST = 1007,
        NOTIFICATION_WM_UNFOCUS_REQUEST = 1008,
        NOTIFICATION_OS_MEMORY_WARNING = 1009,
        NOTIFICATION_TRANSLATION_CHANGED = 1010,
        NOTIFICATION_WM_ABOUT = 1011,
        NOTIFICATION_CRASH = 1012,
        NOTIFICATION_OS_IME_UPDATE = 1013,
        NOTIFICATION_APP_RESUMED = 1014,
        NOTIFICATION_APP_PAUSED = 1015,
    };

    // One entry of a node's group list.
    struct GroupInfo {
        StringName name;
        bool persistent = false;
    };

    // Nodes that exist but are not inside a tree (performance monitor's orphan count).
    static int orphan_node_count;

private:
    static std::atomic<uint64_t> parent_changes; // atomic: scenes are also built on loading threads
    // One membership of the node's group map.
    struct GroupData {
        bool persistent = false;
        TreeGroup *group = nullptr; // the tree's record while the node has a tree; else null
    };

    struct Data {
        String filename; // scene file this node is the root of; empty otherwise
        // Set only by instancing for editing: the state of the scene this node was instanced from,
        // and the state of the scene its own scene inherits. Packing stores only what they lack.
        Ref<SceneState> instance_state;
        Ref<SceneState> inherited_state;

        Node *parent = nullptr; // null for a free node and for the tree's root
        Node *owner = nullptr;  // an ancestor, or null
        Vector<Node *> children; // owned
        HashMap<StringName, Node *> owned_unique_nodes; // "%" + name of unique nodes this node owns
        bool unique_name_in_owner = false;

        int pos = -1;    // index in the parent's children; -1 without parent
        int depth = -1;  // 1 for a root of a tree, parent's + 1 below it; -1 outside a tree
        int blocked = 0; // above 0 while the child list is walked
        StringName name;
        SceneTree *tree = nullptr;
        Viewport *viewport = nullptr; // nearest viewport at or above while inside a tree

        Map<StringName, GroupData> grouped;
        List<Node *>::Element *OW = nullptr; // this node's entry in owner->data.owned
        List<Node *> owned;                  // nodes whose owner is this one, in the order they got it

        Node *pause_owner = nullptr; // decides can_process while paused; null outside a tree

        int network_master = 1; // peer id; 1 is the server
        // Remote-call modes of methods and properties; never RPC_MODE_DISABLED (that erases).
        Map<StringName, MultiplayerAPI::RPCMode> rpc_methods;
        Map<StringName, MultiplayerAPI::RPCMode> rpc_properties;
        Ref<MultiplayerAPI> custom_multiplayer; // serves this node alone instead of the tree's

        int process_priority = 0;

        unsigned int pause_mode : 2;
        unsigned int physics_interpolation_mode : 2;

        bool physics_process : 1;
        bool idle_process : 1;
        bool physics_process_internal : 1;
        bool idle_process_internal : 1;

        bool input : 1;
        bool unhandled_input : 1;
        bool unhandled_key_input : 1;

        bool physics_interpolated : 1; // effective interpolation state
        bool physics_interpolation_reset_requested : 1;
        bool physics_interpolated_client_side : 1;
        bool use_identity_transform : 1;

        bool parent_owned : 1; // added while the parent was still being constructed
        bool in_constructor : 1;
        bool use_placeholder : 1;
        bool display_folded : 1;
        bool editable_instance : 1;

        bool inside_tree : 1;
        bool ready_notified : 1; // the ready pass reached the node during its current stay
        bool ready_first : 1;    // NOTIFICATION_READY is still owed

        mutable NodePath *path_cache = nullptr; // owned; dropped on rename and on leaving

        Data();
    } data;

    friend class SceneTree;
    friend class SceneState; // instancing places children and owners as they were saved

    // -- Child management --
    void _add_child_nocheck(Node *p_child, const StringName &p_name);
    void _set_tree(SceneTree *p_tree);

    // -- Tree passes --
    void _propagate_enter_tree();
    void _propagate_ready();
    void _propagate_exit_tree();
    void _propagate_after_exit_tree(bool p_emit);
    void _propagate_pause_owner(Node *p_owner);
    void _propagate_physics_interpolated(bool p_interpolated);
    void _propagate_physics_interpolation_reset_requested();

    // -- Names --
    void _validate_child_name(Node *p_child, bool p_readable = false);
    void _generate_serial_child_name(const Node *p_child, StringName &r_name) const;
    bool _has_child_named(const StringName &p_name, const Node *p_except) const;
    void _acquire_unique_name_in_owner();
    void _release_unique_name_in_owner();
    void _clean_up_owner();

    // -- Processing --
    String _input_group_name(const char *p_prefix) const;

    // -- Lookup and diagnostics --
    Node *_get_node(const NodePath &p_path) const;
    void _print_tree(const Node *p_node);
    void _print_tree_pretty(const String &p_prefix, bool p_last);
    // The duplication worker; r_duplimap (may be null) receives source-to-copy pairs.
    Node *_duplicate(int p_flags, Map<const Node *, Node *> *r_duplimap = nullptr) const;
    void _duplicate_signals(const Node *p_original, Node *p_copy) const;
    void _replace_connections_target(Node *p_new_target);

    Variant _rpc_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
    Variant _rpc_unreliable_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
    Variant _rpc_id_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
    Variant _rpc_unreliable_id_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error);

    Array _get_children() const;
    Array _get_groups() const;
    Array _get_node_and_resource(const NodePath &p_path);

protected:
    // Called with the node's own bookkeeping; overridden by containers, lights, visual nodes.
    virtual void on_child_added(Node *p_child) { (void)p_child; }
    virtual void on_child_removed(Node *p_child) { (void)p_child; }
    virtual void on_child_moved(Node *p_child) { (void)p_child; }
    virtual void on_owner_changed() {}
    virtual void on_physics_interpolated_changed() {}

    void _notification(int p_notification);
    static void _bind_methods();

public:
    // Accessors of the "editor_description" (kept as metadata) and "_import_path" (unused here)
    // properties.
    void _set_editor_description(const String &p_editor_description);
    String _get_editor_description() const;
    void _set_import_path(const NodePath &p_import_path) { (void)p_import_path; }
    NodePath _get_import_path() const { return NodePath(); }

    // -- Children (node.cpp, child management) --

    // Adds p_child at the end. Its name is made unique among the children: the fast form appends
    // "@" and a serial number, p_legible_unique_name gives "Name2" style names. Under a node that is
    // in a tree the child's subtree enters it (and becomes ready when this node is ready).
    void add_child(Node *p_child, bool p_legible_unique_name = false);
    // add_child, then moves the child to just after p_node when p_node is a child of this node.
    void add_child_below_node(Node *p_node, Node *p_child, bool p_legible_unique_name = false);
    // Detaches p_child (leaving the tree first); the caller owns it afterwards.
    void remove_child(Node *p_child);
    // p_pos from 0 to the child count; the count means last.
    void move_child(Node *p_child, int p_pos);
    // Moves the node to the end of its parent's children.
    void raise();

    Node *get_parent() const { return data.parent; }
    // Grows whenever any node's parent is set or cleared, counted once the new parent is in
    // place: what depends on the parent chain (a control's theme owners) is kept until it does.
    static uint64_t get_parent_changes() { return parent_changes.load(std::memory_order_relaxed); }
    int get_child_count() const { return data.children.size(); }
    // Null, with a report, outside 0..count-1.
    Node *get_child(int p_index) const;
    int get_index() const { return data.pos; }
    int get_position_in_parent() const { return data.pos; }

    // -- Tree membership --
    // Null with a report outside a tree.
    SceneTree *get_tree() const;
    // A tween of the tree bound to this node (it stops with the node); refused outside a tree.
    Ref<SceneTreeTween> create_tween();
    Viewport *get_viewport() const { return data.viewport; }
    bool is_inside_tree() const { return data.inside_tree; }
    // NOTIFICATION_READY comes again at the next entry into a tree.
    void request_ready();
    bool is_owned_by_parent() const { return data.parent_owned; }
    void _set_owned_by_parent(bool p_owned) { data.parent_owned = p_owned; }

    // -- Names and owners --
    StringName get_name() const { return data.name; }
    // Strips the characters . : @ / " % first; an empty result is refused.
    void set_name(const String &p_name);
    void set_owner(Node *p_owner);
    Node *get_owner() const { return data.owner; }
    void get_owned_by(Node *p_by, List<Node *> *p_owned);
    void set_unique_name_in_owner(bool p_enabled);
    bool is_unique_name_in_owner() const { return data.unique_name_in_owner; }

    // -- Paths and lookup --
    NodePath get_path() const;
    NodePath get_path_to(const Node *p_node) const;
    Node *find_common_ancestor(const Node *p_node) const;
    bool has_node(const NodePath &p_path) const;
    // Null with a report when nothing is found.
    Node *get_node(const NodePath &p_path) const;
    Node *get_node_or_null(const NodePath &p_path) const;
    Node *find_node(const String &p_mask, bool p_recursive = true, bool p_owned = true) const;
    Node *find_parent(const String &p_mask) const;
    bool has_node_and_resource(const NodePath &p_path) const;
    Node *get_node_and_resource(const NodePath &p_path, Variant &r_res, Vector<StringName> &r_leftover_subpath,
                                bool p_last_is_property = true) const;
    bool is_a_parent_of(const Node *p_node) const;
    // True when this node comes after p_node in tree order (depth first, children in order).
    bool is_greater_than(const Node *p_node) const;

    template <class T> T *get_node_or_null_as(const NodePath &p_path) const {
        return Object::cast_to<T>(get_node_or_null(p_path));
    }

    // -- Groups --
    void add_to_group(const StringName &p_identifier, bool p_persistent = false);
    void remove_from_group(const StringName &p_identifier);
    bool is_in_group(const StringName &p_identifier) const { return data.grouped.has(p_identifier); }
    void get_groups(List<GroupInfo> *p_groups) const;
    int get_persistent_group_count() const;

    // -- Processing, pause, interpolation, input --
    void set_process(bool p_process);
    bool is_processing() const { return data.idle_process; }
    void set_physics_process(bool p_process);
    bool is_physics_processing() const { return data.physics_process; }
    void set_process_internal(bool p_process_internal);
    bool is_processing_internal() const { return data.idle_process_internal; }
    void set_physics_process_internal(bool p_process_internal);
    bool is_physics_processing_internal() const { return data.physics_process_internal; }
    float get_process_delta_time() const;
    float get_physics_process_delta_time() const;
    void set_process_priority(int p_priority);
    int get_process_priority() const { return data.process_priority; }

    void set_process_input(bool p_enable);
    bool is_processing_input() const { return data.input; }
    void set_process_unhandled_input(bool p_enable);
    bool is_processing_unhandled_input() const { return data.unhandled_input; }
    void set_process_unhandled_key_input(bool p_enable);
    bool is_processing_unhandled_key_input() const { return data.unhandled_key_input; }

    // Only the low two bits of the mode are kept.
    void set_pause_mode(PauseMode p_mode);
    PauseMode get_pause_mode() const { return (PauseMode)data.pause_mode; }
    // Whether the tree may process the node now (pause state and pause modes); false, with a
    // report, outside a tree.
    bool can_process() const;
    // As can_process, for a notification: also false when the matching processing flag is off.
    bool can_process_notification(int p_what) const;

    void set_physics_interpolation_mode(PhysicsInterpolationMode p_mode);
    PhysicsInterpolationMode get_physics_interpolation_mode() const {
        return (PhysicsInterpolationMode)data.physics_interpolation_mode;
    }
    bool is_physics_interpolated() const { return data.physics_interpolated; }
    bool is_physics_interpolated_and_enabled() const;
    void reset_physics_interpolation();
    void request_physics_interpolation_reset();
    bool is_physics_interpolation_reset_requested() const { return data.physics_interpolation_reset_requested; }
    void set_physics_interpolation_reset_requested(bool p_requested) {
        data.physics_interpolation_reset_requested = p_requested;
    }
    // Kept by 3D nodes: the node interpolates its own transform on the tree side; a visual instance
    // sends the server an identity transform.
    void set_physics_interpolated_client_side(bool p_enable) { data.physics_interpolated_client_side = p_enable; }
    bool is_physics_interpolated_client_side() const { return data.physics_interpolated_client_side; }
    void set_use_identity_transform(bool p_enable) { data.use_identity_transform = p_enable; }
    bool is_using_identity_transform() const { return data.use_identity_transform; }

    // -- Duplication and replacement --
    // A copy of the subtree: properties, and by the flags signals, groups, scripts; instanced
    // sub-scenes are instanced again with DUPLICATE_USE_INSTANCING. Null, with a report, on failure.
    Node *duplicate(int p_flags = DUPLICATE_GROUPS | DUPLICATE_SIGNALS | DUPLICATE_SCRIPTS | DUPLICATE_USE_INSTANCING) const;
    // Puts p_node in this node's place (parent, position, name, owner, groups, children); this
    // node is left detached and childless, for the caller to free.
    void replace_by(Node *p_node, bool p_keep_data = false);
    // Removes this node and moves its children up into its place.
    void remove_and_skip();

    // -- Propagation, deferred free, diagnostics --
    // Pre-order: this node first, then its subtree.
    void propagate_notification(int p_notification);
    // Post-order by default (children first); parent first with p_parent_first.
    void propagate_call(const StringName &p_method, const Array &p_args = Array(), bool p_parent_first = false);
    // Deletes the node at the next safe point of the tree (see SceneTree::queue_delete).
    void queue_free();
    void print_tree();
    void print_tree_pretty();
    void print_stray_nodes() {}
    String to_string() override;
    // As Object's, and a bound method given more arguments than it takes is refused with
    // CALL_ERROR_TOO_MANY_ARGUMENTS instead of running with the extras dropped.
    Variant call(const StringName &p_method, const Variant **p_args, int p_argcount,
                 Variant::CallError &r_error) override;
    using Object::call;
    // As Object's, and none for more arguments than the bound method takes: call refuses those.
    MethodBind *get_direct_method(const StringName &p_method, int p_argcount) const override;
    virtual String get_configuration_warning() const;
    void update_configuration_warning() {}
    void get_argument_options(const StringName &p_function, int p_idx, List<String> *r_options) const override;

    void set_filename(const String &p_filename) { data.filename = p_filename; }
    String get_filename() const { return data.filename; }
    void set_scene_instance_state(const Ref<SceneState> &p_state);
    Ref<SceneState> get_scene_instance_state() const;
    void set_scene_inherited_state(const Ref<SceneState> &p_state);
    Ref<SceneState> get_scene_inherited_state() const;
    void set_scene_instance_load_placeholder(bool p_enable) { data.use_placeholder = p_enable; }
    bool get_scene_instance_load_placeholder() const { return data.use_placeholder; }
    void set_display_folded(bool p_folded) { data.display_folded = p_folded; }
    bool is_displayed_folded() const { return data.display_folded; }
    void set_editable_instance(bool p_editable) { data.editable_instance = p_editable; }
    bool is_editable_instance() const { return data.editable_instance; }

    // -- Network master and remote calls --
    // Recursive: the whole subtree gets the peer id.
    void set_network_master(int p_peer_id, bool p_recursive = true);
    int get_network_master() const { return data.network_master; }
    // Whether the local peer is this node's master; false, with a report, outside a tree.
    bool is_network_master() const;

    // The custom multiplayer when set; else the tree's while inside one; else null.
    Ref<MultiplayerAPI> get_multiplayer() const;
    Ref<MultiplayerAPI> get_custom_multiplayer() const { return data.custom_multiplayer; }
    void set_custom_multiplayer(Ref<MultiplayerAPI> p_multiplayer);

    // RPC_MODE_DISABLED removes the entry.
    void rpc_config(const StringName &p_method, MultiplayerAPI::RPCMode p_mode);
    void rset_config(const StringName &p_property, MultiplayerAPI::RPCMode p_mode);
    // The mode rpc_config / rset_config recorded; false when there is none.
    bool get_node_rpc_mode(const StringName &p_method, MultiplayerAPI::RPCMode &r_mode) const;
    bool get_node_rset_mode(const StringName &p_property, MultiplayerAPI::RPCMode &r_mode) const;

    // p_peer_id: 0 every peer, > 0 that peer, < 0 every peer but -p_peer_id.
    void rpcp(int p_peer_id, bool p_unreliable, const StringName &p_method, const Variant **p_arg, int p_argcount);
    void rsetp(int p_peer_id, bool p_unreliable, const StringName &p_property, const Variant &p_value);
    void rset(const StringName &p_property, const Variant &p_value) { rsetp(0, false, p_property, p_value); }
    void rset_id(int p_peer_id, const StringName &p_property, const Variant &p_value) {
        rsetp(p_peer_id, false, p_property, p_value);
    }
    void rset_unreliable(const StringName &p_property, const Variant &p_value) { rsetp(0, true, p_property, p_value); }
    void rset_unreliable_id(int p_peer_id, const StringName &p_property, const Variant &p_value) {
        rsetp(p_peer_id, true, p_property, p_value);
    }
    // What the multiplayer API needs of nodes; installed by the scene start-up.
    static const MultiplayerAPI::NodeInterface *get_multiplayer_node_interface();

    Node();
    ~Node() override;
};

VARIANT_ENUM_CAST(Node::PauseMode);
VARIANT_ENUM_CAST(Node::PhysicsInterpolationMode);
VARIANT_ENUM_CAST(Node::DuplicateFlags);

#endif // VEXEL_NODE_H
