/*
 * Stores a tree of nodes as flat records that refer by index to shared tables of names, values and
 * paths, and turns such records back into live nodes. Records come from the add_* building calls,
 * from a dictionary read by set_bundled_scene, or from pack, which walks a live tree and keeps
 * what differs from the scenes it was made from. Instancing checks the indices, creates the nodes
 * in record order and then makes the connections. Under an edit state it also fills
 * node_path_cache, which find_node_by_path needs, so packing a tree with instanced or inherited
 * scenes relies on their states having been instanced that way. PackedScene wraps one SceneState
 * and adds the file name and the instanced notification.
 */
#include "scene/resources/packed_scene.h"

#include "core/config/project_settings.h"
#include "core/io/resource_loader.h"
#include "core/object/script_language.h"
#include "core/string/core_string_names.h"
#include "core/templates/set.h"
#include "scene/main/instance_placeholder.h"
#include "scene/main/scene_string_names.h"

// Sections: building; dictionary form and validation; instancing; packing; lookups; queries;
// PackedScene.

namespace {

// Metadata key for the list of property names that pack stores even when their value equals the
// default.
const char *const PINNED_PROPERTIES = "_edit_pinned_properties_";

// A node that comes with an owner of its own keeps it.
void _report_owner_kept(const Node *p_node) {
    // The macro prints an error when the condition holds, so the call reports and changes nothing
    // on the node.
    ERR_FAIL_COND(p_node->get_owner());
}

} // namespace

// -- Building -----------------------------------------------------------------------------------------

int SceneState::add_name(const StringName &p_name) {
    // Appends without looking for an equal entry, unlike PackState::intern_name. The returned
    // index is what the other building calls expect. records_checked can stay set: a longer table
    // cannot push an index that was in range out of it.
    names.push_back(p_name);
    return names.size() - 1;
}

// Works like add_name for the value table: no search for an equal value, and the index of the new
// entry is returned.
int SceneState::add_value(const Variant &p_value) {
    variants.push_back(p_value);
    return variants.size() - 1;
}

// The result is a node id rather than a plain index: the first path gives 0 | FLAG_ID_IS_PATH.
// Such an id can be passed as parent, owner or connection end, where _resolve_node_id sees the bit
// and looks the path up from the root.
int SceneState::add_node_path(const NodePath &p_path) {
    node_paths.push_back(p_path);
    return (node_paths.size() - 1) | FLAG_ID_IS_PATH;
}

// Apart from the child position, the arguments are taken as given and judged by _find_fault at the
// next instancing. That check wants the index of a parent or owner to be smaller than the node's
// own, so records have to be added parents first. Returns the new record's index, or -1 with
// nothing added when the position is refused.
int SceneState::add_node(int p_parent, int p_owner, int p_type, int p_name, int p_instance, int p_index) {
    // Cleared before the checks below, so a refused call also costs one more validation at the
    // next instancing.
    records_checked.clear();
    // The stored form keeps child positions up to MAX_CHILD_INDEX; a larger one would be lost.
    ERR_FAIL_COND_V_MSG(p_index < -1 || p_index > MAX_CHILD_INDEX, -1,
                        vformat("Child index %d is outside -1..%d.", p_index, int(MAX_CHILD_INDEX)));
    NodeData nd;
    nd.parent = p_parent;
    nd.owner = p_owner;
    nd.type = p_type;
    nd.name = p_name;
    nd.instance = p_instance;
    nd.index = p_index;
    nodes.push_back(nd);
    return nodes.size() - 1;
}

// The name and the value must be in their tables already. A bad index prints an error and leaves
// the record as it was. A second entry for the same property is not merged with the first.
void SceneState::add_node_property(int p_node, int p_name, int p_value) {
    records_checked.clear();
    ERR_FAIL_INDEX(p_node, nodes.size());
    ERR_FAIL_INDEX(p_name, names.size());
    ERR_FAIL_INDEX(p_value, variants.size());
    NodeData::Property prop;
    prop.name = p_name;
    prop.value = p_value;
    nodes.write[p_node].properties.push_back(prop);
}

// p_group is an index into the name table, so the group's name has to be added with add_name
// first.
void SceneState::add_node_group(int p_node, int p_group) {
    records_checked.clear();
    ERR_FAIL_INDEX(p_node, nodes.size());
    ERR_FAIL_INDEX(p_group, names.size());
    nodes.write[p_node].groups.push_back(p_group);
}

// Signal, method and bound values must exist already, while p_from and p_to are stored unchecked.
// Connections can therefore be added before their nodes; _find_fault judges both ends later
// against the full record count.
void SceneState::add_connection(int p_from, int p_to, int p_signal, int p_method, int p_flags,
                                const Vector<int> &p_binds) {
    records_checked.clear();
    ERR_FAIL_INDEX(p_signal, names.size());
    ERR_FAIL_INDEX(p_method, names.size());
    // The whole list is checked before anything is built, so one bad index means that no
    // connection is added.
    for (int i = 0; i < p_binds.size(); i++) {
        ERR_FAIL_INDEX(p_binds[i], variants.size());
    }
    ConnectionData c;
    c.from = p_from;
    c.to = p_to;
    c.signal = p_signal;
    c.method = p_method;
    c.flags = p_flags;
    c.binds = p_binds;
    connections.push_back(c);
}

// The path is relative to the scene root and is resolved at the end of instancing, where one that
// leads nowhere is passed over. _find_fault does not look at this list, so records_checked keeps
// its value.
void SceneState::add_editable_instance(const NodePath &p_path) {
    editable_instances.push_back(p_path);
}

// The scene has to be added as a value first. Only the index is checked here; instance fails later
// if the value at that index is not a PackedScene.
void SceneState::set_base_scene(int p_idx) {
    records_checked.clear();
    ERR_FAIL_INDEX(p_idx, variants.size());
    base_scene_idx = p_idx;
}

void SceneState::clear() {
    records_checked.clear();
    names.clear();
    variants.clear();
    nodes.clear();
    connections.clear();
    node_path_cache.clear();
    node_paths.clear();
    editable_instances.clear();
    // -1 stands for "no base scene"; 0 would be a real index, and it is the one pack gives to the
    // base.
    base_scene_idx = -1;
}

// -- Dictionary form and validation -----------------------------------------------------------------

bool SceneState::_is_node_id_valid(int p_id, int p_node_limit) const {
    // Sentinels such as -1 count as invalid here, so callers that allow them compare for them
    // first.
    if (p_id < 0) {
        return false;
    }
    if (p_id & FLAG_ID_IS_PATH) {
        // Only the index bits may be set beside the path bit.
        return (p_id & ~(FLAG_ID_IS_PATH | FLAG_MASK)) == 0 && (p_id & FLAG_MASK) < node_paths.size();
    }
    // A plain index must lie below the limit the caller gives. Parents and owners pass their own
    // record's index, so only earlier records qualify; connections pass the full count. With limit
    // 3, ids 0 to 2 pass and 3 is refused.
    return p_id < p_node_limit;
}

// Returns a text for the first fault it meets, or an empty string when the records hold. Base
// scene, nodes and connections are gone through in that order. instance and set_bundled_scene rely
// on it before they index the tables directly, so a new index field in a record needs its check
// here too.
String SceneState::_find_fault() const {
    const int name_count = names.size();
    const int value_count = variants.size();
    if (base_scene_idx != -1 && (base_scene_idx < 0 || base_scene_idx >= value_count)) {
        return "base scene index " + itos(base_scene_idx) + " outside the values";
    }
    for (int i = 0; i < nodes.size(); i++) {
        const NodeData &n = nodes[i];
        const String where = "node " + itos(i) + ": ";
        if (n.name < 0 || n.name >= name_count) {
            return where + "name index " + itos(n.name) + " outside the names";
        }
        // TYPE_INSTANCED is compared first because it is a marker and not a name index: such a
        // node is made by another scene, and this record holds no class for it.
        if (n.type != TYPE_INSTANCED && (n.type < 0 || n.type >= name_count)) {
            return where + "type index " + itos(n.type) + " outside the names";
        }
        if (n.instance != -1) {
            // An instance is a value index that may carry the placeholder bit; any other bit is
            // refused, since masking would silently turn it into a different index. With three
            // values, index 2 passes with or without the placeholder bit, and index 3 fails either
            // way.
            if (n.instance < 0 || (n.instance & ~(FLAG_INSTANCE_IS_PLACEHOLDER | FLAG_MASK)) ||
                (n.instance & FLAG_MASK) >= value_count) {
                return where + "instance " + itos(n.instance) + " outside the values";
            }
        }
        // Record 0 is the root, and instance takes it as such without further search. Both "no
        // parent" markers are accepted for it.
        if (i == 0) {
            if (n.parent != -1 && n.parent != PARENT_NOT_SAVED) {
                return where + "the root has a parent";
            }
        } else if (n.parent != PARENT_NOT_SAVED && n.parent != -1 && !_is_node_id_valid(n.parent, i)) {
            // -1 is refused by instancing with its own message; a parent must come earlier.
            return where + "parent " + itos(n.parent) + " is not an earlier node or a known path";
        }
        // Unlike a missing parent, a missing owner is legal for each record. For the root the
        // limit is 0, so no plain index can pass there.
        if (n.owner != -1 && n.owner != PARENT_NOT_SAVED && !_is_node_id_valid(n.owner, i)) {
            return where + "owner " + itos(n.owner) + " is not an earlier node or a known path";
        }
        // The same range add_node enforces, tested again because records read from a dictionary do
        // not go through that call.
        if (n.index < -1 || n.index > MAX_CHILD_INDEX) {
            return where + "child index " + itos(n.index) + " outside 0.." + itos(MAX_CHILD_INDEX);
        }
        for (int j = 0; j < n.properties.size(); j++) {
            if (n.properties[j].name < 0 || n.properties[j].name >= name_count) {
                return where + "property name index " + itos(n.properties[j].name) + " outside the names";
            }
            if (n.properties[j].value < 0 || n.properties[j].value >= value_count) {
                return where + "property value index " + itos(n.properties[j].value) + " outside the values";
            }
        }
        for (int j = 0; j < n.groups.size(); j++) {
            if (n.groups[j] < 0 || n.groups[j] >= name_count) {
                return where + "group index " + itos(n.groups[j]) + " outside the names";
            }
        }
    }
    for (int i = 0; i < connections.size(); i++) {
        const ConnectionData &c = connections[i];
        const String where = "connection " + itos(i) + ": ";
        // The limit is the whole record count rather than an earlier index, because connections
        // are made after the nodes exist and may point either way in the list.
        if (!_is_node_id_valid(c.from, nodes.size()) || !_is_node_id_valid(c.to, nodes.size())) {
            return where + "an end is not a node or a known path";
        }
        if (c.signal < 0 || c.signal >= name_count || c.method < 0 || c.method >= name_count) {
            return where + "signal or method index outside the names";
        }
        for (int j = 0; j < c.binds.size(); j++) {
            if (c.binds[j] < 0 || c.binds[j] >= value_count) {
                return where + "bound value index " + itos(c.binds[j]) + " outside the values";
            }
        }
    }
    return String();
}

