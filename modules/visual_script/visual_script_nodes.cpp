#include "modules/visual_script/visual_script_nodes.h"

#include "core/object/class_db.h"
#include "core/string/translation.h"

String visual_script_type_list_hint() {
    String hint = "Any";
    for (int i = 1; i < Variant::VARIANT_MAX; i++) {
        hint += "," + Variant::get_type_name(Variant::Type(i));
    }
    return hint;
}

// -- VisualScriptFunction ------------------------------------------------------------------------------

namespace {

// Hands the call's arguments out on the entry node's outputs.
class VisualScriptNodeInstanceFunction : public VisualScriptNodeInstance {
public:
    VisualScriptFunction *node = nullptr;
    VisualScriptInstance *instance = nullptr;
    // Copied when the instance is made: the interpreter sized the input and output pointer arrays by
    // the count of that moment, so a later edit of the node must not make the step read past them.
    int argument_count = 0;

    int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
             Variant::CallError &r_error, String &r_error_str) override {
        (void)p_start_mode, (void)p_working_mem, (void)r_error, (void)r_error_str;
        for (int i = 0; i < argument_count; i++) {
            *p_outputs[i] = *p_inputs[i];
        }
        return 0;
    }
};

} // namespace

bool VisualScriptFunction::_set(const StringName &p_name, const Variant &p_value) {
    if (p_name == "argument_count") {
        const int64_t new_count = p_value;
        if (new_count == arguments.size()) {
            return true;
        }
        ERR_FAIL_COND_V(new_count > VISUAL_SCRIPT_MAX_VALUE_PORTS, true);
        const int old_count = arguments.size();
        // A negative count is refused (and reported) by the resize; listeners hear of it all the same.
        if (arguments.resize(int(MAX(new_count, int64_t(-1)))) == OK) {
            for (int i = old_count; i < new_count; i++) {
                Argument &arg = arguments.write[i];
                arg.name = "arg" + itos(i + 1);
                arg.type = Variant::NIL;
                arg.hint = PROPERTY_HINT_NONE;
                arg.hint_string = String();
            }
        }
        ports_changed_notify();
        return true;
    }
    const String name = p_name;
    if (name.begins_with("argument_")) {
        const int idx = name.get_slice("_", 1).get_slice("/", 0).to_int() - 1;
        ERR_FAIL_INDEX_V(idx, arguments.size(), false);
        const String what = name.get_slice("/", 1);
        if (what == "type") {
            arguments.write[idx].type = Variant::Type(int(p_value));
            ports_changed_notify();
            return true;
        }
        if (what == "name") {
            arguments.write[idx].name = p_value;
            ports_changed_notify();
            return true;
        }
    }
    if (p_name == "stack/stackless") {
        stack_less = p_value;
        return true;
    }
    if (p_name == "stack/size") {
        stack_size = p_value;
        return true;
    }
    if (p_name == "rpc/mode") {
        rpc_mode = p_value;
        return true;
    }
    if (p_name == "sequenced/sequenced") {
        sequenced = p_value;
        ports_changed_notify();
        return true;
    }
    return false;
}

bool VisualScriptFunction::_get(const StringName &p_name, Variant &r_ret) const {
    if (p_name == "argument_count") {
        r_ret = arguments.size();
        return true;
    }
    const String name = p_name;
    if (name.begins_with("argument_")) {
        const int idx = name.get_slice("_", 1).get_slice("/", 0).to_int() - 1;
        ERR_FAIL_INDEX_V(idx, arguments.size(), false);
        const String what = name.get_slice("/", 1);
        if (what == "type") {
            r_ret = int(arguments[idx].type);
            return true;
        }
        if (what == "name") {
            r_ret = arguments[idx].name;
            return true;
        }
    }
    if (p_name == "stack/stackless") {
        r_ret = stack_less;
        return true;
    }
    if (p_name == "stack/size") {
        r_ret = stack_size;
        return true;
    }
    if (p_name == "rpc/mode") {
        r_ret = rpc_mode;
        return true;
    }
    if (p_name == "sequenced/sequenced") {
        r_ret = sequenced;
        return true;
    }
    return false;
}

