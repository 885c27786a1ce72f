/*
 * Stores visual scripts as graphs of numbered nodes, builds per-object runtime data from them, and
 * runs, suspends and debugs calls. Many graph edits are refused while an instance exists, because
 * VisualScriptInstance::create copies ports, links and slots into node instances. A call gets one
 * block holding values, flags, flow stack and pass counters; _call_internal drives it through
 * compiled instructions in _run_code or through the general loop over the graph. A yielding step
 * hands that block to a VisualScriptFunctionState, which later re-enters _call_internal. The
 * language singleton supplies the call-depth limit, the instance lock and the debugger's call
 * levels.
 */
#include "modules/visual_script/visual_script.h"

#include <alloca.h>
#include <string.h>
#include <atomic>
#include <mutex>
#include <set>

#include "core/config/project_settings.h"
#include "core/object/class_db.h"
#include "core/os/memory.h"
#include "core/os/thread.h"
#include "core/string/translation.h"
#include "scene/main/node.h"
#include "modules/visual_script/visual_script_nodes.h"

// -- VisualScriptNode ----------------------------------------------------------------------------------

Ref<VisualScript> VisualScriptNode::get_visual_script() const {
    // A node may be held by several scripts at once. The first entry of the owner set is returned,
    // so with more than one owner the answer depends on the set's order. An unowned node gives a
    // null reference.
    if (owner_scripts.size()) {
        return Ref<VisualScript>(owner_scripts.front()->get());
    }
    return Ref<VisualScript>();
}

// Writes into an existing slot only: conform_input_defaults sizes the array, so a port beyond the
// stored count is reported and the value dropped. The value is stored as given and converted to
// the port's type at the next conform_input_defaults.
void VisualScriptNode::set_default_input_value(int p_port, const Variant &p_value) {
    ERR_FAIL_INDEX(p_port, default_input_values.size());
    default_input_values[p_port] = p_value;
}

Variant VisualScriptNode::get_default_input_value(int p_port) const {
    ERR_FAIL_INDEX_V(p_port, default_input_values.size(), Variant());
    return default_input_values[p_port];
}

void VisualScriptNode::ports_changed_notify() {
    // A node held by no script has nobody listening: that is no failure.
    (void)emit_signal("ports_changed");
}

// Fits the stored defaults to the node's current input ports: the array grows when it is short,
// and values of another type are converted. It is not shortened here, so a port that disappears
// and comes back finds its earlier value unless a save has trimmed the array in between. add_node
// and _node_ports_changed rely on this call.
void VisualScriptNode::conform_input_defaults() {
    const int count = get_input_value_port_count();
    if (default_input_values.size() < count) {
        ERR_FAIL_COND(default_input_values.resize(count) != OK);
    }
    // The count is asked again for each port: a node may compute it from state a conversion touched.
    for (int i = 0; i < get_input_value_port_count() && i < default_input_values.size(); i++) {
        const Variant::Type type = get_input_value_port_info(i).type;
        Variant existing = default_input_values[i];
        // A port declared as NIL takes a value of any type, so nothing is converted for it. A
        // value already of the port's type is left as it is; a string stored for an INT port goes
        // on to the conversion.
        if (type == Variant::NIL || existing.get_type() == type) {
            continue;
        }
        const Variant *args[1] = {&existing};
        Variant::CallError ce;
        Variant converted = Variant::construct(type, args, 1, ce, false);
        // When the old value cannot be converted, the port gets the default value of its type, so
        // the unusable value is replaced and not kept.
        if (ce.error != Variant::CallError::CALL_OK) {
            converted = Variant::construct(type, nullptr, 0, ce);
        }
        default_input_values[i] = converted;
    }
}

// Setter of the stored property, with no check of size or types. Loaded values are brought into
// line with the ports when add_node calls conform_input_defaults.
void VisualScriptNode::_set_default_input_values(Array p_values) {
    default_input_values = p_values;
}

Array VisualScriptNode::_get_default_input_values() const {
    // Shares the stored array on purpose: saving trims the node's own defaults to its port count.
    Array saved = default_input_values;
    // The resize works in both directions: with fewer stored defaults than ports it lengthens the
    // array, so the saved list has one element for each input port.
    if (saved.resize(get_input_value_port_count()) != OK) {
        return saved;
    }
    return saved;
}

// Takes the answer from the output port's declaration and ignores the guessed inputs. A class name
// is filled in only when the port carries a resource-type hint, whose hint string is then the
// class; otherwise it stays empty.
VisualScriptNode::GuessedType VisualScriptNode::infer_output_type(const GuessedType *p_inputs, int p_output) const {
    (void)p_inputs;
    const PropertyInfo info = get_output_value_port_info(p_output);
    GuessedType guessed;
    guessed.type = info.type;
    if (info.hint == PROPERTY_HINT_RESOURCE_TYPE) {
        guessed.class_name = info.hint_string;
    }
    return guessed;
}

void VisualScriptNode::_bind_methods() {
    ClassDB::bind_method("get_visual_script", &VisualScriptNode::get_visual_script);
    ClassDB::bind_method("set_default_input_value", &VisualScriptNode::set_default_input_value);
    ClassDB::bind_method("get_default_input_value", &VisualScriptNode::get_default_input_value);
    ClassDB::bind_method("ports_changed_notify", &VisualScriptNode::ports_changed_notify);
    ClassDB::bind_method("_set_default_input_values", &VisualScriptNode::_set_default_input_values);
    ClassDB::bind_method("_get_default_input_values", &VisualScriptNode::_get_default_input_values);

    const StringName node = "VisualScriptNode";
    // The array is a property so that it is stored along with the node, while the usage flags keep
    // it out of the editor's property list.
    ClassDB::add_property(node,
                          PropertyInfo(Variant::ARRAY, "_default_input_values", PROPERTY_HINT_NONE, "",
                                       PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL),
                          "_set_default_input_values", "_get_default_input_values");
    ClassDB::add_signal(node, MethodInfo("ports_changed"));
}

// VisualScriptInstance::create allocates each array only when the node has ports of that kind, so
// any of the three may be null. next_nodes holds borrowed pointers: the nodes it names are deleted
// by their instance or by a run's guard, not here.
VisualScriptNodeInstance::~VisualScriptNodeInstance() {
    if (next_nodes) {
        memdelete_arr(next_nodes);
    }
    if (input_addrs) {
        memdelete_arr(input_addrs);
    }
    if (output_slots) {
        memdelete_arr(output_slots);
    }
}

// -- Graph ---------------------------------------------------------------------------------------------

StringName VisualScript::_variable_of(const Ref<VisualScriptNode> &p_node) {
    // Tries the getter kind, then the setter kind. Any other node gives an empty name, which
    // add_node and remove_node look up among the variables like any other name.
    if (Object::cast_to<VisualScriptVariableGet>(p_node.ptr())) {
        return Object::cast_to<VisualScriptVariableGet>(p_node.ptr())->get_variable();
    }
    if (Object::cast_to<VisualScriptVariableSet>(p_node.ptr())) {
        return Object::cast_to<VisualScriptVariableSet>(p_node.ptr())->get_variable();
    }
    return StringName();
}

// Refused with a report, and without any change, when an instance exists, when the name is no
// identifier or when a function already has it. The new record has no nodes; its entry node is set
// when add_node receives a VisualScriptFunction.
void VisualScript::add_function(const StringName &p_name) {
    ERR_FAIL_COND(instances.size());
    ERR_FAIL_COND(!String(p_name).is_valid_identifier());
    ERR_FAIL_COND(functions.has(p_name));

    functions[p_name] = FunctionRecord();
    functions[p_name].scroll = Vector2(-50, -100);
}

bool VisualScript::has_function(const StringName &p_name) const {
    return functions.has(p_name);
}

// Makes the checks and leaves the work to _release_function. _set_data calls that helper directly
// after a check of its own, while the destructor comes through here.
void VisualScript::remove_function(const StringName &p_name) {
    ERR_FAIL_COND(instances.size());
    ERR_FAIL_COND(!functions.has(p_name));

    _release_function(functions.find(p_name));
}

// Undoes both links that add_node made between a node and this script, the subscription and the
// owner entry, before the record is erased. A node may be referenced from elsewhere and outlive
// the record; without this step it would keep a pointer to this script and go on calling it.
void VisualScript::_release_function(Map<StringName, FunctionRecord>::Element *p_function) {
    for (Map<int, NodeEntry>::Element *E = p_function->get().nodes.front(); E; E = E->next()) {
        E->get().node->disconnect("ports_changed", this, "_node_ports_changed");
        E->get().node->owner_scripts.erase(this);
    }
    functions.erase(p_function);
}

// Moves the record to a new key. The nodes need no new subscription, because their connection
// carries the node id and _node_ports_changed finds the function by that id. The test for an
// unchanged name has to come before the check for a taken name, which would otherwise refuse it.
void VisualScript::rename_function(const StringName &p_name, const StringName &p_new_name) {
    ERR_FAIL_COND(instances.size());
    ERR_FAIL_COND(!functions.has(p_name));
    if (p_new_name == p_name) {
        return;
    }
    ERR_FAIL_COND(!String(p_new_name).is_valid_identifier());
    ERR_FAIL_COND(functions.has(p_new_name));
    ERR_FAIL_COND(variables.has(p_new_name));
    ERR_FAIL_COND(custom_signals.has(p_new_name));

    // The record is copied before the old key goes. Node entries hold references, so both records
    // name the same node objects for a moment and no node is duplicated.
    functions[p_new_name] = functions[p_name];
    functions.erase(p_name);
}

// No check for live instances here: the scroll position is stored data that
// VisualScriptInstance::create does not read.
void VisualScript::set_function_scroll(const StringName &p_name, const Vector2 &p_scroll) {
    ERR_FAIL_COND(!functions.has(p_name));
    functions[p_name].scroll = p_scroll;
}

Vector2 VisualScript::get_function_scroll(const StringName &p_name) const {
    ERR_FAIL_COND_V(!functions.has(p_name), Vector2());
    return functions[p_name].scroll;
}

// The answer -1 has two meanings: the function is unknown, which is also reported, or it exists
// and has no entry node yet.
int VisualScript::get_function_node_id(const StringName &p_name) const {
    ERR_FAIL_COND_V(!functions.has(p_name), -1);
    return functions[p_name].function_id;
}

void VisualScript::get_function_list(List<StringName> *r_functions) const {
    for (const Map<StringName, FunctionRecord>::Element *E = functions.front(); E; E = E->next()) {
        r_functions->push_back(E->key());
    }
}

// Node ids are unique over the whole script and not just within one function, because
// _node_ports_changed and the instance's node map look a node up by id alone. That is why the
// loops below ask the functions one by one before the node is accepted.
void VisualScript::add_node(const StringName &p_func, int p_id, const Ref<VisualScriptNode> &p_node,
                            const Point2 &p_pos) {
    ERR_FAIL_COND(instances.size());
    ERR_FAIL_COND(p_node.is_null());
    // Every check comes before the first effect: a refused node keeps no variable entry, no owner
    // pointer to this script and no subscription to it.
    ERR_FAIL_COND(!functions.has(p_func));

    // A getter or setter node whose variable exists is filed twice under the same id: in the
    // function and in that variable's own node map. A node that names an unknown variable goes
    // into the function only.
    const StringName var_name = _variable_of(p_node);
    const bool under_variable = variables.has(var_name);
    if (under_variable) {
        for (Map<StringName, MemberVariable>::Element *E = variables.front(); E; E = E->next()) {
            ERR_FAIL_COND(E->get().nodes.has(p_id));
        }
    }
    for (Map<StringName, FunctionRecord>::Element *E = functions.front(); E; E = E->next()) {
        ERR_FAIL_COND(E->get().nodes.has(p_id));
    }
    FunctionRecord &func = functions[p_func];
    const bool entry_node = Object::cast_to<VisualScriptFunction>(p_node.ptr()) != nullptr;
    if (entry_node) {
        // A function has at most one entry node. function_id is 0 or more once it is set, and
        // remove_node puts it back to -1.
        ERR_FAIL_COND_MSG(func.function_id >= 0, "A function node has already been set here.");
    }

    if (under_variable) {
        variables[var_name].nodes[p_id] = p_node;
    }
    if (entry_node) {
        func.function_id = p_id;
    }
    NodeEntry entry;
    entry.position = p_pos;
    entry.node = p_node;
    func.nodes[p_id] = entry;

    // The id travels with the connection, so _node_ports_changed receives it as its argument and
    // need not find out which node sent the signal.
    Vector<Variant> binds;
    binds.push_back(p_id);
    // A second subscription of one node to this script is refused (and reported) by connect itself.
    (void)p_node->connect("ports_changed", this, "_node_ports_changed", binds);
    p_node->owner_scripts.insert(this);
    // Comes after the node is filed and connected. Defaults loaded from storage have not been
    // checked until this point, and VisualScriptInstance::create later reads them port by port.
    p_node->conform_input_defaults();
}

// Takes a node out together with everything that names it: links, entry id, variable record,
// subscription and owner entry. A live instance makes the call fail with a report, whereas an
// unknown function or id is passed over in silence.
void VisualScript::remove_node(const StringName &p_func, int p_id) {
    ERR_FAIL_COND(instances.size());
    if (!functions.has(p_func)) {
        return;
    }
    FunctionRecord &func = functions[p_func];
    if (!func.nodes.has(p_id)) {
        return;
    }

    // Collected first so no set changes while it is walked.
    List<SequenceConnection> seq_doomed;
    for (Set<SequenceConnection>::Element *E = func.sequence_connections.front(); E; E = E->next()) {
        if ((int)E->get().from_node == p_id || (int)E->get().to_node == p_id) {
            seq_doomed.push_back(E->get());
        }
    }
    for (List<SequenceConnection>::Element *E = seq_doomed.front(); E; E = E->next()) {
        func.sequence_connections.erase(E->get());
    }

    List<DataConnection> data_doomed;
    for (Set<DataConnection>::Element *E = func.data_connections.front(); E; E = E->next()) {
        if ((int)E->get().from_node == p_id || (int)E->get().to_node == p_id) {
            data_doomed.push_back(E->get());
        }
    }
    for (List<DataConnection>::Element *E = data_doomed.front(); E; E = E->next()) {
        func.data_connections.erase(E->get());
    }

    // This reference keeps the node alive to the end of the method. The map entry erased last may
    // hold the only other one.
    Ref<VisualScriptNode> node = func.nodes[p_id].node;
    if (Object::cast_to<VisualScriptFunction>(node.ptr())) {
        // Makes room for another entry node, since add_node accepts one only while function_id is
        // negative.
        func.function_id = -1;
    }
    const StringName var_name = _variable_of(node);
    if (variables.has(var_name)) {
        variables[var_name].nodes.erase(p_id);
    }

    // Mirrors the end of add_node: without the disconnect, a node still referenced elsewhere would
    // report port changes for an id that this script no longer knows.
    node->disconnect("ports_changed", this, "_node_ports_changed");
    node->owner_scripts.erase(this);
    func.nodes.erase(p_id);
}

// Looks for a function of that name first and then for a variable of that name, whose map add_node
// fills with getter and setter nodes. A miss gives a null reference without a report, which
// VisualScriptInstance::create turns into its own message about the start node.
Ref<VisualScriptNode> VisualScript::get_node(const StringName &p_func, int p_id) const {
    const Map<StringName, FunctionRecord>::Element *F = functions.find(p_func);
    if (F && F->get().nodes.has(p_id)) {
        return F->get().nodes[p_id].node;
    }
    const Map<StringName, MemberVariable>::Element *V = variables.find(p_func);
    if (V && V->get().nodes.has(p_id)) {
        return V->get().nodes[p_id];
    }
    return Ref<VisualScriptNode>();
}

// Stricter than get_node: it looks among functions only and reports an unknown function name,
// while an unknown id is a plain false.
bool VisualScript::has_node(const StringName &p_func, int p_id) const {
    ERR_FAIL_COND_V(!functions.has(p_func), false);
    return functions[p_func].nodes.has(p_id);
}

void VisualScript::set_node_position(const StringName &p_func, int p_id, const Point2 &p_pos) {
    ERR_FAIL_COND(instances.size());
    ERR_FAIL_COND(!functions.has(p_func));
    FunctionRecord &func = functions[p_func];
    ERR_FAIL_COND(!func.nodes.has(p_id));
    func.nodes[p_id].position = p_pos;
}

Point2 VisualScript::get_node_position(const StringName &p_func, int p_id) const {
    ERR_FAIL_COND_V(!functions.has(p_func), Point2());
    const FunctionRecord &func = functions[p_func];
    ERR_FAIL_COND_V(!func.nodes.has(p_id), Point2());
    return func.nodes[p_id].position;
}

// Ids are appended in ascending order, since the node map is keyed by id. What the caller's list
// already holds stays in front.
void VisualScript::get_node_list(const StringName &p_func, List<int> *r_nodes) const {
    ERR_FAIL_COND(!functions.has(p_func));
    for (const Map<int, NodeEntry>::Element *E = functions[p_func].nodes.front(); E; E = E->next()) {
        r_nodes->push_back(E->key());
    }
}

// Builds the key under which a sequence link is stored, so connecting, disconnecting and querying
// all name a link in the same way.
static VisualScript::SequenceConnection _sequence_key(int p_from_node, int p_from_output, int p_to_node) {
    VisualScript::SequenceConnection sc;
    sc.from_node = (uint32_t)p_from_node;
    sc.from_output = (uint32_t)p_from_output;
    sc.to_node = (uint32_t)p_to_node;
    return sc;
}

// The data counterpart has a fourth part: a data link ends at a particular input port, while a
// sequence link enters a node as a whole.
static VisualScript::DataConnection _data_key(int p_from_node, int p_from_port, int p_to_node, int p_to_port) {
    VisualScript::DataConnection dc;
    dc.from_node = (uint32_t)p_from_node;
    dc.from_port = (uint32_t)p_from_port;
    dc.to_node = (uint32_t)p_to_node;
    dc.to_port = (uint32_t)p_to_port;
    return dc;
}

// The nodes named need not exist yet. A link with an unknown end is stored, and
// VisualScriptInstance::create checks both ends when it builds an instance. A link that is already
// there is refused with a report.
void VisualScript::sequence_connect(const StringName &p_func, int p_from_node, int p_from_output, int p_to_node) {
    ERR_FAIL_COND(instances.size());
    ERR_FAIL_COND(!functions.has(p_func));
    FunctionRecord &func = functions[p_func];
    const SequenceConnection sc = _sequence_key(p_from_node, p_from_output, p_to_node);
    ERR_FAIL_COND(func.sequence_connections.has(sc));
    // The run loop would step such a node as if entered, and a way back into the entry node
    // loops for ever. A node added later is checked again when an instance is built.
    const Map<int, NodeEntry>::Element *to = func.nodes.find(p_to_node);
    const bool enters_without_input = to && !to->get().node->has_input_sequence_port();
    ERR_FAIL_COND_MSG(enters_without_input, "The node entered has no sequence input.");
    func.sequence_connections.insert(sc);
}