// Reads the form get_bundled_scene writes. A refusal at any check returns before the members are
// assigned at the end, so a state that already held a scene keeps it. The field order in the loops
// below has to stay in step with the writer.
void SceneState::set_bundled_scene(const Dictionary &p_dictionary) {
    ERR_FAIL_COND(!p_dictionary.has("names"));
    ERR_FAIL_COND(!p_dictionary.has("variants"));
    ERR_FAIL_COND(!p_dictionary.has("node_count"));
    ERR_FAIL_COND(!p_dictionary.has("nodes"));
    ERR_FAIL_COND(!p_dictionary.has("conn_count"));
    ERR_FAIL_COND(!p_dictionary.has("conns"));

    // A dictionary without the key is read as version 1. Newer versions are refused, while older
    // ones go through the same decoding as the current one.
    int version = 1;
    if (p_dictionary.has("version")) {
        version = p_dictionary.get("version", Variant());
    }
    ERR_FAIL_COND_MSG(version > BUNDLE_FORMAT_VERSION, "Save format version too new.");

    const int node_count = p_dictionary.get("node_count", Variant());
    const PoolIntArray snodes = p_dictionary.get("nodes", Variant());
    ERR_FAIL_COND(node_count < 0);
    // Each record takes more than one integer, so a count larger than the stream cannot be true.
    // Testing it here keeps a wrong count from driving the resize of the node table.
    ERR_FAIL_COND(snodes.size() < node_count);
    const int conn_count = p_dictionary.get("conn_count", Variant());
    const PoolIntArray sconns = p_dictionary.get("conns", Variant());
    ERR_FAIL_COND(conn_count < 0);
    ERR_FAIL_COND(sconns.size() < conn_count);

    // Decoded into a scratch state and swapped in only when every record is whole and every index
    // is inside its table.
    Ref<SceneState> fresh;
    // An early return simply drops this Ref, and the half-filled state goes with it.
    fresh.instance();
    SceneState &s = *fresh.ptr();

    const PoolStringArray snames = p_dictionary.get("names", Variant());
    if (snames.size()) {
        PoolStringArray::Read r = snames.read();
        ERR_FAIL_COND(s.names.resize(snames.size()) != OK);
        for (int i = 0; i < snames.size(); i++) {
            s.names.write[i] = r[i];
        }
    } else {
        // An empty table keeps the names the state has, as it always did.
        s.names = names;
    }

    const Array svariants = p_dictionary.get("variants", Variant());
    // Values are taken over as they are. Whether one is really a scene or a path is found out
    // where a record uses it.
    ERR_FAIL_COND(s.variants.resize(svariants.size()) != OK);
    for (int i = 0; i < svariants.size(); i++) {
        s.variants.write[i] = svariants[i];
    }

    {
        PoolIntArray::Read r = snodes.read();
        const int total = snodes.size();
        int idx = 0;
        // Every field read is checked against what remains of the stream first.
        auto take = [&](int &r_value) {
            // Returning false leaves r_value and idx alone. The && chain of the caller then stops
            // at the first missing field, and the record is refused as a whole.
            if (idx >= total) {
                return false;
            }
            r_value = r[idx++];
            return true;
        };
        ERR_FAIL_COND(s.nodes.resize(node_count) != OK);
        for (int i = 0; i < node_count; i++) {
            NodeData &nd = s.nodes.write[i];
            int name_index = 0, prop_count = 0, group_count = 0;
            const bool ok = take(nd.parent) && take(nd.owner) && take(nd.type) && take(name_index) &&
                            take(nd.instance) && take(prop_count);
            ERR_FAIL_COND_MSG(!ok, "Node record " + itos(i) + " ends before its fields.");
            // One integer carries two fields: the name index in the low bits and the child
            // position plus one above them. A high part of 5 means position 4, and a high part of
            // 0 means -1, no stored position. The cast to unsigned makes the shift bring in zeros
            // when the top bit is set.
            nd.name = name_index & NAME_MASK;
            nd.index = int(uint32_t(name_index) >> NAME_INDEX_BITS) - 1;
            // A property takes two integers, name and value. Dividing what remains avoids the
            // overflow that doubling a huge count could cause: with 7 integers left, 3 properties
            // pass and 4 are refused. After this test the reads in the loop need no check of their
            // own.
            ERR_FAIL_COND_MSG(prop_count < 0 || prop_count > (total - idx) / 2,
                              "Node record " + itos(i) + " claims more properties than remain.");
            ERR_FAIL_COND(nd.properties.resize(prop_count) != OK);
            for (int j = 0; j < prop_count; j++) {
                nd.properties.write[j].name = r[idx++];
                nd.properties.write[j].value = r[idx++];
            }
            // A group takes one integer, so the count is compared with the remainder directly. A
            // stream that stops before the group count is refused by the same test.
            ERR_FAIL_COND_MSG(!take(group_count) || group_count < 0 || group_count > total - idx,
                              "Node record " + itos(i) + " claims more groups than remain.");
            ERR_FAIL_COND(nd.groups.resize(group_count) != OK);
            for (int j = 0; j < group_count; j++) {
                nd.groups.write[j] = r[idx++];
            }
        }
    }

    {
        PoolIntArray::Read r = sconns.read();
        const int total = sconns.size();
        int idx = 0;
        ERR_FAIL_COND(s.connections.resize(conn_count) != OK);
        for (int i = 0; i < conn_count; i++) {
            ConnectionData &c = s.connections.write[i];
            // Six fixed fields precede the bound values. Testing for them together lets the six
            // reads below go on unchecked.
            ERR_FAIL_COND_MSG(total - idx < 6, "Connection record " + itos(i) + " ends before its fields.");
            c.from = r[idx++];
            c.to = r[idx++];
            c.signal = r[idx++];
            c.method = r[idx++];
            c.flags = r[idx++];
            const int bind_count = r[idx++];
            // The count is compared with what is left after the fixed fields, before the resize
            // and the reads that depend on it.
            ERR_FAIL_COND_MSG(bind_count < 0 || bind_count > total - idx,
                              "Connection record " + itos(i) + " claims more bound values than remain.");
            ERR_FAIL_COND(c.binds.resize(bind_count) != OK);
            for (int j = 0; j < bind_count; j++) {
                c.binds.write[j] = r[idx++];
            }
        }
    }

    Array npaths;
    // The paths are optional: without the key the table stays empty, and a record that refers to a
    // path is then refused by _find_fault.
    if (p_dictionary.has("node_paths")) {
        npaths = p_dictionary.get("node_paths", Variant());
    }
    for (int i = 0; i < npaths.size(); i++) {
        s.node_paths.push_back(npaths[i]);
    }

    Array ei;
    if (p_dictionary.has("editable_instances")) {
        ei = p_dictionary.get("editable_instances", Variant());
    }
    // A dictionary without "base_scene" leaves the index this state already has, and the index is
    // then judged against the newly read values.
    s.base_scene_idx = base_scene_idx;
    if (p_dictionary.has("base_scene")) {
        s.base_scene_idx = p_dictionary.get("base_scene", Variant());
    }
    for (int i = 0; i < ei.size(); i++) {
        s.editable_instances.push_back(ei[i]);
    }

    // Called on the scratch state, so the indices are measured against the tables that came with
    // them.
    const String fault = s._find_fault();
    ERR_FAIL_COND_MSG(!fault.empty(), "Invalid scene data: " + fault + ".");

    names = s.names;
    variants = s.variants;
    nodes = s.nodes;
    connections = s.connections;
    node_paths = s.node_paths;
    editable_instances = s.editable_instances;
    base_scene_idx = s.base_scene_idx;
    records_checked.set(); // checked above
}

// Writes each record as a run of integers in the order set_bundled_scene reads them. A root with
// one property and no groups takes 9: parent, owner, type, name with position, instance, the count
// 1, the property's name and value, and the group count 0. A failed allocation returns an empty
// dictionary.
Dictionary SceneState::get_bundled_scene() const {
    PoolStringArray rnames;
    ERR_FAIL_COND_V(rnames.resize(names.size()) != OK, Dictionary());
    if (names.size()) {
        PoolStringArray::Write w = rnames.write();
        for (int i = 0; i < names.size(); i++) {
            // Names are written as text and become StringName again on reading, so the saved form
            // carries no name identities.
            w[i] = names[i];
        }
    }

    Dictionary d;
    d["names"] = rnames;
    Array rvariants;
    ERR_FAIL_COND_V(rvariants.resize(variants.size()) != OK, Dictionary());
    for (int i = 0; i < variants.size(); i++) {
        rvariants[i] = variants[i];
    }
    d["variants"] = rvariants;

    // Record lengths vary with their properties and groups, so the integers are gathered first and
    // copied into the pool array once the total is known.
    Vector<int> rnodes;
    d["node_count"] = nodes.size();
    for (int i = 0; i < nodes.size(); i++) {
        const NodeData &nd = nodes[i];
        rnodes.push_back(nd.parent);
        rnodes.push_back(nd.owner);
        rnodes.push_back(nd.type);
        uint32_t name_index = nd.name;
        // The building calls refuse larger indices; what is stored always fits.
        if (nd.index >= -1 && nd.index <= MAX_CHILD_INDEX) {
            // The position is shifted by one so that -1 becomes 0 and leaves the name index
            // unchanged. Position 4 is written as 5 << NAME_INDEX_BITS; the reader subtracts the
            // one again.
            name_index |= uint32_t(nd.index + 1) << NAME_INDEX_BITS;
        }
        rnodes.push_back(int(name_index));
        rnodes.push_back(nd.instance);
        rnodes.push_back(nd.properties.size());
        for (int j = 0; j < nd.properties.size(); j++) {
            rnodes.push_back(nd.properties[j].name);
            rnodes.push_back(nd.properties[j].value);
        }
        rnodes.push_back(nd.groups.size());
        for (int j = 0; j < nd.groups.size(); j++) {
            rnodes.push_back(nd.groups[j]);
        }
    }
    PoolIntArray pnodes;
    ERR_FAIL_COND_V(pnodes.resize(rnodes.size()) != OK, Dictionary());
    if (rnodes.size()) {
        PoolIntArray::Write w = pnodes.write();
        for (int i = 0; i < rnodes.size(); i++) {
            w[i] = rnodes[i];
        }
    }
    d["nodes"] = pnodes;

    Vector<int> rconns;
    d["conn_count"] = connections.size();
    for (int i = 0; i < connections.size(); i++) {
        const ConnectionData &c = connections[i];
        // Six fixed integers, the last being the bind count, then the binds. The reader's test for
        // six remaining integers depends on this layout.
        rconns.push_back(c.from);
        rconns.push_back(c.to);
        rconns.push_back(c.signal);
        rconns.push_back(c.method);
        rconns.push_back(c.flags);
        rconns.push_back(c.binds.size());
        for (int j = 0; j < c.binds.size(); j++) {
            rconns.push_back(c.binds[j]);
        }
    }
    PoolIntArray pconns;
    ERR_FAIL_COND_V(pconns.resize(rconns.size()) != OK, Dictionary());
    if (rconns.size()) {
        PoolIntArray::Write w = pconns.write();
        for (int i = 0; i < rconns.size(); i++) {
            w[i] = rconns[i];
        }
    }
    d["conns"] = pconns;

    Array rnode_paths;
    for (int i = 0; i < node_paths.size(); i++) {
        ERR_FAIL_COND_V(rnode_paths.push_back(node_paths[i]) != OK, Dictionary());
    }
    d["node_paths"] = rnode_paths;

    Array reditable;
    for (int i = 0; i < editable_instances.size(); i++) {
        ERR_FAIL_COND_V(reditable.push_back(editable_instances[i]) != OK, Dictionary());
    }
    d["editable_instances"] = reditable;

    // The key is left out when there is no base, so a reader has to treat it as optional.
    if (base_scene_idx >= 0) {
        d["base_scene"] = base_scene_idx;
    }
    d["version"] = BUNDLE_FORMAT_VERSION;
    return d;
}

// -- Instancing -------------------------------------------------------------------------------------

