#include "modules/visual_script/visual_script.h"

#include "core/config/project_settings.h"
#include "core/object/class_db.h"
#include "modules/visual_script/visual_script_nodes.h"

// -- VisualScriptNode ----------------------------------------------------------------------------------

Ref<VisualScript> VisualScriptNode::get_visual_script() const {
    if (owner_scripts.size()) {
        return Ref<VisualScript>(owner_scripts.front()->get());
    }
    return Ref<VisualScript>();
}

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

void VisualScriptNode::conform_input_defaults() {
    const int count = get_input_value_port_count();
    if (default_input_values.size() < count) {
        ERR_FAIL_COND(default_input_values.resize(count) != OK);
    }
    // The count is asked again for each port: a node may compute it from state a conversion touched.
    for (int i = 0; i < get_input_value_port_count() && i < default_input_values.size(); i++) {
        const Variant::Type type = get_input_value_port_info(i).type;
        Variant existing = default_input_values[i];
        if (type == Variant::NIL || existing.get_type() == type) {
            continue;
        }
        const Variant *args[1] = {&existing};
        Variant::CallError ce;
        Variant converted = Variant::construct(type, args, 1, ce, false);
        if (ce.error != Variant::CallError::CALL_OK) {
            converted = Variant::construct(type, nullptr, 0, ce);
        }
        default_input_values[i] = converted;
    }
}

void VisualScriptNode::_set_default_input_values(Array p_values) {
    default_input_values = p_values;
}

Array VisualScriptNode::_get_default_input_values() const {
    // Shares the stored array on purpose: saving trims the node's own defaults to its port count.
    Array saved = default_input_values;
    if (saved.resize(get_input_value_port_count()) != OK) {
        return saved;
    }
    return saved;
}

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
    ClassDB::add_property(node,
                          PropertyInfo(Variant::ARRAY, "_default_input_values", PROPERTY_HINT_NONE, "",
                                       PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL),
                          "_set_default_input_values", "_get_default_input_values");
    ClassDB::add_signal(node, MethodInfo("ports_changed"));
}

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
    if (Object::cast_to<VisualScriptVariableGet>(p_node.ptr())) {
        return Object::cast_to<VisualScriptVariableGet>(p_node.ptr())->get_variable();
    }
    if (Object::cast_to<VisualScriptVariableSet>(p_node.ptr())) {
        return Object::cast_to<VisualScriptVariableSet>(p_node.ptr())->get_variable();
    }
    return StringName();
}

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

void VisualScript::remove_function(const StringName &p_name) {
    ERR_FAIL_COND(instances.size());
    ERR_FAIL_COND(!functions.has(p_name));

    _release_function(functions.find(p_name));
}

void VisualScript::_release_function(Map<StringName, FunctionRecord>::Element *p_function) {
    for (Map<int, NodeEntry>::Element *E = p_function->get().nodes.front(); E; E = E->next()) {
        E->get().node->disconnect("ports_changed", this, "_node_ports_changed");
        E->get().node->owner_scripts.erase(this);
    }
    functions.erase(p_function);
}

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

    functions[p_new_name] = functions[p_name];
    functions.erase(p_name);
}

void VisualScript::set_function_scroll(const StringName &p_name, const Vector2 &p_scroll) {
    ERR_FAIL_COND(!functions.has(p_name));
    functions[p_name].scroll = p_scroll;
}

Vector2 VisualScript::get_function_scroll(const StringName &p_name) const {
    ERR_FAIL_COND_V(!functions.has(p_name), Vector2());
    return functions[p_name].scroll;
}

int VisualScript::get_function_node_id(const StringName &p_name) const {
    ERR_FAIL_COND_V(!functions.has(p_name), -1);
    return functions[p_name].function_id;
}

void VisualScript::get_function_list(List<StringName> *r_functions) const {
    for (const Map<StringName, FunctionRecord>::Element *E = functions.front(); E; E = E->next()) {
        r_functions->push_back(E->key());
    }
}