void VisualScriptFunction::_get_property_list(List<PropertyInfo> *p_list) const {
    p_list->push_back(PropertyInfo(Variant::INT, "argument_count", PROPERTY_HINT_RANGE, "0,256"));
    const String types = visual_script_type_list_hint();
    for (int i = 0; i < arguments.size(); i++) {
        const String prefix = "argument_" + itos(i + 1);
        p_list->push_back(PropertyInfo(Variant::INT, prefix + "/type", PROPERTY_HINT_ENUM, types));
        p_list->push_back(PropertyInfo(Variant::STRING, prefix + "/name"));
    }
    p_list->push_back(PropertyInfo(Variant::BOOL, "sequenced/sequenced"));
    if (!stack_less) {
        p_list->push_back(PropertyInfo(Variant::INT, "stack/size", PROPERTY_HINT_RANGE, "1,100000"));
    }
    p_list->push_back(PropertyInfo(Variant::BOOL, "stack/stackless"));
    p_list->push_back(PropertyInfo(Variant::INT, "rpc/mode", PROPERTY_HINT_ENUM,
                                   "Disabled,Remote,Master,Puppet,Remote Sync,Master Sync,Puppet Sync"));
}

PropertyInfo VisualScriptFunction::get_input_value_port_info(int p_idx) const {
    (void)p_idx;
    ERR_FAIL_V(PropertyInfo());
}

PropertyInfo VisualScriptFunction::get_output_value_port_info(int p_idx) const {
    if (p_idx < 0 || p_idx >= arguments.size()) {
        return PropertyInfo();
    }
    const Argument &arg = arguments[p_idx];
    return PropertyInfo(arg.type, arg.name, arg.hint, arg.hint_string);
}

String VisualScriptFunction::get_caption() const {
    return RTR("Function");
}

VisualScriptNodeInstance *VisualScriptFunction::create_instance(VisualScriptInstance *p_instance) {
    VisualScriptNodeInstanceFunction *instance = memnew(VisualScriptNodeInstanceFunction);
    instance->node = this;
    instance->instance = p_instance;
    instance->argument_count = arguments.size();
    return instance;
}

void VisualScriptFunction::add_argument(Variant::Type p_type, const String &p_name, int p_index) {
    ERR_FAIL_COND(arguments.size() >= VISUAL_SCRIPT_MAX_VALUE_PORTS);
    Argument arg;
    arg.name = p_name;
    arg.type = p_type;
    if (p_index >= 0 && p_index < arguments.size()) {
        ERR_FAIL_COND(arguments.insert(p_index, arg) != OK);
    } else {
        arguments.push_back(arg);
    }
    ports_changed_notify();
}

String VisualScriptFunction::get_argument_name(int p_argidx) const {
    ERR_FAIL_INDEX_V(p_argidx, arguments.size(), String());
    return arguments[p_argidx].name;
}

Variant::Type VisualScriptFunction::get_argument_type(int p_argidx) const {
    ERR_FAIL_INDEX_V(p_argidx, arguments.size(), Variant::NIL);
    return arguments[p_argidx].type;
}

// -- Member variable get and set -----------------------------------------------------------------------

// A port typed as the member variable while the node's script declares it, else untyped.
static PropertyInfo _variable_port(const VisualScriptNode *p_node, const StringName &p_variable,
                                   const String &p_port_name) {
    PropertyInfo port;
    port.name = p_port_name;
    Ref<VisualScript> script = p_node->get_visual_script();
    if (script.is_valid() && script->has_variable(p_variable)) {
        const PropertyInfo declared = script->get_variable_info(p_variable);
        port.type = declared.type;
        port.hint = declared.hint;
        port.hint_string = declared.hint_string;
    }
    return port;
}

// Offers the script's variable names (sorted) for "var_name" while the node belongs to a script.
static void _offer_variable_names(const VisualScriptNode *p_node, PropertyInfo &r_property) {
    if (r_property.name != "var_name") {
        return;
    }
    Ref<VisualScript> script = p_node->get_visual_script();
    if (script.is_null()) {
        return;
    }
    List<StringName> names;
    script->get_variable_list(&names);
    String hint;
    for (const List<StringName>::Element *E = names.front(); E; E = E->next()) {
        hint += (E == names.front() ? "" : ",") + String(E->get());
    }
    r_property.hint = PROPERTY_HINT_ENUM;
    r_property.hint_string = hint;
}