// The children one instancing placed, by parent and name. Text scenes name every parent by its
// path from the root; finding each name among its siblings one by one made wide scenes
// quadratic. A path this cannot follow (a "..", sub-names, a node a sub-scene made) is looked up
// the usual way.
struct SceneState::PlacedChildren {
    // Names are unique only among siblings, so the parent's address has to be part of the key.
    struct Key {
        const Node *parent = nullptr;
        StringName name;
        bool operator==(const Key &p_other) const { return parent == p_other.parent && name == p_other.name; }
    };
    struct KeyHasher {
        // Equal keys hash alike because both inputs, the name's hash and the parent's address, are
        // the ones operator== compares. The address is only meaningful during this run, which is
        // as long as the table lives.
        static uint32_t hash(const Key &p_key) {
            return hash_djb2_one_32(p_key.name.hash(), hash_one_uint64(uint64_t(uintptr_t(p_key.parent))));
        }
    };
    HashMap<Key, Node *, KeyHasher> children;

    // Called for nodes this instancing adds to a parent and for nodes of sub-scenes found by name.
    // The name is read back from the node, so the key holds the name the node really has at that
    // moment.
    void add(const Node *p_parent, Node *p_child) {
        Key key;
        key.parent = p_parent;
        key.name = p_child->get_name();
        // Siblings are looked up first in child order: an earlier one of the same name stays.
        if (!children.has(key)) {
            children.set(key, p_child);
        }
    }

    // Follows the path one name at a time from p_root. For "./Panel/Label" the dot is skipped,
    // (root, Panel) gives the panel and (panel, Label) the label, without scanning siblings. The
    // first name that cannot be confirmed hands the whole path to get_node_or_null, so a miss here
    // does not mean that the node is absent.
    Node *find(Node *p_root, const NodePath &p_path) const {
        const StringName &dot = SceneStringNames::get_singleton()->dot;
        // Absolute paths, paths with sub-names and empty ones do not fit the walk, which knows
        // only child names below the root.
        if (p_path.is_absolute() || p_path.get_subname_count() || !p_path.get_name_count()) {
            return p_root->get_node_or_null(p_path);
        }
        Node *current = p_root;
        Key key;
        for (int i = 0; i < p_path.get_name_count(); i++) {
            key.name = p_path.get_name(i);
            if (key.name == dot) {
                continue;
            }
            // The lookup needs the pair, since two different parents may each have a child of this
            // name.
            key.parent = current;
            Node *const *found = children.getptr(key);
            // Checked, since nodes may be renamed or moved while the scene is set up.
            if (!found || (*found)->get_parent() != current || (*found)->get_name() != key.name) {
                return p_root->get_node_or_null(p_path);
            }
            current = *found;
        }
        return current;
    }
};

Node *SceneState::_resolve_node_id(int p_id, Node *p_root, const Vector<Node *> &p_created,
                                   const PlacedChildren &p_placed) const {
    // The path form needs a root to start from, and without one the answer is null. The index form
    // can give null as well, when that record produced no node. Callers have to sort out -1 and
    // PARENT_NOT_SAVED before the call, because their bits would be read as an id.
    if (p_id & FLAG_ID_IS_PATH) {
        return p_root ? p_placed.find(p_root, node_paths[p_id & FLAG_MASK]) : nullptr;
    }
    return p_created[p_id & FLAG_MASK];
}

// Returns the pinned property names that the node can still store and drops the others. The
// metadata entry is removed once no name is left, so it does not end up in the saved scene. A node
// without the entry gives an empty array.
Array SceneState::trim_pinned_properties(Node *p_node) {
    if (!p_node->has_meta(PINNED_PROPERTIES)) {
        return Array();
    }
    Array pinned = p_node->get_meta(PINNED_PROPERTIES);
    // Leaves before the property list is built, which is the costly part of this function.
    if (pinned.empty()) {
        return pinned;
    }
    List<PropertyInfo> props;
    p_node->get_property_list(&props);
    Set<StringName> storable;
    for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
        if (E->get().usage & PROPERTY_USAGE_STORAGE) {
            storable.insert(E->get().name);
        }
    }
    // The index moves on only when an entry stays. With names a, b, c and b not storable, removing
    // position 1 brings c to position 1, and c is tested next; a plain i++ would skip it.
    for (int i = 0; i < pinned.size();) {
        if (storable.has(pinned[i])) {
            i++;
        } else {
            pinned.remove(i);
        }
    }
    if (pinned.empty()) {
        p_node->remove_meta(PINNED_PROPERTIES);
    }
    return pinned;
}