void VisualScript::add_node(const StringName &p_func, int p_id, const Ref<VisualScriptNode> &p_node,
                            const Point2 &p_pos) {
    ERR_FAIL_COND(instances.size());
    ERR_FAIL_COND(p_node.is_null());

    const StringName var_name = _variable_of(p_node);
    if (variables.has(var_name)) {
        for (Map<StringName, MemberVariable>::Element *E = variables.front(); E; E = E->next()) {
            ERR_FAIL_COND(E->get().nodes.has(p_id));
        }
        variables[var_name].nodes[p_id] = p_node;
    }

    if (functions.has(p_func)) {
        for (Map<StringName, FunctionRecord>::Element *E = functions.front(); E; E = E->next()) {
            ERR_FAIL_COND(E->get().nodes.has(p_id));
        }
        FunctionRecord &func = functions[p_func];
        if (Object::cast_to<VisualScriptFunction>(p_node.ptr())) {
            ERR_FAIL_COND_MSG(func.function_id >= 0, "A function node has already been set here.");
            func.function_id = p_id;
        }
        NodeEntry entry;
        entry.position = p_pos;
        entry.node = p_node;
        func.nodes[p_id] = entry;
    }

    Vector<Variant> binds;
    binds.push_back(p_id);
    // A second subscription of one node to this script is refused (and reported) by connect itself.
    (void)p_node->connect("ports_changed", this, "_node_ports_changed", binds);
    p_node->owner_scripts.insert(this);
    p_node->conform_input_defaults();
}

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

    Ref<VisualScriptNode> node = func.nodes[p_id].node;
    if (Object::cast_to<VisualScriptFunction>(node.ptr())) {
        func.function_id = -1;
    }
    const StringName var_name = _variable_of(node);
    if (variables.has(var_name)) {
        variables[var_name].nodes.erase(p_id);
    }

    node->disconnect("ports_changed", this, "_node_ports_changed");
    node->owner_scripts.erase(this);
    func.nodes.erase(p_id);
}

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

void VisualScript::get_node_list(const StringName &p_func, List<int> *r_nodes) const {
    ERR_FAIL_COND(!functions.has(p_func));
    for (const Map<int, NodeEntry>::Element *E = functions[p_func].nodes.front(); E; E = E->next()) {
        r_nodes->push_back(E->key());
    }
}

static VisualScript::SequenceConnection _sequence_key(int p_from_node, int p_from_output, int p_to_node) {
    VisualScript::SequenceConnection sc;
    sc.from_node = (uint32_t)p_from_node;
    sc.from_output = (uint32_t)p_from_output;
    sc.to_node = (uint32_t)p_to_node;
    return sc;
}

static VisualScript::DataConnection _data_key(int p_from_node, int p_from_port, int p_to_node, int p_to_port) {
    VisualScript::DataConnection dc;
    dc.from_node = (uint32_t)p_from_node;
    dc.from_port = (uint32_t)p_from_port;
    dc.to_node = (uint32_t)p_to_node;
    dc.to_port = (uint32_t)p_to_port;
    return dc;
}

