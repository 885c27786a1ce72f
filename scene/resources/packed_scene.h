#ifndef VEXEL_PACKED_SCENE_H
#define VEXEL_PACKED_SCENE_H

// SceneState: a node tree in packed form. Tables of names and values, one record per node in tree
// order (a parent before its children, record 0 the root), one record per persistent signal
// connection, paths for nodes outside the packed set, and the editable sub-scene instances.
// PackedScene: the resource that owns one state and stands for a scene file.
//
// Node ids inside a state: bit 30 set means the low 24 bits index node_paths (a path from the
// root), otherwise the low 24 bits index the node records. The state reaches the binary format as
// one dictionary (the "_bundled" property); that form comes from outside, so set_bundled_scene
// checks every record and every index before it replaces anything, and instancing checks them
// too (once after each change), since the text reader fills the tables through the unchecked
// building calls.
//
// Threads: no locks of its own; one state is changed by one thread at a time, while a game
// instance (GEN_EDIT_STATE_DISABLED) of an unchanging state may be made on several at once.

#include "core/io/resource.h"
#include "core/templates/hash_map.h"
#include "core/templates/map.h"
#include "core/templates/safe_refcount.h"
#include "core/templates/vector.h"
#include "scene/main/node.h"

class PackedScene;
class SceneState;

// One scene state that also describes a node, with the index of the node's record in it.
struct StateNodeIndex {
    Ref<SceneState> state;
    int node = -1;
};

class SceneState : public Reference {
    VXCLASS(SceneState, Reference);

public:
    enum {
        FLAG_ID_IS_PATH = (1 << 30),
        TYPE_INSTANCED = 0x7FFFFFFF,
        FLAG_INSTANCE_IS_PLACEHOLDER = (1 << 30),
        FLAG_MASK = (1 << 24) - 1,
        NAME_INDEX_BITS = 18,
        NAME_MASK = (1 << NAME_INDEX_BITS) - 1,
        // Child index + 1 must fit the 14 bits above the name.
        MAX_CHILD_INDEX = 16382,
        PARENT_NOT_SAVED = 0x7FFFFFFF,
        BUNDLE_FORMAT_VERSION = 2,
        // Nesting of scenes instanced inside scenes (and of base scenes) while instancing.
        MAX_INSTANCE_DEPTH = 1024,
    };

    enum GenEditState : int {
        GEN_EDIT_STATE_DISABLED = 0,
        GEN_EDIT_STATE_INSTANCE = 1,
        GEN_EDIT_STATE_MAIN = 2,
        GEN_EDIT_STATE_MAIN_INHERITED = 3,
    };

    struct NodeData {
        int parent = -1;
        int owner = -1;
        int type = 0;
        int name = 0;
        int instance = -1;
        int index = -1;

        struct Property {
            int name = 0;
            int value = 0;
        };
        Vector<Property> properties;
        Vector<int> groups;
    };

    struct ConnectionData {
        int from = 0;
        int to = 0;
        int signal = 0;
        int method = 0;
        int flags = 0;
        Vector<int> binds;
    };

private:
    Vector<StringName> names;
    Vector<Variant> variants;
    Vector<NodePath> node_paths;
    Vector<NodePath> editable_instances;
    mutable HashMap<NodePath, int> node_path_cache;
    mutable Map<int, int> base_scene_remap;
    int base_scene_idx = -1;
    Vector<NodeData> nodes;
    Vector<ConnectionData> connections;
    String path;
    // The records held no fault when last checked: instancing checks again only after a change.
    // Atomic: threads may instance one loaded scene at once.
    mutable SafeFlag records_checked;

    struct PackState;

    // Whether a node id names a path in the table or a node record below p_node_limit.
    bool _is_node_id_valid(int p_id, int p_node_limit) const;
    // The first fault of the tables' records, or an empty string when every index is inside its table.
    String _find_fault() const;
    struct PlacedChildren;
    // The node that a parent, owner or connection id names while instancing, or null.
    Node *_resolve_node_id(int p_id, Node *p_root, const Vector<Node *> &p_created,
                           const PlacedChildren &p_placed) const;

    Error _pack_node_recursive(Node *p_owner, Node *p_node, int p_parent_idx, PackState &p_state);
    Error _parse_connections(Node *p_owner, Node *p_node, PackState &p_state);
    // Whether a scene instanced or inherited below the owner already makes this connection.
    static bool _connection_is_inherited(Node *p_owner, Node *p_node, Node *p_common_parent,
                                         const Object::ConnectionRecord &p_connection);
    // The value the property would have without this scene's change, from the states the node
    // comes from, then its script, then its class; false when none is known.
    bool _resolve_default_value(Node *p_node, const StringName &p_name, const Vector<StateNodeIndex> &p_stack,
                                PackState &p_state, Variant &r_value);

    PoolStringArray _get_node_groups(int p_idx) const;

protected:
    static void _bind_methods();

public:
    // True when a stored value differs from the default it would otherwise have (reals within a
    // relative tolerance count as equal; a null object compares as nil).
    static bool values_differ(const Variant &p_value, const Variant &p_default);
    // The node's "_edit_pinned_properties_" metadata cut down to its storable properties; the
    // entry is removed when nothing stays.
    static Array trim_pinned_properties(Node *p_node);