// Builds the nodes in record order and returns the root, which then belongs to the caller, or null
// after a failure. Each node is created or found, given its properties and groups, placed under
// its parent and linked to its owner. What needs the finished tree comes afterwards: local
// resources, connections and editable instances.
Node *SceneState::instance(GenEditState p_edit_state) const {
    const int nc = nodes.size();
    ERR_FAIL_COND_V(nc == 0, nullptr);

    // The building calls take indices unchecked; nothing below reads outside a table.
    if (!records_checked.is_set()) {
        // The scan runs again after a building call that cleared the flag. A state instanced many
        // times without changes is scanned once.
        const String fault = _find_fault();
        ERR_FAIL_COND_V_MSG(!fault.empty(), nullptr, "Invalid scene: " + fault + ".");
        records_checked.set();
    }

    // Scenes that instance themselves, directly or through others, would recurse without end.
    static thread_local int instance_depth = 0;
    // The counter belongs to the thread, so scenes instanced at the same time on different threads
    // do not add up. Only nesting counts, not the number of scenes instanced one after another.
    ERR_FAIL_COND_V_MSG(instance_depth >= MAX_INSTANCE_DEPTH, nullptr,
                        "Scenes instance each other deeper than " + itos(MAX_INSTANCE_DEPTH) + " levels.");
    // Counting in a destructor keeps the depth right on each of the many error returns below. A
    // missed decrement would use up the limit for later calls on this thread.
    struct DepthGuard {
        DepthGuard() { instance_depth++; }
        ~DepthGuard() { instance_depth--; }
    } depth_guard;

    // The cache is filled on the first instancing under an edit state and reused after that. Game
    // instances skip the cost, so find_node_by_path reports an error on a state that was only used
    // in them.
    const bool build_cache = p_edit_state != GEN_EDIT_STATE_DISABLED && node_path_cache.empty();
    // Sub-scenes and the base scene of a game instance are game instances; under an edit state
    // they are instances an editor shows inside this scene, and their roots remember their state.
    auto instance_sub_scene = [p_edit_state](const Ref<PackedScene> &p_scene) -> Node * {
        return p_edit_state == GEN_EDIT_STATE_DISABLED ? p_scene->instance(PackedScene::GEN_EDIT_STATE_DISABLED)
                                                       : p_scene->_instance_for_edit();
    };

    // Indexed by record number. An entry stays null when its record produced no node, and
    // _resolve_node_id passes that null on to the records that refer to it.
    Vector<Node *> created;
    ERR_FAIL_COND_V(created.resize(nc) != OK, nullptr);
    for (int i = 0; i < nc; i++) {
        created.write[i] = nullptr;
    }
    // Nodes created here that have no parent yet. The root is not among them, and a node leaves
    // the list just before it is added to its parent, so freeing both the list and the root's tree
    // frees no node twice.
    List<Node *> stray;
    PlacedChildren placed;
    // Maps each local-to-scene resource to the one this instance uses. If two nodes share such a
    // resource, the first one enters the mapping and the second finds it, so they still share a
    // single resource in the new tree.
    Resource::RemapCache resources_local_to_scene;
    Node *root = nullptr;

    // A failure part way frees what was made: the root's tree and the strays.
    auto fail = [&]() -> Node * {
        // Called as the return value of the error macros, so the cleanup runs when a check fails
        // and not before.
        for (List<Node *>::Element *E = stray.front(); E; E = E->next()) {
            memdelete(E->get());
        }
        if (root) {
            memdelete(root);
        }
        return nullptr;
    };

    for (int i = 0; i < nc; i++) {
        const NodeData &n = nodes[i];
        const StringName node_name = names[n.name];
        const bool parent_none = n.parent == -1 || n.parent == PARENT_NOT_SAVED;

        Node *parent = nullptr;
        if (i > 0) {
            ERR_FAIL_COND_V_MSG(parent_none, fail(),
                                vformat("Invalid scene: node %s does not specify its parent node.", node_name));
            // May be null when the parent's record made no node or its path leads nowhere. The
            // node is then still built, stays in the stray list and is freed near the end.
            parent = _resolve_node_id(n.parent, root, created, placed);
        } else {
            // The opposite rule to the one for later records: the root must have no parent, since
            // nothing exists yet that it could be resolved against.
            ERR_FAIL_COND_V_MSG(!parent_none, fail(),
                                vformat("Invalid scene: root node %s cannot specify a parent node.", node_name));
            ERR_FAIL_COND_V_MSG(
                n.type == TYPE_INSTANCED && base_scene_idx < 0, fail(),
                vformat("Invalid scene: root node %s in an instance, but there's no base scene.", node_name));
        }

        Node *node = nullptr;
        // Tested before the record's own instance and type: with a base scene the root comes from
        // there. Later records of type TYPE_INSTANCED then find their nodes among the children
        // that base has made.
        if (i == 0 && base_scene_idx >= 0) {
            Ref<PackedScene> sdata(variants[base_scene_idx]);
            ERR_FAIL_COND_V(!sdata.is_valid(), fail());
            node = instance_sub_scene(sdata);
            ERR_FAIL_COND_V(!node, fail());
            if (p_edit_state != GEN_EDIT_STATE_DISABLED) {
                // The root inherits the base scene rather than being an instance of it.
                node->set_scene_instance_state(Ref<SceneState>());
                // collect_node_scene_states asks the packed root for its inherited state and nodes
                // further down for their instance state. Storing this under the wrong one would
                // make pack treat the base scene's values as changes.
                node->set_scene_inherited_state(sdata->get_state());
            }
        } else if (n.instance >= 0) {
            // The same index field has two meanings: with the placeholder bit the value is a scene
            // path kept as text, without it the value is the scene itself.
            const Variant &value = variants[n.instance & FLAG_MASK];
            if (n.instance & FLAG_INSTANCE_IS_PLACEHOLDER) {
                InstancePlaceholder *ip = memnew(InstancePlaceholder);
                ip->set_instance_path(value.operator String());
                node = ip;
                node->set_scene_instance_load_placeholder(true);
            } else {
                Ref<PackedScene> sdata(value);
                ERR_FAIL_COND_V(!sdata.is_valid(), fail());
                node = instance_sub_scene(sdata);
                // A sub-scene that cannot be built fails the whole instancing, unlike an unknown
                // class further down, which gets a placeholder node.
                ERR_FAIL_COND_V(!node, fail());
            }
        } else if (n.type == TYPE_INSTANCED) {
            // The node already exists, made by an instanced or base scene, so the record only
            // carries changes to it. It is found by name among the parent's children. If that
            // scene no longer has such a child, node stays null and the record is skipped.
            if (parent) {
                for (int j = 0; j < parent->get_child_count(); j++) {
                    if (parent->get_child(j)->get_name() == node_name) {
                        node = parent->get_child(j);
                        // Registered so that paths of later records can run through this node
                        // without falling back to the slow lookup.
                        placed.add(parent, node);
                        break;
                    }
                }
            }
        } else {
            const StringName type = names[n.type];
            Object *obj =
                ClassDB::class_exists(type) && ClassDB::can_instance(type) ? ClassDB::instance(type) : nullptr;
            node = Object::cast_to<Node>(obj);
            if (!node) {
                // The class exists but is not a Node, so the object is of no use here. A plain
                // object is deleted by hand; deleting a Reference that way would bypass its count.
                if (obj && !Object::cast_to<Reference>(obj)) {
                    memdelete(obj);
                } else if (obj) {
                    // A Reference frees itself with its last holder.
                    Ref<Reference> drop(Object::cast_to<Reference>(obj));
                }
                WARN_PRINT(vformat("Node %s of type %s cannot be created. A placeholder will be created instead.",
                                   node_name, type));
                // The test reads the parent as a node index: a path parent gives a plain Node.
                Node *base = !parent_none && !(n.parent & FLAG_ID_IS_PATH) ? created[n.parent & FLAG_MASK] : nullptr;
                const char *placeholder_class = "Node";
                // The placeholder takes the parent's broad kind: an unknown type under a Control
                // becomes a Control. Without a usable base, or with one of another kind, it stays
                // a plain Node. Children and properties of the record are still processed on it.
                if (base && base->is_class("Spatial")) {
                    placeholder_class = "Spatial";
                } else if (base && base->is_class("Control")) {
                    placeholder_class = "Control";
                } else if (base && base->is_class("Node2D")) {
                    placeholder_class = "Node2D";
                }
                node = ClassDB::class_exists(placeholder_class) && ClassDB::can_instance(placeholder_class)
                           ? Object::cast_to<Node>(ClassDB::instance(placeholder_class))
                           : nullptr;
                // Last resort, so that node is not null after this branch whatever the class
                // database can create.
                if (!node) {
                    node = memnew(Node);
                }
            }
        }

        // Reached when an instanced node was not found. created[i] remains null, so children
        // naming this record by index get no parent and are freed with the strays.
        if (!node) {
            continue;
        }
        if (i == 0) {
            root = node;
        }
        // Until it has a parent the node belongs to nobody: keep it where a failure frees it.
        const bool placed_later = node != root && !node->get_parent();
        if (placed_later) {
            // Nodes found inside a sub-scene have a parent and are freed with it, so they must not
            // be listed here.
            stray.push_back(node);
        }

        // Properties are set before the node is added to its parent, and in stored order, so a
        // script stored ahead of its own properties is in place when they are set.
        for (int j = 0; j < n.properties.size(); j++) {
            const StringName prop_name = names[n.properties[j].name];
            if (prop_name == CoreStringNames::get_singleton()->script) {
                // The script's own property values survive the change of script.
                struct Saved {
                    StringName name;
                    Variant value;
                };
                // Matters for a node whose sub-scene or base gave it a script already: setting
                // another script makes a new script instance, and values held by the old one would
                // be gone.
                List<Saved> saved;
                if (ScriptInstance *si = node->get_script_instance()) {
                    List<PropertyInfo> plist;
                    si->get_property_list(&plist);
                    for (const List<PropertyInfo>::Element *E = plist.front(); E; E = E->next()) {
                        Variant v;
                        if (si->get(E->get().name, v)) {
                            saved.push_back({E->get().name, v});
                        }
                    }
                }
                node->set(prop_name, variants[n.properties[j].value]);
                for (const List<Saved>::Element *E = saved.front(); E; E = E->next()) {
                    node->set(E->get().name, E->get().value);
                }
                // The script itself skips the local-resource handling below.
                continue;
            }

            Variant value = variants[n.properties[j].value];
            if (value.get_type() == Variant::OBJECT) {
                Ref<Resource> res(value);
                if (res.is_valid() && res->is_local_to_scene()) {
                    // A resource met before in this instancing is replaced by the one chosen then.
                    // Without this lookup each use would get a copy of its own and sharing between
                    // nodes would be lost.
                    Map<Ref<Resource>, Ref<Resource>>::Element *E = resources_local_to_scene.find(res);
                    if (E) {
                        value = Variant(E->get().ptr());
                    } else {
                        // The root owns the local resources of the scene. While the root itself is
                        // being set up, it serves as its own base.
                        Node *base = i == 0 ? node : root;
                        // In the two main edit states the resource itself stays in use, so changes
                        // made to it reach the resource that is saved. In other states each
                        // instance gets a duplicate, and changing one instance leaves the others
                        // alone.
                        if (p_edit_state == GEN_EDIT_STATE_MAIN || p_edit_state == GEN_EDIT_STATE_MAIN_INHERITED) {
                            res->attach_local_scene(base, resources_local_to_scene);
                            resources_local_to_scene[res] = res;
                        } else {
                            Ref<Resource> local_dupe = res->duplicate_for_local_scene(base, resources_local_to_scene);
                            resources_local_to_scene[res] = local_dupe;
                            value = Variant(local_dupe.ptr());
                        }
                    }
                }
            } else if (p_edit_state == GEN_EDIT_STATE_INSTANCE) {
                // Arrays and dictionaries are shared by reference. The deep copy keeps an edit on
                // the instance from reaching into this state's value table, which would change the
                // default the instance is later compared with.
                value = value.duplicate(true);
            }
            node->set(prop_name, value);
        }

        for (int j = 0; j < n.groups.size(); j++) {
            // The second argument marks the group as persistent. _pack_node_recursive skips groups
            // without that mark, so they would be lost at the next save.
            node->add_to_group(names[n.groups[j]], true);
        }

        // Only nodes this record made need a place and a name. One found in a sub-scene already
        // has both, and adding it again would give it a second parent. The root takes the name but
        // no parent.
        if (n.instance >= 0 || n.type != TYPE_INSTANCED || i == 0) {
            if (i > 0) {
                if (parent) {
                    if (placed_later) {
                        // Taken off the list first: from the next call on, the parent frees the
                        // node.
                        stray.erase(node);
                    }
                    parent->_add_child_nocheck(node, node_name);
                    // The node was just appended, so it moves only if it belongs further forward.
                    // With 5 children, index 2 is moved while index 4 is already in place, and a
                    // position past the end leaves the node last. An index of -1 means the order
                    // of the records decides.
                    if (n.index >= 0 && n.index < parent->get_child_count() - 1) {
                        parent->move_child(node, n.index);
                    }
                    placed.add(parent, node);
                }
            } else {
                // Written straight to the field because the root has no siblings here to be
                // checked against.
                node->data.name = node_name;
            }
        }

        if (n.owner >= 0 && n.owner != PARENT_NOT_SAVED) {
            Node *owner = _resolve_node_id(n.owner, root, created, placed);
            // Owner links are only kept to ancestors: the owned lists are undone as nodes leave.
            if (owner && owner != node && owner->is_a_parent_of(node)) {
                // Sets both sides of the link: the node's owner and its entry in the owner's list,
                // whose element is kept in OW so that it can be taken out again without a search.
                // A node from a sub-scene usually has its owner already and is not changed.
                if (!node->data.owner) {
                    node->data.owner = owner;
                    node->data.OW = owner->data.owned.push_back(node);
                    node->on_owner_changed();
                } else if (node->data.owner != owner) {
                    _report_owner_kept(node);
                }
                // Registered only under the owner this record names, and after the link is set,
                // since the registration is made with the owner.
                if (node->data.owner == owner && node->is_unique_name_in_owner()) {
                    node->_acquire_unique_name_in_owner();
                }
            }
        }

        // The pinned list is of use only to the scene open as the main one. Instances drop it, so
        // that pins of a sub-scene do not show up as pins of the scene around it.
        if (p_edit_state == GEN_EDIT_STATE_MAIN) {
            (void)trim_pinned_properties(node);
        } else if (node->has_meta(PINNED_PROPERTIES)) {
            node->remove_meta(PINNED_PROPERTIES);
        }

        created.write[i] = node;
        if (build_cache && root) {
            // Maps the path from the root to the record index. find_node_by_path uses it to match
            // live nodes with records when a tree is packed.
            node_path_cache[root->get_path_to(node)] = i;
        }
    }

    if (!root) {
        // The root record itself was not made (an instanced root with nothing behind it).
        return fail();
    }

    // Run after the node loop, so a resource's setup sees the nodes with their properties set. The
    // map holds a shared resource once, so it is set up once.
    for (Map<Ref<Resource>, Ref<Resource>>::Element *E = resources_local_to_scene.front(); E; E = E->next()) {
        E->get()->setup_local_to_scene();
    }

    // Connections wait until the nodes are done because either end may be a later record. An end
    // that no longer resolves drops that connection and leaves the rest. CONNECT_PERSIST is added
    // to the flags, since _parse_connections stores only connections that carry it.
    for (int i = 0; i < connections.size(); i++) {
        const ConnectionData &c = connections[i];
        Node *cfrom = _resolve_node_id(c.from, root, created, placed);
        Node *cto = _resolve_node_id(c.to, root, created, placed);
        if (!cfrom || !cto) {
            continue;
        }
        Vector<Variant> binds;
        ERR_CONTINUE(binds.resize(c.binds.size()) != OK);
        for (int j = 0; j < c.binds.size(); j++) {
            binds.write[j] = variants[c.binds[j]];
        }
        (void)cfrom->connect(names[c.signal], cto, names[c.method], binds, c.flags | Object::CONNECT_PERSIST);
    }

    // Nodes whose parent no longer resolves, with whatever was placed under them.
    while (stray.size()) {
        // Done after the connections because created still points to these nodes, and a connection
        // may name one of them by index. Freed earlier, that index would lead to deleted memory.
        memdelete(stray.front()->get());
        stray.pop_front();
    }

    for (int i = 0; i < editable_instances.size(); i++) {
        // Resolved at the end, when the instances and what was placed inside them are in the tree.
        // A path without a node is ignored, since the sub-scene may have changed.
        Node *ei = root->get_node_or_null(editable_instances[i]);
        if (ei) {
            // Only nodes below the root qualify; the root itself is not an instance within its own
            // scene.
            ERR_CONTINUE(!root->is_a_parent_of(ei));
            ei->set_editable_instance(true);
        }
    }

    return root;
}

// -- Packing ----------------------------------------------------------------------------------------

namespace {

// Signals are walked by id, then in the order of their text, so the file does not depend on name
// identities.
struct SignalOrder {
    bool operator()(const MethodInfo &p_a, const MethodInfo &p_b) const {
        // The id comes first, and the text decides between signals that share one.
        if (p_a.id != p_b.id) {
            return p_a.id < p_b.id;
        }
        return String(p_a.name) < String(p_b.name);
    }
};

// The connections of one signal: by target object id, then by method text (the name's identity
// is an address, which a file must not depend on).
struct ConnectionOrder {
    bool operator()(const Object::ConnectionRecord *p_a, const Object::ConnectionRecord *p_b) const {
        // A connection without a target counts as id 0, so the comparison does not read through a
        // null pointer.
        const ObjectID a = p_a->target ? p_a->target->get_instance_id() : ObjectID(0);
        const ObjectID b = p_b->target ? p_b->target->get_instance_id() : ObjectID(0);
        if (a != b) {
            return a < b;
        }
        return String(p_a->method) < String(p_b->method);
    }
};

// A state whose base chain loops (a scene inheriting itself through set_bundled_scene) would walk
// for ever; no real chain comes near this.
constexpr int MAX_BASE_CHAIN = 1024;

} // namespace

// Appends the states in p_state's inheritance chain that contain p_path, and returns whether there
// was one. With a scene D based on B, both holding the node, r_list receives B and then D. Each
// state needs its path cache built, as find_node_by_path demands. A chain that is too long returns
// false and leaves r_list as it was.
bool collect_base_state_chain(const Ref<SceneState> &p_state, const NodePath &p_path, Vector<StateNodeIndex> &r_list) {
    if (p_state.is_null()) {
        return false;
    }
    Vector<StateNodeIndex> found;
    int depth = 0;
    for (Ref<SceneState> st = p_state; st.is_valid(); st = st->get_base_scene_state()) {
        ERR_FAIL_COND_V_MSG(++depth > MAX_BASE_CHAIN, false, "Scene inheritance loops or nests too deep.");
        const int idx = st->find_node_by_path(p_path);
        if (idx >= 0) {
            StateNodeIndex sni;
            sni.state = st;
            sni.node = idx;
            found.push_back(sni);
        }
    }
    // Base-most first: the list is reversed once more by the caller.
    for (int i = found.size() - 1; i >= 0; i--) {
        r_list.push_back(found[i]);
    }
    return !found.empty();
}