void VisualScript::sequence_connect(const StringName &p_func, int p_from_node, int p_from_output, int p_to_node) {
    ERR_FAIL_COND(instances.size());
    ERR_FAIL_COND(!functions.has(p_func));
    FunctionRecord &func = functions[p_func];
    const SequenceConnection sc = _sequence_key(p_from_node, p_from_output, p_to_node);
    ERR_FAIL_COND(func.sequence_connections.has(sc));
    func.sequence_connections.insert(sc);
}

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

    List<SequenceConnection> seq_doomed;
    for (Set<SequenceConnection>::Element *E = func.sequence_connections.front(); E; E = E->next()) {
        const SequenceConnection &sc = E->get();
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

void VisualScript::set_variable_default_value(const StringName &p_name, const Variant &p_value) {
    ERR_FAIL_COND(!variables.has(p_name));
    variables[p_name].default_value = p_value;
}

Variant VisualScript::get_variable_default_value(const StringName &p_name) const {
    ERR_FAIL_COND_V(!variables.has(p_name), Variant());
    return variables[p_name].default_value;
}

void VisualScript::set_variable_info(const StringName &p_name, const Dictionary &p_info) {
    PropertyInfo pinfo;
    if (p_info.has("type")) {
        pinfo.type = Variant::Type(int(p_info.get("type", Variant())));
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
    variables[p_name].info.name = p_name;
}

PropertyInfo VisualScript::get_variable_info(const StringName &p_name) const {
    ERR_FAIL_COND_V(!variables.has(p_name), PropertyInfo());
    return variables[p_name].info;
}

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

void VisualScript::set_variable_export(const StringName &p_name, bool p_export) {
    ERR_FAIL_COND(!variables.has(p_name));
    variables[p_name].exported = p_export;
}

bool VisualScript::get_variable_export(const StringName &p_name) const {
    ERR_FAIL_COND_V(!variables.has(p_name), false);
    return variables[p_name].exported;
}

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
struct NameTextLess {
    bool operator()(const StringName &p_a, const StringName &p_b) const { return String(p_a) < String(p_b); }
};
} // namespace

void VisualScript::get_variable_list(List<StringName> *r_variables) const {
    for (const Map<StringName, MemberVariable>::Element *E = variables.front(); E; E = E->next()) {
        r_variables->push_back(E->key());
    }
    r_variables->sort_custom<NameTextLess>();
}

// -- Custom signals ------------------------------------------------------------------------------------

void VisualScript::add_custom_signal(const StringName &p_name) {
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
    SignalArgument arg;
    arg.type = p_type;
    arg.name = p_name;
    Vector<SignalArgument> &args = custom_signals[p_func];
    // An index past the end appends, like a negative one.
    if (p_index < 0 || p_index > args.size()) {
        args.push_back(arg);
    } else {
        ERR_FAIL_COND(args.insert(p_index, arg) != OK);
    }
}

void VisualScript::custom_signal_set_argument_type(const StringName &p_func, int p_argidx, Variant::Type p_type) {
    ERR_FAIL_COND(instances.size());
    ERR_FAIL_COND(!custom_signals.has(p_func));
    ERR_FAIL_INDEX(p_argidx, custom_signals[p_func].size());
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
    (void)p_this;
    return nullptr;
}

bool VisualScript::instance_has(const Object *p_this) const {
    return instances.has(const_cast<Object *>(p_this));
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

bool VisualScript::get_property_default_value(const StringName &p_property, Variant &r_value) const {
    const Map<StringName, MemberVariable>::Element *E = variables.find(p_property);
    if (!E) {
        return false;
    }
    r_value = E->get().default_value;
    return true;
}

void VisualScript::get_script_method_list(List<MethodInfo> *p_list) const {
    for (const Map<StringName, FunctionRecord>::Element *E = functions.front(); E; E = E->next()) {
        MethodInfo mi;
        mi.name = E->key();
        p_list->push_back(mi);
    }
}

void VisualScript::get_script_property_list(List<PropertyInfo> *p_list) const {
    for (const Map<StringName, MemberVariable>::Element *E = variables.front(); E; E = E->next()) {
        PropertyInfo pi = E->get().info;
        pi.name = E->key();
        p_list->push_back(pi);
    }
}

// -- Stored form ---------------------------------------------------------------------------------------

Dictionary VisualScript::_get_data() const {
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

        Array nodes;
        for (const Map<int, NodeEntry>::Element *F = func.nodes.front(); F; F = F->next()) {
            (void)nodes.push_back(F->key());
            (void)nodes.push_back(F->get().position);
            (void)nodes.push_back(Variant(F->get().node.ptr()));
        }
        f["nodes"] = nodes;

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
    d["vs_unify"] = true;
    return d;
}

void VisualScript::_set_data(const Dictionary &p_data) {
    // Live instances run compiled copies of the nodes about to be released: refuse the whole load.
    ERR_FAIL_COND(instances.size());

    if (p_data.has("base_type")) {
        base_type = StringName(String(p_data.get("base_type", Variant())));
    }

    variables.clear();
    const Array vars = p_data.get("variables", Array());
    for (int i = 0; i < vars.size(); i++) {
        const Dictionary v = vars[i];
        const StringName name = StringName(String(v.get("name", Variant())));
        add_variable(name);
        set_variable_info(name, v);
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
            offset = (last_size * 0.5 + last_offset) + size * 0.5;
            last_offset = offset;
            last_size = size;
        }
        // A last group of fewer than three elements is incomplete: it is left out.
        for (int j = 0; j + 2 < nodes.size(); j += 3) {
            Ref<VisualScriptNode> node;
            const Variant &value = nodes[j + 2];
            if (value.get_type() == Variant::OBJECT) {
                node = Ref<VisualScriptNode>(Object::cast_to<VisualScriptNode>(value.operator Object *()));
            }
            add_node(name, int(nodes[j]), node, Vector2(nodes[j + 1]) + offset);
        }

        const Array seq = func.get("sequence_connections", Array());
        for (int j = 0; j + 2 < seq.size(); j += 3) {
            sequence_connect(name, int(seq[j]), int(seq[j + 1]), int(seq[j + 2]));
        }
        const Array data = func.get("data_connections", Array());
        for (int j = 0; j + 3 < data.size(); j += 4) {
            data_connect(name, int(data[j]), int(data[j + 1]), int(data[j + 2]), int(data[j + 3]));
        }
    }

    is_tool_script = p_data.has("is_tool_script") && bool(p_data.get("is_tool_script", Variant()));
}

void VisualScript::_bind_methods() {
    ClassDB::bind_method("_set_data", &VisualScript::_set_data);
    ClassDB::bind_method("_get_data", &VisualScript::_get_data);
    ClassDB::add_property("VisualScript",
                          PropertyInfo(Variant::DICTIONARY, "data", PROPERTY_HINT_NONE, "",
                                       PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL),
                          "_set_data", "_get_data");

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
}

VisualScript::VisualScript() {
    base_type = "Object";
}

VisualScript::~VisualScript() {
    // Leaves no node owned by or subscribed to this script.
    while (functions.size()) {
        remove_function(functions.front()->key());
    }
}

// -- Language ------------------------------------------------------------------------------------------

VisualScriptLanguage *VisualScriptLanguage::singleton = nullptr;

void VisualScriptLanguage::add_register_func(const String &p_name, VisualScriptNodeRegisterFunc p_func) {
    ERR_FAIL_COND(register_funcs.has(p_name));
    register_funcs[p_name] = p_func;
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
    singleton = this;

    const char *setting = "debug/settings/visual_script/max_call_stack";
    int max_call_stack = GLOBAL_DEF(setting, 1024);
    if (ProjectSettings::get_singleton()) {
        ProjectSettings::get_singleton()->set_custom_property_info(
            setting, PropertyInfo(Variant::INT, setting, PROPERTY_HINT_RANGE, "1024,4096,1,or_greater"));
    }
    // A negative limit would size the level array below zero: such a language keeps no levels.
    if (ScriptDebugger::get_singleton() && max_call_stack >= 0) {
        _debug_max_call_stack = max_call_stack;
        _call_stack = memnew_arr(DebugCallFrame, _debug_max_call_stack + 1);
    }
}

VisualScriptLanguage::~VisualScriptLanguage() {
    if (_call_stack) {
        memdelete_arr(_call_stack);
    }
    singleton = nullptr;
}