// Changes the stored graph only. An instance that already exists holds its own next_nodes
// pointers, taken when it was created, and goes on following them.
void VisualScript::sequence_disconnect(const StringName &p_func, int p_from_node, int p_from_output, int p_to_node) {
    ERR_FAIL_COND(!functions.has(p_func));
    FunctionRecord &func = functions[p_func];
    const SequenceConnection sc = _sequence_key(p_from_node, p_from_output, p_to_node);
    ERR_FAIL_COND(!func.sequence_connections.has(sc));
    func.sequence_connections.erase(sc);
}

bool VisualScript::has_sequence_connection(const StringName &p_func, int p_from_node, int p_from_output,
                                           int p_to_node) const {
    ERR_FAIL_COND_V(!functions.has(p_func), false);
    return functions[p_func].sequence_connections.has(_sequence_key(p_from_node, p_from_output, p_to_node));
}

void VisualScript::get_sequence_connection_list(const StringName &p_func,
                                                List<SequenceConnection> *r_connection) const {
    ERR_FAIL_COND(!functions.has(p_func));
    const FunctionRecord &func = functions[p_func];
    for (const Set<SequenceConnection>::Element *E = func.sequence_connections.front(); E; E = E->next()) {
        r_connection->push_back(E->get());
    }
}

// Stores the link without looking at nodes or ports; VisualScriptInstance::create later skips
// links whose ends are missing, out of range or in another function. Two links into the same input
// port can both be stored, and then the one later in the set's order supplies the value.
void VisualScript::data_connect(const StringName &p_func, int p_from_node, int p_from_port, int p_to_node,
                                int p_to_port) {
    ERR_FAIL_COND(instances.size());
    ERR_FAIL_COND(!functions.has(p_func));
    FunctionRecord &func = functions[p_func];
    const DataConnection dc = _data_key(p_from_node, p_from_port, p_to_node, p_to_port);
    ERR_FAIL_COND(func.data_connections.has(dc));
    func.data_connections.insert(dc);
}

void VisualScript::data_disconnect(const StringName &p_func, int p_from_node, int p_from_port, int p_to_node,
                                   int p_to_port) {
    ERR_FAIL_COND(!functions.has(p_func));
    FunctionRecord &func = functions[p_func];
    const DataConnection dc = _data_key(p_from_node, p_from_port, p_to_node, p_to_port);
    ERR_FAIL_COND(!func.data_connections.has(dc));
    func.data_connections.erase(dc);
}

bool VisualScript::has_data_connection(const StringName &p_func, int p_from_node, int p_from_port, int p_to_node,
                                       int p_to_port) const {
    ERR_FAIL_COND_V(!functions.has(p_func), false);
    return functions[p_func].data_connections.has(_data_key(p_from_node, p_from_port, p_to_node, p_to_port));
}

void VisualScript::get_data_connection_list(const StringName &p_func, List<DataConnection> *r_connection) const {
    ERR_FAIL_COND(!functions.has(p_func));
    const FunctionRecord &func = functions[p_func];
    for (const Set<DataConnection>::Element *E = func.data_connections.front(); E; E = E->next()) {
        r_connection->push_back(E->get());
    }
}

// Reached through the subscription made in add_node, with the node id bound there. It refits the
// node's defaults to the new ports and then drops links to ports that are gone. Ids are unique
// across the script, so the first function that has the id is the right one.
void VisualScript::_node_ports_changed(int p_id) {
    StringName function;
    for (Map<StringName, FunctionRecord>::Element *E = functions.front(); E; E = E->next()) {
        if (E->get().nodes.has(p_id)) {
            function = E->key();
            break;
        }
    }
    ERR_FAIL_COND(function == StringName());

    FunctionRecord &func = functions[function];
    Ref<VisualScriptNode> vsn = func.nodes[p_id].node;
    vsn->conform_input_defaults();

    // A link from a node to itself can be collected twice, when the output and the sequence input
    // have both gone. The second erase then finds nothing to remove.
    List<SequenceConnection> seq_doomed;
    for (Set<SequenceConnection>::Element *E = func.sequence_connections.front(); E; E = E->next()) {
        const SequenceConnection &sc = E->get();
        // Ports count from 0. When two sequence outputs remain, links from outputs 0 and 1 stay
        // and one from output 2 is dropped.
        if ((int)sc.from_node == p_id && (int)sc.from_output >= vsn->get_output_sequence_port_count()) {
            seq_doomed.push_back(sc);
        }
        if ((int)sc.to_node == p_id && !vsn->has_input_sequence_port()) {
            seq_doomed.push_back(sc);
        }
    }
    for (List<SequenceConnection>::Element *E = seq_doomed.front(); E; E = E->next()) {
        func.sequence_connections.erase(E->get());
    }

    // Value ports are compared on both ends. If the node went from three inputs to one, links into
    // ports 1 and 2 go and the link into port 0 stays.
    List<DataConnection> data_doomed;
    for (Set<DataConnection>::Element *E = func.data_connections.front(); E; E = E->next()) {
        const DataConnection &dc = E->get();
        if ((int)dc.from_node == p_id && (int)dc.from_port >= vsn->get_output_value_port_count()) {
            data_doomed.push_back(dc);
        }
        if ((int)dc.to_node == p_id && (int)dc.to_port >= vsn->get_input_value_port_count()) {
            data_doomed.push_back(dc);
        }
    }
    for (List<DataConnection>::Element *E = data_doomed.front(); E; E = E->next()) {
        func.data_connections.erase(E->get());
    }
}

// -- Member variables ----------------------------------------------------------------------------------

void VisualScript::add_variable(const StringName &p_name, const Variant &p_default_value, bool p_export) {
    ERR_FAIL_COND(instances.size());
    ERR_FAIL_COND(!String(p_name).is_valid_identifier());
    ERR_FAIL_COND(variables.has(p_name));

    // The declared type comes from the default value: a default of 5 declares an INT variable, and
    // an absent default declares NIL. set_variable_info can change the description later without
    // touching the default.
    MemberVariable v;
    v.default_value = p_default_value;
    v.info.type = p_default_value.get_type();
    v.info.name = p_name;
    v.info.hint = PROPERTY_HINT_NONE;
    v.info.usage = PROPERTY_USAGE_DEFAULT;
    v.exported = p_export;
    variables[p_name] = v;
}

bool VisualScript::has_variable(const StringName &p_name) const {
    return variables.has(p_name);
}

void VisualScript::remove_variable(const StringName &p_name) {
    ERR_FAIL_COND(!variables.has(p_name));
    variables.erase(p_name);
}

// Affects instances made from now on, because each instance copies the defaults into its own
// member values when it is created. The declared type is not adjusted to the new value.
void VisualScript::set_variable_default_value(const StringName &p_name, const Variant &p_value) {
    ERR_FAIL_COND(!variables.has(p_name));
    variables[p_name].default_value = p_value;
}

Variant VisualScript::get_variable_default_value(const StringName &p_name) const {
    ERR_FAIL_COND_V(!variables.has(p_name), Variant());
    return variables[p_name].default_value;
}

// Starts from a blank description, so a key missing from p_info resets that field and does not
// keep the old setting. Nothing is stored before the checks for live instances and for the
// variable's existence have passed.
void VisualScript::set_variable_info(const StringName &p_name, const Dictionary &p_info) {
    PropertyInfo pinfo;
    if (p_info.has("type")) {
        const int type = p_info.get("type", Variant());
        // The number may come from a script or a stored file, so it is checked before it is cast
        // to the enum. An invalid one ends the call and leaves the old description in place.
        ERR_FAIL_COND(!visual_script_valid_type(type));
        pinfo.type = Variant::Type(type);
    }
    if (p_info.has("name")) {
        pinfo.name = p_info.get("name", Variant());
    }
    if (p_info.has("hint")) {
        pinfo.hint = PropertyHint(int(p_info.get("hint", Variant())));
    }
    if (p_info.has("hint_string")) {
        pinfo.hint_string = p_info.get("hint_string", Variant());
    }
    if (p_info.has("usage")) {
        pinfo.usage = uint32_t(int64_t(p_info.get("usage", Variant())));
    }

    ERR_FAIL_COND(instances.size());
    ERR_FAIL_COND(!variables.has(p_name));
    variables[p_name].info = pinfo;
    // The key decides the name: a different "name" entry in the dictionary is overwritten here.
    variables[p_name].info.name = p_name;
}

PropertyInfo VisualScript::get_variable_info(const StringName &p_name) const {
    ERR_FAIL_COND_V(!variables.has(p_name), PropertyInfo());
    return variables[p_name].info;
}

// Produces the same keys that set_variable_info reads, so the result can be passed back to it;
// _get_data builds its stored form on this. For an unknown variable the report comes from
// get_variable_info and the dictionary describes a blank property.
Dictionary VisualScript::_get_variable_info(const StringName &p_name) const {
    const PropertyInfo pinfo = get_variable_info(p_name);
    Dictionary d;
    d["type"] = int(pinfo.type);
    d["name"] = pinfo.name;
    d["hint"] = int(pinfo.hint);
    d["hint_string"] = pinfo.hint_string;
    d["usage"] = int64_t(pinfo.usage);
    return d;
}

// Existing instances follow this at once, because their get_property_list reads the flag from the
// script's record and not from a copy.
void VisualScript::set_variable_export(const StringName &p_name, bool p_export) {
    ERR_FAIL_COND(!variables.has(p_name));
    variables[p_name].exported = p_export;
}

bool VisualScript::get_variable_export(const StringName &p_name) const {
    ERR_FAIL_COND_V(!variables.has(p_name), false);
    return variables[p_name].exported;
}

// The new name has to be free among functions, variables and custom signals alike. The default,
// the export flag and the variable's node map move along with the record.
void VisualScript::rename_variable(const StringName &p_name, const StringName &p_new_name) {
    ERR_FAIL_COND(instances.size());
    ERR_FAIL_COND(!variables.has(p_name));
    if (p_new_name == p_name) {
        return;
    }
    ERR_FAIL_COND(!String(p_new_name).is_valid_identifier());
    ERR_FAIL_COND(functions.has(p_new_name));
    ERR_FAIL_COND(variables.has(p_new_name));
    ERR_FAIL_COND(custom_signals.has(p_new_name));

    variables[p_new_name] = variables[p_name];
    variables.erase(p_name);
}

namespace {
// Compares names by their text, so a listing does not depend on how StringName itself is ordered.
struct NameTextLess {
    bool operator()(const StringName &p_a, const StringName &p_b) const { return String(p_a) < String(p_b); }
};
} // namespace

// The sort covers the whole list, including anything r_variables held before the call.
void VisualScript::get_variable_list(List<StringName> *r_variables) const {
    for (const Map<StringName, MemberVariable>::Element *E = variables.front(); E; E = E->next()) {
        r_variables->push_back(E->key());
    }
    r_variables->sort_custom<NameTextLess>();
}

// -- Custom signals ------------------------------------------------------------------------------------

void VisualScript::add_custom_signal(const StringName &p_name) {
    // A new signal starts with no arguments; custom_signal_add_argument fills them in one at a
    // time.
    ERR_FAIL_COND(instances.size());
    ERR_FAIL_COND(!String(p_name).is_valid_identifier());
    ERR_FAIL_COND(custom_signals.has(p_name));
    custom_signals[p_name] = Vector<SignalArgument>();
}

bool VisualScript::has_custom_signal(const StringName &p_name) const {
    return custom_signals.has(p_name);
}

void VisualScript::remove_custom_signal(const StringName &p_name) {
    ERR_FAIL_COND(instances.size());
    ERR_FAIL_COND(!custom_signals.has(p_name));
    custom_signals.erase(p_name);
}

// Carries the argument list over to the new key. As with functions and variables, the new name
// must not be in use for any of the three kinds.
void VisualScript::rename_custom_signal(const StringName &p_name, const StringName &p_new_name) {
    ERR_FAIL_COND(instances.size());
    ERR_FAIL_COND(!custom_signals.has(p_name));
    if (p_new_name == p_name) {
        return;
    }
    ERR_FAIL_COND(!String(p_new_name).is_valid_identifier());
    ERR_FAIL_COND(functions.has(p_new_name));
    ERR_FAIL_COND(variables.has(p_new_name));
    ERR_FAIL_COND(custom_signals.has(p_new_name));

    custom_signals[p_new_name] = custom_signals[p_name];
    custom_signals.erase(p_name);
}

void VisualScript::custom_signal_add_argument(const StringName &p_func, Variant::Type p_type, const String &p_name,
                                              int p_index) {
    ERR_FAIL_COND(instances.size());
    ERR_FAIL_COND(!custom_signals.has(p_func));
    // _set_data passes a type cast from a stored integer, so the range is checked before the value
    // gets into an argument.
    ERR_FAIL_INDEX(p_type, Variant::VARIANT_MAX);
    SignalArgument arg;
    arg.type = p_type;
    arg.name = p_name;
    Vector<SignalArgument> &args = custom_signals[p_func];
    // A negative index appends; one past the end would leave a hole, so it is refused.
    ERR_FAIL_COND(p_index > args.size());
    // With two arguments present, an index of 0 or 1 inserts before an existing one, 2 and any
    // negative index append, and 3 has already been refused.
    if (p_index < 0) {
        args.push_back(arg);
    } else {
        ERR_FAIL_COND(args.insert(p_index, arg) != OK);
    }
}

void VisualScript::custom_signal_set_argument_type(const StringName &p_func, int p_argidx, Variant::Type p_type) {
    ERR_FAIL_COND(instances.size());
    ERR_FAIL_COND(!custom_signals.has(p_func));
    ERR_FAIL_INDEX(p_argidx, custom_signals[p_func].size());
    ERR_FAIL_INDEX(p_type, Variant::VARIANT_MAX);
    custom_signals[p_func].write[p_argidx].type = p_type;
}

Variant::Type VisualScript::custom_signal_get_argument_type(const StringName &p_func, int p_argidx) const {
    ERR_FAIL_COND_V(!custom_signals.has(p_func), Variant::NIL);
    ERR_FAIL_INDEX_V(p_argidx, custom_signals[p_func].size(), Variant::NIL);
    return custom_signals[p_func][p_argidx].type;
}

void VisualScript::custom_signal_set_argument_name(const StringName &p_func, int p_argidx, const String &p_name) {
    ERR_FAIL_COND(instances.size());
    ERR_FAIL_COND(!custom_signals.has(p_func));
    ERR_FAIL_INDEX(p_argidx, custom_signals[p_func].size());
    custom_signals[p_func].write[p_argidx].name = p_name;
}

String VisualScript::custom_signal_get_argument_name(const StringName &p_func, int p_argidx) const {
    ERR_FAIL_COND_V(!custom_signals.has(p_func), String());
    ERR_FAIL_INDEX_V(p_argidx, custom_signals[p_func].size(), String());
    return custom_signals[p_func][p_argidx].name;
}

void VisualScript::custom_signal_remove_argument(const StringName &p_func, int p_argidx) {
    ERR_FAIL_COND(instances.size());
    ERR_FAIL_COND(!custom_signals.has(p_func));
    ERR_FAIL_INDEX(p_argidx, custom_signals[p_func].size());
    custom_signals[p_func].remove(p_argidx);
}

int VisualScript::custom_signal_get_argument_count(const StringName &p_func) const {
    ERR_FAIL_COND_V(!custom_signals.has(p_func), 0);
    return custom_signals[p_func].size();
}

void VisualScript::custom_signal_swap_argument(const StringName &p_func, int p_argidx, int p_with_argidx) {
    ERR_FAIL_COND(instances.size());
    ERR_FAIL_COND(!custom_signals.has(p_func));
    ERR_FAIL_INDEX(p_argidx, custom_signals[p_func].size());
    ERR_FAIL_INDEX(p_with_argidx, custom_signals[p_func].size());
    Vector<SignalArgument> &args = custom_signals[p_func];
    // Held as a copy, because the next assignment overwrites the element it came from. Equal
    // indices leave the list as it was.
    const SignalArgument held = args[p_argidx];
    args.write[p_argidx] = args[p_with_argidx];
    args.write[p_with_argidx] = held;
}

// -- Script interface ----------------------------------------------------------------------------------

void VisualScript::set_instance_base_type(const StringName &p_type) {
    ERR_FAIL_COND(instances.size());
    base_type = p_type;
}

ScriptLanguage *VisualScript::get_language() const {
    return VisualScriptLanguage::singleton;
}

ScriptInstance *VisualScript::instance_create(Object *p_this) {
    // The instance is complete before it is entered in the map. The language lock covers that
    // write, as it covers the erase in the instance's destructor. A second instance for the same
    // object replaces the first one's entry, which is why the destructor checks whose entry it
    // finds.
    VisualScriptInstance *instance = memnew(VisualScriptInstance);
    instance->create(Ref<VisualScript>(this), p_this);

    VisualScriptLanguage *language = VisualScriptLanguage::singleton;
    if (language) {
        language->lock.lock();
    }
    instances[p_this] = instance;
    if (language) {
        language->lock.unlock();
    }
    return instance;
}

bool VisualScript::instance_has(const Object *p_this) const {
    // The cast only matches the key type of the map; the object itself is not touched.
    return instances.has(const_cast<Object *>(p_this));
}

// The function's entry node, or null when it has none or the id names another kind of node.
static VisualScriptFunction *_entry_node_of(const VisualScript::FunctionRecord &p_function) {
    if (p_function.function_id < 0) {
        return nullptr;
    }
    const Map<int, VisualScript::NodeEntry>::Element *E = p_function.nodes.find(p_function.function_id);
    return E ? Object::cast_to<VisualScriptFunction>(E->get().node.ptr()) : nullptr;
}

// Used for the method list and for the single-method query, so both describe the arguments alike,
// in the entry node's order.
static void _add_entry_arguments(const VisualScriptFunction *p_entry, MethodInfo &r_method) {
    for (int i = 0; i < p_entry->get_argument_count(); i++) {
        r_method.arguments.push_back(PropertyInfo(p_entry->get_argument_type(i), p_entry->get_argument_name(i)));
    }
}

void VisualScript::get_script_signal_list(List<MethodInfo> *r_signals) const {
    for (const Map<StringName, Vector<SignalArgument>>::Element *E = custom_signals.front(); E; E = E->next()) {
        MethodInfo mi;
        mi.name = E->key();
        for (int i = 0; i < E->get().size(); i++) {
            mi.arguments.push_back(PropertyInfo(E->get()[i].type, E->get()[i].name));
        }
        r_signals->push_back(mi);
    }
}