// Lists the scenes that already describe p_node, outermost first. Take the root of an instance of
// S, based on T, inside an owner that inherits Q, where Q holds the node too: the walk gathers T,
// S, Q and the reversal gives Q, S, T. The first state with a value is then the one that counts.
// r_added_by_owner turns false when the owner's base scene already has the node.
Vector<StateNodeIndex> collect_node_scene_states(Node *p_node, Node *p_owner, bool *r_added_by_owner) {
    if (r_added_by_owner) {
        *r_added_by_owner = true;
    }
    Vector<StateNodeIndex> gathered;
    if (!p_node) {
        return gathered;
    }
    // Goes from the node through its owners. The walk ends at p_owner, for which the inherited
    // state is asked: its own instance state would describe the scene being packed rather than its
    // base.
    for (Node *n = p_node; n; n = n->get_owner()) {
        if (n == p_owner) {
            if (collect_base_state_chain(n->get_scene_inherited_state(), n->get_path_to(p_node), gathered) &&
                r_added_by_owner) {
                *r_added_by_owner = false;
            }
            break;
        }
        // A file name marks the root of an instanced scene; owners without one have no state of
        // their own to ask.
        if (!n->get_filename().empty()) {
            (void)collect_base_state_chain(n->get_scene_instance_state(), n->get_path_to(p_node), gathered);
        }
    }
    Vector<StateNodeIndex> result;
    ERR_FAIL_COND_V(result.resize(gathered.size()) != OK, Vector<StateNodeIndex>());
    for (int i = 0; i < gathered.size(); i++) {
        result.write[i] = gathered[gathered.size() - 1 - i];
    }
    return result;
}

// The working tables of one packing run.
struct SceneState::PackState {
    // The map finds the index of a name fast, and the names vector gives the name for an index.
    // Both grow together, so the map's size before an insert equals the next free index in the
    // vector.
    Map<StringName, int> name_map;
    // Equal values share one table entry, so a value used by many nodes is stored once. The
    // comparator decides what is equal.
    HashMap<Variant, int, VariantHasher, VariantComparator> variant_map;
    // The two tables in index order, filled as entries are first met.
    Vector<StringName> names;
    Vector<Variant> values;
    // Holds the record index of nodes that were saved. Nodes that are referred to but have no
    // record get an entry in nodepath_map instead, and pack turns those into paths at the end.
    Map<Node *, int> node_map;
    Map<Node *, int> nodepath_map;
    // One untouched object per class met, for the defaults the class database does not list (the
    // object's own "script" and "__meta__"); freed at the end of the run.
    Map<StringName, Object *> class_objects;
    // The names each of those objects lists: only these are read from it, since reading a dynamic
    // name it lacks ("anims/walk" of a fresh player) reports an error and has no default anyway.
    Map<StringName, Set<StringName>> class_property_names;

    // The first new name gets 0, the next new one 1, and asking again for the first gives 0
    // without adding anything. The size has to be read before the insert.
    int intern_name(const StringName &p_name) {
        Map<StringName, int>::Element *E = name_map.find(p_name);
        if (E) {
            return E->get();
        }
        const int idx = name_map.size();
        name_map.insert(p_name, idx);
        names.push_back(p_name);
        return idx;
    }
    int intern_value(const Variant &p_value) {
        if (const int *found = variant_map.getptr(p_value)) {
            return *found;
        }
        const int idx = variant_map.size();
        variant_map.set(p_value, idx);
        values.push_back(p_value);
        return idx;
    }
    // Hands out only the number. The path is worked out in pack, after the walk, and callers add
    // FLAG_ID_IS_PATH to make the number a node id.
    int intern_path(Node *p_node) {
        Map<Node *, int>::Element *E = nodepath_map.find(p_node);
        if (E) {
            return E->get();
        }
        const int idx = nodepath_map.size();
        nodepath_map[p_node] = idx;
        return idx;
    }
    ~PackState() {
        for (Map<StringName, Object *>::Element *E = class_objects.front(); E; E = E->next()) {
            // An entry may be null for a class that could not be created. References are left out
            // because they are not freed with memdelete.
            if (E->get() && !Object::cast_to<Reference>(E->get())) {
                memdelete(E->get());
            }
        }
    }
};

// Decides whether a value is worth storing. Floats are compared in single precision with a
// tolerance of a hundred-thousandth of the value, and at least 0.00001: 1000.005 against 1000.0 is
// within 0.01 and counts as equal, while 0.001 against 0.0 differs. Other types are compared in
// depth.
bool SceneState::values_differ(const Variant &p_value, const Variant &p_default) {
    if (p_value.get_type() == Variant::REAL && p_default.get_type() == Variant::REAL) {
        const float a = p_value;
        const float b = p_default;
        if (a != a) {
            return true; // NaN differs from everything
        }
        const float tolerance = MAX(0.00001f, ABS(a) * 0.00001f);
        // The exact comparison comes first because two equal infinities give NaN when subtracted,
        // and the tolerance test alone would call them different.
        return !(a == b || ABS(a - b) < tolerance);
    }
    const bool value_null_object = p_value.get_type() == Variant::OBJECT && p_value.operator Object *() == nullptr;
    const bool default_null_object =
        p_default.get_type() == Variant::OBJECT && p_default.operator Object *() == nullptr;
    // A null object and nil both mean "nothing set". Treating them alike keeps an empty object
    // property with a nil default out of the file.
    const Variant a = value_null_object ? Variant() : p_value;
    const Variant b = default_null_object ? Variant() : p_default;
    return !a.deep_equal(b);
}

// Looks for the value p_node would have if this scene stored nothing: first in the scenes it comes
// from, then the script's default, the class database, a fresh object of the class, and last the
// rule for numbered names. Returns false when none applies, and the caller then stores the
// property whatever its value.
bool SceneState::_resolve_default_value(Node *p_node, const StringName &p_name, const Vector<StateNodeIndex> &p_stack,
                                        PackState &p_state, Variant &r_value) {
    // The scenes the node comes from give the value it would have without this scene's change.
    const StringName &script_name = CoreStringNames::get_singleton()->script;
    Ref<Script> topmost_script;
    // p_stack is ordered from the outermost scene inwards, so the first hit is the value in force.
    // get_property_value follows node ids into base scenes by itself.
    for (int i = 0; i < p_stack.size(); i++) {
        bool found = false;
        r_value = p_stack[i].state->get_property_value(p_stack[i].node, p_name, found);
        if (found) {
            return true;
        }
        bool has_script = false;
        const Variant script = p_stack[i].state->get_property_value(p_stack[i].node, script_name, has_script);
        Ref<Script> s(script);
        if (has_script && s.is_valid()) {
            // Kept for the script default below. Later states in the stack replace earlier ones,
            // and it is used only if no state stores the property itself.
            topmost_script = s;
        }
    }

    // A script stored by the scenes is preferred. The script on the live node is used when they
    // store none, which includes nodes that come from no other scene.
    Ref<Script> script = topmost_script.is_valid() ? topmost_script : Ref<Script>(p_node->get_script());
    if (script.is_valid() && script->get_property_default_value(p_name, r_value)) {
        return true;
    }

    bool known = false;
    r_value = ClassDB::get_property_default(p_node->get_class_name(), p_name, &known);
    // A null default is a valid answer, so the flag and not the value tells whether the class
    // lists the property.
    if (known) {
        return true;
    }
    const StringName cls = p_node->get_class_name();
    Map<StringName, Object *>::Element *E = p_state.class_objects.find(cls);
    if (!E) {
        Object *fresh = ClassDB::class_exists(cls) && ClassDB::can_instance(cls) ? ClassDB::instance(cls) : nullptr;
        // Null is stored as well when the class cannot be created, so the attempt is made once per
        // class and packing run.
        E = p_state.class_objects.insert(cls, fresh);
        Set<StringName> &listed = p_state.class_property_names[cls];
        if (fresh) {
            List<PropertyInfo> props;
            fresh->get_property_list(&props);
            for (const List<PropertyInfo>::Element *P = props.front(); P; P = P->next()) {
                listed.insert(P->get().name);
            }
            listed.insert(CoreStringNames::get_singleton()->_meta); // listed only once it is not empty
        }
    }
    if (E->get() && p_state.class_property_names[cls].has(p_name)) {
        bool valid = false;
        r_value = E->get()->get(p_name, &valid);
        if (valid) {
            return true;
        }
    }

    // Generated numbered properties ("items/3") count as having a nil default.
    const String name = p_name;
    // For "items/3" the slash is at 5 and the character after it is a digit, so the default is
    // nil. "items/3a" has a non-digit, "items/" has nothing after the slash and "items" has no
    // slash; for these the answer is that no default is known.
    const int slash = name.rfind("/");
    if (slash < 0 || slash == name.length() - 1) {
        return false;
    }
    for (int i = slash + 1; i < name.length(); i++) {
        if (name[i] < '0' || name[i] > '9') {
            return false;
        }
    }
    r_value = Variant();
    return true;
}