namespace {

// Both read and write the instance's member variable in place; neither adds nor removes one.
class VisualScriptNodeInstanceVariableGet : public VisualScriptNodeInstance {
public:
    VisualScriptVariableGet *node = nullptr;
    VisualScriptInstance *instance = nullptr;
    StringName variable;

    int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
             Variant::CallError &r_error, String &r_error_str) override {
        (void)p_inputs, (void)p_start_mode, (void)p_working_mem;
        if (!instance->get_variable(variable, p_outputs[0])) {
            r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
            r_error_str = RTR("VariableGet not found in script:") + " '" + String(variable) + "'";
        }
        return 0;
    }
};

class VisualScriptNodeInstanceVariableSet : public VisualScriptNodeInstance {
public:
    VisualScriptVariableSet *node = nullptr;
    VisualScriptInstance *instance = nullptr;
    StringName variable;

    int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
             Variant::CallError &r_error, String &r_error_str) override {
        (void)p_outputs, (void)p_start_mode, (void)p_working_mem;
        if (!instance->set_variable(variable, *p_inputs[0])) {
            r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
            r_error_str = RTR("VariableSet not found in script:") + " '" + String(variable) + "'";
        }
        return 0;
    }
};

} // namespace

PropertyInfo VisualScriptVariableGet::get_output_value_port_info(int p_idx) const {
    (void)p_idx;
    return _variable_port(this, variable, "value");
}

String VisualScriptVariableGet::get_caption() const {
    return vformat(RTR("Get %s"), variable);
}

VisualScriptNodeInstance *VisualScriptVariableGet::create_instance(VisualScriptInstance *p_instance) {
    VisualScriptNodeInstanceVariableGet *instance = memnew(VisualScriptNodeInstanceVariableGet);
    instance->node = this;
    instance->instance = p_instance;
    instance->variable = variable;
    return instance;
}

void VisualScriptVariableGet::set_variable(const StringName &p_variable) {
    if (variable == p_variable) {
        return;
    }
    variable = p_variable;
    ports_changed_notify();
}

void VisualScriptVariableGet::_validate_property(PropertyInfo &r_property) const {
    _offer_variable_names(this, r_property);
}

void VisualScriptVariableGet::_bind_methods() {
    ClassDB::bind_method("set_variable", &VisualScriptVariableGet::set_variable);
    ClassDB::bind_method("get_variable", &VisualScriptVariableGet::get_variable);
    ClassDB::add_property("VisualScriptVariableGet", PropertyInfo(Variant::STRING, "var_name"), "set_variable",
                          "get_variable");
}

PropertyInfo VisualScriptVariableSet::get_input_value_port_info(int p_idx) const {
    (void)p_idx;
    return _variable_port(this, variable, "set");
}

String VisualScriptVariableSet::get_caption() const {
    return vformat(RTR("Set %s"), variable);
}

VisualScriptNodeInstance *VisualScriptVariableSet::create_instance(VisualScriptInstance *p_instance) {
    VisualScriptNodeInstanceVariableSet *instance = memnew(VisualScriptNodeInstanceVariableSet);
    instance->node = this;
    instance->instance = p_instance;
    instance->variable = variable;
    return instance;
}

void VisualScriptVariableSet::set_variable(const StringName &p_variable) {
    if (variable == p_variable) {
        return;
    }
    variable = p_variable;
    ports_changed_notify();
}

void VisualScriptVariableSet::_validate_property(PropertyInfo &r_property) const {
    _offer_variable_names(this, r_property);
}

void VisualScriptVariableSet::_bind_methods() {
    ClassDB::bind_method("set_variable", &VisualScriptVariableSet::set_variable);
    ClassDB::bind_method("get_variable", &VisualScriptVariableSet::get_variable);
    ClassDB::add_property("VisualScriptVariableSet", PropertyInfo(Variant::STRING, "var_name"), "set_variable",
                          "get_variable");
}

// -- Local variable get and set ------------------------------------------------------------------------

