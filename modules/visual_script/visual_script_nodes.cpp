#include "modules/visual_script/visual_script_nodes.h"

#include "core/object/class_db.h"

// -- VisualScriptFunction ------------------------------------------------------------------------------

PropertyInfo VisualScriptFunction::get_output_value_port_info(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, arguments.size(), PropertyInfo());
    PropertyInfo out;
    out.type = arguments[p_idx].type;
    out.name = arguments[p_idx].name;
    out.hint = arguments[p_idx].hint;
    out.hint_string = arguments[p_idx].hint_string;
    return out;
}

VisualScriptNodeInstance *VisualScriptFunction::create_instance(VisualScriptInstance *p_instance) {
    // Runtime objects come with the interpreter.
    (void)p_instance;
    return nullptr;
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