// Writes the record of p_node, if it needs one, and then goes through its children. p_parent_idx
// is the parent's record index, -1 for the root, or PARENT_NOT_SAVED when the parent got no
// record. Names and values go to p_state, while records go straight into nodes.
Error SceneState::_pack_node_recursive(Node *p_owner, Node *p_node, int p_parent_idx, PackState &p_state) {
    if (p_node != p_owner && p_node->get_owner() != p_owner) {
        // A node owned by another scene belongs in this one only if that scene's root lies below
        // p_owner and is marked editable. Returning here leaves out the whole subtree, not just
        // this node.
        if (!p_node->get_owner() || !p_owner->is_a_parent_of(p_node->get_owner()) ||
            !p_node->get_owner()->is_editable_instance()) {
            return OK;
        }
    }

    bool editable_part = false;
    if (p_node != p_owner && !p_node->get_filename().empty() && p_node->is_editable_instance() &&
        p_owner->is_a_parent_of(p_node)) {
        // The root of an editable instance is noted by path, so that instance can mark it again.
        // Its nodes, and those owned by it, count as parts made by the other scene.
        editable_instances.push_back(p_owner->get_path_to(p_node));
        editable_part = true;
    } else if (p_node->get_owner() && p_node->get_owner() != p_owner && p_owner->is_a_parent_of(p_node->get_owner()) &&
               p_node->get_owner()->is_editable_instance()) {
        editable_part = true;
    }

    NodeData nd;
    nd.name = p_state.intern_name(p_node->get_name());
    nd.instance = -1;

    const bool owned = p_node->get_owner() == p_owner;
    const bool owner_inherits = p_owner->get_scene_inherited_state().is_valid();
    if (p_node == p_owner) {
        // -1 means that appending in record order puts the node in the right place, which is
        // trivially so for the root.
        nd.index = -1;
    } else if (owner_inherits) {
        // The base scene's children come first: every node keeps its place.
        nd.index = p_node->get_index();
    } else if (owned && (p_node->get_parent() == p_owner || p_node->get_parent()->get_owner() == p_owner)) {
        // The siblings here are added by this scene too and are written in child order, so
        // replaying the records rebuilds that order. Under a parent inside an editable instance,
        // children made by the sub-scene already exist, and the position has to be stored.
        nd.index = -1;
    } else {
        nd.index = p_node->get_index();
    }
    // Refused rather than cut off: the position shares an integer with the name index in the saved
    // form and has limited room. The error travels up through the recursion, and pack then clears
    // the state.
    ERR_FAIL_COND_V_MSG(nd.index > MAX_CHILD_INDEX, ERR_INVALID_DATA,
                        vformat("Node %s is child %d of its parent; a scene stores child positions up to %d.",
                                p_node->get_name(), nd.index, int(MAX_CHILD_INDEX)));

    // The states of the instanced and inherited scenes that already describe this node.
    bool instanced_by_owner = true;
    const Vector<StateNodeIndex> states_stack = collect_node_scene_states(p_node, p_owner, &instanced_by_owner);

    // A scene reference is written only for an instance this scene adds itself. One that comes
    // from the base scene, or from inside another instance, is created again by that scene.
    if (!p_node->get_filename().empty() && owned && instanced_by_owner) {
        if (p_node->get_scene_instance_load_placeholder()) {
            // A placeholder keeps the path as text, so packing does not have to load the scene.
            // The bit tells instance how to read the value.
            nd.instance = p_state.intern_value(p_node->get_filename()) | FLAG_INSTANCE_IS_PLACEHOLDER;
        } else {
            Ref<Resource> res = ResourceLoader::load(p_node->get_filename());
            Ref<PackedScene> instance(Variant(res.ptr()));
            ERR_FAIL_COND_V(instance.is_null(), ERR_CANT_OPEN);
            nd.instance = p_state.intern_value(Variant(instance.ptr()));
        }
    }

    // Trimmed before the loop because both the metadata case and the pinned test below use the
    // list.
    const Array pinned = trim_pinned_properties(p_node);
    const StringName &meta_name = CoreStringNames::get_singleton()->_meta;

    List<PropertyInfo> plist;
    p_node->get_property_list(&plist);
    for (const List<PropertyInfo>::Element *E = plist.front(); E; E = E->next()) {
        if (!(E->get().usage & PROPERTY_USAGE_STORAGE)) {
            continue;
        }
        const StringName name = E->get().name;
        bool forced = false;
        Variant value;
        if (!states_stack.empty()) {
            // Such properties are not recorded for nodes that come from another scene.
            if (E->get().usage & PROPERTY_USAGE_NO_INSTANCE_STATE) {
                continue;
            }
            if (name == meta_name && !pinned.empty()) {
                // Of the metadata of a node from another scene only the pinned list is this scene's.
                Dictionary meta;
                meta[PINNED_PROPERTIES] = pinned;
                value = meta;
                forced = true;
            }
        }
        if (!forced) {
            value = p_node->get(name);
        }
        // A pinned property is stored even when it equals its default, so a later change in the
        // source scene does not alter it here.
        bool store = forced || pinned.has(String(name));
        if (!store) {
            Variant default_value;
            // Stored when there is no known default, or when the value differs from it. The order
            // matters: default_value means something only if the first call succeeded.
            store = !_resolve_default_value(p_node, name, states_stack, p_state, default_value) ||
                    values_differ(value, default_value);
        }
        if (store) {
            NodeData::Property prop;
            prop.name = p_state.intern_name(name);
            prop.value = p_state.intern_value(value);
            nd.properties.push_back(prop);
        }
    }

    List<Node::GroupInfo> groups;
    p_node->get_groups(&groups);
    for (const List<Node::GroupInfo>::Element *E = groups.front(); E; E = E->next()) {
        if (!E->get().persistent) {
            continue;
        }
        bool inherited_group = false;
        for (int i = 0; i < states_stack.size() && !inherited_group; i++) {
            // A group the source scenes already give is left out, because instancing those scenes
            // adds it again.
            inherited_group = states_stack[i].state->is_node_in_group(states_stack[i].node, E->get().name);
        }
        if (!inherited_group) {
            nd.groups.push_back(p_state.intern_name(E->get().name));
        }
    }

    // 0 is the root's record index: the root is visited first and is saved in any case. Nodes of
    // editable instances get -1 because their own scene sets their owner.
    nd.owner = (p_node == p_owner || !owned) ? -1 : 0;
    nd.type =
        (editable_part || !states_stack.empty()) ? int(TYPE_INSTANCED) : p_state.intern_name(p_node->get_class_name());

    // A record is written for the root, for nodes this scene adds, and for nodes of other scenes
    // that have changed properties or new groups. For the rest parent_node keeps the marker, and
    // their children have to name the parent by path. If "Arm" in an editable instance is
    // unchanged but its child "Hand" is not, Hand's record holds the path to Arm.
    int parent_node = PARENT_NOT_SAVED;
    if (nd.properties.size() || nd.groups.size() || p_node == p_owner || (owned && instanced_by_owner)) {
        parent_node = nodes.size();
        p_state.node_map[p_node] = parent_node;
        if (p_parent_idx == PARENT_NOT_SAVED) {
            nd.parent = p_state.intern_path(p_node->get_parent()) | FLAG_ID_IS_PATH;
        } else {
            nd.parent = p_parent_idx;
        }
        // Pushed before the children are visited, so a parent's index is smaller than theirs, as
        // _find_fault demands. parent_node was taken from the size just before, which is the index
        // this record gets.
        nodes.push_back(nd);
    }

    for (int i = 0; i < p_node->get_child_count(); i++) {
        const Error err = _pack_node_recursive(p_owner, p_node->get_child(i), parent_node, p_state);
        if (err) {
            return err;
        }
    }
    return OK;
}

// Tells whether a scene that p_node comes from already makes this connection, so it is not stored
// a second time. Two forms are tried, since a state may hold the ends as paths or as records.
// p_connection.target has to be a Node, which the caller has checked.
bool SceneState::_connection_is_inherited(Node *p_owner, Node *p_node, Node *p_common_parent,
                                          const Object::ConnectionRecord &p_connection) {
    Node *target = Object::cast_to<Node>(p_connection.target);

    // Held as paths by the scene rooted at the common ancestor, or by one of its owners' scenes.
    Node *nl = p_common_parent;
    // A common ancestor that is neither the packed root nor the root of an instance has no state
    // of its own, so the search starts at its owner.
    if (nl != p_owner && nl->get_filename().empty()) {
        nl = nl->get_owner();
    }
    for (; nl; nl = nl->get_owner()) {
        // The packed root is asked for its base scene and not its own state: connections found in
        // the old version of this scene must still be written.
        const Ref<SceneState> st = nl == p_owner ? nl->get_scene_inherited_state() : nl->get_scene_instance_state();
        if (st.is_valid() && st->has_connection(nl->get_path_to(p_node), p_connection.signal, nl->get_path_to(target),
                                                p_connection.method)) {
            return true;
        }
        if (nl == p_owner) {
            break;
        }
    }

    // Held as node records by a scene the node comes from.
    for (nl = p_node; nl; nl = nl->get_owner()) {
        Ref<SceneState> st;
        if (nl == p_owner) {
            st = nl->get_scene_inherited_state();
        } else if (!nl->get_filename().empty()) {
            st = nl->get_scene_instance_state();
        }
        if (st.is_valid()) {
            // Paths are taken relative to nl because each state numbers its nodes from its own
            // root. The ids can lie beyond the state's own records when the node comes from its
            // base; is_connection translates them.
            const int from_node = st->find_node_by_path(nl->get_path_to(p_node));
            const int to_node = st->find_node_by_path(nl->get_path_to(target));
            if (from_node >= 0 && to_node >= 0 &&
                st->is_connection(from_node, p_connection.signal, to_node, p_connection.method)) {
                return true;
            }
        }
        if (nl == p_owner) {
            break;
        }
    }
    return false;
}

// Runs after _pack_node_recursive, because node_map must be complete to decide between an index
// and a path. The walk skips subtrees owned by scenes that are not editable in this one: their
// connections belong to those scenes.
Error SceneState::_parse_connections(Node *p_owner, Node *p_node, PackState &p_state) {
    if (p_node != p_owner && p_node->get_owner() && p_node->get_owner() != p_owner &&
        (!p_owner->is_a_parent_of(p_node->get_owner()) || !p_node->get_owner()->is_editable_instance())) {
        return OK;
    }

    List<Object::ConnectionRecord> all;
    p_node->get_all_signal_connections(&all);
    bool any_persistent = false;
    for (const List<Object::ConnectionRecord>::Element *E = all.front(); E && !any_persistent; E = E->next()) {
        any_persistent = E->get().flags & Object::CONNECT_PERSIST;
    }

    // Most nodes store no connection: their signal lists are not worth building.
    Vector<MethodInfo> signals;
    if (any_persistent) {
        List<MethodInfo> signal_list;
        p_node->get_signal_list(&signal_list);
        for (const List<MethodInfo>::Element *E = signal_list.front(); E; E = E->next()) {
            signals.push_back(E->get());
        }
        signals.sort_custom<SignalOrder>();
    }

    Set<StringName> walked; // a user signal named like a class one is walked once
    for (int s = 0; s < signals.size(); s++) {
        const StringName &signal = signals[s].name;
        if (walked.has(signal)) {
            continue;
        }
        walked.insert(signal);
        // Holds pointers into "all", which is not changed while they are in use.
        Vector<const Object::ConnectionRecord *> of_signal;
        for (const List<Object::ConnectionRecord>::Element *E = all.front(); E; E = E->next()) {
            if (E->get().signal == signal) {
                of_signal.push_back(&E->get());
            }
        }
        of_signal.sort_custom<ConnectionOrder>();
        for (int k = 0; k < of_signal.size(); k++) {
            const Object::ConnectionRecord &c = *of_signal[k];
            if (!(c.flags & Object::CONNECT_PERSIST)) {
                continue;
            }
            // Targets that are not nodes cannot be named by a record or path, so their connections
            // are left out.
            Node *target = Object::cast_to<Node>(c.target);
            if (!target) {
                continue;
            }
            Node *common_parent = target->find_common_ancestor(p_node);
            // Without a common ancestor there is no path between the two nodes, and the connection
            // cannot be expressed in this scene.
            ERR_CONTINUE(!common_parent);
            if (_connection_is_inherited(p_owner, p_node, common_parent, c)) {
                continue;
            }

            ConnectionData cd;
            Map<Node *, int>::Element *F = p_state.node_map.find(p_node);
            // A saved node is named by its record index. One without a record, such as an
            // unchanged node in an editable instance, gets a path id.
            cd.from = F ? F->get() : (p_state.intern_path(p_node) | FLAG_ID_IS_PATH);
            Map<Node *, int>::Element *T = p_state.node_map.find(target);
            cd.to = T ? T->get() : (p_state.intern_path(target) | FLAG_ID_IS_PATH);
            cd.method = p_state.intern_name(c.method);
            cd.signal = p_state.intern_name(c.signal);
            cd.flags = c.flags;
            for (int i = 0; i < c.binds.size(); i++) {
                cd.binds.push_back(p_state.intern_value(c.binds[i]));
            }
            connections.push_back(cd);
        }
    }

    for (int i = 0; i < p_node->get_child_count(); i++) {
        (void)_parse_connections(p_owner, p_node->get_child(i), p_state);
    }
    return OK;
}

// Replaces the contents with a scene made from p_scene and the nodes below it. Nodes are walked
// first, connections second, and the tables gathered on the way are moved in last. An error in
// either walk leaves the state empty rather than half filled.
Error SceneState::pack(Node *p_scene) {
    ERR_FAIL_NULL_V(p_scene, ERR_INVALID_PARAMETER);

    clear();
    PackState state;

    // A scene made from a base scene stores the base first (value 0) and then only its changes.
    const Ref<SceneState> inherited = p_scene->get_scene_inherited_state();
    if (inherited.is_valid()) {
        // The base is loaded by the path of its state, which PackedScene::set_path keeps equal to
        // the scene's own path.
        Ref<Resource> res = ResourceLoader::load(inherited->get_path());
        Ref<PackedScene> base(Variant(res.ptr()));
        if (base.is_valid()) {
            base_scene_idx = state.intern_value(Variant(base.ptr()));
        }
    }

    Error err = _pack_node_recursive(p_scene, p_scene, -1, state);
    if (err) {
        clear();
        ERR_FAIL_V(err);
    }
    err = _parse_connections(p_scene, p_scene, state);
    if (err) {
        clear();
        ERR_FAIL_V(err);
    }

    records_checked.clear();
    // Copied after both walks, since connections add names, values and paths of their own. Until
    // this point the records refer to tables that exist only in the packing state.
    names = state.names;
    variants = state.values;
    ERR_FAIL_COND_V(node_paths.resize(state.nodepath_map.size()) != OK, ERR_OUT_OF_MEMORY);
    for (Map<Node *, int>::Element *E = state.nodepath_map.front(); E; E = E->next()) {
        // The number handed out by intern_path is the position in the table, so writing by that
        // number makes the ids in the records fit, whatever order the map is walked in.
        node_paths.write[E->get()] = p_scene->get_path_to(E->key());
    }
    return OK;
}