namespace {

// Slot 0 of the working memory is the variable's slot: the interpreter gives every local-variable
// node of a function with the same trimmed name the same one.
class VisualScriptNodeInstanceLocalVar : public VisualScriptNodeInstance {
public:
    VisualScriptInstance *instance = nullptr;
    StringName name;

    int get_working_memory_size() const override { return 1; }

    int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
             Variant::CallError &r_error, String &r_error_str) override {
        (void)p_inputs, (void)p_start_mode, (void)r_error, (void)r_error_str;
        *p_outputs[0] = *p_working_mem;
        return 0;
    }
};

class VisualScriptNodeInstanceLocalVarSet : public VisualScriptNodeInstance {
public:
    VisualScriptInstance *instance = nullptr;
    StringName name;

    int get_working_memory_size() const override { return 1; }

    int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
             Variant::CallError &r_error, String &r_error_str) override {
        (void)p_start_mode, (void)r_error, (void)r_error_str;
        *p_working_mem = *p_inputs[0];
        *p_outputs[0] = *p_working_mem;
        return 0;
    }
};

} // namespace

PropertyInfo VisualScriptLocalVar::get_output_value_port_info(int p_idx) const {
    (void)p_idx;
    return PropertyInfo(type, name);
}

String VisualScriptLocalVar::get_caption() const {
    return RTR("Get Local Var");
}

VisualScriptNodeInstance *VisualScriptLocalVar::create_instance(VisualScriptInstance *p_instance) {
    VisualScriptNodeInstanceLocalVar *instance = memnew(VisualScriptNodeInstanceLocalVar);
    instance->instance = p_instance;
    instance->name = name;
    return instance;
}

void VisualScriptLocalVar::set_var_name(const StringName &p_name) {
    if (name == p_name) {
        return;
    }
    name = p_name;
    ports_changed_notify();
}

void VisualScriptLocalVar::set_var_type(Variant::Type p_type) {
    type = p_type;
    ports_changed_notify();
}

void VisualScriptLocalVar::_bind_methods() {
    ClassDB::bind_method("set_var_name", &VisualScriptLocalVar::set_var_name);
    ClassDB::bind_method("get_var_name", &VisualScriptLocalVar::get_var_name);
    ClassDB::bind_method("set_var_type", &VisualScriptLocalVar::set_var_type);
    ClassDB::bind_method("get_var_type", &VisualScriptLocalVar::get_var_type);
    const StringName node = "VisualScriptLocalVar";
    ClassDB::add_property(node, PropertyInfo(Variant::STRING, "var_name"), "set_var_name", "get_var_name");
    ClassDB::add_property(node, PropertyInfo(Variant::INT, "type", PROPERTY_HINT_ENUM, visual_script_type_list_hint()),
                          "set_var_type", "get_var_type");
}

PropertyInfo VisualScriptLocalVarSet::get_input_value_port_info(int p_idx) const {
    (void)p_idx;
    return PropertyInfo(type, "set");
}

PropertyInfo VisualScriptLocalVarSet::get_output_value_port_info(int p_idx) const {
    (void)p_idx;
    return PropertyInfo(type, "get");
}

String VisualScriptLocalVarSet::get_caption() const {
    return RTR("Set Local Var");
}

VisualScriptNodeInstance *VisualScriptLocalVarSet::create_instance(VisualScriptInstance *p_instance) {
    VisualScriptNodeInstanceLocalVarSet *instance = memnew(VisualScriptNodeInstanceLocalVarSet);
    instance->instance = p_instance;
    instance->name = name;
    return instance;
}

void VisualScriptLocalVarSet::set_var_name(const StringName &p_name) {
    if (name == p_name) {
        return;
    }
    name = p_name;
    ports_changed_notify();
}

void VisualScriptLocalVarSet::set_var_type(Variant::Type p_type) {
    type = p_type;
    ports_changed_notify();
}

void VisualScriptLocalVarSet::_bind_methods() {
    ClassDB::bind_method("set_var_name", &VisualScriptLocalVarSet::set_var_name);
    ClassDB::bind_method("get_var_name", &VisualScriptLocalVarSet::get_var_name);
    ClassDB::bind_method("set_var_type", &VisualScriptLocalVarSet::set_var_type);
    ClassDB::bind_method("get_var_type", &VisualScriptLocalVarSet::get_var_type);
    const StringName node = "VisualScriptLocalVarSet";
    ClassDB::add_property(node, PropertyInfo(Variant::STRING, "var_name"), "set_var_name", "get_var_name");
    ClassDB::add_property(node, PropertyInfo(Variant::INT, "type", PROPERTY_HINT_ENUM, visual_script_type_list_hint()),
                          "set_var_type", "get_var_type");
}