    // -- Building (the text reader) --
    int add_name(const StringName &p_name);
    int add_value(const Variant &p_value);
    int add_node_path(const NodePath &p_path);
    // -1, with a report, for a child index outside -1..MAX_CHILD_INDEX (it could not be stored).
    int add_node(int p_parent, int p_owner, int p_type, int p_name, int p_instance, int p_index);
    void add_node_property(int p_node, int p_name, int p_value);
    void add_node_group(int p_node, int p_group);
    void add_connection(int p_from, int p_to, int p_signal, int p_method, int p_flags, const Vector<int> &p_binds);
    void add_editable_instance(const NodePath &p_path);
    void set_base_scene(int p_idx);
    void set_path(const String &p_path) { path = p_path; }
    String get_path() const { return path; }
    void clear();

    // -- Dictionary form --
    // Replaces the tables with the form's; a malformed form is refused with a report and nothing
    // changes.
    void set_bundled_scene(const Dictionary &p_dictionary);
    Dictionary get_bundled_scene() const;

    // -- Instancing, packing --
    Node *instance(GenEditState p_edit_state) const;
    Error pack(Node *p_scene);

    // -- Lookups --
    Ref<SceneState> get_base_scene_state() const;
    int find_node_by_path(const NodePath &p_node) const;
    Variant get_property_value(int p_node, const StringName &p_property, bool &r_found) const;
    bool is_node_in_group(int p_node, const StringName &p_group) const;
    bool is_connection(int p_node, const StringName &p_signal, int p_to_node, const StringName &p_to_method) const;
    // Whether this state or a base scene state holds the connection, ends given as paths from the root.
    bool has_connection(const NodePath &p_node_from, const StringName &p_signal, const NodePath &p_node_to,
                        const StringName &p_method) const;

    // -- Queries --
    int get_node_count() const { return nodes.size(); }
    StringName get_node_type(int p_idx) const;
    StringName get_node_name(int p_idx) const;
    NodePath get_node_path(int p_idx, bool p_for_parent = false) const;
    NodePath get_node_owner_path(int p_idx) const;
    bool is_node_instance_placeholder(int p_idx) const;
    String get_node_instance_placeholder(int p_idx) const;
    Ref<PackedScene> get_node_instance(int p_idx) const;
    Vector<StringName> get_node_groups(int p_idx) const;
    int get_node_index(int p_idx) const;
    int get_node_property_count(int p_idx) const;
    StringName get_node_property_name(int p_idx, int p_prop) const;
    Variant get_node_property_value(int p_idx, int p_prop) const;

    int get_connection_count() const { return connections.size(); }
    NodePath get_connection_source(int p_idx) const;
    StringName get_connection_signal(int p_idx) const;
    NodePath get_connection_target(int p_idx) const;
    StringName get_connection_method(int p_idx) const;
    int get_connection_flags(int p_idx) const;
    Array get_connection_binds(int p_idx) const;

    const Vector<NodePath> &get_editable_instances() const { return editable_instances; }

    SceneState() {}
};

// The states that already describe p_node when p_owner's scene is packed: the owner's inherited
// chain first (most derived first), then the instance chains of the scene roots met from the owner
// down to the node, outer first. r_added_by_owner is false when the owner's inherited scene
// already holds the node.
Vector<StateNodeIndex> collect_node_scene_states(Node *p_node, Node *p_owner, bool *r_added_by_owner);
// Appends (state, index) for p_state and each of its base states that holds p_path, base-most
// first; true when any does.
bool collect_base_state_chain(const Ref<SceneState> &p_state, const NodePath &p_path, Vector<StateNodeIndex> &r_list);

class PackedScene : public Resource {
    VXCLASS(PackedScene, Resource);

    friend class SceneState;

    Ref<SceneState> state;

    // Instancing for an editor's view, reached only from a state instanced in an edit state: the
    // new root remembers this scene's state.
    Node *_instance_for_edit() const;

    void _set_bundled_scene(const Dictionary &p_scene) { state->set_bundled_scene(p_scene); }
    Dictionary _get_bundled_scene() const { return state->get_bundled_scene(); }

protected:
    static void _bind_methods();

public:
    enum GenEditState : int {
        GEN_EDIT_STATE_DISABLED = SceneState::GEN_EDIT_STATE_DISABLED,
        GEN_EDIT_STATE_INSTANCE = SceneState::GEN_EDIT_STATE_INSTANCE,
        GEN_EDIT_STATE_MAIN = SceneState::GEN_EDIT_STATE_MAIN,
        GEN_EDIT_STATE_MAIN_INHERITED = SceneState::GEN_EDIT_STATE_MAIN_INHERITED,
    };

    Error pack(Node *p_scene);
    void clear() { state->clear(); }
    bool can_instance() const { return state->get_node_count() > 0; }
    // The new tree, owned by the caller, or null with a report.
    Node *instance(GenEditState p_edit_state = GEN_EDIT_STATE_DISABLED) const;
    Ref<SceneState> get_state() const { return state; }

    String get_base_extension() const override { return "scn"; }
    // Binary scene files ("scn") load as PackedScene.
    static void register_custom_data_to_otdb() { ClassDB::add_resource_base_extension("scn", "PackedScene"); }
    void set_path(const String &p_path, bool p_take_over = false) override;

    PackedScene();
};

VARIANT_ENUM_CAST(SceneState::GenEditState);
VARIANT_ENUM_CAST(PackedScene::GenEditState);

#endif // VEXEL_PACKED_SCENE_H