// -- Lookups ----------------------------------------------------------------------------------------

Ref<SceneState> SceneState::get_base_scene_state() const {
    // The bounds test matters because this may be called on a state that has not been validated.
    // No base, or a value that is not a scene, gives an empty Ref, which ends the walks up the
    // chain.
    if (base_scene_idx >= 0 && base_scene_idx < variants.size()) {
        Ref<PackedScene> ps(variants[base_scene_idx]);
        if (ps.is_valid()) {
            return ps->get_state();
        }
    }
    return Ref<SceneState>();
}

// Returns an id for the node at p_node, or -1. A node with a record gets its index. A node only
// the base has gets an id past the records, noted in base_scene_remap: with 3 records, an empty
// remap and index 7 in the base, the id is 3 and maps to 7. Such ids make sense only to this
// state's own query methods.
int SceneState::find_node_by_path(const NodePath &p_node) const {
    ERR_FAIL_COND_V_MSG(node_path_cache.size() == 0, -1, "This operation requires the node cache to have been built.");

    const int *cached = node_path_cache.getptr(p_node);
    if (!cached) {
        Ref<SceneState> base = get_base_scene_state();
        if (base.is_valid()) {
            const int idx = base->find_node_by_path(p_node);
            if (idx != -1) {
                // A node already given such an id keeps it, so repeated queries do not grow the
                // table.
                for (const Map<int, int>::Element *E = base_scene_remap.front(); E; E = E->next()) {
                    if (E->get() == idx) {
                        return E->key();
                    }
                }
                // The remap grows with each entry, so the sum has not been given out before and
                // lies beyond the record indices.
                const int rkey = nodes.size() + base_scene_remap.size();
                base_scene_remap[rkey] = idx;
                return rkey;
            }
        }
        return -1;
    }

    const int nid = *cached;
    Ref<SceneState> base = get_base_scene_state();
    // A node with a record here may exist in the base as well. Noting the pair lets the property,
    // group and connection queries go on to the base for what this record does not hold.
    if (base.is_valid() && !base_scene_remap.has(nid)) {
        const int idx = base->find_node_by_path(p_node);
        if (idx != -1) {
            base_scene_remap[nid] = idx;
        }
    }
    return nid;
}

// Looks in this state's record first and then in the base, so the most derived value wins. In the
// example of find_node_by_path, id 3 is past the 3 records and the question goes to the base as id
// 7. The link to the base exists only after find_node_by_path has returned the id. r_found tells a
// stored nil from a missing value.
Variant SceneState::get_property_value(int p_node, const StringName &p_property, bool &r_found) const {
    r_found = false;
    ERR_FAIL_COND_V(p_node < 0, Variant());
    if (p_node < nodes.size()) {
        const NodeData &n = nodes[p_node];
        for (int i = 0; i < n.properties.size(); i++) {
            if (names[n.properties[i].name] == p_property) {
                r_found = true;
                return variants[n.properties[i].value];
            }
        }
    }
    const Map<int, int>::Element *E = base_scene_remap.find(p_node);
    if (E) {
        Ref<SceneState> base = get_base_scene_state();
        if (base.is_valid()) {
            return base->get_property_value(E->get(), p_property, r_found);
        }
    }
    return Variant();
}

// Follows the same route as get_property_value: the node's own record first, then the base scene
// through the remap.
bool SceneState::is_node_in_group(int p_node, const StringName &p_group) const {
    ERR_FAIL_COND_V(p_node < 0, false);
    if (p_node < nodes.size()) {
        const NodeData &n = nodes[p_node];
        for (int i = 0; i < n.groups.size(); i++) {
            if (names[n.groups[i]] == p_group) {
                return true;
            }
        }
    }
    const Map<int, int>::Element *E = base_scene_remap.find(p_node);
    if (E) {
        Ref<SceneState> base = get_base_scene_state();
        if (base.is_valid()) {
            return base->is_node_in_group(E->get(), p_group);
        }
    }
    return false;
}

// Compares connections by record index, so one held with path ids is not matched here;
// has_connection covers that form. Both nodes are given as ids from find_node_by_path.
bool SceneState::is_connection(int p_node, const StringName &p_signal, int p_to_node,
                               const StringName &p_to_method) const {
    ERR_FAIL_COND_V(p_node < 0, false);
    ERR_FAIL_COND_V(p_to_node < 0, false);
    if (p_node < nodes.size() && p_to_node < nodes.size()) {
        int signal_idx = -1;
        int method_idx = -1;
        for (int i = 0; i < names.size(); i++) {
            if (names[i] == p_signal) {
                signal_idx = i;
            } else if (names[i] == p_to_method) {
                method_idx = i;
            }
        }
        if (signal_idx >= 0 && method_idx >= 0) {
            for (int i = 0; i < connections.size(); i++) {
                const ConnectionData &c = connections[i];
                if (c.from == p_node && c.to == p_to_node && c.signal == signal_idx && c.method == method_idx) {
                    return true;
                }
            }
        }
    }
    const Map<int, int>::Element *F = base_scene_remap.find(p_node);
    const Map<int, int>::Element *T = base_scene_remap.find(p_to_node);
    // Both ends must be known to the base, because a connection stored there joins two of its own
    // nodes.
    if (F && T) {
        Ref<SceneState> base = get_base_scene_state();
        if (base.is_valid()) {
            return base->is_connection(F->get(), p_signal, T->get(), p_to_method);
        }
    }
    return false;
}

// Compares the two ends as paths from the root, whichever way they are stored, and goes on through
// the base scenes. The paths must therefore be relative to the root of this state's scene.
bool SceneState::has_connection(const NodePath &p_node_from, const StringName &p_signal, const NodePath &p_node_to,
                                const StringName &p_method) const {
    // Compared without "." names: a node record's path reads "./Child" where the caller's reads
    // "Child", and a missed match would store the connection a second time.
    const NodePath from = p_node_from.normalized();
    const NodePath to = p_node_to.normalized();
    int depth = 0;
    for (Ref<SceneState> ss(const_cast<SceneState *>(this)); ss.is_valid(); ss = ss->get_base_scene_state()) {
        ERR_FAIL_COND_V_MSG(++depth > MAX_BASE_CHAIN, false, "Scene inheritance loops or nests too deep.");
        for (int i = 0; i < ss->connections.size(); i++) {
            // Signal and method are compared first, since working out the paths of a record means
            // walking up its parents.
            if (ss->get_connection_signal(i) == p_signal && ss->get_connection_method(i) == p_method &&
                ss->get_connection_source(i).normalized() == from && ss->get_connection_target(i).normalized() == to) {
                return true;
            }
        }
    }
    return false;
}

// -- Queries ----------------------------------------------------------------------------------------
// Record fields may come from the unchecked building calls: every table read is bounded.

StringName SceneState::get_node_type(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, nodes.size(), StringName());
    const int type = nodes[p_idx].type;
    // An empty name tells the caller that another scene makes the node, or that the index is bad.
    if (type == TYPE_INSTANCED || type < 0 || type >= names.size()) {
        return StringName();
    }
    return names[type];
}

StringName SceneState::get_node_name(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, nodes.size(), StringName());
    ERR_FAIL_INDEX_V(nodes[p_idx].name, names.size(), StringName());
    return names[nodes[p_idx].name];
}

// Builds the path from the node up to the root. With root, Panel and Label as records 0 to 2,
// record 2 gives "./Panel/Label", and "./Panel" when the parent is asked for. The root gives "."
// or, for its parent, an empty path.
NodePath SceneState::get_node_path(int p_idx, bool p_for_parent) const {
    ERR_FAIL_INDEX_V(p_idx, nodes.size(), NodePath());

    if (nodes[p_idx].parent < 0 || nodes[p_idx].parent == PARENT_NOT_SAVED) {
        return p_for_parent ? NodePath() : NodePath(".");
    }

    Vector<StringName> sub_path;
    NodePath base_path;
    int nidx = p_idx;
    // Each step goes to a smaller index when the records hold their invariant; the count bounds a
    // chain that does not.
    for (int steps = 0; steps <= nodes.size(); steps++) {
        const NodeData &n = nodes[nidx];
        if (n.parent < 0 || n.parent == PARENT_NOT_SAVED) {
            ERR_FAIL_COND_V(sub_path.insert(0, ".") != OK, NodePath());
            break;
        }
        // Asking for the parent's path leaves out just the first name, that of the node itself.
        if (!p_for_parent || p_idx != nidx) {
            ERR_FAIL_INDEX_V(n.name, names.size(), NodePath());
            ERR_FAIL_COND_V(sub_path.insert(0, names[n.name]) != OK, NodePath());
        }
        if (n.parent & FLAG_ID_IS_PATH) {
            ERR_FAIL_INDEX_V(n.parent & FLAG_MASK, node_paths.size(), NodePath());
            // A path parent already runs from the root, so the climb ends here. With the parent
            // stored as "Robot/Arm", the node "Hand" becomes "Robot/Arm/Hand", without the leading
            // dot that index parents lead to.
            base_path = node_paths[n.parent & FLAG_MASK];
            break;
        }
        nidx = n.parent & FLAG_MASK;
        ERR_FAIL_INDEX_V(nidx, nodes.size(), NodePath());
    }

    // Walked backwards because each name goes in at the front, which restores the original order.
    for (int i = base_path.get_name_count() - 1; i >= 0; i--) {
        ERR_FAIL_COND_V(sub_path.insert(0, base_path.get_name(i)) != OK, NodePath());
    }
    if (sub_path.empty()) {
        return NodePath(".");
    }
    return NodePath(sub_path, false);
}

NodePath SceneState::get_node_owner_path(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, nodes.size(), NodePath());
    const int owner = nodes[p_idx].owner;
    // No owner gives an empty path, which differs from "." for a node owned by the root.
    if (owner < 0 || owner == PARENT_NOT_SAVED) {
        return NodePath();
    }
    if (owner & FLAG_ID_IS_PATH) {
        ERR_FAIL_INDEX_V(owner & FLAG_MASK, node_paths.size(), NodePath());
        return node_paths[owner & FLAG_MASK];
    }
    return get_node_path(owner & FLAG_MASK);
}

bool SceneState::is_node_instance_placeholder(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, nodes.size(), false);
    // The sign is tested first because -1 has all its bits set and would otherwise seem to carry
    // the placeholder bit.
    return nodes[p_idx].instance >= 0 && (nodes[p_idx].instance & FLAG_INSTANCE_IS_PLACEHOLDER);
}

// Gives the path of the scene the placeholder stands for. An ordinary node or instance gives an
// empty string.
String SceneState::get_node_instance_placeholder(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, nodes.size(), String());
    const int inst = nodes[p_idx].instance;
    if (inst >= 0 && (inst & FLAG_INSTANCE_IS_PLACEHOLDER)) {
        ERR_FAIL_INDEX_V(inst & FLAG_MASK, variants.size(), String());
        return variants[inst & FLAG_MASK];
    }
    return String();
}