// An unknown variable is an ordinary answer here: false, no report, and r_value left as it was.
bool VisualScript::get_property_default_value(const StringName &p_property, Variant &r_value) const {
    const Map<StringName, MemberVariable>::Element *E = variables.find(p_property);
    if (!E) {
        return false;
    }
    r_value = E->get().default_value;
    return true;
}

// Functions without a usable entry node are left out, since their arguments cannot be read.
// get_script_method_info treats the same function differently and returns a description with the
// name alone.
void VisualScript::get_script_method_list(List<MethodInfo> *p_list) const {
    for (const Map<StringName, FunctionRecord>::Element *E = functions.front(); E; E = E->next()) {
        const VisualScriptFunction *entry = _entry_node_of(E->get());
        if (!entry) {
            continue;
        }
        MethodInfo mi;
        mi.name = E->key();
        _add_entry_arguments(entry, mi);
        p_list->push_back(mi);
    }
}

MethodInfo VisualScript::get_script_method_info(const StringName &p_method) const {
    const Map<StringName, FunctionRecord>::Element *E = functions.find(p_method);
    if (!E) {
        return MethodInfo();
    }
    MethodInfo mi;
    mi.name = p_method;
    const VisualScriptFunction *entry = _entry_node_of(E->get());
    if (entry) {
        _add_entry_arguments(entry, mi);
        // The const flag is derived from the entry node: a function that is not sequenced is
        // described as const.
        if (!entry->is_sequenced()) {
            mi.flags |= METHOD_FLAG_CONST;
        }
    }
    return mi;
}

// Covers exported and unexported variables in text order, whereas the instance's get_property_list
// shows the exported ones only.
void VisualScript::get_script_property_list(List<PropertyInfo> *p_list) const {
    List<StringName> names;
    get_variable_list(&names);
    for (const List<StringName>::Element *E = names.front(); E; E = E->next()) {
        PropertyInfo pi = variables[E->get()].info;
        // Named by the key: after a rename the stored description still carries the old name,
        // which no property answers to.
        pi.name = E->get();
        pi.usage |= PROPERTY_USAGE_SCRIPT_VARIABLE;
        p_list->push_back(pi);
    }
}

// -- Stored form ---------------------------------------------------------------------------------------

Dictionary VisualScript::_get_data() const {
    // Builds the dictionary that _set_data reads back. Key names, the order inside the flattened
    // arrays and their group sizes have to match on both sides, so a change here needs its
    // counterpart there.
    Dictionary d;
    d["base_type"] = String(base_type);

    Array vars;
    for (const Map<StringName, MemberVariable>::Element *E = variables.front(); E; E = E->next()) {
        Dictionary var = _get_variable_info(E->key());
        var["name"] = String(E->key()); // the key, also after a rename
        var["default_value"] = E->get().default_value;
        var["export"] = E->get().exported;
        (void)vars.push_back(var);
    }
    d["variables"] = vars;

    Array sigs;
    for (const Map<StringName, Vector<SignalArgument>>::Element *E = custom_signals.front(); E; E = E->next()) {
        Dictionary cs;
        cs["name"] = String(E->key());
        // Arguments are flattened into pairs of name and type, so a signal with two arguments
        // stores four elements and the second argument's type is at index 3.
        Array args;
        for (int i = 0; i < E->get().size(); i++) {
            (void)args.push_back(E->get()[i].name);
            (void)args.push_back(int(E->get()[i].type));
        }
        cs["arguments"] = args;
        (void)sigs.push_back(cs);
    }
    d["signals"] = sigs;

    Array funcs;
    for (const Map<StringName, FunctionRecord>::Element *E = functions.front(); E; E = E->next()) {
        const FunctionRecord &func = E->get();
        Dictionary f;
        f["name"] = String(E->key());
        f["function_id"] = func.function_id;
        f["scroll"] = func.scroll;

        // Groups of three: id, position, node object. Two nodes with ids 1 and 4 give six
        // elements, with id 4 at index 3.
        Array nodes;
        for (const Map<int, NodeEntry>::Element *F = func.nodes.front(); F; F = F->next()) {
            (void)nodes.push_back(F->key());
            (void)nodes.push_back(F->get().position);
            (void)nodes.push_back(Variant(F->get().node.ptr()));
        }
        f["nodes"] = nodes;

        // Links are flattened as well, with three numbers for a sequence link here and four for a
        // data link below.
        Array seqconns;
        for (const Set<SequenceConnection>::Element *F = func.sequence_connections.front(); F; F = F->next()) {
            (void)seqconns.push_back(int64_t(F->get().from_node));
            (void)seqconns.push_back(int64_t(F->get().from_output));
            (void)seqconns.push_back(int64_t(F->get().to_node));
        }
        f["sequence_connections"] = seqconns;

        Array dataconns;
        for (const Set<DataConnection>::Element *F = func.data_connections.front(); F; F = F->next()) {
            (void)dataconns.push_back(int64_t(F->get().from_node));
            (void)dataconns.push_back(int64_t(F->get().from_port));
            (void)dataconns.push_back(int64_t(F->get().to_node));
            (void)dataconns.push_back(int64_t(F->get().to_port));
        }
        f["data_connections"] = dataconns;
        (void)funcs.push_back(f);
    }
    d["functions"] = funcs;
    d["is_tool_script"] = is_tool_script;
    // Marks the stored positions as lying in one common space. _set_data tests only whether the
    // key is present and shifts the functions itself when it is absent.
    d["vs_unify"] = true;
    return d;
}

void VisualScript::_set_data(const Dictionary &p_data) {
    // Live instances run compiled copies of the nodes about to be released: refuse the whole load.
    ERR_FAIL_COND(instances.size());

    // A missing key leaves the present base type in place, unlike the collections below, which are
    // emptied whatever the data holds.
    if (p_data.has("base_type")) {
        base_type = StringName(String(p_data.get("base_type", Variant())));
    }

    // The order of the load matters. Variables come first so that getter and setter nodes are
    // filed under them by add_node, and each function's nodes come before its links so that
    // sequence_connect can check the target's sequence input.
    variables.clear();
    const Array vars = p_data.get("variables", Array());
    for (int i = 0; i < vars.size(); i++) {
        const Dictionary v = vars[i];
        const StringName name = StringName(String(v.get("name", Variant())));
        add_variable(name);
        set_variable_info(name, v);
        // add_variable was called without a default, so the variable starts as nil. Its type comes
        // from the stored description and its value from here.
        set_variable_default_value(name, v.get("default_value", Variant()));
        set_variable_export(name, v.has("export") && bool(v.get("export", Variant())));
    }

    custom_signals.clear();
    const Array sigs = p_data.get("signals", Array());
    for (int i = 0; i < sigs.size(); i++) {
        const Dictionary cs = sigs[i];
        const StringName name = StringName(String(cs.get("name", Variant())));
        add_custom_signal(name);
        const Array args = cs.get("arguments", Array());
        // An odd last element has no type: it is left out.
        for (int j = 0; j + 1 < args.size(); j += 2) {
            custom_signal_add_argument(name, Variant::Type(int(args[j + 1])), args[j]);
        }
    }

    // Emptied through the same path as remove_function, so no node keeps this script as an owner
    // or stays subscribed to it.
    while (functions.size()) {
        _release_function(functions.front());
    }
    const Array funcs = p_data.get("functions", Array());
    // Starting point for laying out functions whose positions do not share one space: with three
    // functions the running offset begins at (-300, -300). Data carrying the vs_unify key does not
    // use it.
    const int64_t start = -100 * int64_t(funcs.size());
    Vector2 last_offset = Vector2(real_t(start), real_t(start));
    Vector2 last_size;
    const bool unified = p_data.has("vs_unify");
    for (int i = 0; i < funcs.size(); i++) {
        const Dictionary func = funcs[i];
        const StringName name = StringName(String(func.get("name", Variant())));
        add_function(name);
        set_function_scroll(name, func.get("scroll", Variant()));

        const Array nodes = func.get("nodes", Array());
        Vector2 offset;
        if (!unified && nodes.size()) {
            // The bounding box starts from the first node and not from zero, so that a function
            // placed far from the origin does not get a box stretched to reach it.
            Vector2 first = nodes.size() > 1 ? Vector2(nodes[1]) : Vector2();
            real_t min_x = first.x, max_x = first.x, min_y = first.y, max_y = first.y;
            for (int j = 0; j + 2 < nodes.size(); j += 3) {
                const Vector2 p = nodes[j + 1];
                min_x = MIN(min_x, p.x);
                max_x = MAX(max_x, p.x);
                min_y = MIN(min_y, p.y);
                max_y = MAX(max_y, p.y);
            }
            const Vector2 size = Vector2(max_x - min_x, max_y - min_y);
            // Each function is shifted by half the previous box plus half its own. With two
            // functions the offset starts at (-200, -200); a first box of 100 by 40 gives (-150,
            // -180), and a second of 200 by 60 then gives (0, -130).
            offset = (last_size * 0.5 + last_offset) + size * 0.5;
            last_offset = offset;
            last_size = size;
        }
        // A last group of fewer than three elements is incomplete: it is left out.
        for (int j = 0; j + 2 < nodes.size(); j += 3) {
            Ref<VisualScriptNode> node;
            const Variant &value = nodes[j + 2];
            // A value that is no object leaves the reference null, and add_node refuses that entry
            // while the rest of the load goes on.
            if (value.get_type() == Variant::OBJECT) {
                node = Ref<VisualScriptNode>(value);
            }
            // For unified data the offset is still zero, so the stored position is used unchanged.
            add_node(name, int(nodes[j]), node, Vector2(nodes[j + 1]) + offset);
        }

        const Array seq = func.get("sequence_connections", Array());
        // Steps through groups of three as _get_data wrote them; leftover numbers at the end do
        // not form a link and are ignored. The data links below use groups of four.
        for (int j = 0; j + 2 < seq.size(); j += 3) {
            sequence_connect(name, int(seq[j]), int(seq[j + 1]), int(seq[j + 2]));
        }
        const Array data = func.get("data_connections", Array());
        for (int j = 0; j + 3 < data.size(); j += 4) {
            data_connect(name, int(data[j]), int(data[j + 1]), int(data[j + 2]), int(data[j + 3]));
        }
    }

    // A missing key means false here; the earlier setting is not kept.
    is_tool_script = p_data.has("is_tool_script") && bool(p_data.get("is_tool_script", Variant()));
}

void VisualScript::_bind_methods() {
    // Bound although scripts have no need to call it: add_node connects the ports_changed signal
    // to this method by its name.
    ClassDB::bind_method("_node_ports_changed", &VisualScript::_node_ports_changed);

    ClassDB::bind_method("add_function", &VisualScript::add_function);
    ClassDB::bind_method("has_function", &VisualScript::has_function);
    ClassDB::bind_method("remove_function", &VisualScript::remove_function);
    ClassDB::bind_method("rename_function", &VisualScript::rename_function);
    ClassDB::bind_method("set_function_scroll", &VisualScript::set_function_scroll);
    ClassDB::bind_method("get_function_scroll", &VisualScript::get_function_scroll);

    ClassDB::bind_method("add_node", &VisualScript::add_node, Point2());
    ClassDB::bind_method("remove_node", &VisualScript::remove_node);
    ClassDB::bind_method("get_function_node_id", &VisualScript::get_function_node_id);
    ClassDB::bind_method("get_node", &VisualScript::get_node);
    ClassDB::bind_method("has_node", &VisualScript::has_node);
    ClassDB::bind_method("set_node_position", &VisualScript::set_node_position);
    ClassDB::bind_method("get_node_position", &VisualScript::get_node_position);

    ClassDB::bind_method("sequence_connect", &VisualScript::sequence_connect);
    ClassDB::bind_method("sequence_disconnect", &VisualScript::sequence_disconnect);
    ClassDB::bind_method("has_sequence_connection", &VisualScript::has_sequence_connection);
    ClassDB::bind_method("data_connect", &VisualScript::data_connect);
    ClassDB::bind_method("data_disconnect", &VisualScript::data_disconnect);
    ClassDB::bind_method("has_data_connection", &VisualScript::has_data_connection);

    ClassDB::bind_method("add_variable", &VisualScript::add_variable, Variant(), false);
    ClassDB::bind_method("has_variable", &VisualScript::has_variable);
    ClassDB::bind_method("remove_variable", &VisualScript::remove_variable);
    ClassDB::bind_method("set_variable_default_value", &VisualScript::set_variable_default_value);
    ClassDB::bind_method("get_variable_default_value", &VisualScript::get_variable_default_value);
    ClassDB::bind_method("set_variable_info", &VisualScript::set_variable_info);
    // The public name leads to the underscore variant, because scripts need the Dictionary form
    // and not a PropertyInfo.
    ClassDB::bind_method("get_variable_info", &VisualScript::_get_variable_info);
    ClassDB::bind_method("set_variable_export", &VisualScript::set_variable_export);
    ClassDB::bind_method("get_variable_export", &VisualScript::get_variable_export);
    ClassDB::bind_method("rename_variable", &VisualScript::rename_variable);

    ClassDB::bind_method("add_custom_signal", &VisualScript::add_custom_signal);
    ClassDB::bind_method("has_custom_signal", &VisualScript::has_custom_signal);
    ClassDB::bind_method("custom_signal_add_argument", &VisualScript::custom_signal_add_argument, -1);
    ClassDB::bind_method("custom_signal_set_argument_type", &VisualScript::custom_signal_set_argument_type);
    ClassDB::bind_method("custom_signal_get_argument_type", &VisualScript::custom_signal_get_argument_type);
    ClassDB::bind_method("custom_signal_set_argument_name", &VisualScript::custom_signal_set_argument_name);
    ClassDB::bind_method("custom_signal_get_argument_name", &VisualScript::custom_signal_get_argument_name);
    ClassDB::bind_method("custom_signal_remove_argument", &VisualScript::custom_signal_remove_argument);
    ClassDB::bind_method("custom_signal_get_argument_count", &VisualScript::custom_signal_get_argument_count);
    ClassDB::bind_method("custom_signal_swap_argument", &VisualScript::custom_signal_swap_argument);
    ClassDB::bind_method("remove_custom_signal", &VisualScript::remove_custom_signal);
    ClassDB::bind_method("rename_custom_signal", &VisualScript::rename_custom_signal);

    ClassDB::bind_method("set_instance_base_type", &VisualScript::set_instance_base_type);
    ClassDB::bind_method("_set_data", &VisualScript::_set_data);
    ClassDB::bind_method("_get_data", &VisualScript::_get_data);

    // The whole script is stored through this one property, so saving calls _get_data and loading
    // calls _set_data.
    ClassDB::add_property("VisualScript",
                          PropertyInfo(Variant::DICTIONARY, "data", PROPERTY_HINT_NONE, "",
                                       PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL),
                          "_set_data", "_get_data");
    // Declared so that it can be listed and connected; the script reacts to port changes itself.
    ClassDB::add_signal("VisualScript", MethodInfo("node_ports_changed", PropertyInfo(Variant::STRING, "function"),
                                                   PropertyInfo(Variant::INT, "id")));
}

VisualScript::VisualScript() {
    base_type = "Object";
}

VisualScript::~VisualScript() {
    // Leaves no node owned by or subscribed to this script.
    while (functions.size()) {
        // The loop depends on this call succeeding. It does, because each instance holds a
        // reference to its script and removes its own map entry before letting go, so no instance
        // is left when the script is destroyed.
        remove_function(functions.front()->key());
    }
}

// Every instance alive now, so that a function state can tell whether the instance it suspended
// still exists before it looks at it.
static std::mutex live_instances_lock;
// Filled by the instance constructor, emptied by the destructor and queried by
// VisualScriptFunctionState::_live_instance, each under the lock above. It is kept apart from any
// script, since a suspended call may outlast both its instance and its script.
static std::set<const VisualScriptInstance *> live_instances;

// -- Instance: construction ----------------------------------------------------------------------------

// An instance never builds, lists or calls a function of this name.
static const char *const RESERVED_FUNCTION_NAME = "f_312843592";

// A node class may compute its port and memory counts. A negative answer becomes 0 here, before it
// can size an array or move a slot index backwards.
static int _non_negative(int p_count) {
    return p_count > 0 ? p_count : 0;
}

