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
        const int new_count = p_value;
        if (new_count == arguments.size()) {
            return true;
        }
        const int old_count = arguments.size();
        // A negative count is refused (and reported) by the resize; listeners hear of it all the same.
        if (arguments.resize(new_count) == OK) {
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

// -- Variable get and set ------------------------------------------------------------------------------

PropertyInfo VisualScriptVariableGet::get_output_value_port_info(int p_idx) const {
    (void)p_idx;
    PropertyInfo pinfo;
    pinfo.name = "value";
    return pinfo;
}

VisualScriptNodeInstance *VisualScriptVariableGet::create_instance(VisualScriptInstance *p_instance) {
    (void)p_instance;
    return nullptr;
}

void VisualScriptVariableGet::set_variable(const StringName &p_variable) {
    if (variable == p_variable) {
        return;
    }
    variable = p_variable;
    ports_changed_notify();
}

void VisualScriptVariableGet::_bind_methods() {
    ClassDB::bind_method("set_variable", &VisualScriptVariableGet::set_variable);
    ClassDB::bind_method("get_variable", &VisualScriptVariableGet::get_variable);
    ClassDB::add_property("VisualScriptVariableGet", PropertyInfo(Variant::STRING, "var_name"), "set_variable",
                          "get_variable");
}

PropertyInfo VisualScriptVariableSet::get_input_value_port_info(int p_idx) const {
    (void)p_idx;
    PropertyInfo pinfo;
    pinfo.name = "set";
    return pinfo;
}

VisualScriptNodeInstance *VisualScriptVariableSet::create_instance(VisualScriptInstance *p_instance) {
    (void)p_instance;
    return nullptr;
}

void VisualScriptVariableSet::set_variable(const StringName &p_variable) {
    if (variable == p_variable) {
        return;
    }
    variable = p_variable;
    ports_changed_notify();
}

void VisualScriptVariableSet::_bind_methods() {
    ClassDB::bind_method("set_variable", &VisualScriptVariableSet::set_variable);
    ClassDB::bind_method("get_variable", &VisualScriptVariableSet::get_variable);
    ClassDB::add_property("VisualScriptVariableSet", PropertyInfo(Variant::STRING, "var_name"), "set_variable",
                          "get_variable");
}