// -- Operator ------------------------------------------------------------------------------------------

namespace {

// One row per Variant::Operator, in value order. NIL in a type column: the node's "type" setting.
struct OperatorEntry {
    const char *name;
    const char *caption;
    int inputs;
    Variant::Type input_type;
    Variant::Type output_type;
};

const OperatorEntry operator_table[Variant::OP_MAX] = {
    {"Are Equal", "A = B", 2, Variant::NIL, Variant::BOOL},
    {"Are Not Equal", "A \u2260 B", 2, Variant::NIL, Variant::BOOL},
    {"Less Than", "A < B", 2, Variant::NIL, Variant::BOOL},
    {"Less Than or Equal", "A \u2264 B", 2, Variant::NIL, Variant::BOOL},
    {"Greater Than", "A > B", 2, Variant::NIL, Variant::BOOL},
    {"Greater Than or Equal", "A \u2265 B", 2, Variant::NIL, Variant::BOOL},
    {"Add", "A + B", 2, Variant::NIL, Variant::NIL},
    {"Subtract", "A - B", 2, Variant::NIL, Variant::NIL},
    {"Multiply", "A \u00D7 B", 2, Variant::NIL, Variant::NIL},
    {"Divide", "A \u00F7 B", 2, Variant::NIL, Variant::NIL},
    {"Negate", "\u00AC A", 1, Variant::NIL, Variant::NIL},
    {"Positive", "+ A", 1, Variant::NIL, Variant::NIL},
    {"Remainder", "A mod B", 2, Variant::INT, Variant::INT},
    {"Concatenate", "A .. B", 2, Variant::STRING, Variant::STRING},
    {"Bit Shift Left", "A << B", 2, Variant::INT, Variant::INT},
    {"Bit Shift Right", "A >> B", 2, Variant::INT, Variant::INT},
    {"Bit And", "A & B", 2, Variant::INT, Variant::INT},
    {"Bit Or", "A | B", 2, Variant::INT, Variant::INT},
    {"Bit Xor", "A ^ B", 2, Variant::INT, Variant::INT},
    {"Bit Negate", "~A", 1, Variant::INT, Variant::INT},
    {"And", "A and B", 2, Variant::BOOL, Variant::BOOL},
    {"Or", "A or B", 2, Variant::BOOL, Variant::BOOL},
    {"Xor", "A xor B", 2, Variant::BOOL, Variant::BOOL},
    {"Not", "not A", 1, Variant::BOOL, Variant::BOOL},
    {"In", "A in B", 2, Variant::NIL, Variant::BOOL},
};

class VisualScriptNodeInstanceOperator : public VisualScriptNodeInstance {
public:
    bool unary = false;
    Variant::Operator op = Variant::OP_ADD;

    int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
             Variant::CallError &r_error, String &r_error_str) override {
        (void)p_start_mode, (void)p_working_mem;
        bool valid = false;
        if (unary) {
            Variant::evaluate(op, *p_inputs[0], Variant(), *p_outputs[0], valid);
        } else {
            Variant::evaluate(op, *p_inputs[0], *p_inputs[1], *p_outputs[0], valid);
        }
        if (likely(valid)) {
            return 0;
        }
        r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
        // A failed text format leaves its own message in the output; any other failure writes
        // nothing there, so whatever String the output holds is an earlier result, not the error.
        if (op == Variant::OP_MODULE && p_inputs[0]->get_type() == Variant::STRING &&
            p_outputs[0]->get_type() == Variant::STRING) {
            r_error_str = *p_outputs[0];
            return 0;
        }
        const String name = operator_table[op].name;
        if (unary) {
            r_error_str = name + ": " + RTR("Invalid argument of type:") + " " +
                          Variant::get_type_name(p_inputs[0]->get_type());
        } else {
            r_error_str = name + ": " + RTR("Invalid arguments:") + " A: " +
                          Variant::get_type_name(p_inputs[0]->get_type()) +
                          ", B: " + Variant::get_type_name(p_inputs[1]->get_type());
        }
        return 0;
    }
};

} // namespace