// Turns the graph into runtime data for one object. For each function it makes the node instances,
// gives out value slots, resolves links, collects defaults for open inputs, prepares dependency
// lists and compiles the result. The links need the node instances to exist first, and the frame
// size is known only after the last connected output has its slot. A function without a usable
// entry node is reported and skipped, and the others are still built.
void VisualScriptInstance::create(const Ref<VisualScript> &p_script, Object *p_owner) {
    script = p_script;
    owner = p_owner;
    max_inputs = 0;
    max_outputs = 0;
    ERR_FAIL_COND(script.is_null());

    // Processing and input callbacks are switched on only for functions the script defines, so the
    // scene tree does not call into an instance that would ignore it. An owner that is no scene
    // node needs none of this.
    Node *node_owner = Object::cast_to<Node>(p_owner);
    if (node_owner) {
        if (script->functions.has("_process")) {
            node_owner->set_process(true);
        }
        if (script->functions.has("_physics_process")) {
            node_owner->set_physics_process(true);
        }
        if (script->functions.has("_input")) {
            node_owner->set_process_input(true);
        }
        if (script->functions.has("_unhandled_input")) {
            node_owner->set_process_unhandled_input(true);
        }
        if (script->functions.has("_unhandled_key_input")) {
            node_owner->set_process_unhandled_key_input(true);
        }
    }

    for (const Map<StringName, VisualScript::MemberVariable>::Element *E = script->variables.front(); E;
         E = E->next()) {
        member_values[E->key()] = E->get().default_value;
    }

    const String script_path = script->get_path();
    VisualScriptLanguage *language = VisualScriptLanguage::singleton;
    // One budget for all functions of the instance. Each prepared list uses up its length, and a
    // node that no longer fits is left without a list.
    int64_t schedule_budget = MAX_DEPENDENCY_SCHEDULE;
    for (const Map<StringName, VisualScript::FunctionRecord>::Element *R = script->functions.front(); R;
         R = R->next()) {
        const StringName &name = R->key();
        if (name == RESERVED_FUNCTION_NAME) {
            continue;
        }
        const VisualScript::FunctionRecord &record = R->get();

        FunctionRuntime function;
        function.node = record.function_id;
        // A function without an entry node cannot be called. It gets no runtime, so a later call
        // to it answers with an invalid-method error.
        if (function.node < 0) {
            if (language) {
                language->debug_break_parse(script_path, "No start node in function: " + String(name));
            }
            ERR_CONTINUE(function.node < 0);
        }

        // get_node returns the base type. The typed reference is null both when the id names
        // nothing and when it names another kind of node, and the check below covers the two
        // together.
        Ref<VisualScriptFunction> func_node = script->get_node(name, function.node);
        if (!func_node.is_valid()) {
            if (language) {
                language->debug_break_parse(script_path,
                                            "No VisualScriptFunction typed start node in function: " + String(name));
            }
            ERR_CONTINUE(!func_node.is_valid());
        }

        function.argument_count = func_node->get_argument_count();
        // The stack size is stored unchecked: below 0 it gives no flow stack, and it is bounded so that
        // no setting makes a frame the machine cannot hold.
        if (!func_node->is_stack_less()) {
            function.flow_depth = CLAMP(func_node->get_stack_size(), 0, int(MAX_FLOW_DEPTH));
        }
        // Slots are given out in this order: arguments, then local variables and working memories
        // as the nodes come, then the trash slot, then connected outputs. With two arguments, one
        // local variable and a node with three working slots, these take 0 to 1, 2 and 3 to 5; the
        // trash slot is 6 and outputs begin at 7.
        function.stack_slots = function.argument_count;
        function.node_count = 0;
        // Argument counts weigh in along with port counts, because the general loop lays the
        // call's arguments into the same pointer array that a node's inputs use.
        max_inputs = MAX(max_inputs, function.argument_count);

        // Local-variable nodes of one function share one slot per trimmed variable name.
        Map<String, int> local_var_slots;
        for (const Map<int, VisualScript::NodeEntry>::Element *E = record.nodes.front(); E; E = E->next()) {
            const Ref<VisualScriptNode> &node = E->get().node;
            VisualScriptNodeInstance *instance = node->create_instance(this);
            ERR_FAIL_COND(!instance);

            instance->node_id = E->key();
            instance->graph_node = node.ptr();
            // This index is also the node's position in function.nodes, since both grow together.
            // _compile_function and _run_code use it to find a node's block.
            instance->seq_flag_idx = function.node_count;
            instance->pass_idx = -1;
            instance->input_port_count = _non_negative(node->get_input_value_port_count());
            instance->output_port_count = _non_negative(node->get_output_value_port_count());
            instance->sequence_output_count = _non_negative(node->get_output_sequence_port_count());
            if (instance->input_port_count) {
                instance->input_addrs = memnew_arr(int32_t, instance->input_port_count);
                for (int i = 0; i < instance->input_port_count; i++) {
                    // The mark -1 stands for a port that no link has claimed yet. Once the links
                    // are resolved, open inputs get the address of a default value and open
                    // outputs get the trash slot.
                    instance->input_addrs[i] = -1;
                }
            }
            if (instance->output_port_count) {
                instance->output_slots = memnew_arr(int32_t, instance->output_port_count);
                for (int i = 0; i < instance->output_port_count; i++) {
                    instance->output_slots[i] = -1;
                }
            }
            if (instance->sequence_output_count) {
                instance->next_nodes = memnew_arr(VisualScriptNodeInstance *, instance->sequence_output_count);
                for (int i = 0; i < instance->sequence_output_count; i++) {
                    // An output that stays null leads nowhere, which the run loops take as the end
                    // of the path.
                    instance->next_nodes[i] = nullptr;
                }
            }

            const VisualScriptLocalVar *local_get = Object::cast_to<VisualScriptLocalVar>(node.ptr());
            const VisualScriptLocalVarSet *local_set = Object::cast_to<VisualScriptLocalVarSet>(node.ptr());
            if (local_get || local_set) {
                // A getter for "total" and a setter for " total " strip to the same key, so
                // whichever node comes second finds the slot that the first one inserted.
                const String key =
                    String(local_get ? local_get->get_var_name() : local_set->get_var_name()).strip_edges();
                Map<String, int>::Element *slot = local_var_slots.find(key);
                if (!slot) {
                    slot = local_var_slots.insert(key, function.stack_slots);
                    function.stack_slots++;
                }
                instance->work_mem_idx = slot->get();
            } else {
                // Working memory is a run of neighbouring slots starting at work_mem_idx. A node
                // without any gets -1, and its step is then passed a null pointer.
                const int size = _non_negative(instance->get_working_memory_size());
                if (size == 0) {
                    instance->work_mem_idx = -1;
                } else {
                    instance->work_mem_idx = function.stack_slots;
                    function.stack_slots += size;
                }
            }

            max_inputs = MAX(max_inputs, instance->input_port_count);
            max_outputs = MAX(max_outputs, instance->output_port_count);
            instances[E->key()] = instance;
            function.node_count++;
            // Offsets into the pointer tables that _call_internal fills for a run. Nodes with 2, 0
            // and 3 inputs start at 0, 2 and 2, for a total of 5. The entry node's row also has to
            // hold the call's arguments, so it takes the larger of the two counts.
            instance->table_inputs = function.table_input_count;
            function.table_input_count += E->key() == function.node
                                              ? MAX(function.argument_count, instance->input_port_count)
                                              : instance->input_port_count;
            instance->table_outputs = function.table_output_count;
            function.table_output_count += instance->output_port_count;
            ERR_CONTINUE(function.nodes.push_back(instance));
        }

        // One slot shared by the outputs that no link reads. Nodes can write each output without
        // asking whether it is connected.
        function.trash_slot = function.stack_slots;
        int next_slot = function.trash_slot + 1;

        // Node ids are unique across the script, so a connection could name a node of another
        // function: its slots would index this function's frame. Such connections are skipped.
        for (const Set<VisualScript::DataConnection>::Element *D = record.data_connections.front(); D;
             D = D->next()) {
            const VisualScript::DataConnection &dc = D->get();
            ERR_CONTINUE(!instances.has(dc.from_node));
            ERR_CONTINUE(!instances.has(dc.to_node));
            ERR_CONTINUE_MSG(!record.nodes.has(dc.from_node) || !record.nodes.has(dc.to_node),
                             "The data connection names a node of another function.");
            VisualScriptNodeInstance *from = instances[dc.from_node];
            VisualScriptNodeInstance *to = instances[dc.to_node];
            ERR_CONTINUE(dc.from_port >= from->output_port_count);
            ERR_CONTINUE(dc.to_port >= to->input_port_count);

            // The slot belongs to the output and not to the link, so an output that feeds three
            // inputs takes one slot.
            if (from->output_slots[dc.from_port] == -1) {
                from->output_slots[dc.from_port] = next_slot++;
            }
            // A source without sequence outputs counts as data-only and is run before the node
            // that reads it. A source with such outputs is not listed; its reader finds what that
            // node's latest step left in the slot. The search keeps a source linked through two
            // ports from being listed twice.
            if (from->sequence_output_count == 0 && to->data_deps.find(from) == -1) {
                if (from->pass_idx == -1) {
                    // Gives the source its pass counter the first time it becomes a dependency.
                    // The counter lives in the call's frame, and nodes that are no dependency keep
                    // -1.
                    from->pass_idx = function.pass_count++;
                }
                ERR_CONTINUE(to->data_deps.push_back(from));
            }
            // Resolves the link to a slot number. At run time the reader looks directly at the
            // source's output slot, and no value is copied along a link.
            to->input_addrs[dc.to_port] = from->output_slots[dc.from_port];
        }

        for (const Set<VisualScript::SequenceConnection>::Element *S = record.sequence_connections.front(); S;
             S = S->next()) {
            const VisualScript::SequenceConnection &sc = S->get();
            ERR_CONTINUE(!instances.has(sc.from_node));
            ERR_CONTINUE(!instances.has(sc.to_node));
            ERR_CONTINUE_MSG(!record.nodes.has(sc.from_node) || !record.nodes.has(sc.to_node),
                             "The sequence connection names a node of another function.");
            VisualScriptNodeInstance *from = instances[sc.from_node];
            ERR_CONTINUE(sc.from_output >= from->sequence_output_count);
            // Made before the node it enters was added, which sequence_connect could not check.
            ERR_CONTINUE_MSG(!record.nodes[sc.to_node].node->has_input_sequence_port(),
                             "The sequence connection enters a node without a sequence input.");
            // An output has a single successor. If two links leave the same output, the one later
            // in the set's order remains.
            from->next_nodes[sc.from_output] = instances[sc.to_node];
        }

        for (const Map<int, VisualScript::NodeEntry>::Element *F = record.nodes.front(); F; F = F->next()) {
            ERR_CONTINUE(!instances.has(F->key()));
            VisualScriptNodeInstance *instance = instances[F->key()];
            for (int i = 0; i < instance->input_port_count; i++) {
                if (instance->input_addrs[i] != -1) {
                    continue;
                }
                // The flag bit tells an index into default_inputs from a slot number; the fifth
                // default collected gets index 4 with the bit set. The index is taken before the
                // push, so it names the element that the next line adds.
                instance->input_addrs[i] = VisualScriptNodeInstance::INPUT_DEFAULT_VALUE_BIT | default_inputs.size();
                ERR_CONTINUE(default_inputs.push_back(F->get().node->get_default_input_value(i)));
            }
            for (int i = 0; i < instance->output_port_count; i++) {
                if (instance->output_slots[i] == -1) {
                    instance->output_slots[i] = function.trash_slot;
                }
            }
        }

        // Only nodes with a sequence input are stepped by the run loop (a sequence connection into
        // any other is skipped above), so only they need their dependencies laid out.
        Vector<int32_t> marks;
        if (function.pass_count > 0 && marks.resize(function.pass_count) == OK) {
            for (int i = 0; i < function.pass_count; i++) {
                // A mark holds the stamp of the last walk that met the node. The stamps are flag
                // indices, which start at 0, so -1 matches none of them.
                marks.write[i] = -1;
            }
            for (int i = 0; i < function.nodes.size(); i++) {
                VisualScriptNodeInstance *node = function.nodes[i];
                // The result of the preparation is not needed: a node left without a list has its
                // dependencies walked by _dependency_step at run time.
                if (!node->data_deps.empty() && node->graph_node->has_input_sequence_port()) {
                    (void)_build_dependency_schedule(node, marks, node->seq_flag_idx, schedule_budget);
                }
            }
        }

        // Ids are usually numbered from 1 with few gaps: then a table finds a node in one read.
        if (!function.nodes.empty()) {
            const int64_t first = function.nodes[0]->node_id;
            // The nodes come in ascending id order, so first and last give the range. Ten nodes
            // with ids 1 to 12 span 12, within the limit of 4 * 10 + 64 = 104, and get a table.
            // Two nodes with ids 1 and 500 exceed their limit of 72 and are found by binary
            // search.
            const int64_t span = int64_t(function.nodes[function.nodes.size() - 1]->node_id) - first + 1;
            if (span <= 4 * int64_t(function.nodes.size()) + 64 && function.nodes_by_id.resize(int(span)) == OK) {
                function.id_base = int32_t(first);
                for (int i = 0; i < int(span); i++) {
                    function.nodes_by_id.write[i] = nullptr;
                }
                for (int i = 0; i < function.nodes.size(); i++) {
                    function.nodes_by_id.write[int(function.nodes[i]->node_id - first)] = function.nodes[i];
                }
            }
        }

        // From here the count includes the trash slot and the connected outputs. It has to be
        // final before the record is copied into functions, because the frame is sized from it.
        function.stack_slots = next_slot;
        _compile_function(function);
        functions[name] = function;
    }
}

// Flattens the function into one instruction array. Each node the loop can step gets a block: its
// prepared dependencies in order, followed by its own flow instruction. The results are stored in
// p_function at the very end, so any early return leaves the code empty and the function to the
// general loop.
void VisualScriptInstance::_compile_function(FunctionRuntime &p_function) {
    const int node_count = p_function.nodes.size();
    VisualScriptNodeInstance *const *nodes = p_function.nodes.ptr();
    Vector<int32_t> block_of_node;
    if (node_count == 0 || block_of_node.resize(node_count) != OK) {
        return;
    }
    // Blocks for the nodes the loop steps: the entry node and every node with a sequence input. A
    // node whose dependencies have no prepared list (or a list cut short) leaves the whole function
    // to the general loop, which walks them.
    int64_t code_size = 0;
    for (int n = 0; n < node_count; n++) {
        const VisualScriptNodeInstance *node = nodes[n];
        block_of_node.write[n] = -1;
        if (node->node_id != p_function.node && !node->graph_node->has_input_sequence_port()) {
            continue;
        }
        if (!node->data_deps.empty() && (!node->dep_scheduled || node->dep_overflow)) {
            return;
        }
        // A node with three scheduled dependencies takes four instructions. If it is the first,
        // its block starts at 0 and the next block at 4.
        block_of_node.write[n] = int32_t(code_size);
        code_size += (node->data_deps.empty() ? 0 : node->dep_schedule.size()) + 1;
        if (code_size > MAX_CODE_SIZE) {
            return;
        }
    }

    Vector<Instruction> code;
    Vector<Successor> successors;
    if (code.resize(int(code_size)) != OK) {
        return;
    }
    // Copies the fields that a step reads into the instruction, so the fast loop need not go
    // through the node for them. They are fixed at this point: a later change to the node's own
    // fields would not reach the code.
    auto lay_out = [](Instruction &r_instruction, VisualScriptNodeInstance *p_node) {
        r_instruction.node = p_node;
        r_instruction.table_inputs = p_node->table_inputs;
        r_instruction.table_outputs = p_node->table_outputs;
        r_instruction.work_mem_idx = p_node->work_mem_idx;
        r_instruction.node_id = p_node->node_id;
        r_instruction.seq_flag_idx = p_node->seq_flag_idx;
        r_instruction.kind = p_node->quick_step;
        r_instruction.op = p_node->quick_operator;
        r_instruction.program = p_node->quick_program;
        r_instruction.program_inputs = p_node->quick_input_count;
    };
    // The write pointer is taken once, after the resize. The loop fills exactly the instructions
    // the first pass counted, so both passes have to skip the same nodes.
    Instruction *out = code.ptrw();
    for (int n = 0; n < node_count; n++) {
        VisualScriptNodeInstance *node = nodes[n];
        if (block_of_node[n] < 0) {
            continue;
        }
        if (!node->data_deps.empty()) {
            for (int d = 0; d < node->dep_schedule.size(); d++) {
                lay_out(*out++, node->dep_schedule[d]);
            }
        }
        Instruction &flow = *out++;
        lay_out(flow, node);
        flow.flow = true;
        flow.sequence_output_count = node->sequence_output_count;
        flow.successors = successors.size();
        for (int o = 0; o < node->sequence_output_count; o++) {
            Successor successor;
            const VisualScriptNodeInstance *target = node->next_nodes[o];
            if (target) {
                // The flag index means something only within the node's own function. Comparing
                // the pointer stored at that position shows whether the target belongs to this one
                // before its block is used.
                if (target->seq_flag_idx < 0 || target->seq_flag_idx >= node_count ||
                    nodes[target->seq_flag_idx] != target || block_of_node[target->seq_flag_idx] < 0) {
                    return; // not a node of this function's blocks: only the general loop steps it
                }
                // Two positions are kept for a target: block is where the run goes on,
                // dependencies included, and flow is the target's own instruction, whose id and
                // flag the flow stack needs. For a block at 4 with two dependencies, flow is 6.
                successor.block = block_of_node[target->seq_flag_idx];
                successor.flow = successor.block + (target->data_deps.empty() ? 0 : target->dep_schedule.size());
            }
            if (successors.push_back(successor)) {
                return;
            }
        }
    }

    // A count loop with no dependencies of its own whose "each" output leads to one node that leads
    // nowhere: the run loop takes its rounds in one go.
    Instruction *laid = code.ptrw();
    const Successor *successor_list = successors.ptr();
    for (int pc = 0; pc < code.size(); pc++) {
        Instruction &loop = laid[pc];
        // Blocks lie back to back and end in a flow instruction. If the instruction before this
        // one is no flow instruction, it is a dependency of this loop, and the shortcut does not
        // apply.
        if (!loop.flow || loop.kind != VisualScriptNodeInstance::QUICK_STEP_ITERATOR ||
            loop.sequence_output_count < 1 || (pc > 0 && !laid[pc - 1].flow)) {
            continue;
        }
        const Successor &each = successor_list[loop.successors];
        // Leaves out an output that leads nowhere and a loop whose body would be the loop itself.
        if (each.block < 0 || each.flow == pc) {
            continue;
        }
        const Instruction &body = laid[each.flow];
        bool leads_nowhere = true;
        for (int o = 0; o < body.sequence_output_count; o++) {
            // A single output that leads on disqualifies the body, because the shortcut goes
            // straight back to the loop after each body step.
            leads_nowhere = leads_nowhere && successor_list[body.successors + o].block < 0;
        }
        if (leads_nowhere) {
            loop.round_body = each.block;
            loop.round_flow = each.flow;
        }
    }

    Vector<int32_t> block_by_id;
    const int id_span = p_function.nodes_by_id.size();
    if (id_span) {
        if (block_by_id.resize(id_span) != OK) {
            return;
        }
        for (int i = 0; i < id_span; i++) {
            const VisualScriptNodeInstance *node = p_function.nodes_by_id[i];
            const bool own = node && node->seq_flag_idx >= 0 && node->seq_flag_idx < node_count &&
                             nodes[node->seq_flag_idx] == node;
            // Lets the run loop turn an id from the flow stack into a block with one read. Gaps in
            // the numbering and nodes without a block of their own give -1.
            block_by_id.write[i] = own ? block_of_node[node->seq_flag_idx] : -1;
        }
    }
    // Stored together once nothing can fail any more. _call_internal takes non-empty code as the
    // sign that the successor and block tables are there too.
    p_function.code = code;
    p_function.successors = successors;
    p_function.block_of_node = block_of_node;
    p_function.block_by_id = block_by_id;
}