Ref<PackedScene> SceneState::get_node_instance(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, nodes.size(), Ref<PackedScene>());
    const NodeData &n = nodes[p_idx];
    if (n.instance >= 0) {
        if (n.instance & FLAG_INSTANCE_IS_PLACEHOLDER) {
            // The value behind a placeholder is a path and not a scene;
            // get_node_instance_placeholder returns it.
            return Ref<PackedScene>();
        }
        ERR_FAIL_INDEX_V(n.instance & FLAG_MASK, variants.size(), Ref<PackedScene>());
        return Ref<PackedScene>(variants[n.instance & FLAG_MASK]);
    }
    // The root of an inherited scene has no instance of its own, so the base scene is reported for
    // it.
    if ((n.parent < 0 || n.parent == PARENT_NOT_SAVED) && base_scene_idx >= 0 && base_scene_idx < variants.size()) {
        return Ref<PackedScene>(variants[base_scene_idx]);
    }
    return Ref<PackedScene>();
}

Vector<StringName> SceneState::get_node_groups(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, nodes.size(), Vector<StringName>());
    Vector<StringName> groups;
    for (int i = 0; i < nodes[p_idx].groups.size(); i++) {
        // A bad index skips that group and keeps the others, whereas the connection binds are
        // given up as a whole.
        ERR_CONTINUE(nodes[p_idx].groups[i] < 0 || nodes[p_idx].groups[i] >= names.size());
        groups.push_back(names[nodes[p_idx].groups[i]]);
    }
    return groups;
}

// The form bound for scripts: the same list with the names turned into strings.
PoolStringArray SceneState::_get_node_groups(int p_idx) const {
    const Vector<StringName> groups = get_node_groups(p_idx);
    PoolStringArray ret;
    for (int i = 0; i < groups.size(); i++) {
        ret.push_back(groups[i]);
    }
    return ret;
}

int SceneState::get_node_index(int p_idx) const {
    // A bad record index gives -1, the same value as a node without a stored position.
    ERR_FAIL_INDEX_V(p_idx, nodes.size(), -1);
    return nodes[p_idx].index;
}

// Gives the upper bound for p_prop in the two methods that follow, and -1 for a bad record index.
int SceneState::get_node_property_count(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, nodes.size(), -1);
    return nodes[p_idx].properties.size();
}

// p_prop is the position in the node's own property list, not an index into the name table. Only
// what this state stores is seen; base scenes are not asked.
StringName SceneState::get_node_property_name(int p_idx, int p_prop) const {
    ERR_FAIL_INDEX_V(p_idx, nodes.size(), StringName());
    ERR_FAIL_INDEX_V(p_prop, nodes[p_idx].properties.size(), StringName());
    ERR_FAIL_INDEX_V(nodes[p_idx].properties[p_prop].name, names.size(), StringName());
    return names[nodes[p_idx].properties[p_prop].name];
}

Variant SceneState::get_node_property_value(int p_idx, int p_prop) const {
    ERR_FAIL_INDEX_V(p_idx, nodes.size(), Variant());
    ERR_FAIL_INDEX_V(p_prop, nodes[p_idx].properties.size(), Variant());
    ERR_FAIL_INDEX_V(nodes[p_idx].properties[p_prop].value, variants.size(), Variant());
    return variants[nodes[p_idx].properties[p_prop].value];
}

// A path id is returned as stored and an index is worked out by get_node_path, so one may read
// "Child" and the other "./Child". Normalize both before comparing, as has_connection does.
NodePath SceneState::get_connection_source(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, connections.size(), NodePath());
    const int from = connections[p_idx].from;
    if (from & FLAG_ID_IS_PATH) {
        ERR_FAIL_INDEX_V(from & FLAG_MASK, node_paths.size(), NodePath());
        return node_paths[from & FLAG_MASK];
    }
    return get_node_path(from & FLAG_MASK);
}

StringName SceneState::get_connection_signal(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, connections.size(), StringName());
    ERR_FAIL_INDEX_V(connections[p_idx].signal, names.size(), StringName());
    return names[connections[p_idx].signal];
}

NodePath SceneState::get_connection_target(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, connections.size(), NodePath());
    const int to = connections[p_idx].to;
    if (to & FLAG_ID_IS_PATH) {
        ERR_FAIL_INDEX_V(to & FLAG_MASK, node_paths.size(), NodePath());
        return node_paths[to & FLAG_MASK];
    }
    return get_node_path(to & FLAG_MASK);
}

StringName SceneState::get_connection_method(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, connections.size(), StringName());
    ERR_FAIL_INDEX_V(connections[p_idx].method, names.size(), StringName());
    return names[connections[p_idx].method];
}

// The flags are returned as stored, without the CONNECT_PERSIST that instance adds when it
// connects.
int SceneState::get_connection_flags(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, connections.size(), -1);
    return connections[p_idx].flags;
}

Array SceneState::get_connection_binds(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, connections.size(), Array());
    Array binds;
    for (int i = 0; i < connections[p_idx].binds.size(); i++) {
        // One bad index empties the whole result: a shortened list would shift the arguments the
        // method receives.
        ERR_FAIL_INDEX_V(connections[p_idx].binds[i], variants.size(), Array());
        ERR_FAIL_COND_V(binds.push_back(variants[connections[p_idx].binds[i]]) != OK, Array());
    }
    return binds;
}

void SceneState::_bind_methods() {
    ClassDB::bind_method("get_node_count", &SceneState::get_node_count);
    ClassDB::bind_method("get_node_type", &SceneState::get_node_type);
    ClassDB::bind_method("get_node_name", &SceneState::get_node_name);
    // The last argument is the default for p_for_parent, so scripts may leave it out.
    ClassDB::bind_method("get_node_path", &SceneState::get_node_path, false);
    ClassDB::bind_method("get_node_owner_path", &SceneState::get_node_owner_path);
    ClassDB::bind_method("is_node_instance_placeholder", &SceneState::is_node_instance_placeholder);
    ClassDB::bind_method("get_node_instance_placeholder", &SceneState::get_node_instance_placeholder);
    ClassDB::bind_method("get_node_instance", &SceneState::get_node_instance);
    // Scripts get the string-array variant under the public name, while C++ code calls the method
    // that returns a vector.
    ClassDB::bind_method("get_node_groups", &SceneState::_get_node_groups);
    ClassDB::bind_method("get_node_index", &SceneState::get_node_index);
    ClassDB::bind_method("get_node_property_count", &SceneState::get_node_property_count);
    ClassDB::bind_method("get_node_property_name", &SceneState::get_node_property_name);
    ClassDB::bind_method("get_node_property_value", &SceneState::get_node_property_value);
    ClassDB::bind_method("get_connection_count", &SceneState::get_connection_count);
    ClassDB::bind_method("get_connection_source", &SceneState::get_connection_source);
    ClassDB::bind_method("get_connection_signal", &SceneState::get_connection_signal);
    ClassDB::bind_method("get_connection_target", &SceneState::get_connection_target);
    ClassDB::bind_method("get_connection_method", &SceneState::get_connection_method);
    ClassDB::bind_method("get_connection_flags", &SceneState::get_connection_flags);
    ClassDB::bind_method("get_connection_binds", &SceneState::get_connection_binds);

    const StringName cls = "SceneState";
    ClassDB::bind_integer_constant(cls, "GenEditState", "GEN_EDIT_STATE_DISABLED", GEN_EDIT_STATE_DISABLED);
    ClassDB::bind_integer_constant(cls, "GenEditState", "GEN_EDIT_STATE_INSTANCE", GEN_EDIT_STATE_INSTANCE);
    ClassDB::bind_integer_constant(cls, "GenEditState", "GEN_EDIT_STATE_MAIN", GEN_EDIT_STATE_MAIN);
    ClassDB::bind_integer_constant(cls, "GenEditState", "GEN_EDIT_STATE_MAIN_INHERITED", GEN_EDIT_STATE_MAIN_INHERITED);
}

// -- PackedScene ------------------------------------------------------------------------------------

PackedScene::PackedScene() {
    // Created here because the methods below use state without testing it for null.
    state.instance();
}

Error PackedScene::pack(Node *p_scene) {
    return state->pack(p_scene);
}

// Accepts just the game state; an edit state is refused with an error and gives null. Instances
// for editing are made by _instance_for_edit. The caller owns the returned root.
Node *PackedScene::instance(GenEditState p_edit_state) const {
    ERR_FAIL_COND_V_MSG(p_edit_state != GEN_EDIT_STATE_DISABLED, nullptr,
                        "Edit state is only for editors, does not work without tools compiled.");

    Node *s = state->instance(SceneState::GenEditState(p_edit_state));
    if (!s) {
        return nullptr;
    }
    // A path with "::" belongs to a resource embedded in another file and cannot be loaded as a
    // scene file. The root then gets no file name, and pack will not treat it as an instance of a
    // file.
    if (!get_path().empty() && get_path().find("::") == -1) {
        s->set_filename(get_path());
    }
    // Sent last, so that a handler finds the tree complete and the file name set.
    s->notification(Node::NOTIFICATION_INSTANCED);
    return s;
}

// Makes an instance as an editor shows it inside another scene. The edit state makes
// SceneState::instance build its path cache, which a later pack of the surrounding scene needs.
Node *PackedScene::_instance_for_edit() const {
    Node *s = state->instance(SceneState::GEN_EDIT_STATE_INSTANCE);
    if (!s) {
        return nullptr;
    }
    // Remembered on the root so that collect_node_scene_states can find the values the node came
    // with and only changes get stored.
    s->set_scene_instance_state(state);
    if (!get_path().empty() && get_path().find("::") == -1) {
        s->set_filename(get_path());
    }
    s->notification(Node::NOTIFICATION_INSTANCED);
    return s;
}

// The state carries the path too, because pack loads a base scene through the path of its
// inherited state.
void PackedScene::set_path(const String &p_path, bool p_take_over) {
    state->set_path(p_path);
    Resource::set_path(p_path, p_take_over);
}

void PackedScene::_bind_methods() {
    ClassDB::bind_method("pack", &PackedScene::pack);
    ClassDB::bind_method("instance", &PackedScene::instance, GEN_EDIT_STATE_DISABLED);
    ClassDB::bind_method("can_instance", &PackedScene::can_instance);
    ClassDB::bind_method("_set_bundled_scene", &PackedScene::_set_bundled_scene);
    ClassDB::bind_method("_get_bundled_scene", &PackedScene::_get_bundled_scene);
    ClassDB::bind_method("get_state", &PackedScene::get_state);

    // Exposes the dictionary form as a property, so saving and loading the resource goes through
    // get_bundled_scene and set_bundled_scene.
    ClassDB::add_property("PackedScene", PropertyInfo(Variant::DICTIONARY, "_bundled"), "_set_bundled_scene",
                          "_get_bundled_scene");

    const StringName cls = "PackedScene";
    // The enum is published for this class as well as for SceneState. instance casts one to the
    // other, so the values of both have to match.
    ClassDB::bind_integer_constant(cls, "GenEditState", "GEN_EDIT_STATE_DISABLED", GEN_EDIT_STATE_DISABLED);
    ClassDB::bind_integer_constant(cls, "GenEditState", "GEN_EDIT_STATE_INSTANCE", GEN_EDIT_STATE_INSTANCE);
    ClassDB::bind_integer_constant(cls, "GenEditState", "GEN_EDIT_STATE_MAIN", GEN_EDIT_STATE_MAIN);
    ClassDB::bind_integer_constant(cls, "GenEditState", "GEN_EDIT_STATE_MAIN_INHERITED", GEN_EDIT_STATE_MAIN_INHERITED);
}