int VisualScriptOperator::get_input_value_port_count() const {
    return operator_table[op].inputs;
}

PropertyInfo VisualScriptOperator::get_input_value_port_info(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, 2, PropertyInfo());
    const Variant::Type type = operator_table[op].input_type;
    return PropertyInfo(type == Variant::NIL ? typed : type, p_idx == 0 ? "A" : "B");
}

PropertyInfo VisualScriptOperator::get_output_value_port_info(int p_idx) const {
    (void)p_idx;
    const Variant::Type type = operator_table[op].output_type;
    return PropertyInfo(type == Variant::NIL ? typed : type, "");
}

String VisualScriptOperator::get_caption() const {
    return String::utf8(operator_table[op].caption);
}

VisualScriptNodeInstance *VisualScriptOperator::create_instance(VisualScriptInstance *p_instance) {
    (void)p_instance;
    VisualScriptNodeInstanceOperator *instance = memnew(VisualScriptNodeInstanceOperator);
    instance->unary = get_input_value_port_count() == 1;
    instance->op = op;
    return instance;
}

void VisualScriptOperator::set_operator(Variant::Operator p_op) {
    ERR_FAIL_INDEX(int(p_op), int(Variant::OP_MAX));
    if (op == p_op) {
        return;
    }
    op = p_op;
    ports_changed_notify();
}

void VisualScriptOperator::set_typed(Variant::Type p_type) {
    if (typed == p_type) {
        return;
    }
    typed = p_type;
    ports_changed_notify();
}

void VisualScriptOperator::_bind_methods() {
    ClassDB::bind_method("set_operator", &VisualScriptOperator::set_operator);
    ClassDB::bind_method("get_operator", &VisualScriptOperator::get_operator);
    ClassDB::bind_method("set_typed", &VisualScriptOperator::set_typed);
    ClassDB::bind_method("get_typed", &VisualScriptOperator::get_typed);

    String names;
    for (int i = 0; i < Variant::OP_MAX; i++) {
        names += (i ? "," : "") + String(operator_table[i].name);
    }
    const StringName node = "VisualScriptOperator";
    ClassDB::add_property(node, PropertyInfo(Variant::INT, "operator", PROPERTY_HINT_ENUM, names), "set_operator",
                          "get_operator");
    ClassDB::add_property(node, PropertyInfo(Variant::INT, "type", PROPERTY_HINT_ENUM, visual_script_type_list_hint()),
                          "set_typed", "get_typed");
}

// -- Select --------------------------------------------------------------------------------------------

namespace {

class VisualScriptNodeInstanceSelect : public VisualScriptNodeInstance {
public:
    int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
             Variant::CallError &r_error, String &r_error_str) override {
        (void)p_start_mode, (void)p_working_mem, (void)r_error, (void)r_error_str;
        *p_outputs[0] = p_inputs[0]->is_zero() ? *p_inputs[2] : *p_inputs[1];
        return 0;
    }
};

} // namespace

PropertyInfo VisualScriptSelect::get_input_value_port_info(int p_idx) const {
    if (p_idx == 0) {
        return PropertyInfo(Variant::BOOL, "cond");
    }
    return PropertyInfo(typed, p_idx == 1 ? "a" : "b");
}

PropertyInfo VisualScriptSelect::get_output_value_port_info(int p_idx) const {
    (void)p_idx;
    return PropertyInfo(typed, "out");
}

String VisualScriptSelect::get_caption() const {
    return RTR("Select");
}

String VisualScriptSelect::get_text() const {
    return RTR("a if cond, else b");
}

VisualScriptNodeInstance *VisualScriptSelect::create_instance(VisualScriptInstance *p_instance) {
    (void)p_instance;
    return memnew(VisualScriptNodeInstanceSelect);
}

void VisualScriptSelect::set_typed(Variant::Type p_type) {
    if (typed == p_type) {
        return;
    }
    typed = p_type;
    ports_changed_notify();
}