// Keeps its own stack of levels, so it does not recurse. It returns false when the budget, the
// memory or a node without a usable pass index stops it, and p_node then has no prepared list. Too
// deep a nesting is no such failure: the part found so far is kept and dep_overflow names the node
// where the run will report it.
bool VisualScriptInstance::_build_dependency_schedule(VisualScriptNodeInstance *p_node, Vector<int32_t> &p_marks,
                                                      int32_t p_stamp, int64_t &p_budget) {
    // The same walk as _dependency_step: depth first through data_deps in order, each node met once
    // (marked before its own dependencies, so a cycle ends), a node listed after its dependencies,
    // and the walk stopped by the first node that would nest MAX_DEPENDENCY_DEPTH deep.
    struct Level {
        VisualScriptNodeInstance *node;
        int next;
    };
    Vector<Level> levels;
    Vector<VisualScriptNodeInstance *> schedule;
    VisualScriptNodeInstance *overflow = nullptr;
    int32_t *marks = p_marks.ptrw();
    const int mark_count = p_marks.size();

    // Meets p_dep at the depth the levels give: false when the walk stops (overflow or failure).
    auto enter = [&](VisualScriptNodeInstance *p_dep, bool &r_failed) -> bool {
        if (p_dep->pass_idx < 0 || p_dep->pass_idx >= mark_count) {
            r_failed = true; // not a node the walk can mark: left to the graph walk
            return false;
        }
        if (marks[p_dep->pass_idx] == p_stamp) {
            return true;
        }
        // Marked before the depth is checked, in the same order as _dependency_step notes the
        // pass, so the two walks stop at the same node.
        marks[p_dep->pass_idx] = p_stamp;
        if (levels.size() >= MAX_DEPENDENCY_DEPTH) {
            overflow = p_dep;
            return false;
        }
        const Level level = {p_dep, 0};
        if (levels.push_back(level)) {
            r_failed = true;
            return false;
        }
        return true;
    };

    bool failed = false;
    const int top_count = p_node->data_deps.size();
    for (int t = 0; t < top_count && !overflow && !failed; t++) {
        if (!enter(p_node->data_deps[t], failed)) {
            break;
        }
        while (!levels.empty()) {
            // This reference is not used after enter is called, because a push may move the array
            // of levels. The dependency is read and the position advanced beforehand.
            Level &level = levels.write[levels.size() - 1];
            if (level.next < level.node->data_deps.size()) {
                VisualScriptNodeInstance *dep = level.node->data_deps[level.next++];
                if (!enter(dep, failed)) {
                    break;
                }
                continue;
            }
            // A node is listed when its own dependencies are done. If node 1 depends on 2 and 3,
            // and 3 depends on 2 and 4, the list for node 1 becomes 2, 4, 3; the second visit to 2
            // finds its mark and adds nothing.
            if (schedule.size() >= p_budget || schedule.push_back(level.node)) {
                failed = true;
                break;
            }
            levels.remove(levels.size() - 1);
        }
    }
    // The marks are stamped per node: a later node's walk starts afresh whatever this one left.
    if (failed) {
        return false;
    }
    p_budget -= schedule.size();
    p_node->dep_schedule = schedule;
    p_node->dep_overflow = overflow;
    p_node->dep_scheduled = true;
    return true;
}

// Serves functions whose ids are too sparse for the lookup table. The binary search depends on
// ascending ids, which create provides by filling the list from an ordered map. An unknown id
// gives null.
VisualScriptNodeInstance *VisualScriptInstance::_search_function_node(const FunctionRuntime &p_function, int p_id) {
    const int count = p_function.nodes.size();
    VisualScriptNodeInstance *const *nodes = p_function.nodes.ptr();
    int low = 0;
    int high = count - 1;
    while (low <= high) {
        const int mid = (low + high) >> 1;
        const int id = nodes[mid]->node_id;
        if (id == p_id) {
            return nodes[mid];
        }
        if (id < p_id) {
            low = mid + 1;
        } else {
            high = mid - 1;
        }
    }
    return nullptr;
}

// Computes the byte offsets of the parts of a call's frame: values, sequence flags, input
// pointers, output pointers, flow stack and pass counters. Creating, running and resuming a call
// all use this one calculation, so they agree on the layout. _call_internal compares the size to
// refuse a frame that was made for something else.
VisualScriptInstance::FrameLayout VisualScriptInstance::get_frame_layout(const FunctionRuntime &p_function) const {
    const size_t pointer_align = alignof(Variant *);
    FrameLayout layout;
    layout.sequence_flags = size_t(p_function.stack_slots) * sizeof(Variant);
    const size_t flags_end = layout.sequence_flags + size_t(p_function.node_count) * sizeof(bool);
    // The flags can end at any byte, while the pointers after them need their own alignment. With
    // 8-byte pointers, an end at 43 becomes (43 + 7) & ~7 = 48.
    layout.input_pointers = (flags_end + pointer_align - 1) & ~(pointer_align - 1);
    layout.output_pointers = layout.input_pointers + size_t(max_inputs) * sizeof(Variant *);
    layout.flow_stack = layout.output_pointers + size_t(max_outputs) * sizeof(Variant *);
    layout.pass_counters = layout.flow_stack + size_t(p_function.flow_depth) * sizeof(int32_t);
    const size_t end = layout.pass_counters + size_t(p_function.pass_count) * sizeof(int32_t);
    layout.size = (end + alignof(Variant) - 1) & ~(alignof(Variant) - 1);
    return layout;
}

const VisualScriptInstance::FunctionRuntime *VisualScriptInstance::get_function_runtime(const StringName &p_name) const {
    const Map<StringName, FunctionRuntime>::Element *E = functions.find(p_name);
    return E ? &E->get() : nullptr;
}

VisualScriptNodeInstance *VisualScriptInstance::get_node_instance(int p_id) const {
    const Map<int, VisualScriptNodeInstance *>::Element *E = instances.find(p_id);
    return E ? E->get() : nullptr;
}

// -- Instance: calls -----------------------------------------------------------------------------------

// Calls nested on this thread, and the bytes their frames take of its machine stack.
static thread_local int visual_script_call_depth = 0;
// Head of this thread's chain of active runs, innermost first. The instance destructor follows it
// to tell runs on that instance to stop. Each thread has its own chain, so following it takes no
// lock.
thread_local VisualScriptInstance::RunGuard *VisualScriptInstance::thread_runs = nullptr;
static thread_local size_t visual_script_native_frame_bytes = 0;

// Starts a fresh call: finds the function's runtime, requires the exact number of arguments,
// builds the frame and enters _call_internal at the entry node. The checks come before any memory
// is taken. The values built here are destroyed by _call_internal, and this method gives back the
// block that held them.
Variant VisualScriptInstance::call(const StringName &p_method, const Variant **p_args, int p_argcount,
                                   Variant::CallError &r_error) {
    r_error.error = Variant::CallError::CALL_OK;
    const Map<StringName, FunctionRuntime>::Element *F = functions.find(p_method);
    if (!F) {
        r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
        return Variant();
    }
    const FunctionRuntime &function = F->get();

    VisualScriptNodeInstance *entry = _flow_node(function, function.node);
    if (!entry) {
        r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
        ERR_FAIL_V_MSG(Variant(), "No VisualScriptFunction node in function.");
    }
    if (p_argcount < function.argument_count) {
        r_error.error = Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS;
        // For a wrong count this field carries the number of arguments expected, not the position
        // of one. The error text built in _call_internal reads it the same way.
        r_error.argument = function.argument_count;
        return Variant();
    }
    if (p_argcount > function.argument_count) {
        r_error.error = Variant::CallError::CALL_ERROR_TOO_MANY_ARGUMENTS;
        r_error.argument = function.argument_count;
        return Variant();
    }

    // One block per call. Small frames live on the machine stack while the thread's nested frames
    // stay within their budget; the rest go to the heap, so that no function's settings and no
    // nesting (bounded by the call-depth limit) can exhaust the machine stack.
    const FrameLayout layout = get_frame_layout(function);
    const bool on_stack = layout.size <= MAX_NATIVE_FRAME_BYTES &&
                          visual_script_native_frame_bytes + layout.size <= NATIVE_FRAME_BUDGET;
    // Gives the block back on each way out of the method, either by freeing the heap memory or by
    // returning the bytes to the thread's budget. By then the values in it have been destroyed or
    // belong to a function state.
    struct FrameOwner {
        void *heap = nullptr;
        size_t native = 0;
        ~FrameOwner() {
            if (heap) {
                Memory::free_static(heap);
            }
            visual_script_native_frame_bytes -= native;
        }
    } frame_owner;
    uint8_t *block = nullptr;
    if (on_stack) {
        // The extra bytes leave room to round the address up to a Variant's alignment. The memory
        // lasts until this method returns, so the allocation has to stand here and cannot move
        // into a helper.
        block = static_cast<uint8_t *>(alloca(layout.size + alignof(Variant)));
        block = reinterpret_cast<uint8_t *>((reinterpret_cast<uintptr_t>(block) + alignof(Variant) - 1) &
                                            ~uintptr_t(alignof(Variant) - 1));
        frame_owner.native = layout.size;
        visual_script_native_frame_bytes += layout.size;
    } else {
        frame_owner.heap = Memory::alloc_static(layout.size);
        if (unlikely(!frame_owner.heap)) {
            r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
            ERR_FAIL_V_MSG(Variant(), "Out of memory for a call frame of " + itos(int64_t(layout.size)) + " bytes.");
        }
        block = static_cast<uint8_t *>(frame_owner.heap);
    }
    // Clears the flags, the flow stack and the pass counters. Passes of a fresh call are numbered
    // from 1, so a counter of 0 means that the node has not run yet.
    memset(block, 0, layout.size);

    Variant *variant_stack = reinterpret_cast<Variant *>(block);
    for (int i = 0; i < function.stack_slots; i++) {
        if (i < p_argcount) {
            // The slots are raw memory, so values are constructed in place and not assigned.
            // Arguments fill the first slots and the remaining ones start as nil.
            memnew_placement(&variant_stack[i], Variant(*p_args[i]));
        } else {
            memnew_placement(&variant_stack[i], Variant);
        }
    }
    if (function.flow_depth) {
        // Puts the entry node at the bottom of the flow stack, matching the flow position 0 passed
        // to _call_internal below.
        reinterpret_cast<int32_t *>(block + layout.flow_stack)[0] = function.node;
    }

    return _call_internal(p_method, block, int(layout.size), entry, 0, 0, false, r_error);
}

// Where a node reads its inputs (a value-stack slot or a shared default) and writes its outputs.
static inline void _point_inputs(const VisualScriptNodeInstance *p_node, const Variant *p_defaults,
                                 Variant *p_variant_stack, const Variant **r_input_args) {
    for (int i = 0; i < p_node->input_port_count; i++) {
        const int32_t address = p_node->input_addrs[i];
        if (address & VisualScriptNodeInstance::INPUT_DEFAULT_VALUE_BIT) {
            // Defaults are shared by all calls on the instance, which is why inputs are handed out
            // as pointers to const.
            r_input_args[i] = &p_defaults[address & VisualScriptNodeInstance::INPUT_MASK];
        } else {
            r_input_args[i] = &p_variant_stack[address];
        }
    }
}

static inline void _point_outputs(const VisualScriptNodeInstance *p_node, Variant *p_variant_stack,
                                  Variant **r_output_args) {
    for (int i = 0; i < p_node->output_port_count; i++) {
        r_output_args[i] = &p_variant_stack[p_node->output_slots[i]];
    }
}

static String _dependency_depth_error() {
    return "Data dependencies nest deeper than " + itos(VisualScriptInstance::MAX_DEPENDENCY_DEPTH) + " nodes.";
}

// Ends the lifetime of values that were constructed in place. It does not free the block, which
// belongs to whoever allocated it.
static void _destroy_values(Variant *p_stack, int p_count) {
    for (int i = 0; i < p_count; i++) {
        p_stack[i].~Variant();
    }
}

// Runs one instruction of compiled code: the quick steps in place, as run_step does, reading the
// instruction instead of the node.
// r_stepped tells whether the node's own step ran: only that can fail, or free the instance.
static _FORCE_INLINE_ int _run_instruction(const VisualScriptInstance::Instruction *p_instruction,
                                           const Variant **p_in_table, Variant **p_out_table,
                                           VisualScriptNodeInstance::StartMode p_start_mode, Variant *p_working_mem,
                                           Variant::CallError &r_error, String &r_error_str, bool &r_stepped) {
    typedef VisualScriptNodeInstance N;
    const Variant **inputs = p_in_table + p_instruction->table_inputs;
    Variant **outputs = p_out_table + p_instruction->table_outputs;
    // A quick step that applies returns at once. When one declines, for example int_operator_step
    // with operands it does not handle, the case breaks out and the node's own step does the work
    // below.
    switch (p_instruction->kind) {
        case N::QUICK_STEP_LOCAL_GET:
            return N::local_get_step(outputs, p_working_mem);
        case N::QUICK_STEP_LOCAL_SET:
            return N::local_set_step(inputs, outputs, p_working_mem);
        case N::QUICK_STEP_BINARY_OPERATOR:
            if (N::int_operator_step(p_instruction->op, *inputs[0], *inputs[1], *outputs[0])) {
                return 0;
            }
            break;
        case N::QUICK_STEP_ITERATOR:
            // Only a return to the loop can use the quick count. A fresh start goes to the node's
            // own step.
            if (p_start_mode != N::START_MODE_BEGIN_SEQUENCE) {
                int result = 0;
                if (N::count_next_step(p_working_mem, outputs, result)) {
                    return result;
                }
            }
            break;
        case N::QUICK_STEP_EXPRESSION:
            if (p_instruction->program->run(inputs, p_instruction->program_inputs, *outputs[0])) {
                return 0;
            }
            break;
        default:
            break;
    }
    // Set before the step because the step may free the instance. Callers look at the guard and at
    // r_error only when this is true.
    r_stepped = true;
    return p_instruction->node->step(inputs, outputs, p_start_mode, p_working_mem, r_error, r_error_str);
}

static String _step_limit_error() {
    return "Step limit reached (" + itos(VisualScriptInstance::MAX_RUN_STEPS) +
           " steps in one call). Check for an endless loop in your script.";
}

bool VisualScriptInstance::_suspend_call(const FunctionRuntime &p_function, const StringName &p_method, void *p_stack,
                                         int p_stack_size, VisualScriptNodeInstance *p_node, Variant *p_working_mem,
                                         int p_flow_stack_pos, int p_pass, Variant::CallError &r_error,
                                         String &r_error_str, Variant &r_state) {
    // Set in advance so that each early return below already carries an error; it is cleared once
    // the state has accepted the frame.
    r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
    if (p_node->get_working_memory_size() == 0 || !p_working_mem) {
        r_error_str = RTR("A node yielded without working memory, please read the docs on how to yield properly!");
        return false;
    }
    // Held across the hand-over: the state drops its own entry from the frame it copies.
    Ref<VisualScriptFunctionState> state;
    // The first working slot was filled by the node and could hold anything. The type is checked
    // before the value is read as an object, and an object of another class leaves the reference
    // null.
    if (p_working_mem->get_type() == Variant::OBJECT) {
        state = Ref<VisualScriptFunctionState>(
            Object::cast_to<VisualScriptFunctionState>(p_working_mem->operator Object *()));
    }
    if (state.is_null()) {
        r_error_str = RTR("Node yielded, but did not return a function state in the first working memory.");
        return false;
    }
    // Filling a state that still holds a call would leak that call's values.
    if (state->is_valid()) {
        r_error_str = "Node yielded a function state that already holds a suspended call.";
        return false;
    }
    // From here the state decides who owns the values. On true the caller must not destroy them;
    // on false they are still the caller's.
    state->suspend(this, p_method, p_stack, p_stack_size, p_node->work_mem_idx, p_function.stack_slots, p_node,
                   p_flow_stack_pos, p_pass);
    // A state that refused the frame (reported) leaves its values here, for the error path.
    if (!state->is_valid()) {
        r_error_str = "The yielded call could not be suspended.";
        return false;
    }
    // The frame's values now belong to the state.
    r_error.error = Variant::CallError::CALL_OK;
    // The state becomes the result of the yielded call, which is how the caller gets hold of it to
    // resume later.
    r_state = Variant(static_cast<Object *>(state.ptr()));
    return true;
}