void VisualScriptSelect::_bind_methods() {
    ClassDB::bind_method("set_typed", &VisualScriptSelect::set_typed);
    ClassDB::bind_method("get_typed", &VisualScriptSelect::get_typed);
    ClassDB::add_property("VisualScriptSelect",
                          PropertyInfo(Variant::INT, "type", PROPERTY_HINT_ENUM, visual_script_type_list_hint()),
                          "set_typed", "get_typed");
}

// -- Node registry entries -----------------------------------------------------------------------------

template <class T> static Ref<VisualScriptNode> _create_node(const String &p_name) {
    (void)p_name;
    Ref<T> node;
    node.instance();
    return node;
}

template <Variant::Operator OP> static Ref<VisualScriptNode> _create_operator_node(const String &p_name) {
    (void)p_name;
    Ref<VisualScriptOperator> node;
    node.instance();
    node->set_operator(OP);
    return node;
}

void register_node_entries() {
    VisualScriptLanguage *language = VisualScriptLanguage::singleton;
    ERR_FAIL_NULL(language);
    language->add_register_func("data/set_variable", _create_node<VisualScriptVariableSet>);
    language->add_register_func("data/get_variable", _create_node<VisualScriptVariableGet>);
    language->add_register_func("data/get_local_variable", _create_node<VisualScriptLocalVar>);
    language->add_register_func("data/set_local_variable", _create_node<VisualScriptLocalVarSet>);

    language->add_register_func("operators/compare/equal", _create_operator_node<Variant::OP_EQUAL>);
    language->add_register_func("operators/compare/not_equal", _create_operator_node<Variant::OP_NOT_EQUAL>);
    language->add_register_func("operators/compare/less", _create_operator_node<Variant::OP_LESS>);
    language->add_register_func("operators/compare/less_equal", _create_operator_node<Variant::OP_LESS_EQUAL>);
    language->add_register_func("operators/compare/greater", _create_operator_node<Variant::OP_GREATER>);
    language->add_register_func("operators/compare/greater_equal", _create_operator_node<Variant::OP_GREATER_EQUAL>);
    language->add_register_func("operators/math/add", _create_operator_node<Variant::OP_ADD>);
    language->add_register_func("operators/math/subtract", _create_operator_node<Variant::OP_SUBTRACT>);
    language->add_register_func("operators/math/multiply", _create_operator_node<Variant::OP_MULTIPLY>);
    language->add_register_func("operators/math/divide", _create_operator_node<Variant::OP_DIVIDE>);
    language->add_register_func("operators/math/negate", _create_operator_node<Variant::OP_NEGATE>);
    language->add_register_func("operators/math/positive", _create_operator_node<Variant::OP_POSITIVE>);
    language->add_register_func("operators/math/remainder", _create_operator_node<Variant::OP_MODULE>);
    language->add_register_func("operators/math/string_concat", _create_operator_node<Variant::OP_STRING_CONCAT>);
    language->add_register_func("operators/bitwise/shift_left", _create_operator_node<Variant::OP_SHIFT_LEFT>);
    language->add_register_func("operators/bitwise/shift_right", _create_operator_node<Variant::OP_SHIFT_RIGHT>);
    language->add_register_func("operators/bitwise/bit_and", _create_operator_node<Variant::OP_BIT_AND>);
    language->add_register_func("operators/bitwise/bit_or", _create_operator_node<Variant::OP_BIT_OR>);
    language->add_register_func("operators/bitwise/bit_xor", _create_operator_node<Variant::OP_BIT_XOR>);
    language->add_register_func("operators/bitwise/bit_negate", _create_operator_node<Variant::OP_BIT_NEGATE>);
    language->add_register_func("operators/logic/and", _create_operator_node<Variant::OP_AND>);
    language->add_register_func("operators/logic/or", _create_operator_node<Variant::OP_OR>);
    language->add_register_func("operators/logic/xor", _create_operator_node<Variant::OP_XOR>);
    language->add_register_func("operators/logic/not", _create_operator_node<Variant::OP_NOT>);
    language->add_register_func("operators/logic/in", _create_operator_node<Variant::OP_IN>);
    language->add_register_func("operators/logic/select", _create_node<VisualScriptSelect>);
}