VisualScriptInstance::RunEnd VisualScriptInstance::_run_code(const FunctionRuntime &p_function,
                                                             const StringName &p_method, void *p_stack,
                                                             int p_stack_size, const Variant **p_in_table,
                                                             Variant **p_out_table, int p_pc, int p_flow_stack_pos,
                                                             int p_pass, bool p_resuming_yield,
                                                             const RunGuard &p_guard, Variant::CallError &r_error,
                                                             String &r_error_str, Variant &r_result, int &r_node_id) {
    typedef VisualScriptNodeInstance N;
    // The flow stack and the sequence flags are written as the general loop writes them, so a call
    // suspended in one loop can go on in the other, for instance when a debugger is listening at
    // the resume. The values are cleaned up by _call_internal, except after a yield.
    const FrameLayout layout = get_frame_layout(p_function);
    uint8_t *block = static_cast<uint8_t *>(p_stack);
    Variant *values = reinterpret_cast<Variant *>(block);
    bool *sequence_bits = reinterpret_cast<bool *>(block + layout.sequence_flags);
    int32_t *flow_stack = p_function.flow_depth ? reinterpret_cast<int32_t *>(block + layout.flow_stack) : nullptr;
    const Instruction *code = p_function.code.ptr();
    const Successor *successors = p_function.successors.ptr();
    const int32_t *block_by_id = p_function.block_by_id.ptr();
    const int64_t id_span = p_function.block_by_id.size();
    const int64_t id_base = p_function.id_base;
    const int flow_depth = p_function.flow_depth;

    // The block of the node a flow-stack entry names, or -1.
    auto block_of_id = [&](int p_id) -> int {
        if (likely(id_span)) {
            // Computed in 64 bits and checked against the table, as the id was read back from the
            // flow stack. With a base of 10, id 12 reads element 2, and id 9 gives -1.
            const int64_t index = int64_t(p_id) - id_base;
            return index >= 0 && index < id_span ? block_by_id[index] : -1;
        }
        const VisualScriptNodeInstance *node = _search_function_node(p_function, p_id);
        return node ? p_function.block_of_node[node->seq_flag_idx] : -1;
    };
    // Fills in the error outputs and names the node to blame. The lambda's result is returned
    // directly by the caller.
    auto fail = [&](const Instruction *p_at, const String &p_text) {
        r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
        r_error_str = p_text;
        r_node_id = p_at->node_id;
        return RUN_FAILED;
    };

    int pc = p_pc;
    int flow_pos = p_flow_stack_pos;
    bool resuming = p_resuming_yield;
    // Also the pass number: one pass per step, from the one the run goes on from.
    int64_t steps = 0;

    // Runs the data-only instructions from p_ins up to its block's flow instruction, each once, as the
    // prepared list orders them; RUN_FINISHED when they all ran. Their pass counters are not noted:
    // no node of a compiled function walks the graph, the only reader.
    auto run_dependencies = [&](const Instruction *&r_ins) __attribute__((always_inline)) -> RunEnd {
        // The instruction pointer is moved in place, so afterwards it stands on the block's flow
        // instruction, which is stepped next. The results of the data-only steps are dropped,
        // since such nodes do not steer the flow.
        while (!r_ins->flow) {
            Variant *dep_mem = r_ins->work_mem_idx >= 0 ? values + r_ins->work_mem_idx : nullptr;
            bool stepped = false;
            (void)_run_instruction(r_ins, p_in_table, p_out_table, N::START_MODE_BEGIN_SEQUENCE, dep_mem, r_error,
                                   r_error_str, stepped);
            if (stepped) {
                // Asked before anything else, because the instruction array belongs to the
                // instance that has just been freed. Even advancing to the next instruction would
                // read released memory.
                if (unlikely(p_guard.freed)) {
                    return RUN_GONE;
                }
                if (unlikely(r_error.error != Variant::CallError::CALL_OK)) {
                    r_node_id = r_ins->node_id;
                    return RUN_FAILED;
                }
            }
            r_ins++;
        }
        return RUN_FINISHED;
    };

    const Instruction *ins;
    Variant *working_mem;
    int ret;
    for (;;) {
        ins = code + pc;
        // One count covers a flow node together with its dependencies. At the limit the pointer is
        // moved on to the flow instruction, so the error names that node and not one of its
        // dependencies.
        if (unlikely(++steps > MAX_RUN_STEPS)) {
            while (!ins->flow) {
                ins++;
            }
            return fail(ins, _step_limit_error());
        }
        const RunEnd deps_end = run_dependencies(ins);
        if (unlikely(deps_end != RUN_FINISHED)) {
            return deps_end;
        }

        N::StartMode start_mode;
        // Resume mode holds for the first step only. After that, a pushed entry on top of the flow
        // stack means that the node asked to be returned to, and anything else is a fresh start.
        // Without a flow stack no node can be continued.
        if (unlikely(resuming)) {
            start_mode = N::START_MODE_RESUME_YIELD;
            resuming = false;
        } else if (flow_stack && (flow_stack[flow_pos] & FLOW_PUSHED_BIT)) {
            start_mode = N::START_MODE_CONTINUE_SEQUENCE;
        } else {
            start_mode = N::START_MODE_BEGIN_SEQUENCE;
        }
        working_mem = ins->work_mem_idx >= 0 ? values + ins->work_mem_idx : nullptr;

        if (ins->round_body >= 0 && start_mode == N::START_MODE_CONTINUE_SEQUENCE) {
            // A loop whose body is one node, come back for its next element: its rounds run here with
            // the flow stack and sequence flags written as the general logic below would write them
            // (the loop's entry pushed at flow_pos, the body's entry above it, the body's flag clear),
            // until a step answers anything but the loop's next element and the body's plain end,
            // which the general logic then takes from the step that answered it.
            const Instruction *loop = ins;
            const Instruction *body_flow = code + loop->round_flow;
            const int loop_pos = flow_pos;
            // The shortcut needs a body that is not already in progress and one free place above
            // the loop. With a depth of 8 and the loop at position 7 there is none, and the
            // general logic below steps the loop and reports the overflow if it leads on.
            if (!sequence_bits[body_flow->seq_flag_idx] && loop_pos + 1 < flow_depth) {
                Variant *loop_mem = working_mem;
                Variant *body_mem = body_flow->work_mem_idx >= 0 ? values + body_flow->work_mem_idx : nullptr;
                const int body_outputs = body_flow->sequence_output_count;
                for (;;) {
                    bool stepped = false;
                    ret = _run_instruction(loop, p_in_table, p_out_table, N::START_MODE_CONTINUE_SEQUENCE, loop_mem,
                                           r_error, r_error_str, stepped);
                    if (stepped) {
                        if (unlikely(p_guard.freed)) {
                            return RUN_GONE;
                        }
                        if (unlikely(r_error.error != Variant::CallError::CALL_OK)) {
                            r_node_id = loop->node_id;
                            return RUN_FAILED;
                        }
                    }
                    // Output 0 with the push bit means another element. For any other answer, ins
                    // and working_mem are set as the code behind the label expects them, so it
                    // handles the loop like an ordinary step.
                    if (ret != (0 | N::STEP_PUSH_STACK_BIT)) {
                        ins = loop;
                        working_mem = loop_mem;
                        goto stepped_node; // the loop's exit, or anything else it answered
                    }
                    // Written before the body runs, because a yield in the body copies the frame:
                    // the saved flow stack has to show the loop waiting underneath.
                    flow_stack[loop_pos] = loop->node_id | FLOW_PUSHED_BIT;
                    sequence_bits[loop->seq_flag_idx] = true;
                    flow_pos = loop_pos + 1;
                    flow_stack[flow_pos] = body_flow->node_id;

                    ins = code + loop->round_body;
                    // Loop and body count separately, so a round takes two steps towards the
                    // limit, as it would without the shortcut.
                    if (unlikely(++steps > MAX_RUN_STEPS)) {
                        return fail(body_flow, _step_limit_error());
                    }
                    const RunEnd body_deps_end = run_dependencies(ins);
                    if (unlikely(body_deps_end != RUN_FINISHED)) {
                        return body_deps_end;
                    }
                    ins = body_flow;
                    stepped = false;
                    ret = _run_instruction(body_flow, p_in_table, p_out_table, N::START_MODE_BEGIN_SEQUENCE,
                                           body_mem, r_error, r_error_str, stepped);
                    if (stepped) {
                        if (unlikely(p_guard.freed)) {
                            return RUN_GONE;
                        }
                        if (unlikely(r_error.error != Variant::CallError::CALL_OK)) {
                            r_node_id = body_flow->node_id;
                            return RUN_FAILED;
                        }
                    }
                    // Stays in the shortcut only for a plain answer with an existing output. Flag
                    // bits or an output out of range go to the shared code with the body as the
                    // current node. A body without outputs has no range to check.
                    if ((ret & ~N::STEP_MASK) != 0 || (body_outputs && (ret & N::STEP_MASK) >= body_outputs)) {
                        working_mem = body_mem;
                        goto stepped_node;
                    }
                    // The body's path ended (none of its outputs leads anywhere): back to the loop.
                    flow_stack[flow_pos] = body_flow->node_id;
                    sequence_bits[body_flow->seq_flag_idx] = false;
                    // Dropping back uncovers the loop's entry, whose pushed bit is still set. That
                    // is why the next round steps the loop in continue mode.
                    flow_pos = loop_pos;
                    if (unlikely(++steps > MAX_RUN_STEPS)) {
                        return fail(loop, _step_limit_error());
                    }
                }
            }
        }

        {
            bool stepped = false;
            ret = _run_instruction(ins, p_in_table, p_out_table, start_mode, working_mem, r_error, r_error_str,
                                   stepped);
            if (stepped) {
                if (unlikely(p_guard.freed)) {
                    return RUN_GONE;
                }
                if (unlikely(r_error.error != Variant::CallError::CALL_OK)) {
                    r_node_id = ins->node_id;
                    return RUN_FAILED;
                }
            }
        }

    stepped_node:
        // What the step of ins (working memory working_mem) answered decides where the run goes on.
        if (unlikely(ret & (N::STEP_YIELD_BIT | N::STEP_EXIT_FUNCTION_BIT))) {
            if (ret & N::STEP_YIELD_BIT) {
                // The steps taken here are added to the pass the run began with. A resumed run
                // goes on from that number, so counters kept in the frame do not match a later
                // pass by accident. The unsigned sum wraps instead of overflowing.
                const int pass = int(uint32_t(p_pass) + uint32_t(steps));
                if (!_suspend_call(p_function, p_method, p_stack, p_stack_size, ins->node, working_mem, flow_pos, pass,
                                   r_error, r_error_str, r_result)) {
                    r_node_id = ins->node_id;
                    return RUN_FAILED;
                }
                return RUN_YIELDED;
            }
            if (ins->node->get_working_memory_size() == 0 || !working_mem) {
                return fail(ins, RTR("Return value must be assigned to first element of node working memory! Fix "
                                     "your node please."));
            }
            // Copied now, because _call_internal destroys the frame's slots before it returns.
            r_result = *working_mem;
            return RUN_FINISHED;
        }

        const Successor *next = nullptr;
        // A plain answer of 1 follows output 1. Output 0 with the push bit follows output 0 and
        // asks to be returned to. The go-back bit alone selects no successor.
        const bool advances = (ret & ~N::STEP_MASK) == 0 || (ret & N::STEP_PUSH_STACK_BIT);
        if (advances && ins->sequence_output_count) {
            const int output = ret & N::STEP_MASK;
            if (unlikely(output >= ins->sequence_output_count)) {
                return fail(ins, RTR("Node returned an invalid sequence output:") + " " + itos(output));
            }
            next = successors + ins->successors + output;
            if (next->block < 0) {
                next = nullptr;
            }
        }

        // A function without a flow stack just follows successors. There is nothing to return to,
        // so the call ends where a path ends.
        if (!flow_stack) {
            if (!next) {
                return RUN_FINISHED;
            }
            pc = next->block;
            continue;
        }

        const bool pushed = (ret & N::STEP_PUSH_STACK_BIT) != 0;
        flow_stack[flow_pos] = pushed ? (ins->node_id | FLOW_PUSHED_BIT) : ins->node_id;
        // The flag repeats the pushed bit by node, so a later entry can tell with one read whether
        // the target is still in progress, without searching the flow stack.
        sequence_bits[ins->seq_flag_idx] = pushed;

        if (ret & N::STEP_GO_BACK_BIT) {
            // Going back takes one entry off and steps the node beneath it. The bottom entry has
            // none beneath, so the call is finished.
            if (flow_pos == 0) {
                return RUN_FINISHED;
            }
            flow_pos--;
            pc = block_of_id(flow_stack[flow_pos] & FLOW_NODE_MASK);
        } else if (!next) {
            // The path ended: go back to the latest node that asked to be returned to.
            int i = flow_pos;
            while (i >= 0 && !(flow_stack[i] & FLOW_PUSHED_BIT)) {
                i--;
            }
            if (i < 0) {
                return RUN_FINISHED;
            }
            flow_pos = i;
            pc = block_of_id(flow_stack[i] & FLOW_NODE_MASK);
        } else {
            const Instruction &target = code[next->flow];
            if (!sequence_bits[target.seq_flag_idx]) {
                // Positions count from 0, so a depth of 4 allows positions 0 to 3 and entering a
                // fifth node fails.
                if (unlikely(flow_pos + 1 >= flow_depth)) {
                    return fail(ins, RTR("Stack overflow with stack depth:") + " " + itos(flow_depth));
                }
                flow_pos++;
                flow_stack[flow_pos] = target.node_id;
            } else {
                // Back into a node whose sequence is still in progress (a loop): the sequence
                // restarts, and the flow stack is cut back to the node's lowest entry.
                bool found = false;
                for (int i = flow_pos; i >= 0; i--) {
                    // The search goes on after a match. With entries 5, 7, 9, 7 and target 7 it
                    // matches at position 3 and then at 1, and the run continues at 1. The entry
                    // is rewritten without the pushed bit, so the node starts its sequence afresh.
                    if ((flow_stack[i] & FLOW_NODE_MASK) == target.node_id) {
                        flow_pos = i;
                        flow_stack[i] = target.node_id;
                        sequence_bits[target.seq_flag_idx] = false;
                        found = true;
                    }
                }
                if (!found) {
                    return fail(ins, RTR("Found sequence bit but not the node in the stack, report bug!"));
                }
            }
            pc = next->block;
        }
        if (unlikely(pc < 0)) {
            // An entry whose id does not fit the flow stack's node bits names no node of the code.
            return fail(ins, RTR("Found sequence bit but not the node in the stack, report bug!"));
        }
    }
}

Variant VisualScriptInstance::_call_internal(const StringName &p_method, void *p_stack, int p_stack_size,
                                             VisualScriptNodeInstance *p_node, int p_flow_stack_pos, int p_pass,
                                             bool p_resuming_yield, Variant::CallError &r_error) {
    // Serves both a fresh call and a resumed one, starting at any node of the function. After the
    // setup it uses the fast loop where it can and the general loop otherwise, and errors from
    // either end in the same report. Once past these opening checks, the frame's values are
    // destroyed here, unless a yield has handed them to a state.
    const Map<StringName, FunctionRuntime>::Element *F = functions.find(p_method);
    ERR_FAIL_COND_V(!F, Variant());
    const FunctionRuntime &function = F->get();
    const FrameLayout layout = get_frame_layout(function);
    // A frame of another size was not laid out for this function: nothing in it can be trusted.
    ERR_FAIL_COND_V(p_stack_size < 0 || size_t(p_stack_size) != layout.size, Variant());
    ERR_FAIL_NULL_V(p_node, Variant());

    uint8_t *block = static_cast<uint8_t *>(p_stack);
    Variant *variant_stack = reinterpret_cast<Variant *>(block);
    bool *sequence_bits = reinterpret_cast<bool *>(block + layout.sequence_flags);
    const Variant **input_args = reinterpret_cast<const Variant **>(block + layout.input_pointers);
    Variant **output_args = reinterpret_cast<Variant **>(block + layout.output_pointers);
    int32_t *flow_stack = function.flow_depth ? reinterpret_cast<int32_t *>(block + layout.flow_stack) : nullptr;
    int32_t *pass_stack = reinterpret_cast<int32_t *>(block + layout.pass_counters);
    const Variant *defaults = default_inputs.ptr();
    // Read once: the function record goes with this instance when a step frees it.
    const int stack_slots = function.stack_slots;

    String error_str;
    Variant return_value;
    VisualScriptNodeInstance *node = p_node;
    VisualScriptNodeInstance *error_node = node;
    // A debug level holds the address of this variable and reads it at a break, so the general
    // loop updates it before each step.
    int current_node_id = node->node_id;
    int flow_stack_pos = p_flow_stack_pos;
    int pass = p_pass;
    bool resuming = p_resuming_yield;
    bool error = false;

    // Nested calls are counted so that endless recursion ends in a report, not in a crashed stack.
    const int max_depth = VisualScriptLanguage::singleton ? VisualScriptLanguage::singleton->max_call_depth : 1024;
    // Counted by constructor and destructor, so each way out is covered. With a limit of 1024 the
    // 1024th nested call still runs and the 1025th reports. The error flag then skips both loops,
    // while the report and the clean-up at the end still take place.
    struct DepthCount {
        DepthCount() { visual_script_call_depth++; }
        ~DepthCount() { visual_script_call_depth--; }
    } depth_count;
    if (visual_script_call_depth > max_depth) {
        r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
        error_str = "Stack overflow (stack size: " + itos(max_depth) + "). Check for infinite recursion in your script.";
        error = true;
    }

    // While a debugger listens, the call is a level of the stack it inspects at a break.
    Variant *working_mem = nullptr;
    // Leaves the debug level on return, but only if one was entered: the pointer stays null when
    // no debugger listens or the level was refused.
    struct DebugLevel {
        VisualScriptLanguage *language = nullptr;
        ~DebugLevel() {
            if (language) {
                language->debug_exit_call();
            }
        }
    } debug_level;
    VisualScriptLanguage *debug_language = VisualScriptLanguage::singleton;
    if (debug_language && debug_language->_call_stack &&
        debug_language->debug_enter_call(variant_stack, &working_mem, &p_method, this, &current_node_id)) {
        debug_level.language = debug_language;
    }

    // This run's entry in the thread's chain of runs.
    struct GuardScope {
        // Enters this run in the thread's chain, and on leaving takes it out again and deletes
        // node instances that a freed instance left to it. The deletion waits until then because
        // an active step may belong to one of those nodes.
        RunGuard guard;
        explicit GuardScope(VisualScriptInstance *p_instance) {
            guard.instance = p_instance;
            guard.outer = thread_runs;
            thread_runs = &guard;
        }
        ~GuardScope() {
            thread_runs = guard.outer;
            for (int i = 0; i < guard.orphans.size(); i++) {
                memdelete(guard.orphans[i]);
            }
        }
    } guard_scope(this);
    const RunGuard &guard = guard_scope.guard;

    // Every node's port pointers, made once for this run instead of before each step: they point
    // into this frame, so they live with the run, not in the frame a yield copies.
    const size_t table_bytes = (size_t(function.table_input_count) + size_t(function.table_output_count)) *
                               sizeof(Variant *);
    const Variant **in_table = nullptr;
    Variant **out_table = nullptr;
    // Counts the tables against the same per-thread budget as the frames, and gives the bytes back
    // when the run ends.
    struct TableBudget {
        size_t bytes = 0;
        ~TableBudget() { visual_script_native_frame_bytes -= bytes; }
    } table_budget;
    // A start node of another function (only a caller's mistake) has no place in these tables.
    const bool own_node = _find_function_node(function, p_node->node_id) == p_node;
    // Without tables the general loop refills the frame's own pointer arrays before each step, and
    // the compiled code is not used, since its instructions address ports by table offset.
    if (table_bytes && table_bytes <= MAX_PORT_TABLE_BYTES && own_node &&
        visual_script_native_frame_bytes + table_bytes <= NATIVE_FRAME_BUDGET) {
        Variant **table = static_cast<Variant **>(alloca(table_bytes));
        table_budget.bytes = table_bytes;
        visual_script_native_frame_bytes += table_bytes;
        in_table = const_cast<const Variant **>(table);
        out_table = reinterpret_cast<Variant **>(table + function.table_input_count);
        const int node_count = function.nodes.size();
        VisualScriptNodeInstance *const *nodes = function.nodes.ptr();
        for (int n = 0; n < node_count; n++) {
            const VisualScriptNodeInstance *each = nodes[n];
            if (each->node_id == function.node) {
                // The entry node's inputs are the call's arguments, which call placed in the first
                // slots, and not the addresses of its own ports.
                for (int i = 0; i < function.argument_count; i++) {
                    in_table[each->table_inputs + i] = &variant_stack[i];
                }
            } else {
                _point_inputs(each, defaults, variant_stack, in_table + each->table_inputs);
            }
            _point_outputs(each, variant_stack, out_table + each->table_outputs);
        }
    }

    // A compiled function runs on the fast loop, but for a debugger, which follows each step
    // through the call level above.
    const int start_pc = in_table && !error && !debug_level.language && !function.code.empty()
                             ? function.block_of_node[p_node->seq_flag_idx]
                             : -1;
    if (start_pc >= 0) {
        const RunEnd end = _run_code(function, p_method, p_stack, p_stack_size, in_table, out_table, start_pc,
                                     p_flow_stack_pos, p_pass, p_resuming_yield, guard, r_error, error_str,
                                     return_value, current_node_id);
        switch (end) {
            case RUN_YIELDED:
                return return_value;
            case RUN_GONE:
                // The instance is gone, but the frame belongs to the caller or to a function
                // state, so its values can and must still be destroyed. The slot count was read
                // earlier for this case.
                _destroy_values(variant_stack, stack_slots);
                return Variant();
            case RUN_FAILED:
                error = true;
                break;
            case RUN_FINISHED:
                break;
        }
    }

    // Counts this run's steps (a resumed call starts afresh): a graph that loops without end,
    // which one frame would never leave, ends in a report instead.
    int64_t steps = 0;
    // Read once: the nodes' steps could otherwise make the compiler read them again every step.
    const int entry_id = function.node;
    const int flow_depth = function.flow_depth;
    // Each round runs the node's data dependencies, points its ports, steps it and chooses the
    // next node from the answer. This loop serves calls under a debugger, functions that could not
    // be compiled and runs without pointer tables.
    while (start_pc < 0 && !error) {
        // A new number for each step. A data-only node whose counter already shows it has run for
        // this step, and counters left from earlier steps do not match.
        pass++;
        current_node_id = node->node_id;
        if (++steps > MAX_RUN_STEPS) {
            r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
            error_str = _step_limit_error();
            error = true;
            break;
        }
        working_mem = node->work_mem_idx >= 0 ? &variant_stack[node->work_mem_idx] : nullptr;

        const Variant **node_inputs = input_args;
        Variant **node_outputs = output_args;
        if (in_table) {
            node_inputs = in_table + node->table_inputs;
            node_outputs = out_table + node->table_outputs;
        }
        if (current_node_id == entry_id) {
            if (!in_table) {
                for (int i = 0; i < function.argument_count; i++) {
                    input_args[i] = &variant_stack[i];
                }
            }
        } else if (node->dep_scheduled) {
            // The prepared list runs the data-only nodes as the walk below would, each once: the list
            // holds each node once, so none has run in this pass yet and its counter is only noted.
            const int dep_count = node->dep_schedule.size();
            VisualScriptNodeInstance *const *deps = node->dep_schedule.ptr();
            for (int i = 0; i < dep_count; i++) {
                VisualScriptNodeInstance *dep = deps[i];
                pass_stack[dep->pass_idx] = pass;
                const Variant **dep_inputs = input_args;
                Variant **dep_outputs = output_args;
                if (in_table) {
                    dep_inputs = in_table + dep->table_inputs;
                    dep_outputs = out_table + dep->table_outputs;
                } else {
                    _point_inputs(dep, defaults, variant_stack, input_args);
                    _point_outputs(dep, variant_stack, output_args);
                }
                Variant *dep_mem = dep->work_mem_idx >= 0 ? &variant_stack[dep->work_mem_idx] : nullptr;
                (void)dep->run_step(dep_inputs, dep_outputs, VisualScriptNodeInstance::START_MODE_BEGIN_SEQUENCE,
                                    dep_mem, r_error, error_str);
                // After this nothing may be read through the instance, the function record or its
                // nodes list. The frame is separate memory, so its values are still released.
                if (unlikely(guard.freed)) {
                    _destroy_values(variant_stack, stack_slots);
                    return Variant();
                }
                if (unlikely(r_error.error != Variant::CallError::CALL_OK)) {
                    error_node = dep;
                    break;
                }
            }
            // The prepared list was cut short at a node nested too deep. The dependencies listed
            // before it have run by now, and the error is raised in place of the missing ones,
            // naming that node.
            if (unlikely(r_error.error == Variant::CallError::CALL_OK && node->dep_overflow)) {
                r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
                error_str = _dependency_depth_error();
                error_node = node->dep_overflow;
            }
            if (unlikely(r_error.error != Variant::CallError::CALL_OK)) {
                current_node_id = error_node->node_id;
                error = true;
                break;
            }
            // Done after the dependencies, because they were stepped through these same two
            // pointer arrays and left their own addresses in them.
            if (!in_table) {
                _point_inputs(node, defaults, variant_stack, input_args);
            }
        } else {
            // Without a prepared list the graph is walked afresh for each step. The pass counters
            // keep a node that two paths lead to from running twice.
            const int dep_count = node->data_deps.size();
            VisualScriptNodeInstance *const *deps = node->data_deps.ptr();
            for (int i = 0; i < dep_count; i++) {
                _dependency_step(deps[i], pass, pass_stack, input_args, output_args, variant_stack, r_error, error_str,
                                 &error_node, 0, guard);
                if (unlikely(guard.freed)) {
                    _destroy_values(variant_stack, stack_slots);
                    return Variant();
                }
                if (r_error.error != Variant::CallError::CALL_OK) {
                    current_node_id = error_node->node_id;
                    error = true;
                    break;
                }
            }
            if (error) {
                break;
            }
            if (!in_table) {
                _point_inputs(node, defaults, variant_stack, input_args);
            }
        }
        if (!in_table) {
            _point_outputs(node, variant_stack, output_args);
        }

        VisualScriptNodeInstance::StartMode start_mode;
        if (unlikely(resuming)) {
            start_mode = VisualScriptNodeInstance::START_MODE_RESUME_YIELD;
            resuming = false;
        } else if (flow_stack && (flow_stack[flow_stack_pos] & FLOW_PUSHED_BIT)) {
            start_mode = VisualScriptNodeInstance::START_MODE_CONTINUE_SEQUENCE;
        } else {
            start_mode = VisualScriptNodeInstance::START_MODE_BEGIN_SEQUENCE;
        }

        error_node = node;
        const int ret = node->run_step(node_inputs, node_outputs, start_mode, working_mem, r_error, error_str);
        if (unlikely(guard.freed)) {
            _destroy_values(variant_stack, stack_slots);
            return Variant();
        }
        if (r_error.error != Variant::CallError::CALL_OK) {
            error = true;
            break;
        }

        if (ret & VisualScriptNodeInstance::STEP_YIELD_BIT) {
            Variant state;
            if (!_suspend_call(function, p_method, p_stack, p_stack_size, node, working_mem, flow_stack_pos, pass,
                               r_error, error_str, state)) {
                error = true;
                break;
            }
            // The frame's values now belong to the state: they are not destroyed here.
            return state;
        }

        // The decisions from here on are the same as in _run_code. The two have to be changed
        // together, because a call may yield in one loop and be resumed in the other.
        const int output = ret & VisualScriptNodeInstance::STEP_MASK;
        if (ret & VisualScriptNodeInstance::STEP_EXIT_FUNCTION_BIT) {
            if (node->get_working_memory_size() == 0 || !working_mem) {
                r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
                error_str = RTR("Return value must be assigned to first element of node working memory! Fix your node "
                                "please.");
                error = true;
                break;
            }
            return_value = *working_mem;
            break;
        }

        VisualScriptNodeInstance *next = nullptr;
        const bool advances = (ret & ~VisualScriptNodeInstance::STEP_MASK) == 0 ||
                              (ret & VisualScriptNodeInstance::STEP_PUSH_STACK_BIT);
        if (advances && node->sequence_output_count) {
            if (output >= node->sequence_output_count) {
                r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
                error_str = RTR("Node returned an invalid sequence output:") + " " + itos(output);
                error = true;
                break;
            }
            next = node->next_nodes[output];
        }

        if (!flow_stack) {
            if (!next) {
                break;
            }
            node = next;
            continue;
        }

        flow_stack[flow_stack_pos] = current_node_id;
        if (ret & VisualScriptNodeInstance::STEP_PUSH_STACK_BIT) {
            flow_stack[flow_stack_pos] |= FLOW_PUSHED_BIT;
            sequence_bits[node->seq_flag_idx] = true;
        } else {
            sequence_bits[node->seq_flag_idx] = false;
        }

        if (ret & VisualScriptNodeInstance::STEP_GO_BACK_BIT) {
            if (flow_stack_pos == 0) {
                break;
            }
            flow_stack_pos--;
            // The lookup can come back empty; the check at the end of the round turns that into an
            // error before the node is used.
            node = _flow_node(function, flow_stack[flow_stack_pos] & FLOW_NODE_MASK);
        } else if (!next) {
            // The path ended: go back to the latest node that asked to be returned to.
            bool found = false;
            for (int i = flow_stack_pos; i >= 0; i--) {
                if (flow_stack[i] & FLOW_PUSHED_BIT) {
                    node = _flow_node(function, flow_stack[i] & FLOW_NODE_MASK);
                    flow_stack_pos = i;
                    found = true;
                    break;
                }
            }
            if (!found) {
                break;
            }
        } else if (!sequence_bits[next->seq_flag_idx]) {
            if (flow_stack_pos + 1 >= flow_depth) {
                r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
                error_str = RTR("Stack overflow with stack depth:") + " " + itos(function.flow_depth);
                error = true;
                break;
            }
            flow_stack_pos++;
            flow_stack[flow_stack_pos] = next->node_id;
            node = next;
        } else {
            // The run came back into a node whose sequence is still in progress (a loop): the
            // sequence restarts, and the flow stack is cut back to the node's lowest entry.
            bool found = false;
            for (int i = flow_stack_pos; i >= 0; i--) {
                if ((flow_stack[i] & FLOW_NODE_MASK) == next->node_id) {
                    flow_stack_pos = i;
                    flow_stack[i] = next->node_id;
                    sequence_bits[next->seq_flag_idx] = false;
                    found = true;
                }
            }
            if (!found) {
                r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
                error_str = RTR("Found sequence bit but not the node in the stack, report bug!");
                error = true;
                break;
            }
            node = next;
        }
        if (!node) {
            // An entry whose id does not fit the flow stack's node bits names no runtime.
            r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
            error_str = RTR("Found sequence bit but not the node in the stack, report bug!");
            error = true;
            break;
        }
    }

    if (error) {
        // An invalid-method error with a text is already fully described. For other codes, or
        // without a text, a sentence is built from the error's fields and added to what the node
        // reported.
        if (r_error.error != Variant::CallError::CALL_ERROR_INVALID_METHOD || error_str.empty()) {
            if (!error_str.empty()) {
                error_str += " ";
            }
            switch (r_error.error) {
            case Variant::CallError::CALL_ERROR_INVALID_ARGUMENT:
                // Positions count from 0 inside the engine and from 1 in the message, so argument
                // 0 is shown as argument 1.
                error_str += "Cannot convert argument " + itos(r_error.argument + 1) + " to " +
                             Variant::get_type_name(r_error.expected) + ".";
                break;
            case Variant::CallError::CALL_ERROR_TOO_MANY_ARGUMENTS:
            case Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS:
                error_str += "Expected " + itos(r_error.argument) + " arguments.";
                break;
            case Variant::CallError::CALL_ERROR_INVALID_METHOD:
                error_str += "Invalid Call.";
                break;
            case Variant::CallError::CALL_ERROR_INSTANCE_IS_NULL:
                error_str += "Base Instance is null";
                break;
            default:
                break;
            }
        }
        VisualScriptLanguage *language = VisualScriptLanguage::singleton;
        // A listening debugger gets the error first. If there is none, or the call runs off the
        // main thread, it is printed with the node id in the place of a line number.
        if (!language || !language->debug_break(error_str, false)) {
            const String file = script.is_valid() ? script->get_path() : String();
            _err_print_error(String(p_method).utf8().get_data(), file.utf8().get_data(), current_node_id, error_str,
                             ERR_HANDLER_SCRIPT);
        }
        // The result is cleared but r_error stays set, so the caller can tell a failure from a
        // function that returned nil.
        return_value = Variant();
    }

    _destroy_values(variant_stack, stack_slots);
    return return_value;
}

// The recursive walk for nodes without a prepared list: dependencies first, then the node itself.
// On an error r_error_node names the node that caused it, and the recursion unwinds without
// stepping anything else.
void VisualScriptInstance::_dependency_step(VisualScriptNodeInstance *p_node, int p_pass, int *p_pass_stack,
                                            const Variant **p_input_args, Variant **p_output_args,
                                            Variant *p_variant_stack, Variant::CallError &r_error,
                                            String &r_error_str, VisualScriptNodeInstance **r_error_node,
                                            int p_depth, const RunGuard &p_guard) {
    VisualScriptNodeInstance *node = p_node;
    ERR_FAIL_COND(node->pass_idx == -1);
    if (p_pass_stack[node->pass_idx] == p_pass) {
        return;
    }
    p_pass_stack[node->pass_idx] = p_pass; // before its own dependencies, so a cycle ends

    // A chain of data-only nodes comes from the script's file: it must not nest without bound.
    if (p_depth >= MAX_DEPENDENCY_DEPTH) {
        r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
        r_error_str = _dependency_depth_error();
        *r_error_node = node;
        return;
    }
    const int dep_count = node->data_deps.size();
    VisualScriptNodeInstance *const *deps = node->data_deps.ptr();
    for (int i = 0; i < dep_count; i++) {
        _dependency_step(deps[i], p_pass, p_pass_stack, p_input_args, p_output_args, p_variant_stack, r_error,
                         r_error_str, r_error_node, p_depth + 1, p_guard);
        // Checked after each dependency, since any of them may have freed the instance or failed;
        // the node itself must not be stepped then.
        if (p_guard.freed || r_error.error != Variant::CallError::CALL_OK) {
            return;
        }
    }

    // The pointers are set after the recursion, because the deeper steps used the same arrays.
    _point_inputs(node, default_inputs.ptr(), p_variant_stack, p_input_args);
    _point_outputs(node, p_variant_stack, p_output_args);
    Variant *working_mem = node->work_mem_idx >= 0 ? &p_variant_stack[node->work_mem_idx] : nullptr;
    // A data-only node cannot branch, exit or yield: its step result means nothing.
    (void)node->step(p_input_args, p_output_args, VisualScriptNodeInstance::START_MODE_BEGIN_SEQUENCE, working_mem,
                     r_error, r_error_str);
    if (!p_guard.freed && r_error.error != Variant::CallError::CALL_OK) {
        *r_error_node = node;
    }
}

// -- Instance: object interface ------------------------------------------------------------------------

bool VisualScriptInstance::set(const StringName &p_name, const Variant &p_value) {
    return set_variable(p_name, p_value);
}

bool VisualScriptInstance::get(const StringName &p_name, Variant &r_ret) const {
    return get_variable(p_name, &r_ret);
}

// Reads the script's current variables and not the instance's values. Unexported ones are skipped,
// and the name is taken from the key.
void VisualScriptInstance::get_property_list(List<PropertyInfo> *p_properties) const {
    for (const Map<StringName, VisualScript::MemberVariable>::Element *E = script->variables.front(); E;
         E = E->next()) {
        if (!E->get().exported) {
            continue;
        }
        PropertyInfo p = E->get().info;
        p.name = String(E->key());
        p.usage |= PROPERTY_USAGE_SCRIPT_VARIABLE;
        p_properties->push_back(p);
    }
}

// r_is_valid may be null. An unknown name sets it to false, raises a report and gives NIL, which
// is also a legal type for a variable, so the flag is what tells the two apart.
Variant::Type VisualScriptInstance::get_property_type(const StringName &p_name, bool *r_is_valid) const {
    const Map<StringName, VisualScript::MemberVariable>::Element *E = script->variables.find(p_name);
    if (!E) {
        if (r_is_valid) {
            *r_is_valid = false;
        }
        ERR_FAIL_V(Variant::NIL);
    }
    if (r_is_valid) {
        *r_is_valid = true;
    }
    return E->get().info.type;
}

void VisualScriptInstance::get_method_list(List<MethodInfo> *p_list) const {
    for (const Map<StringName, VisualScript::FunctionRecord>::Element *E = script->functions.front(); E;
         E = E->next()) {
        if (E->key() == RESERVED_FUNCTION_NAME) {
            continue;
        }
        // Read from the graph, so functions that could not be built are listed too.
        p_list->push_back(script->get_script_method_info(E->key()));
    }
}

// Answers from the script's graph, like the method list. A function without a usable entry node
// counts as present, although call answers with an invalid-method error for it.
bool VisualScriptInstance::has_method(const StringName &p_method) const {
    if (p_method == RESERVED_FUNCTION_NAME) {
        return false;
    }
    return script->functions.has(p_method);
}

void VisualScriptInstance::notification(int p_notification) {
    // A script without "_notification" ignores every notification: the call error is dropped.
    Variant what = p_notification;
    const Variant *args[1] = {&what};
    Variant::CallError ce;
    // The language keeps the name ready, so it need not be built for each notification; the
    // fallback serves when no language exists.
    const StringName name = VisualScriptLanguage::singleton ? VisualScriptLanguage::singleton->notification_name
                                                            : StringName("_notification");
    (void)call(name, args, 1, ce);
}

String VisualScriptInstance::to_string(bool *r_valid) {
    // Set to false first and to true only after a String has come back. A missing function, a
    // failed call and a result of another type therefore all read as no text, and only the last is
    // reported here.
    if (r_valid) {
        *r_valid = false;
    }
    if (!has_method("_to_string")) {
        return String();
    }
    Variant::CallError ce;
    const Variant ret = call("_to_string", nullptr, 0, ce);
    if (ce.error != Variant::CallError::CALL_OK) {
        return String();
    }
    if (ret.get_type() != Variant::STRING) {
        ERR_FAIL_V_MSG(String(), "Wrong type for _to_string, must be a String.");
    }
    if (r_valid) {
        *r_valid = true;
    }
    return ret;
}

// The value 0 is also the answer for the reserved name, for an unknown function and for one
// without an entry node, and none of these is reported.
int VisualScriptInstance::get_rpc_mode(const StringName &p_method) const {
    if (p_method == RESERVED_FUNCTION_NAME) {
        return 0;
    }
    const Map<StringName, VisualScript::FunctionRecord>::Element *E = script->functions.find(p_method);
    if (!E) {
        return 0;
    }
    const VisualScriptFunction *entry = _entry_node_of(E->get());
    if (!entry) {
        return 0;
    }
    return entry->get_rpc_mode();
}

Ref<Script> VisualScriptInstance::get_script() const {
    return script;
}

ScriptLanguage *VisualScriptInstance::get_language() {
    return VisualScriptLanguage::singleton;
}

VisualScriptInstance::VisualScriptInstance() {
    static std::atomic<uint64_t> last_serial(0);
    // Each construction takes the next number, beginning with 1. A function state compares it to
    // tell this instance from a later one at the same address. Relaxed ordering is enough because
    // only the uniqueness of the number matters.
    serial = last_serial.fetch_add(1, std::memory_order_relaxed) + 1;
    std::lock_guard<std::mutex> guard(live_instances_lock);
    live_instances.insert(this);
}

VisualScriptInstance::~VisualScriptInstance() {
    // Runs still going on this instance stop at their next check instead of reading it again; the
    // step that freed it may still read its own node, which the outermost run releases.
    RunGuard *outermost = nullptr;
    // The walk covers the whole chain, because a function that calls itself has several runs on
    // the same instance. It goes from inner to outer, so the last match is the outermost of them.
    for (RunGuard *run = thread_runs; run; run = run->outer) {
        if (run->instance == this) {
            run->freed = true;
            outermost = run;
        }
    }
    {
        std::lock_guard<std::mutex> guard(live_instances_lock);
        live_instances.erase(this);
    }
    if (script.is_valid()) {
        VisualScriptLanguage *language = VisualScriptLanguage::singleton;
        if (language) {
            language->lock.lock();
        }
        // Only this instance's own entry: a later instance on the same owner may have replaced it.
        Map<Object *, VisualScriptInstance *>::Element *E = script->instances.find(owner);
        if (E && E->get() == this) {
            script->instances.erase(E);
        }
        if (language) {
            language->lock.unlock();
        }
    }
    if (outermost) {
        // The outermost run takes over the default values and the script, so that what the input
        // pointers and the node instances refer to outlives this object until the active steps
        // have returned.
        outermost->orphan_defaults = default_inputs;
        outermost->orphan_script = script;
    }
    for (Map<int, VisualScriptNodeInstance *>::Element *E = instances.front(); E; E = E->next()) {
        // Without an active run a node is deleted at once. With one it passes to that run's guard,
        // and it is deleted here only if the guard's list cannot take it.
        if (!outermost || outermost->orphans.push_back(E->get())) {
            memdelete(E->get());
        }
    }
    // The other fields go in reverse order of declaration, the script last: this may have been the
    // script's last reference.
}

// -- Function state ------------------------------------------------------------------------------------

void VisualScriptFunctionState::suspend(VisualScriptInstance *p_instance, const StringName &p_function,
                                        const void *p_frame, int p_frame_size, int p_work_mem_idx, int p_stack_slots,
                                        VisualScriptNodeInstance *p_resume_node, int p_flow_pos, int p_pass) {
    // Any failed check leaves function empty, which marks a state that holds no call, and the
    // values then stay with the caller.
    ERR_FAIL_NULL(p_instance);
    ERR_FAIL_COND(function != StringName());
    // The multiplication is done in 64 bits. Together with the next check it makes sure that
    // destroying the slots and writing the resume arguments stay inside the copied bytes.
    ERR_FAIL_COND(p_stack_slots < 0 || int64_t(p_stack_slots) * int64_t(sizeof(Variant)) > int64_t(p_frame_size));
    ERR_FAIL_INDEX(p_work_mem_idx, p_stack_slots);
    ERR_FAIL_COND(frame_bytes.resize(p_frame_size) != OK);
    // Moves the values as raw bytes without running copy constructors. Two byte images exist for a
    // moment, and only one may be destroyed: from here it is this copy, as _suspend_call tells its
    // caller by returning true.
    memcpy(frame_bytes.ptrw(), p_frame, size_t(p_frame_size));

    // The owner and the script are remembered by id, the instance by address and serial. None of
    // them is kept alive by the state, so _live_instance has to check before a resume.
    owner_id = p_instance->owner ? p_instance->owner->get_instance_id() : 0;
    script_id = p_instance->script.is_valid() ? p_instance->script->get_instance_id() : 0;
    instance_serial = p_instance->serial;
    instance = p_instance;
    function = p_function;
    work_mem_idx = p_work_mem_idx;
    stack_slots = p_stack_slots;
    resume_node = p_resume_node;
    flow_pos = p_flow_pos;
    pass = p_pass;

    // The yielding node left this state in its working memory. Kept in the frame, that reference
    // would hold the state alive forever; the resume overwrites the slot with its arguments anyway.
    // The caller holds its own reference across this call.
    reinterpret_cast<Variant *>(frame_bytes.ptrw())[work_mem_idx] = Variant();
}

void VisualScriptFunctionState::_release_frame() {
    // A name in function means that the state still owns live values. Once _run has taken the
    // name, the resumed run destroys or hands on those values, and only the plain bytes are left
    // to drop here.
    const bool live = function != StringName();
    const int count = stack_slots;
    function = StringName();
    stack_slots = 0;
    // The frame leaves the state before its values are destroyed: releasing one may end this state.
    Vector<uint8_t> frame = std::move(frame_bytes);
    if (!live) {
        return;
    }
    Variant *slots = reinterpret_cast<Variant *>(frame.ptrw());
    for (int i = 0; i < count; i++) {
        slots[i].~Variant();
    }
}

VisualScriptInstance *VisualScriptFunctionState::_live_instance() const {
    // Without its owner the suspended call has no object to work on, whatever became of the
    // instance.
    if (!ObjectDB::get_instance(owner_id)) {
        return nullptr;
    }
    // Only an instance known to be alive is looked at; its serial tells it from a later instance
    // made at the same address.
    std::lock_guard<std::mutex> guard(live_instances_lock);
    // The lock covers both the lookup and the read of the serial. An instance has to take the same
    // lock to leave the set, so it cannot be destroyed between the two.
    if (!live_instances.count(instance) || instance->serial != instance_serial) {
        return nullptr;
    }
    return instance;
}

Variant VisualScriptFunctionState::_run(const Array &p_args, Variant::CallError &r_error) {
    // Continues the stored call, at most once. When the instance is gone, the values are released
    // at once and do not wait for the state itself to be destroyed.
    VisualScriptInstance *target = _live_instance();
    if (!target) {
        _release_frame();
        ERR_FAIL_V_MSG(Variant(), "The suspended call's object or script instance no longer exists.");
    }
    // Spent from here on: a resume from inside the run itself is refused.
    const StringName name = function;
    function = StringName();
    // The emitter or caller that resumes may drop its hold on the state while the call runs.
    Ref<VisualScriptFunctionState> keep(this);
    Variant *stack = reinterpret_cast<Variant *>(frame_bytes.ptrw());
    // suspend left this slot nil. The yielding node, stepped again in resume mode, finds the
    // resume arguments in its first working slot.
    stack[work_mem_idx] = p_args;
    // The run destroys the frame's values when it ends, or hands them to a new state on a yield.
    return target->_call_internal(name, stack, frame_bytes.size(), resume_node, flow_pos, pass, true, r_error);
}

Variant VisualScriptFunctionState::resume(Array p_args) {
    // Refuses a state that holds no call, either because none was stored or because it has been
    // resumed already. The error code is not passed on; _call_internal reports a script error
    // itself.
    ERR_FAIL_COND_V(function == StringName(), Variant());
    Variant::CallError ce;
    return _run(p_args, ce);
}

void VisualScriptFunctionState::connect_to_signal(Object *p_obj, const String &p_signal, Array p_binds) {
    ERR_FAIL_NULL(p_obj);
    Vector<Variant> binds;
    for (int i = 0; i < p_binds.size(); i++) {
        binds.push_back(p_binds[i]);
    }
    // The state is bound as the last argument, after the caller's own binds. _signal_callback
    // depends on that position to recognise it.
    binds.push_back(Variant(static_cast<Object *>(this)));
    // A refused connection is reported by the object model.
    (void)p_obj->connect(p_signal, this, "_signal_callback", binds, CONNECT_ONESHOT);
}

Variant VisualScriptFunctionState::_signal_callback(const Variant **p_args, int p_argcount,
                                                    Variant::CallError &r_error) {
    ERR_FAIL_COND_V(function == StringName(), Variant());
    r_error.error = Variant::CallError::CALL_OK;
    // At least one argument has to arrive, the state bound by connect_to_signal.
    if (p_argcount == 0) {
        r_error.error = Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS;
        r_error.argument = 1;
        return Variant();
    }
    Array args;
    // Copies all but the last argument. A signal with two arguments and one extra bind arrives as
    // four values: three go to the resumed call and the fourth, at index 3, is the state.
    for (int i = 0; i < p_argcount - 1; i++) {
        ERR_FAIL_COND_V(args.push_back(*p_args[i]) != OK, Variant());
    }
    const Variant &last = *p_args[p_argcount - 1];
    Object *last_object = last.get_type() == Variant::OBJECT ? static_cast<Object *>(last) : nullptr;
    // Held for the run: it keeps the state alive once the one-shot connection is gone.
    Ref<VisualScriptFunctionState> self(Object::cast_to<VisualScriptFunctionState>(last_object));
    // A last argument that is no function state is refused with its position, and the suspended
    // call stays stored for another attempt.
    if (self.is_null()) {
        r_error.error = Variant::CallError::CALL_ERROR_INVALID_ARGUMENT;
        r_error.argument = p_argcount - 1;
        r_error.expected = Variant::OBJECT;
        return Variant();
    }
    r_error.error = Variant::CallError::CALL_OK;
    return _run(args, r_error);
}

void VisualScriptFunctionState::_bind_methods() {
    ClassDB::bind_method("connect_to_signal", &VisualScriptFunctionState::connect_to_signal);
    ClassDB::bind_method("resume", &VisualScriptFunctionState::resume, Variant());
    ClassDB::bind_method("is_valid", &VisualScriptFunctionState::is_valid);
    // Bound with a variable argument list, because signals of any arity can resume a call.
    ClassDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "_signal_callback", &VisualScriptFunctionState::_signal_callback,
                                MethodInfo("_signal_callback"));
}

VisualScriptFunctionState::~VisualScriptFunctionState() {
    // A state that is dropped without being resumed still owns the values of its call and releases
    // them here.
    _release_frame();
}

// -- Language ------------------------------------------------------------------------------------------

VisualScriptLanguage *VisualScriptLanguage::singleton = nullptr;

void VisualScriptLanguage::add_register_func(const String &p_name, VisualScriptNodeRegisterFunc p_func) {
    // The first factory registered under a name stays; a second one is reported and ignored.
    ERR_FAIL_COND(register_funcs.has(p_name));
    register_funcs[p_name] = p_func;
}

bool VisualScriptLanguage::debug_break(const String &p_error, bool p_allow_continue) {
    ScriptDebugger *debugger = ScriptDebugger::get_singleton();
    // False tells the caller that no debugger took the error, so it has to print it. Breaks are
    // taken on the main thread only.
    if (!debugger || Thread::get_caller_id() != Thread::get_main_id()) {
        return false;
    }
    // The value -1 ends the parse-error mode that debug_break_parse switches on, so the level
    // queries read the recorded calls again.
    _debug_parse_error_node = -1;
    _debug_parse_error_file = String();
    _debug_error = p_error;
    debugger->set_break_language(this);
    debugger->debug(this, p_allow_continue, true);
    return true;
}

void VisualScriptLanguage::debug_break_parse(const String &p_file, const String &p_error) {
    ScriptDebugger *debugger = ScriptDebugger::get_singleton();
    if (!debugger || Thread::get_caller_id() != Thread::get_main_id()) {
        return;
    }
    // A value of 0 or more puts the level queries in parse-error mode: they then show a single
    // level with the given file and this number as its line, without locals or members.
    _debug_parse_error_node = 0;
    _debug_parse_error_file = p_file;
    _debug_error = p_error;
    debugger->set_break_language(this);
    debugger->debug(this, false, true);
}

bool VisualScriptLanguage::debug_enter_call(Variant *p_stack, Variant **p_working_memory, const StringName *p_function,
                                            VisualScriptInstance *p_instance, int *p_current_node_id) {
    // Refusing a level is no error: the call simply runs without one and is not shown at a break.
    // It happens without a level array, when the levels are used up, and on other threads.
    if (!_call_stack || _debug_call_stack_pos >= _debug_max_call_stack ||
        Thread::get_caller_id() != Thread::get_main_id()) {
        return false;
    }
    // Records addresses inside the running call and not copies, so a break sees the current node
    // and memory. They are valid until debug_exit_call, which the run makes sure of through its
    // DebugLevel.
    DebugCallFrame &frame = _call_stack[_debug_call_stack_pos];
    frame.stack = p_stack;
    frame.working_memory = p_working_memory;
    frame.function_name = p_function;
    frame.instance = p_instance;
    frame.current_node_id = p_current_node_id;
    _debug_call_stack_pos++;
    return true;
}

int VisualScriptLanguage::debug_get_stack_level_count() const {
    if (_debug_parse_error_node >= 0) {
        return 1;
    }
    return _debug_call_stack_pos;
}

int VisualScriptLanguage::debug_get_stack_level_line(int p_level) const {
    if (_debug_parse_error_node >= 0) {
        return _debug_parse_error_node;
    }
    ERR_FAIL_INDEX_V(p_level, _debug_call_stack_pos, -1);
    // The debugger counts levels from the innermost call, while the array starts with the
    // outermost. With three calls, level 0 is element 2 and level 2 is element 0. The queries
    // below convert in the same way.
    const int l = _debug_call_stack_pos - p_level - 1;
    return *(_call_stack[l].current_node_id);
}

String VisualScriptLanguage::debug_get_stack_level_function(int p_level) const {
    if (_debug_parse_error_node >= 0) {
        return String();
    }
    ERR_FAIL_INDEX_V(p_level, _debug_call_stack_pos, String());
    const int l = _debug_call_stack_pos - p_level - 1;
    return String(*_call_stack[l].function_name);
}

String VisualScriptLanguage::debug_get_stack_level_source(int p_level) const {
    if (_debug_parse_error_node >= 0) {
        return _debug_parse_error_file;
    }
    ERR_FAIL_INDEX_V(p_level, _debug_call_stack_pos, String());
    const int l = _debug_call_stack_pos - p_level - 1;
    // The instance may have no script, and the source is then an empty path.
    const VisualScript *script = _call_stack[l].instance->get_script_ptr();
    return script ? script->get_path() : String();
}

void VisualScriptLanguage::debug_get_stack_level_locals(int p_level, List<String> *p_locals,
                                                        List<Variant> *p_values, int p_max_subitems,
                                                        int p_max_depth) {
    (void)p_max_subitems, (void)p_max_depth;
    if (_debug_parse_error_node >= 0) {
        return;
    }
    ERR_FAIL_INDEX(p_level, _debug_call_stack_pos);
    const int l = _debug_call_stack_pos - p_level - 1;
    const StringName *f = _call_stack[l].function_name;
    ERR_FAIL_COND(!_call_stack[l].instance->functions.has(*f));
    VisualScriptInstance *instance = _call_stack[l].instance;
    // The node is looked up by the id stored through the level's pointer, which names the node
    // being stepped at the moment of the break.
    VisualScriptNodeInstance *node = instance->get_node_instance(*_call_stack[l].current_node_id);
    ERR_FAIL_COND(!node);
    ERR_FAIL_NULL(node->graph_node);

    // Slots are checked against the frame before they are read: the level's frame is the truth.
    const int stack_slots = instance->functions[*f].stack_slots;
    const Variant *stack = _call_stack[l].stack;
    const Vector<Variant> &defaults = instance->default_inputs;

    // Names and values go into two parallel lists, so each name pushed needs exactly one value
    // pushed with it.
    p_locals->push_back("node_name");
    p_values->push_back(node->graph_node->get_text());
    for (int i = 0; i < node->input_port_count; i++) {
        String name = node->graph_node->get_input_value_port_info(i).name;
        // A port without a name is shown by its position, such as in_0, so several unnamed ports
        // can be told apart.
        if (name.empty()) {
            name = "in_" + itos(i);
        }
        const int addr = node->input_addrs[i];
        Variant value;
        // Decodes the address as _point_inputs does, but with range checks. An address outside the
        // frame or the defaults is shown as nil.
        if (addr & VisualScriptNodeInstance::INPUT_DEFAULT_VALUE_BIT) {
            const int index = addr & VisualScriptNodeInstance::INPUT_MASK;
            if (index < defaults.size()) {
                value = defaults[index];
            }
        } else if (addr >= 0 && addr < stack_slots) {
            value = stack[addr];
        }
        p_locals->push_back("input/" + name);
        p_values->push_back(value);
    }
    for (int i = 0; i < node->output_port_count; i++) {
        String name = node->graph_node->get_output_value_port_info(i).name;
        if (name.empty()) {
            name = "out_" + itos(i);
        }
        const int slot = node->output_slots[i];
        p_locals->push_back("output/" + name);
        p_values->push_back(slot >= 0 && slot < stack_slots ? stack[slot] : Variant());
    }
    // Working memory is shown slot by slot, starting from work_mem_idx. For a node without
    // assigned slots the value is nil.
    const int memory = node->get_working_memory_size();
    for (int i = 0; i < memory; i++) {
        const int slot = node->work_mem_idx + i;
        p_locals->push_back("working_mem/mem_" + itos(i));
        p_values->push_back(node->work_mem_idx >= 0 && slot < stack_slots ? stack[slot] : Variant());
    }
}

void VisualScriptLanguage::debug_get_stack_level_members(int p_level, List<String> *p_members,
                                                         List<Variant> *p_values, int p_max_subitems,
                                                         int p_max_depth) {
    (void)p_max_subitems, (void)p_max_depth;
    if (_debug_parse_error_node >= 0) {
        return;
    }
    ERR_FAIL_INDEX(p_level, _debug_call_stack_pos);
    const int l = _debug_call_stack_pos - p_level - 1;
    VisualScriptInstance *instance = _call_stack[l].instance;
    const Ref<VisualScript> script = instance->get_script();
    if (script.is_null()) {
        return;
    }
    List<StringName> variables;
    script->get_variable_list(&variables);
    for (const List<StringName>::Element *E = variables.front(); E; E = E->next()) {
        Variant value;
        // The names come from the script and the values from the instance. A variable the instance
        // does not know is left out.
        if (!instance->get_variable(E->get(), &value)) {
            continue;
        }
        p_members->push_back("variables/" + String(E->get()));
        p_values->push_back(value);
    }
}

Ref<Script> VisualScriptLanguage::script_template(const String &p_class_name, const String &p_base_class_name) const {
    (void)p_class_name;
    Ref<VisualScript> script;
    script.instance();
    script->set_instance_base_type(p_base_class_name);
    return script;
}

void VisualScriptLanguage::apply_template(const String &p_class_name, const String &p_base_class_name,
                                          const Ref<Script> &p_script) const {
    (void)p_class_name;
    Ref<VisualScript> script = p_script;
    // A script of another language leaves the typed reference null and is not changed.
    if (script.is_valid()) {
        script->set_instance_base_type(p_base_class_name);
    }
}

bool VisualScriptLanguage::validate(const String &p_script, int &r_line_error, int &r_col_error,
                                    String &r_test_error, const String &p_path, List<String> *r_functions) const {
    (void)p_script, (void)r_line_error, (void)r_col_error, (void)r_test_error, (void)p_path, (void)r_functions;
    return false;
}

Ref<Script> VisualScriptLanguage::new_script() const {
    Ref<VisualScript> script;
    script.instance();
    return script;
}

VisualScriptLanguage::VisualScriptLanguage() {
    notification_name = "_notification";
    step_name = "_step";
    subcall_name = "_subcall";
    // Scripts and instances reach the language through this pointer from now on.
    singleton = this;

    const char *setting = "debug/settings/visual_script/max_call_stack";
    int max_call_stack = GLOBAL_DEF(setting, 1024);
    if (ProjectSettings::get_singleton()) {
        ProjectSettings::get_singleton()->set_custom_property_info(
            setting, PropertyInfo(Variant::INT, setting, PROPERTY_HINT_RANGE, "1024,4096,1,or_greater"));
    }
    // A negative limit would size the level array below zero: such a language keeps no levels.
    max_call_depth = CLAMP(max_call_stack, 1, VisualScriptInstance::MAX_CALL_DEPTH);
    // Levels are kept only when a debugger exists at this point. Otherwise the array stays null,
    // which _call_internal takes as the sign to skip debug levels altogether.
    if (ScriptDebugger::get_singleton() && max_call_stack >= 0) {
        _debug_max_call_stack = max_call_stack;
        _call_stack = memnew_arr(DebugCallFrame, _debug_max_call_stack + 1);
    }
}

VisualScriptLanguage::~VisualScriptLanguage() {
    if (_call_stack) {
        memdelete_arr(_call_stack);
    }
    // Cleared because other code tests this pointer for null before using the lock, the depth
    // limit or the debugger calls.
    singleton = nullptr;
}
