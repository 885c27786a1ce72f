/*
 * Implements the visual script nodes that supply, transform and store values, from function entry
 * and variables to operators, constants, scene access and nodes driven by a user's script, and
 * registers creators for them by name. A node is the editable side: its setters as a rule check a
 * value, store it and call ports_changed_notify so that listeners read the ports again.
 * create_instance then builds a runtime object that takes over the settings it needs, and the
 * interpreter calls that object's step with pointers to input and output values. A later edit
 * therefore does not reach settings already copied, while the custom node and the sub call still
 * call the script attached to the node itself. Failures at run time travel through r_error and
 * r_error_str, because the value a step returns is a sequence port with flag bits. Constructor
 * nodes also need the map that register_node_entries fills and unregister_node_entries empties.
 */
#include "modules/visual_script/visual_script_nodes.h"

#include "core/object/class_db.h"
#include "core/string/translation.h"
#include "core/config/engine.h"
#include "core/config/project_settings.h"
#include "core/global_constants.h"
#include "core/io/resource_loader.h"
#include "core/object/message_queue.h"
#include "core/os/input.h"
#include "core/templates/pair.h"
#include "core/variant/variant_parser.h"
#include "scene/main/node.h"
#include "scene/main/scene_tree.h"

#include <limits>

// Builds an enum hint in Variant::Type order, so the position picked equals the type's number:
// entry 0 reads "Any" and stands for NIL, entry 1 is the name of type 1, and so on. The loop
// starts at 1 because "Any" already fills the place of NIL.
String visual_script_type_list_hint() {
    String hint = "Any";
    for (int i = 1; i < Variant::VARIANT_MAX; i++) {
        hint += "," + Variant::get_type_name(Variant::Type(i));
    }
    return hint;
}

// Takes a plain int so that a number from a file or a script can be tested before it is cast to
// the enum. VARIANT_MAX is the count of types and not a type, so it is refused just like a
// negative number.
bool visual_script_valid_type(int p_type) {
    return p_type >= 0 && p_type < Variant::VARIANT_MAX;
}

// -- VisualScriptFunction ------------------------------------------------------------------------------

namespace {

// Hands the call's arguments out on the entry node's outputs.
class VisualScriptNodeInstanceFunction : public VisualScriptNodeInstance {
public:
    // Neither this pointer nor the instance pointer is read by step(), which works from the copied
    // argument count alone.
    VisualScriptFunction *node = nullptr;
    VisualScriptInstance *instance = nullptr;
    // Copied when the instance is made: the interpreter sized the input and output pointer arrays by
    // the count of that moment, so a later edit of the node must not make the step read past them.
    int argument_count = 0;

    // The arguments of the call arrive as this node's inputs, although the node describes no input
    // value port, and leave as its outputs in the same order: argument 0 becomes output 0,
    // argument 1 output 1. Values pass on as they are, with no conversion to the declared argument
    // types.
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

// Resolves dynamic property names such as "argument_count" and "argument_2/type" against the
// argument list. True means that the name was recognised, which is why an oversized count also
// returns true after its report. False means an unknown name, an argument number outside the list
// or an invalid type.
bool VisualScriptFunction::_set(const StringName &p_name, const Variant &p_value) {
    if (p_name == "argument_count") {
        // Read at 64 bits so that a huge stored number is compared at its full size and cannot
        // wrap into a small, acceptable int.
        const int64_t new_count = p_value;
        // An unchanged count keeps the names and types of the arguments and notifies nobody.
        if (new_count == arguments.size()) {
            return true;
        }
        ERR_FAIL_COND_V(new_count > VISUAL_SCRIPT_MAX_VALUE_PORTS, true);
        // The resize below narrows the count to int only after lifting it to at least -1. Without
        // that step a count of -4294967295 would wrap to 1 and pass as a valid size.
        const int old_count = arguments.size();
        // A negative count is refused (and reported) by the resize; listeners hear of it all the same.
        if (arguments.resize(int(MAX(new_count, int64_t(-1)))) == OK) {
            // Growing from 2 to 4 arguments fills entries 2 and 3 as untyped "arg3" and "arg4",
            // while entries 0 and 1 stay as they were. When the list shrinks, arguments are
            // dropped from the end and this loop does not run.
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
        // Property names count from 1 and the list from 0. "argument_3/type" is cut at "_" to
        // "3/type", then at "/" to "3", which gives index 2. "argument_0/type" gives -1 and is
        // refused by the index check.
        const int idx = name.get_slice("_", 1).get_slice("/", 0).to_int() - 1;
        ERR_FAIL_INDEX_V(idx, arguments.size(), false);
        const String what = name.get_slice("/", 1);
        if (what == "type") {
            // Kept as an int until it has been checked, so that no number outside the enumeration
            // is ever stored as a port type.
            const int type = p_value;
            ERR_FAIL_COND_V(!visual_script_valid_type(type), false);
            arguments.write[idx].type = Variant::Type(type);
            ports_changed_notify();
            return true;
        }
        if (what == "name") {
            arguments.write[idx].name = p_value;
            ports_changed_notify();
            return true;
        }
    }
    // A name such as "argument_1/other" matches neither field above, falls through the remaining
    // tests and ends at the final false.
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

// Mirrors _set name for name, so that a value read here can be written back there. An argument
// number outside the list is reported and answered with false, and r_ret is left untouched.
bool VisualScriptFunction::_get(const StringName &p_name, Variant &r_ret) const {
    if (p_name == "argument_count") {
        r_ret = arguments.size();
        return true;
    }
    const String name = p_name;
    if (name.begins_with("argument_")) {
        // The same 1-based parsing as in _set; the two have to change together, or a value would
        // be read from one argument and written to another.
        const int idx = name.get_slice("_", 1).get_slice("/", 0).to_int() - 1;
        ERR_FAIL_INDEX_V(idx, arguments.size(), false);
        const String what = name.get_slice("/", 1);
        if (what == "type") {
            // Handed out as a plain int, the form in which _set reads the type back and checks it.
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

// Lists the count ahead of the entries for single arguments. Properties restored in this order
// size the list first, so that "argument_1/type" then finds its argument instead of failing the
// index check in _set.
void VisualScriptFunction::_get_property_list(List<PropertyInfo> *p_list) const {
    p_list->push_back(PropertyInfo(Variant::INT, "argument_count", PROPERTY_HINT_RANGE, "0,256"));
    const String types = visual_script_type_list_hint();
    for (int i = 0; i < arguments.size(); i++) {
        const String prefix = "argument_" + itos(i + 1);
        p_list->push_back(PropertyInfo(Variant::INT, prefix + "/type", PROPERTY_HINT_ENUM, types));
        p_list->push_back(PropertyInfo(Variant::STRING, prefix + "/name"));
    }
    p_list->push_back(PropertyInfo(Variant::BOOL, "sequenced/sequenced"));
    // The stack size is listed only while the function uses a stack. _get and _set accept
    // "stack/size" in both states, so the number survives while it is hidden.
    if (!stack_less) {
        p_list->push_back(PropertyInfo(Variant::INT, "stack/size", PROPERTY_HINT_RANGE, "1,100000"));
    }
    p_list->push_back(PropertyInfo(Variant::BOOL, "stack/stackless"));
    // The position in this list is the number kept in rpc_mode: "Disabled" is 0, "Remote" is 1 and
    // "Puppet Sync" is 6. Reordering the entries would change the meaning of numbers already
    // stored.
    p_list->push_back(PropertyInfo(Variant::INT, "rpc/mode", PROPERTY_HINT_ENUM,
                                   "Disabled,Remote,Master,Puppet,Remote Sync,Master Sync,Puppet Sync"));
}

// The call's arguments reach step() without being described as input ports, so asking for a
// description is reported as an error whatever the index.
PropertyInfo VisualScriptFunction::get_input_value_port_info(int p_idx) const {
    (void)p_idx;
    ERR_FAIL_V(PropertyInfo());
}

// An index outside the list gives an empty description without a report, unlike the two argument
// getters further down, which do report it.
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

// The argument count is fixed here for the life of the runtime. Names, types and hints are not
// copied, since step() hands values on without looking at them.
VisualScriptNodeInstance *VisualScriptFunction::create_instance(VisualScriptInstance *p_instance) {
    VisualScriptNodeInstanceFunction *instance = memnew(VisualScriptNodeInstanceFunction);
    instance->node = this;
    instance->instance = p_instance;
    instance->argument_count = arguments.size();
    return instance;
}

// An index inside the list inserts before that argument, while a negative or larger one appends.
// With three arguments, index 1 makes the new one the second, and both -1 and 3 put it last. The
// size limit applies because each argument is one output value port.
void VisualScriptFunction::add_argument(Variant::Type p_type, const String &p_name, int p_index) {
    ERR_FAIL_INDEX(p_type, Variant::VARIANT_MAX);
    ERR_FAIL_COND(arguments.size() >= VISUAL_SCRIPT_MAX_VALUE_PORTS);
    Argument arg;
    arg.name = p_name;
    arg.type = p_type;
    if (p_index >= 0 && p_index < arguments.size()) {
        // A failed insertion returns before the notification, so listeners do not hear of a change
        // that did not take place.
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

// An index outside the list is reported and answered with NIL. That is also the type of an untyped
// argument, so the result alone does not tell the two cases apart.
Variant::Type VisualScriptFunction::get_argument_type(int p_argidx) const {
    ERR_FAIL_INDEX_V(p_argidx, arguments.size(), Variant::NIL);
    return arguments[p_argidx].type;
}

// -- Member variable get and set -----------------------------------------------------------------------

// A port typed as the member variable while the node's script declares it, else untyped.
static PropertyInfo _variable_port(const VisualScriptNode *p_node, const StringName &p_variable,
                                   const String &p_port_name) {
    // The description starts untyped and stays so while the node belongs to no script or the
    // script does not declare the name. A node whose variable has been removed therefore still has
    // a port to show.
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
    // Properties with other names pass through unchanged; this one is the name under which both
    // variable nodes register their setting.
    if (r_property.name != "var_name") {
        return;
    }
    Ref<VisualScript> script = p_node->get_visual_script();
    // Outside a script there is no list to offer, so the property keeps the plain text form it was
    // registered with.
    if (script.is_null()) {
        return;
    }
    List<StringName> names;
    script->get_variable_list(&names);
    String hint;
    for (const List<StringName>::Element *E = names.front(); E; E = E->next()) {
        // The comma goes in front of each name but the first, which gives "a,b,c" without a stray
        // empty entry at either end.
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
    // Looked up by name in the instance at each step, so a variable that does not exist shows up
    // as a run-time error and not while the runtime is being built.
    StringName variable;

    int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
             Variant::CallError &r_error, String &r_error_str) override {
        (void)p_inputs, (void)p_start_mode, (void)p_working_mem;
        // The value goes straight into the output. A failure is carried by r_error and the text;
        // the return value is a sequence port and stays 0 either way.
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
        // Hands the input to the instance as it came. No conversion to the variable's declared
        // type is made here, and false from the instance is treated as a name it does not know.
        if (!instance->set_variable(variable, *p_inputs[0])) {
            r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
            r_error_str = RTR("VariableSet not found in script:") + " '" + String(variable) + "'";
        }
        return 0;
    }
};

} // namespace

// Asks the script each time instead of keeping a copy, so a change of the variable's declared type
// is seen the next time the port is described.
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

// Another variable can have another type and changes the caption too, hence the notification. An
// unchanged name returns early and spares listeners a needless refresh.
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

// The property name "var_name" has to match the one tested in _offer_variable_names, and the two
// method strings have to match the names bound just above.
void VisualScriptVariableGet::_bind_methods() {
    ClassDB::bind_method("set_variable", &VisualScriptVariableGet::set_variable);
    ClassDB::bind_method("get_variable", &VisualScriptVariableGet::get_variable);
    ClassDB::add_property("VisualScriptVariableGet", PropertyInfo(Variant::STRING, "var_name"), "set_variable",
                          "get_variable");
}

// Describes the input with the same helper as the get node's output, so that both ends of one
// variable show the same type and hints.
PropertyInfo VisualScriptVariableSet::get_input_value_port_info(int p_idx) const {
    (void)p_idx;
    return _variable_port(this, variable, "set");
}

String VisualScriptVariableSet::get_caption() const {
    return vformat(RTR("Set %s"), variable);
}

// Takes over the variable's name and not its value or type; the instance stays the single place
// where the value lives.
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
    // Not read by step(): the value is reached through the slot, and the name serves to decide
    // which slot that is.
    StringName name;

    // One slot is enough, since it holds the variable itself. A request for 0 would leave the step
    // without the memory it reads.
    int get_working_memory_size() const override { return 1; }

    int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
             Variant::CallError &r_error, String &r_error_str) override {
        (void)p_inputs, (void)p_start_mode, (void)r_error, (void)r_error_str;
        return local_get_step(p_outputs, p_working_mem);
    }
};

class VisualScriptNodeInstanceLocalVarSet : public VisualScriptNodeInstance {
public:
    VisualScriptInstance *instance = nullptr;
    StringName name;

    int get_working_memory_size() const override { return 1; }

    // The helper receives the outputs as well as the inputs, because this node has a "get" output
    // next to its "set" input.
    int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
             Variant::CallError &r_error, String &r_error_str) override {
        (void)p_start_mode, (void)r_error, (void)r_error_str;
        return local_set_step(p_inputs, p_outputs, p_working_mem);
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
    // Marks the runtime as a plain local read. The mark has to agree with what step() does, so a
    // change to one calls for a change to the other.
    instance->quick_step = VisualScriptNodeInstance::QUICK_STEP_LOCAL_GET;
    instance->instance = p_instance;
    instance->name = name;
    return instance;
}

// The name is more than the port's label: it also decides which local-variable nodes of the
// function share a slot. Two nodes named "count" see one value, and renaming one of them separates
// the two.
void VisualScriptLocalVar::set_var_name(const StringName &p_name) {
    if (name == p_name) {
        return;
    }
    name = p_name;
    ports_changed_notify();
}

// The type describes the port and nothing else. It is not copied to the runtime, so the step
// neither checks nor converts what the slot holds.
void VisualScriptLocalVar::set_var_type(Variant::Type p_type) {
    ERR_FAIL_INDEX(p_type, Variant::VARIANT_MAX);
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

// Input and output carry the same type setting, so whatever is connected after this node sees the
// type that was declared for the value coming in.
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
    // Marks the runtime as a local write, the counterpart of the read mark on the get node; the
    // two must not be exchanged, as a read has no input 0.
    instance->quick_step = VisualScriptNodeInstance::QUICK_STEP_LOCAL_SET;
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

// An invalid type is refused before the field changes. NIL is valid and leaves both ports untyped.
void VisualScriptLocalVarSet::set_var_type(Variant::Type p_type) {
    ERR_FAIL_INDEX(p_type, Variant::VARIANT_MAX);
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
    // Serves both as an entry of the "operator" enum hint and as the start of run-time error
    // texts. It must not contain a comma, since commas separate the entries of the hint.
    const char *name;
    // UTF-8 text shown as the node's caption. It holds signs beyond ASCII, so it has to be decoded
    // as UTF-8 and not byte by byte.
    const char *caption;
    // 1 or 2. A 1 makes the runtime unary, and with that decides whether the step may read a
    // second input.
    int inputs;
    // A fixed type here overrides the node's "type" setting. "Remainder" has INT, so its ports
    // stay INT whatever is chosen; "Add" has NIL, so its ports follow the setting.
    Variant::Type input_type;
    Variant::Type output_type;
};

// The row number is the operator's value, so a row put in the wrong place shifts the names, port
// counts and types of those after it. The compiler rejects a surplus row, but a missing one would
// be filled with null texts and zero inputs.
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

// The port types are descriptions only. Which operand types really work together is found out at
// each step from the values that arrive, and a pair that does not fit becomes a run-time error.
class VisualScriptNodeInstanceOperator : public VisualScriptNodeInstance {
public:
    // Has to match the table's input count for op: when it is true the step touches input 0 only,
    // and when it is false it also reads input 1.
    bool unary = false;
    Variant::Operator op = Variant::OP_ADD;

    int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
             Variant::CallError &r_error, String &r_error_str) override {
        (void)p_start_mode, (void)p_working_mem;
        // With two inputs int_operator_step gets the first try and returns true when it has dealt
        // with the operands itself. The general evaluation runs for whatever it declines and sets
        // this flag. A single operand goes directly to the evaluation, with an empty Variant in
        // the place of B.
        bool valid = false;
        if (unary) {
            Variant::evaluate(op, *p_inputs[0], Variant(), *p_outputs[0], valid);
        } else if (int_operator_step(op, *p_inputs[0], *p_inputs[1], *p_outputs[0])) {
            return 0;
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
        // The text names the types that arrived and not the types of the ports. A failed addition
        // reads "Add: Invalid arguments: A: ..., B: ...", while a one-input operator names its
        // single type. The operator's name stays untranslated and the phrase after it is
        // translated.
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

// Changes with the chosen operator, so set_operator has to notify: going from "Add" to "Not" takes
// the second input away.
int VisualScriptOperator::get_input_value_port_count() const {
    return operator_table[op].inputs;
}

// With "type" set to Vector2, "Add" describes both inputs as Vector2, while "And" keeps BOOL for
// both because its table row fixes the type.
PropertyInfo VisualScriptOperator::get_input_value_port_info(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, 2, PropertyInfo());
    const Variant::Type type = operator_table[op].input_type;
    return PropertyInfo(type == Variant::NIL ? typed : type, p_idx == 0 ? "A" : "B");
}

// The output has a column of its own, because a result need not have the type of its operands:
// "Less Than" takes two values of the chosen type and gives a BOOL.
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
    // The mark for the quick path is set for two-input operators only, since a binary shortcut
    // needs both A and B. A one-input operator keeps the default and runs through step().
    if (!instance->unary) {
        instance->quick_step = VisualScriptNodeInstance::QUICK_STEP_BINARY_OPERATOR;
        instance->quick_operator = op;
    }
    return instance;
}

// The stored value indexes operator_table directly when ports, count and caption are asked for, so
// a number outside the table has to be stopped here.
void VisualScriptOperator::set_operator(Variant::Operator p_op) {
    ERR_FAIL_INDEX(int(p_op), int(Variant::OP_MAX));
    if (op == p_op) {
        return;
    }
    op = p_op;
    ports_changed_notify();
}

// The setting is kept even while the chosen operator has fixed types and ignores it. It takes
// effect again after a switch to an operator whose row leaves the type open.
void VisualScriptOperator::set_typed(Variant::Type p_type) {
    ERR_FAIL_INDEX(p_type, Variant::VARIANT_MAX);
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

    // The names are joined in table order, so the position picked in the editor is the operator's
    // number and can go to set_operator as it is.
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

// Both candidate values arrive as inputs whichever one is picked, so the node chooses between two
// results and does not branch the sequence.
class VisualScriptNodeInstanceSelect : public VisualScriptNodeInstance {
public:
    // The condition need not be a bool: a value that counts as zero picks b and anything else
    // picks a. A condition of 0 gives input 2, a condition of 3 gives input 1.
    int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
             Variant::CallError &r_error, String &r_error_str) override {
        (void)p_start_mode, (void)p_working_mem, (void)r_error, (void)r_error_str;
        *p_outputs[0] = p_inputs[0]->is_zero() ? *p_inputs[2] : *p_inputs[1];
        return 0;
    }
};

} // namespace

// The order cond, a, b is the one step() relies on when it reads inputs 0, 1 and 2.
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

// One type setting covers a, b and the output, so changing it changes three port descriptions at
// once.
void VisualScriptSelect::set_typed(Variant::Type p_type) {
    ERR_FAIL_INDEX(p_type, Variant::VARIANT_MAX);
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

// -- Shared helpers of the node families below ---------------------------------------------------

namespace {

// Tells the setter whether anything changed, so that it notifies only then. The test rests on ==,
// so a value that does not equal itself, such as NaN, would count as a change each time.
template <class T> bool store_if_changed(T &r_field, const T &p_value) {
    if (r_field == p_value) {
        return false;
    }
    r_field = p_value;
    return true;
}

// Records the failure and returns 0, so that a step can report and leave in one statement. The
// error code is the same for each caller, and the text tells the causes apart. A caller may also
// ignore the result and carry on, as the class constant does to fill its output.
int step_fail(Variant::CallError &r_error, String &r_error_str, const String &p_text) {
    r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
    r_error_str = p_text;
    return 0;
}

// A resource file path of its own, as opposed to a resource inside another file or never saved.
bool is_resource_file(const String &p_path) {
    return p_path.begins_with("res://") && p_path.find("::") == -1;
}

// "Null,bool,int,...": the type hint whose entry 0 reads "Null".
String null_type_list_hint() {
    // Follows the same order as visual_script_type_list_hint, so the position is again the type's
    // number. It differs in entry 0: for the nodes that use this list NIL is a type like the
    // others and does not mean "any type".
    String hint = "Null";
    for (int i = 1; i < Variant::VARIANT_MAX; i++) {
        hint += "," + Variant::get_type_name(Variant::Type(i));
    }
    return hint;
}

} // namespace

// -- VisualScriptConstant ------------------------------------------------------------------------

namespace {

class VisualScriptNodeInstanceConstant : public VisualScriptNodeInstance {
public:
    // The value as it was when the runtime was built; a later edit of the node does not change
    // what this runtime puts out.
    Variant constant;

    int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
             Variant::CallError &r_error, String &r_error_str) override {
        (void)p_inputs, (void)p_start_mode, (void)p_working_mem, (void)r_error, (void)r_error_str;
        *p_outputs[0] = constant;
        return 0;
    }
};

} // namespace

PropertyInfo VisualScriptConstant::get_output_value_port_info(int p_idx) const {
    (void)p_idx;
    // The port is labelled with the value itself. That is why a new value has to be announced as a
    // port change, although no port is added, removed or retyped.
    return PropertyInfo(type, String(value));
}

String VisualScriptConstant::get_caption() const {
    return RTR("Constant");
}

// Changing the type replaces the value with the new type's default, so going to INT gives 0. The
// type must therefore be set before the value: the other way round, the value would be lost.
// Setting the same type again returns early and keeps the value.
void VisualScriptConstant::set_constant_type(Variant::Type p_type) {
    ERR_FAIL_INDEX(p_type, Variant::VARIANT_MAX);
    if (type == p_type) {
        return;
    }
    type = p_type;
    Variant::CallError ce;
    value = Variant::construct(type, nullptr, 0, ce);
    ports_changed_notify();
}

void VisualScriptConstant::set_constant_value(Variant p_value) {
    // Values of different types never compare equal here: 5.0 replaces 5.
    if (value.get_type() == p_value.get_type() && value == p_value) {
        return;
    }
    value = p_value;
    ports_changed_notify();
}

// "value" is registered without a type of its own. It takes the chosen type here, each time the
// property is described, so that an editor can offer a field that fits. The null type has only one
// possible value and so nothing to edit.
void VisualScriptConstant::_validate_property(PropertyInfo &r_property) const {
    if (r_property.name == "value") {
        r_property.type = type;
        if (type == Variant::NIL) {
            r_property.usage = 0; // neither shown nor stored
        }
    }
}

VisualScriptNodeInstance *VisualScriptConstant::create_instance(VisualScriptInstance *p_instance) {
    (void)p_instance;
    VisualScriptNodeInstanceConstant *instance = memnew(VisualScriptNodeInstanceConstant);
    instance->constant = value;
    return instance;
}

// Registers "type" ahead of "value", the order that set_constant_type needs, as it resets the
// value.
void VisualScriptConstant::_bind_methods() {
    ClassDB::bind_method("set_constant_type", &VisualScriptConstant::set_constant_type);
    ClassDB::bind_method("get_constant_type", &VisualScriptConstant::get_constant_type);
    ClassDB::bind_method("set_constant_value", &VisualScriptConstant::set_constant_value);
    ClassDB::bind_method("get_constant_value", &VisualScriptConstant::get_constant_value);
    const StringName self = get_class_static();
    ClassDB::add_property(self, PropertyInfo(Variant::INT, "type", PROPERTY_HINT_ENUM, null_type_list_hint()),
                          "set_constant_type", "get_constant_type");
    // The registered type is NIL, and the extra usage flag marks it as meaning "a value of any
    // type" and not "no value".
    ClassDB::add_property(self,
                          PropertyInfo(Variant::NIL, "value", PROPERTY_HINT_NONE, "",
                                       PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_NIL_IS_VARIANT),
                          "set_constant_value", "get_constant_value");
}

// -- VisualScriptPreload -------------------------------------------------------------------------

namespace {

class VisualScriptNodeInstancePreload : public VisualScriptNodeInstance {
public:
    // Holding a reference keeps the resource alive as long as this runtime exists, even after the
    // node has been given another one. When none was chosen the reference is null and the step
    // hands out a null object.
    Ref<Resource> preload;

    int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
             Variant::CallError &r_error, String &r_error_str) override {
        (void)p_inputs, (void)p_start_mode, (void)p_working_mem, (void)r_error, (void)r_error_str;
        *p_outputs[0] = Variant(static_cast<Object *>(preload.ptr()));
        return 0;
    }
};

} // namespace

PropertyInfo VisualScriptPreload::get_output_value_port_info(int p_idx) const {
    (void)p_idx;
    // "<empty>" stays as the label while no resource is set; the port is an object port in both
    // cases.
    PropertyInfo pinfo(Variant::OBJECT, "<empty>");
    if (preload.is_valid()) {
        pinfo.hint = PROPERTY_HINT_RESOURCE_TYPE;
        pinfo.hint_string = preload->get_class();
        // The label is the resource's own file path if it has one, else its name, else its class.
        // A resource stored inside a scene has a path with "::" and so moves on to the name.
        if (is_resource_file(preload->get_path())) {
            pinfo.name = preload->get_path();
        } else if (preload->get_name() != String()) {
            pinfo.name = preload->get_name();
        } else {
            pinfo.name = preload->get_class();
        }
    }
    return pinfo;
}

String VisualScriptPreload::get_caption() const {
    return RTR("Preload");
}

// Compares references and not contents: setting the same resource again is ignored, and changes
// made inside the resource do not pass through here.
void VisualScriptPreload::set_preload(const Ref<Resource> &p_preload) {
    if (p_preload == preload) {
        return;
    }
    preload = p_preload;
    ports_changed_notify();
}

VisualScriptNodeInstance *VisualScriptPreload::create_instance(VisualScriptInstance *p_instance) {
    (void)p_instance;
    VisualScriptNodeInstancePreload *instance = memnew(VisualScriptNodeInstancePreload);
    instance->preload = preload;
    return instance;
}

void VisualScriptPreload::_bind_methods() {
    ClassDB::bind_method("set_preload", &VisualScriptPreload::set_preload);
    ClassDB::bind_method("get_preload", &VisualScriptPreload::get_preload);
    ClassDB::add_property(get_class_static(),
                          PropertyInfo(Variant::OBJECT, "resource", PROPERTY_HINT_RESOURCE_TYPE, "Resource"),
                          "set_preload", "get_preload");
}

// -- VisualScriptResourcePath --------------------------------------------------------------------

namespace {

class VisualScriptNodeInstanceResourcePath : public VisualScriptNodeInstance {
public:
    // Goes out as plain text. It is neither loaded nor checked here, so a path that leads nowhere
    // shows up only where the text is used.
    String path;

    int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
             Variant::CallError &r_error, String &r_error_str) override {
        (void)p_inputs, (void)p_start_mode, (void)p_working_mem, (void)r_error, (void)r_error_str;
        *p_outputs[0] = path;
        return 0;
    }
};

} // namespace

String VisualScriptResourcePath::get_caption() const {
    return RTR("Resource Path");
}

void VisualScriptResourcePath::set_resource_path(const String &p_path) {
    path = p_path;
    ports_changed_notify();
}

VisualScriptNodeInstance *VisualScriptResourcePath::create_instance(VisualScriptInstance *p_instance) {
    (void)p_instance;
    VisualScriptNodeInstanceResourcePath *instance = memnew(VisualScriptNodeInstanceResourcePath);
    instance->path = path;
    return instance;
}

void VisualScriptResourcePath::_bind_methods() {
    ClassDB::bind_method("set_resource_path", &VisualScriptResourcePath::set_resource_path);
    ClassDB::bind_method("get_resource_path", &VisualScriptResourcePath::get_resource_path);
    ClassDB::add_property(get_class_static(), PropertyInfo(Variant::STRING, "path", PROPERTY_HINT_FILE),
                          "set_resource_path", "get_resource_path");
}

// -- Index get and set ---------------------------------------------------------------------------

namespace {

// Turns a value into text for the error messages below. The status of the writer is dropped, since
// a value that cannot be written should not hide the error being reported.
String variant_text(const Variant &p_value) {
    String text;
    (void)VariantWriter::write_to_string(p_value, text);
    return text;
}

class VisualScriptNodeInstanceIndexGet : public VisualScriptNodeInstance {
public:
    int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
             Variant::CallError &r_error, String &r_error_str) override {
        (void)p_start_mode, (void)p_working_mem;
        // The result alone cannot show a failure, since an element that exists may itself be null;
        // this flag tells the two apart. The output is overwritten in both cases.
        bool valid = false;
        *p_outputs[0] = p_inputs[0]->get(*p_inputs[1], &valid);
        if (!valid) {
            return step_fail(r_error, r_error_str, "Invalid get: " + variant_text(*p_inputs[0]));
        }
        return 0;
    }
};

class VisualScriptNodeInstanceIndexSet : public VisualScriptNodeInstance {
public:
    int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
             Variant::CallError &r_error, String &r_error_str) override {
        (void)p_outputs, (void)p_start_mode, (void)p_working_mem;
        bool valid = false;
        // In place: the base is the value the input refers to (another node's output or a default).
        Variant *base = const_cast<Variant *>(p_inputs[0]);
        // The index comes from input 1 and the new value from input 2, the order in which the
        // ports are described. The flag turns false when the base does not take such an index or
        // value.
        base->set(*p_inputs[1], *p_inputs[2], &valid);
        if (!valid) {
            return step_fail(r_error, r_error_str, "Invalid set: " + variant_text(*p_inputs[1]));
        }
        return 0;
    }
};

} // namespace

// Both ports stay untyped, because what can serve as an index depends on the kind of base that
// arrives at run time.
PropertyInfo VisualScriptIndexGet::get_input_value_port_info(int p_idx) const {
    return PropertyInfo(Variant::NIL, p_idx == 0 ? "base" : "index");
}

String VisualScriptIndexGet::get_caption() const {
    return RTR("Get Index");
}

VisualScriptNodeInstance *VisualScriptIndexGet::create_instance(VisualScriptInstance *p_instance) {
    (void)p_instance;
    return memnew(VisualScriptNodeInstanceIndexGet);
}

// Uses the same first two ports as the get node and adds the new value as the third; step() reads
// them by these positions.
PropertyInfo VisualScriptIndexSet::get_input_value_port_info(int p_idx) const {
    return PropertyInfo(Variant::NIL, p_idx == 0 ? "base" : (p_idx == 1 ? "index" : "value"));
}

String VisualScriptIndexSet::get_caption() const {
    return RTR("Set Index");
}

VisualScriptNodeInstance *VisualScriptIndexSet::create_instance(VisualScriptInstance *p_instance) {
    (void)p_instance;
    return memnew(VisualScriptNodeInstanceIndexSet);
}

// -- VisualScriptGlobalConstant ------------------------------------------------------------------

namespace {

class VisualScriptNodeInstanceGlobalConstant : public VisualScriptNodeInstance {
public:
    // A position in the engine's table of constants and not the constant's value. The value is
    // read through it at each step.
    int index = 0;

    int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
             Variant::CallError &r_error, String &r_error_str) override {
        (void)p_inputs, (void)p_start_mode, (void)p_working_mem, (void)r_error, (void)r_error_str;
        *p_outputs[0] = int64_t(GlobalConstants::get_global_constant_value(index));
        return 0;
    }
};

} // namespace

PropertyInfo VisualScriptGlobalConstant::get_output_value_port_info(int p_idx) const {
    (void)p_idx;
    // Labels the port with the constant's name, so picking another constant changes the port
    // description and has to be announced.
    return PropertyInfo(Variant::INT, GlobalConstants::get_global_constant_name(index));
}

String VisualScriptGlobalConstant::get_caption() const {
    return RTR("Global Constant");
}

void VisualScriptGlobalConstant::set_global_constant(int p_which) {
    // The index addresses the table directly at every step: refuse one outside it.
    ERR_FAIL_INDEX(p_which, GlobalConstants::get_global_constant_count());
    index = p_which;
    ports_changed_notify();
}

VisualScriptNodeInstance *VisualScriptGlobalConstant::create_instance(VisualScriptInstance *p_instance) {
    (void)p_instance;
    VisualScriptNodeInstanceGlobalConstant *instance = memnew(VisualScriptNodeInstanceGlobalConstant);
    instance->index = index;
    return instance;
}

void VisualScriptGlobalConstant::_bind_methods() {
    ClassDB::bind_method("set_global_constant", &VisualScriptGlobalConstant::set_global_constant);
    ClassDB::bind_method("get_global_constant", &VisualScriptGlobalConstant::get_global_constant);
    // The names are joined in table order, so entry i of the list is the index that
    // set_global_constant expects. Leaving a constant out would shift those after it.
    String names;
    for (int i = 0; i < GlobalConstants::get_global_constant_count(); i++) {
        if (i > 0) {
            names += ",";
        }
        names += GlobalConstants::get_global_constant_name(i);
    }
    ClassDB::add_property(get_class_static(), PropertyInfo(Variant::INT, "constant", PROPERTY_HINT_ENUM, names),
                          "set_global_constant", "get_global_constant");
}

// -- VisualScriptClassConstant -------------------------------------------------------------------

namespace {

class VisualScriptNodeInstanceClassConstant : public VisualScriptNodeInstance {
public:
    int value = 0;
    // Set when the runtime is built, from the lookup of the constant. A wrong name is thus found
    // early, but it is reported only when the node runs, so an unused node with a bad name does no
    // harm.
    bool valid = false;

    int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
             Variant::CallError &r_error, String &r_error_str) override {
        (void)p_inputs, (void)p_start_mode, (void)p_working_mem;
        if (!valid) {
            // The return value is dropped on purpose: the step goes on and still writes an integer
            // to the output, so the port holds a number in the failure case as well.
            step_fail(r_error, r_error_str, "Invalid constant name, pick a valid class constant.");
        }
        *p_outputs[0] = int64_t(value);
        return 0;
    }
};

} // namespace

PropertyInfo VisualScriptClassConstant::get_output_value_port_info(int p_idx) const {
    (void)p_idx;
    // Without a chosen constant the label is the class name alone; with one it joins both, so
    // class "Node" and constant "A" would give "Node.A".
    if (name == StringName()) {
        return PropertyInfo(Variant::INT, String(base_type));
    }
    return PropertyInfo(Variant::INT, String(base_type) + "." + String(name));
}

String VisualScriptClassConstant::get_caption() const {
    return RTR("Class Constant");
}

// Takes the name without asking the class. A name that the class does not have is noticed in
// create_instance, which looks it up.
void VisualScriptClassConstant::set_class_constant(const StringName &p_which) {
    name = p_which;
    ports_changed_notify();
}

// Keeps the chosen constant if the new class lists one of the same name, otherwise takes the first
// in the list. With A chosen, a class listing B and C selects B, and one listing C and A keeps A.
// The class should be set before the constant, as this call may replace a constant set earlier.
void VisualScriptClassConstant::set_base_type(const StringName &p_which) {
    base_type = p_which;
    List<String> constants;
    ClassDB::get_integer_constant_list(base_type, &constants, true);
    if (constants.size() > 0) {
        bool found = false;
        for (const List<String>::Element *E = constants.front(); E; E = E->next()) {
            if (E->get() == String(name)) {
                found = true;
                break;
            }
        }
        if (!found) {
            name = constants.front()->get();
        }
    } else {
        // A class without integer constants leaves nothing to choose, so the old name is dropped
        // and does not linger as a choice that cannot be found.
        name = StringName();
    }
    ports_changed_notify();
}

// The "constant" property is registered with an empty list of entries. The real list depends on
// the base type and is therefore filled in whenever the property is described.
void VisualScriptClassConstant::_validate_property(PropertyInfo &r_property) const {
    if (r_property.name != "constant") {
        return;
    }
    List<String> constants;
    ClassDB::get_integer_constant_list(base_type, &constants, true);
    String hint;
    for (const List<String>::Element *E = constants.front(); E; E = E->next()) {
        if (!hint.empty()) {
            hint += ",";
        }
        hint += E->get();
    }
    r_property.hint_string = hint;
}

VisualScriptNodeInstance *VisualScriptClassConstant::create_instance(VisualScriptInstance *p_instance) {
    (void)p_instance;
    VisualScriptNodeInstanceClassConstant *instance = memnew(VisualScriptNodeInstanceClassConstant);
    // Resolved once here, so the steps put out a stored number and need no lookup. The same call
    // fills in the flag that step() tests.
    instance->value = ClassDB::get_integer_constant(base_type, name, &instance->valid);
    return instance;
}

void VisualScriptClassConstant::_bind_methods() {
    ClassDB::bind_method("set_class_constant", &VisualScriptClassConstant::set_class_constant);
    ClassDB::bind_method("get_class_constant", &VisualScriptClassConstant::get_class_constant);
    ClassDB::bind_method("set_base_type", &VisualScriptClassConstant::set_base_type);
    ClassDB::bind_method("get_base_type", &VisualScriptClassConstant::get_base_type);
    const StringName self = get_class_static();
    // 26 is VISUAL_SCRIPT_HINT_BASE_TYPE from the function nodes' header, a hint without a
    // registered name. Its string holds a class name, here "Object".
    ClassDB::add_property(self, PropertyInfo(Variant::STRING, "base_type", PropertyHint(26), "Object"),
                          "set_base_type", "get_base_type");
    ClassDB::add_property(self, PropertyInfo(Variant::STRING, "constant", PROPERTY_HINT_ENUM, ""),
                          "set_class_constant", "get_class_constant");
}

// -- VisualScriptBasicTypeConstant ---------------------------------------------------------------

namespace {

class VisualScriptNodeInstanceBasicTypeConstant : public VisualScriptNodeInstance {
public:
    Variant value;
    // False when the type has no constant of the chosen name; the step then reports the error and
    // still writes the replacement value set by create_instance.
    bool valid = false;

    int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
             Variant::CallError &r_error, String &r_error_str) override {
        (void)p_inputs, (void)p_start_mode, (void)p_working_mem;
        if (!valid) {
            step_fail(r_error, r_error_str, "Invalid constant name, pick a valid basic type constant.");
        }
        *p_outputs[0] = value;
        return 0;
    }
};

} // namespace

PropertyInfo VisualScriptBasicTypeConstant::get_output_value_port_info(int p_idx) const {
    (void)p_idx;
    return PropertyInfo(type, "value");
}

String VisualScriptBasicTypeConstant::get_caption() const {
    return RTR("Basic Constant");
}

// Type Vector2 with a constant named ZERO reads "Vector2.ZERO"; with no constant chosen, the type
// name stands alone.
String VisualScriptBasicTypeConstant::get_text() const {
    if (name == StringName()) {
        return Variant::get_type_name(type);
    }
    return Variant::get_type_name(type) + "." + String(name);
}

void VisualScriptBasicTypeConstant::set_basic_type_constant(const StringName &p_which) {
    name = p_which;
    ports_changed_notify();
}

// Follows the same rule as the class constant node: a constant whose name also exists in the new
// type is kept, otherwise the first of the new list is taken, and a type without constants clears
// the name. Set the type first and the constant after it.
void VisualScriptBasicTypeConstant::set_basic_type(Variant::Type p_which) {
    ERR_FAIL_INDEX(p_which, Variant::VARIANT_MAX);
    type = p_which;
    List<StringName> constants;
    Variant::get_constants_for_type(type, &constants);
    if (constants.size() > 0) {
        bool found = false;
        for (const List<StringName>::Element *E = constants.front(); E; E = E->next()) {
            if (E->get() == name) {
                found = true;
                break;
            }
        }
        if (!found) {
            name = constants.front()->get();
        }
    } else {
        name = StringName();
    }
    ports_changed_notify();
}

void VisualScriptBasicTypeConstant::_validate_property(PropertyInfo &r_property) const {
    if (r_property.name != "constant") {
        return;
    }
    List<StringName> constants;
    Variant::get_constants_for_type(type, &constants);
    // With no constants to choose from, the property is neither shown nor stored for this type. It
    // returns once a type with constants is set.
    if (constants.size() == 0) {
        r_property.usage = 0;
        return;
    }
    String hint;
    for (const List<StringName>::Element *E = constants.front(); E; E = E->next()) {
        if (!hint.empty()) {
            hint += ",";
        }
        hint += String(E->get());
    }
    r_property.hint_string = hint;
}

VisualScriptNodeInstance *VisualScriptBasicTypeConstant::create_instance(VisualScriptInstance *p_instance) {
    (void)p_instance;
    VisualScriptNodeInstanceBasicTypeConstant *instance = memnew(VisualScriptNodeInstanceBasicTypeConstant);
    instance->value = Variant::get_constant_value(type, name, &instance->valid);
    // Puts the number 0 in place of whatever the failed lookup returned, so that the output which
    // accompanies the error has a known value.
    if (!instance->valid) {
        instance->value = int64_t(0);
    }
    return instance;
}

void VisualScriptBasicTypeConstant::_bind_methods() {
    ClassDB::bind_method("set_basic_type", &VisualScriptBasicTypeConstant::set_basic_type);
    ClassDB::bind_method("get_basic_type", &VisualScriptBasicTypeConstant::get_basic_type);
    ClassDB::bind_method("set_basic_type_constant", &VisualScriptBasicTypeConstant::set_basic_type_constant);
    ClassDB::bind_method("get_basic_type_constant", &VisualScriptBasicTypeConstant::get_basic_type_constant);
    const StringName self = get_class_static();
    ClassDB::add_property(self, PropertyInfo(Variant::INT, "basic_type", PROPERTY_HINT_ENUM, null_type_list_hint()),
                          "set_basic_type", "get_basic_type");
    ClassDB::add_property(self, PropertyInfo(Variant::STRING, "constant", PROPERTY_HINT_ENUM, ""),
                          "set_basic_type_constant", "get_basic_type_constant");
}

// -- VisualScriptMathConstant --------------------------------------------------------------------

namespace {

// Entry i belongs to enum value i. The values below and the bound names in _bind_methods follow
// the same order, so a new constant has to be added at the same place in all three. The names are
// joined into an enum hint and must not contain commas.
const char *const math_constant_names[VisualScriptMathConstant::MATH_CONSTANT_MAX] = {
    "One", "PI", "PI/2", "TAU", "E", "Sqrt2", "INF", "NAN",
};

const double math_constant_values[VisualScriptMathConstant::MATH_CONSTANT_MAX] = {
    1.0,
    3.141592653589793,
    1.5707963267948966,
    6.283185307179586,
    2.718281828459045,
    1.4142135623730951,
    std::numeric_limits<double>::infinity(),
    std::numeric_limits<double>::quiet_NaN(),
};

class VisualScriptNodeInstanceMathConstant : public VisualScriptNodeInstance {
public:
    float value = 0;

    int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
             Variant::CallError &r_error, String &r_error_str) override {
        (void)p_inputs, (void)p_start_mode, (void)p_working_mem, (void)r_error, (void)r_error_str;
        *p_outputs[0] = double(value);
        return 0;
    }
};

} // namespace

PropertyInfo VisualScriptMathConstant::get_output_value_port_info(int p_idx) const {
    (void)p_idx;
    return PropertyInfo(Variant::REAL, math_constant_names[constant]);
}

String VisualScriptMathConstant::get_caption() const {
    return RTR("Math Constant");
}

void VisualScriptMathConstant::set_math_constant(MathConstant p_which) {
    // Both tables are indexed by the setting: refuse a value outside them.
    ERR_FAIL_INDEX(p_which, MATH_CONSTANT_MAX);
    constant = p_which;
    ports_changed_notify();
}

VisualScriptNodeInstance *VisualScriptMathConstant::create_instance(VisualScriptInstance *p_instance) {
    (void)p_instance;
    VisualScriptNodeInstanceMathConstant *instance = memnew(VisualScriptNodeInstanceMathConstant);
    instance->value = float(math_constant_values[constant]);
    return instance;
}

void VisualScriptMathConstant::_bind_methods() {
    ClassDB::bind_method("set_math_constant", &VisualScriptMathConstant::set_math_constant);
    ClassDB::bind_method("get_math_constant", &VisualScriptMathConstant::get_math_constant);
    String names;
    for (int i = 0; i < MATH_CONSTANT_MAX; i++) {
        names += (i ? "," : "") + String(math_constant_names[i]);
    }
    const StringName self = get_class_static();
    ClassDB::add_property(self, PropertyInfo(Variant::INT, "constant", PROPERTY_HINT_ENUM, names),
                          "set_math_constant", "get_math_constant");
    // One entry longer than the other two tables, because the upper bound MATH_CONSTANT_MAX is
    // made known under its own name too.
    static const char *const constant_names[MATH_CONSTANT_MAX + 1] = {
        "MATH_CONSTANT_ONE",   "MATH_CONSTANT_PI",  "MATH_CONSTANT_HALF_PI", "MATH_CONSTANT_TAU", "MATH_CONSTANT_E",
        "MATH_CONSTANT_SQRT2", "MATH_CONSTANT_INF", "MATH_CONSTANT_NAN",     "MATH_CONSTANT_MAX",
    };
    // Runs up to and including MATH_CONSTANT_MAX, unlike the loop over the display names above,
    // which stops before it.
    for (int i = 0; i <= MATH_CONSTANT_MAX; i++) {
        ClassDB::bind_integer_constant(self, "MathConstant", constant_names[i], i);
    }
}

// -- VisualScriptEngineSingleton -----------------------------------------------------------------

namespace {

class VisualScriptNodeInstanceEngineSingleton : public VisualScriptNodeInstance {
public:
    Object *singleton = nullptr; // engine singletons live for the whole run

    int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
             Variant::CallError &r_error, String &r_error_str) override {
        (void)p_inputs, (void)p_start_mode, (void)p_working_mem, (void)r_error, (void)r_error_str;
        *p_outputs[0] = Variant(singleton);
        return 0;
    }
};

// The single place where a name is turned into the engine's object, used both for guessing the
// output type and for building the runtime. A missing engine object is reported and gives null,
// which both callers accept.
Object *engine_singleton(const String &p_name) {
    Engine *engine = Engine::get_singleton();
    ERR_FAIL_NULL_V(engine, nullptr);
    return engine->get_singleton_object(p_name);
}

} // namespace

PropertyInfo VisualScriptEngineSingleton::get_output_value_port_info(int p_idx) const {
    (void)p_idx;
    return PropertyInfo(Variant::OBJECT, name);
}

String VisualScriptEngineSingleton::get_caption() const {
    return RTR("Get Engine Singleton");
}

// Accepts a name the engine does not know. The object behind it is looked up later, when the type
// is guessed or a runtime is built.
void VisualScriptEngineSingleton::set_singleton(const String &p_string) {
    name = p_string;
    ports_changed_notify();
}

void VisualScriptEngineSingleton::_validate_property(PropertyInfo &r_property) const {
    // "constant" is the name under which _bind_methods registers the singleton setting; the two
    // strings have to agree or the list would not appear.
    if (r_property.name != "constant") {
        return;
    }
    String hint;
    Engine *engine = Engine::get_singleton();
    // Without an engine object the property still becomes an enum, with no entries.
    if (engine) {
        List<Engine::Singleton> singletons;
        engine->get_singletons(&singletons);
        for (const List<Engine::Singleton>::Element *E = singletons.front(); E; E = E->next()) {
            const String singleton = E->get().name;
            if (singleton == "VS" || singleton == "PS" || singleton == "PS2D" || singleton == "AS" ||
                singleton == "TS" || singleton == "SS" || singleton == "SS2D") {
                continue; // short aliases of servers listed under their full names
            }
            if (!hint.empty()) {
                hint += ",";
            }
            hint += singleton;
        }
    }
    r_property.hint = PROPERTY_HINT_ENUM;
    r_property.hint_string = hint;
}

VisualScriptNode::GuessedType VisualScriptEngineSingleton::infer_output_type(const GuessedType *p_inputs,
                                                                             int p_output) const {
    (void)p_inputs, (void)p_output;
    GuessedType guess;
    guess.type = Variant::OBJECT;
    // Asks the live object for its class and its attached script, so the guess is as exact as the
    // object itself. If the name leads to nothing, the guess stays a plain object without a class.
    Object *object = engine_singleton(name);
    if (object) {
        guess.class_name = object->get_class();
        Script *script = Object::cast_to<Script>(object->get_script().operator Object *());
        if (script) {
            guess.script = Ref<Script>(script);
        }
    }
    return guess;
}

VisualScriptNodeInstance *VisualScriptEngineSingleton::create_instance(VisualScriptInstance *p_instance) {
    (void)p_instance;
    VisualScriptNodeInstanceEngineSingleton *instance = memnew(VisualScriptNodeInstanceEngineSingleton);
    // Looked up once and kept as a bare pointer. For a name without an object this is null, and
    // the steps then put out a null object without raising an error.
    instance->singleton = engine_singleton(name);
    return instance;
}

void VisualScriptEngineSingleton::_bind_methods() {
    ClassDB::bind_method("set_singleton", &VisualScriptEngineSingleton::set_singleton);
    ClassDB::bind_method("get_singleton", &VisualScriptEngineSingleton::get_singleton);
    ClassDB::add_property(get_class_static(), PropertyInfo(Variant::STRING, "constant"), "set_singleton",
                          "get_singleton");
}

// -- Scene access --------------------------------------------------------------------------------

namespace {

class VisualScriptNodeInstanceSceneNode : public VisualScriptNodeInstance {
public:
    VisualScriptInstance *instance = nullptr;
    // Resolved from the owner at each step and not once at the start, so nodes added, moved or
    // removed in the meantime are taken into account.
    NodePath path;

    int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
             Variant::CallError &r_error, String &r_error_str) override {
        (void)p_inputs, (void)p_start_mode, (void)p_working_mem;
        // A script can run on an object that is not a Node. The cast gives null both for that case
        // and for a missing instance, so the one test below covers both.
        Node *owner = Object::cast_to<Node>(instance ? instance->get_owner_ptr() : nullptr);
        if (!owner) {
            return step_fail(r_error, r_error_str, "Base object is not a Node!");
        }
        Node *target = owner->get_node(path);
        // Both failures return before the output is written, so the port keeps what it held and
        // the error alone tells of the problem.
        if (!target) {
            return step_fail(r_error, r_error_str, "Path does not lead Node!");
        }
        *p_outputs[0] = Variant(target);
        return 0;
    }
};

class VisualScriptNodeInstanceSceneTree : public VisualScriptNodeInstance {
public:
    VisualScriptInstance *instance = nullptr;

    int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
             Variant::CallError &r_error, String &r_error_str) override {
        (void)p_inputs, (void)p_start_mode, (void)p_working_mem;
        // The tree is reached through the owner, which has to be a Node for that; other owners are
        // refused with the same message as in the scene node above.
        Node *owner = Object::cast_to<Node>(instance ? instance->get_owner_ptr() : nullptr);
        if (!owner) {
            return step_fail(r_error, r_error_str, "Base object is not a Node!");
        }
        SceneTree *tree = owner->get_tree();
        // A node outside the active tree has no tree to give. This is reported here, so that a
        // null does not travel on to the nodes that use the output.
        if (!tree) {
            return step_fail(r_error, r_error_str, "Attempt to get SceneTree while node is not in the active tree.");
        }
        *p_outputs[0] = Variant(static_cast<Object *>(tree));
        return 0;
    }
};

// Needs no cast, because any kind of owner is a valid answer here, unlike the two runtimes above,
// which need a Node. Without an instance it puts out a null object.
class VisualScriptNodeInstanceSelf : public VisualScriptNodeInstance {
public:
    VisualScriptInstance *instance = nullptr;

    int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
             Variant::CallError &r_error, String &r_error_str) override {
        (void)p_inputs, (void)p_start_mode, (void)p_working_mem, (void)r_error, (void)r_error_str;
        *p_outputs[0] = Variant(instance ? instance->get_owner_ptr() : nullptr);
        return 0;
    }
};

} // namespace

PropertyInfo VisualScriptSceneNode::get_output_value_port_info(int p_idx) const {
    (void)p_idx;
    // The path in its normalized form serves as the port's label, while the stored path stays as
    // it was set.
    return PropertyInfo(Variant::OBJECT, String(path.normalized()));
}

String VisualScriptSceneNode::get_caption() const {
    return RTR("Get Scene Node");
}

void VisualScriptSceneNode::set_node_path(const NodePath &p_path) {
    path = p_path;
    ports_changed_notify();
}

VisualScriptNode::GuessedType VisualScriptSceneNode::infer_output_type(const GuessedType *p_inputs,
                                                                       int p_output) const {
    (void)p_inputs, (void)p_output;
    GuessedType guess;
    guess.type = Variant::OBJECT;
    // Plain "Node" is as much as can be said while editing, since the path is resolved against a
    // real owner at run time.
    guess.class_name = "Node";
    return guess;
}

VisualScriptNodeInstance *VisualScriptSceneNode::create_instance(VisualScriptInstance *p_instance) {
    VisualScriptNodeInstanceSceneNode *instance = memnew(VisualScriptNodeInstanceSceneNode);
    instance->instance = p_instance;
    instance->path = path;
    return instance;
}

void VisualScriptSceneNode::_bind_methods() {
    ClassDB::bind_method("set_node_path", &VisualScriptSceneNode::set_node_path);
    ClassDB::bind_method("get_node_path", &VisualScriptSceneNode::get_node_path);
    // 27 is VISUAL_SCRIPT_HINT_NODE_PATH_TO_EDIT from the function nodes' header. That hint
    // carries no string, so none is given.
    ClassDB::add_property(get_class_static(), PropertyInfo(Variant::NODE_PATH, "node_path", PropertyHint(27)),
                          "set_node_path", "get_node_path");
}

PropertyInfo VisualScriptSceneTree::get_output_value_port_info(int p_idx) const {
    (void)p_idx;
    // 26 is the hint whose string names a class, so tools can learn from the port itself that the
    // object is a SceneTree.
    return PropertyInfo(Variant::OBJECT, "Scene Tree", PropertyHint(26), "SceneTree");
}

String VisualScriptSceneTree::get_caption() const {
    return RTR("Get Scene Tree");
}

VisualScriptNode::GuessedType VisualScriptSceneTree::infer_output_type(const GuessedType *p_inputs,
                                                                       int p_output) const {
    (void)p_inputs, (void)p_output;
    GuessedType guess;
    guess.type = Variant::OBJECT;
    guess.class_name = "SceneTree";
    return guess;
}

VisualScriptNodeInstance *VisualScriptSceneTree::create_instance(VisualScriptInstance *p_instance) {
    VisualScriptNodeInstanceSceneTree *instance = memnew(VisualScriptNodeInstanceSceneTree);
    instance->instance = p_instance;
    return instance;
}

PropertyInfo VisualScriptSelf::get_output_value_port_info(int p_idx) const {
    (void)p_idx;
    const Ref<VisualScript> script = get_visual_script();
    // Outside a script the base type is not known, and the port falls back to the label
    // "instance".
    return PropertyInfo(Variant::OBJECT, script.is_valid() ? String(script->get_instance_base_type()) : "instance");
}

String VisualScriptSelf::get_caption() const {
    return RTR("Get Self");
}

VisualScriptNode::GuessedType VisualScriptSelf::infer_output_type(const GuessedType *p_inputs, int p_output) const {
    (void)p_inputs, (void)p_output;
    GuessedType guess;
    guess.type = Variant::OBJECT;
    // "Object" holds for whatever runs the script. Inside a script it is narrowed to the script's
    // base type, and the script itself is added so that its own members can be found as well.
    guess.class_name = "Object";
    const Ref<VisualScript> script = get_visual_script();
    if (script.is_valid()) {
        guess.class_name = script->get_instance_base_type();
        guess.script = script;
    }
    return guess;
}

VisualScriptNodeInstance *VisualScriptSelf::create_instance(VisualScriptInstance *p_instance) {
    VisualScriptNodeInstanceSelf *instance = memnew(VisualScriptNodeInstanceSelf);
    instance->instance = p_instance;
    return instance;
}

// -- VisualScriptInputAction ---------------------------------------------------------------------

namespace {

class VisualScriptNodeInstanceInputAction : public VisualScriptNodeInstance {
public:
    StringName action;
    VisualScriptInputAction::Mode mode = VisualScriptInputAction::MODE_PRESSED;

    // The state is polled when the step runs and is not remembered between steps, so two of these
    // nodes can show different answers if the input changes between them.
    int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
             Variant::CallError &r_error, String &r_error_str) override {
        (void)p_inputs, (void)p_start_mode, (void)p_working_mem, (void)r_error, (void)r_error_str;
        const Input *input = Input::get_singleton();
        // Without an input object there is nothing to ask: the output keeps what it held and no
        // error is raised.
        if (!input) {
            return 0;
        }
        // "Released" is simply the opposite of "pressed" and holds for as long as the action is
        // up, while the two "just" modes use queries of their own. A mode outside these four
        // leaves the output untouched.
        switch (mode) {
        case VisualScriptInputAction::MODE_PRESSED: *p_outputs[0] = input->is_action_pressed(action); break;
        case VisualScriptInputAction::MODE_RELEASED: *p_outputs[0] = !input->is_action_pressed(action); break;
        case VisualScriptInputAction::MODE_JUST_PRESSED: *p_outputs[0] = input->is_action_just_pressed(action); break;
        case VisualScriptInputAction::MODE_JUST_RELEASED:
            *p_outputs[0] = input->is_action_just_released(action);
            break;
        }
        return 0;
    }
};

} // namespace

PropertyInfo VisualScriptInputAction::get_output_value_port_info(int p_idx) const {
    (void)p_idx;
    static const char *const names[] = {"pressed", "not pressed", "just pressed", "just released"};
    // set_action_mode stores its value without a range check, so the index is tested here: a
    // number past the last mode would read beyond the four names. Such a mode gives an empty
    // label.
    return PropertyInfo(Variant::BOOL, mode >= 0 && mode <= MODE_JUST_RELEASED ? names[mode] : "");
}

String VisualScriptInputAction::get_caption() const {
    return vformat(RTR("Action %s"), name);
}

void VisualScriptInputAction::set_action_name(const StringName &p_name) {
    if (store_if_changed(name, p_name)) {
        ports_changed_notify();
    }
}

void VisualScriptInputAction::set_action_mode(Mode p_mode) {
    if (store_if_changed(mode, p_mode)) {
        ports_changed_notify();
    }
}

// Collects the actions defined in the project each time the property is described, so an action
// added to the settings appears without further steps. Without project settings the list is empty.
void VisualScriptInputAction::_validate_property(PropertyInfo &r_property) const {
    if (r_property.name != "action") {
        return;
    }
    r_property.hint = PROPERTY_HINT_ENUM;
    Vector<String> actions;
    ProjectSettings *settings = ProjectSettings::get_singleton();
    if (settings) {
        List<PropertyInfo> properties;
        settings->get_property_list(&properties);
        for (const List<PropertyInfo>::Element *E = properties.front(); E; E = E->next()) {
            const String &setting = E->get().name;
            // Actions are settings whose key starts with "input/". In "input/jump" the slash is at
            // position 5, so the text from position 6 on, "jump", is the action's name.
            if (setting.begins_with("input/")) {
                (void)actions.push_back(setting.substr(setting.find("/") + 1));
            }
        }
    }
    // Sorted before joining, so the order shown does not depend on the order in which the settings
    // are listed.
    actions.sort();
    String hint;
    for (int i = 0; i < actions.size(); i++) {
        hint += (i ? "," : "") + actions[i];
    }
    r_property.hint_string = hint;
}

VisualScriptNodeInstance *VisualScriptInputAction::create_instance(VisualScriptInstance *p_instance) {
    (void)p_instance;
    VisualScriptNodeInstanceInputAction *instance = memnew(VisualScriptNodeInstanceInputAction);
    instance->action = name;
    instance->mode = mode;
    return instance;
}

void VisualScriptInputAction::_bind_methods() {
    ClassDB::bind_method("set_action_name", &VisualScriptInputAction::set_action_name);
    ClassDB::bind_method("get_action_name", &VisualScriptInputAction::get_action_name);
    ClassDB::bind_method("set_action_mode", &VisualScriptInputAction::set_action_mode);
    ClassDB::bind_method("get_action_mode", &VisualScriptInputAction::get_action_mode);
    const StringName self = get_class_static();
    ClassDB::add_property(self, PropertyInfo(Variant::STRING, "action"), "set_action_name", "get_action_name");
    // The entries stand in the order of the Mode values, so the position picked is the number
    // stored, from "Pressed" at 0 to "JustReleased" at 3.
    ClassDB::add_property(self,
                          PropertyInfo(Variant::INT, "mode", PROPERTY_HINT_ENUM,
                                       "Pressed,Released,JustPressed,JustReleased"),
                          "set_action_mode", "get_action_mode");
    ClassDB::bind_integer_constant(self, "Mode", "MODE_PRESSED", MODE_PRESSED);
    ClassDB::bind_integer_constant(self, "Mode", "MODE_RELEASED", MODE_RELEASED);
    ClassDB::bind_integer_constant(self, "Mode", "MODE_JUST_PRESSED", MODE_JUST_PRESSED);
    ClassDB::bind_integer_constant(self, "Mode", "MODE_JUST_RELEASED", MODE_JUST_RELEASED);
}

// -- VisualScriptComment -------------------------------------------------------------------------

namespace {

// A comment has no effect on a running script. The empty step exists so that create_instance can
// return a runtime for it as for the other nodes.
class VisualScriptNodeInstanceComment : public VisualScriptNodeInstance {
public:
    int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
             Variant::CallError &r_error, String &r_error_str) override {
        (void)p_inputs, (void)p_outputs, (void)p_start_mode, (void)p_working_mem, (void)r_error, (void)r_error_str;
        return 0;
    }
};

} // namespace

void VisualScriptComment::set_title(const String &p_title) {
    if (store_if_changed(title, p_title)) {
        ports_changed_notify();
    }
}

void VisualScriptComment::set_description(const String &p_description) {
    if (store_if_changed(description, p_description)) {
        ports_changed_notify();
    }
}

void VisualScriptComment::set_size(const Size2 &p_size) {
    if (size.x == p_size.x && size.y == p_size.y) {
        return; // NaN never compares equal, so such a size is always taken
    }
    size = p_size;
    ports_changed_notify();
}

VisualScriptNodeInstance *VisualScriptComment::create_instance(VisualScriptInstance *p_instance) {
    (void)p_instance;
    return memnew(VisualScriptNodeInstanceComment);
}

void VisualScriptComment::_bind_methods() {
    ClassDB::bind_method("set_title", &VisualScriptComment::set_title);
    ClassDB::bind_method("get_title", &VisualScriptComment::get_title);
    ClassDB::bind_method("set_description", &VisualScriptComment::set_description);
    ClassDB::bind_method("get_description", &VisualScriptComment::get_description);
    ClassDB::bind_method("set_size", &VisualScriptComment::set_size);
    ClassDB::bind_method("get_size", &VisualScriptComment::get_size);
    const StringName self = get_class_static();
    ClassDB::add_property(self, PropertyInfo(Variant::STRING, "title"), "set_title", "get_title");
    ClassDB::add_property(self, PropertyInfo(Variant::STRING, "description", PROPERTY_HINT_MULTILINE_TEXT),
                          "set_description", "get_description");
    ClassDB::add_property(self, PropertyInfo(Variant::VECTOR2, "size"), "set_size", "get_size");
}

// -- VisualScriptConstructor ---------------------------------------------------------------------

namespace {

class VisualScriptNodeInstanceConstructor : public VisualScriptNodeInstance {
public:
    Variant::Type type = Variant::NIL;
    // Has to equal the number of input ports the runtime was built with, because
    // Variant::construct reads this many pointers from the input array.
    int argcount = 0;

    int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
             Variant::CallError &r_error, String &r_error_str) override {
        (void)p_start_mode, (void)p_working_mem;
        // The construction reports into a local error, and whatever its cause the script sees one
        // general message. The output is assigned before the test, so it is overwritten on failure
        // as well.
        Variant::CallError ce;
        *p_outputs[0] = Variant::construct(type, p_inputs, argcount, ce);
        if (ce.error != Variant::CallError::CALL_OK) {
            return step_fail(r_error, r_error_str, "Invalid arguments for constructor");
        }
        return 0;
    }
};

} // namespace

PropertyInfo VisualScriptConstructor::get_input_value_port_info(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, constructor.arguments.size(), PropertyInfo());
    return constructor.arguments[p_idx];
}

String VisualScriptConstructor::get_caption() const {
    return vformat(RTR("Construct %s"), Variant::get_type_name(type));
}

// The type and the constructor's argument list are stored separately and are not compared with
// each other. If they do not belong together, construction fails in the step and is reported
// there.
void VisualScriptConstructor::set_constructor_type(Variant::Type p_type) {
    ERR_FAIL_INDEX(p_type, Variant::VARIANT_MAX);
    if (store_if_changed(type, p_type)) {
        ports_changed_notify();
    }
}

void VisualScriptConstructor::set_constructor(const Dictionary &p_info) {
    // The description is read and checked in full before it replaces the stored one, so a refused
    // description leaves the former ports in place.
    const MethodInfo info = MethodInfo::from_dict(p_info);
    // Each argument is an input port, typed by its description: both come from the file.
    ERR_FAIL_COND(info.arguments.size() > VISUAL_SCRIPT_MAX_VALUE_PORTS);
    for (int i = 0; i < info.arguments.size(); i++) {
        ERR_FAIL_COND(!visual_script_valid_type(info.arguments[i].type));
    }
    constructor = info;
    ports_changed_notify();
}

VisualScriptNodeInstance *VisualScriptConstructor::create_instance(VisualScriptInstance *p_instance) {
    (void)p_instance;
    VisualScriptNodeInstanceConstructor *instance = memnew(VisualScriptNodeInstanceConstructor);
    instance->type = type;
    instance->argcount = constructor.arguments.size();
    return instance;
}

void VisualScriptConstructor::_bind_methods() {
    ClassDB::bind_method("set_constructor_type", &VisualScriptConstructor::set_constructor_type);
    ClassDB::bind_method("get_constructor_type", &VisualScriptConstructor::get_constructor_type);
    ClassDB::bind_method("set_constructor", &VisualScriptConstructor::set_constructor);
    ClassDB::bind_method("get_constructor", &VisualScriptConstructor::get_constructor);
    const StringName self = get_class_static();
    // Keeps both settings out of the inspector while they are still saved. They belong together
    // and are set as a pair by create_constructor_node.
    const uint32_t usage = PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL;
    ClassDB::add_property(self, PropertyInfo(Variant::INT, "type", PROPERTY_HINT_NONE, "", usage),
                          "set_constructor_type", "get_constructor_type");
    ClassDB::add_property(self, PropertyInfo(Variant::DICTIONARY, "constructor", PROPERTY_HINT_NONE, "", usage),
                          "set_constructor", "get_constructor");
}

// -- VisualScriptDeconstruct ---------------------------------------------------------------------

namespace {

class VisualScriptNodeInstanceDeconstruct : public VisualScriptNodeInstance {
public:
    // The element names in port order. Types are left out, since each value is handed on with
    // whatever type the lookup returns.
    Vector<StringName> outputs;

    int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
             Variant::CallError &r_error, String &r_error_str) override {
        (void)p_start_mode, (void)p_working_mem;
        // Works on its own copy, so that writing the outputs cannot change the value the remaining
        // elements are read from.
        const Variant value = *p_inputs[0];
        // Fills the outputs in order and stops at the first element the value does not have. With
        // x, y and z expected and y missing, output x is new, output y holds the result of the
        // failed lookup and output z is untouched.
        for (int i = 0; i < outputs.size(); i++) {
            bool valid = false;
            *p_outputs[i] = value.get(String(outputs[i]), &valid);
            if (!valid) {
                return step_fail(r_error, r_error_str,
                                 "Can't obtain element '" + String(outputs[i]) + "' from " +
                                     Variant::get_type_name(value.get_type()));
            }
        }
        return 0;
    }
};

} // namespace

PropertyInfo VisualScriptDeconstruct::get_output_value_port_info(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, elements.size(), PropertyInfo());
    return PropertyInfo(elements[p_idx].type, elements[p_idx].name);
}

String VisualScriptDeconstruct::get_caption() const {
    return vformat(RTR("Deconstruct %s"), Variant::get_type_name(type));
}

// A new type replaces the element list, so a cached list that is to be kept has to be set after
// the type. Setting the same type again returns early and leaves the list alone.
void VisualScriptDeconstruct::set_deconstruct_type(Variant::Type p_type) {
    ERR_FAIL_INDEX(p_type, Variant::VARIANT_MAX);
    if (type == p_type) {
        return;
    }
    type = p_type;
    elements.clear();
    Variant::CallError ce;
    // The members are listed by a value and not by its type, so an empty value of the type is
    // built just to be asked. For a Vector2 these are its x and y, each of which becomes an
    // output.
    const Variant value = Variant::construct(type, nullptr, 0, ce);
    List<PropertyInfo> members;
    value.get_property_list(&members);
    for (const List<PropertyInfo>::Element *E = members.front(); E; E = E->next()) {
        Element element;
        element.name = E->get().name;
        element.type = E->get().type;
        (void)elements.push_back(element);
    }
    ports_changed_notify();
}

// The list is flat, with a name and a type number in turn: two elements take four entries, name,
// type, name, type. An odd length cannot be split into pairs and is refused.
void VisualScriptDeconstruct::_set_elem_cache(const Array &p_elements) {
    ERR_FAIL_COND(p_elements.size() % 2 == 1);
    // Every element is an output port: bounded like any port list, typed by a real type.
    ERR_FAIL_COND(p_elements.size() / 2 > VISUAL_SCRIPT_MAX_VALUE_PORTS);
    // Read into a separate list first, so that an invalid type halfway through leaves the present
    // elements as they are.
    Vector<Element> read;
    for (int i = 0; i < p_elements.size() / 2; i++) {
        Element element;
        element.name = p_elements[i * 2].operator StringName();
        const int element_type = p_elements[i * 2 + 1];
        ERR_FAIL_COND(!visual_script_valid_type(element_type));
        element.type = Variant::Type(element_type);
        (void)read.push_back(element);
    }
    elements = read;
}

// Writes the form that _set_elem_cache reads: the name as a String, followed by the type as a
// number, two entries for each element.
Array VisualScriptDeconstruct::_get_elem_cache() const {
    Array cache;
    for (int i = 0; i < elements.size(); i++) {
        (void)cache.push_back(String(elements[i].name));
        (void)cache.push_back(int64_t(elements[i].type));
    }
    return cache;
}

VisualScriptNodeInstance *VisualScriptDeconstruct::create_instance(VisualScriptInstance *p_instance) {
    (void)p_instance;
    VisualScriptNodeInstanceDeconstruct *instance = memnew(VisualScriptNodeInstanceDeconstruct);
    for (int i = 0; i < elements.size(); i++) {
        (void)instance->outputs.push_back(elements[i].name);
    }
    return instance;
}

void VisualScriptDeconstruct::_bind_methods() {
    ClassDB::bind_method("set_deconstruct_type", &VisualScriptDeconstruct::set_deconstruct_type);
    ClassDB::bind_method("get_deconstruct_type", &VisualScriptDeconstruct::get_deconstruct_type);
    ClassDB::bind_method("_set_elem_cache", &VisualScriptDeconstruct::_set_elem_cache);
    ClassDB::bind_method("_get_elem_cache", &VisualScriptDeconstruct::_get_elem_cache);
    const StringName self = get_class_static();
    ClassDB::add_property(self, PropertyInfo(Variant::INT, "type", PROPERTY_HINT_ENUM, visual_script_type_list_hint()),
                          "set_deconstruct_type", "get_deconstruct_type");
    // Saved but not shown. It is registered after "type", whose setter rebuilds the elements, so
    // when properties are restored in this order the saved list has the last word.
    ClassDB::add_property(self,
                          PropertyInfo(Variant::ARRAY, "elem_cache", PROPERTY_HINT_NONE, "",
                                       PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL),
                          "_set_elem_cache", "_get_elem_cache");
}

// -- VisualScriptLists ---------------------------------------------------------------------------

bool VisualScriptLists::_set(const StringName &p_name, const Variant &p_value) {
    // Handles both port lists in one loop: the first pass takes names starting with "input_", the
    // second those starting with "output_". A side whose ports cannot be edited is skipped, so its
    // names end at the final false as if they did not exist.
    const String name = p_name;
    for (int side = 0; side < 2; side++) {
        const bool input = side == 0;
        if (input ? !is_input_port_editable() : !is_output_port_editable()) {
            continue;
        }
        Vector<Port> &ports = input ? inputports : outputports;
        const String prefix = input ? "input_" : "output_";
        if (name == prefix + "count") {
            const int64_t count = p_value;
            // Setting the present count again leaves names and types alone and sends no
            // notification.
            if (count == ports.size()) {
                return true;
            }
            // Each entry is a value port: bounded like every port list a file can describe.
            ERR_FAIL_COND_V(count < 0 || count > VISUAL_SCRIPT_MAX_VALUE_PORTS, true);
            // Growing from 1 to 3 ports fills entries 1 and 2 as untyped "arg2" and "arg3"; entry
            // 0 keeps its settings. Shrinking drops ports from the end and skips the loop.
            const int from = ports.size();
            if (ports.resize(int(count)) == OK) {
                for (int i = from; i < ports.size(); i++) {
                    ports.write[i].name = "arg" + itos(i + 1);
                    ports.write[i].type = Variant::NIL;
                }
            }
            ports_changed_notify();
            return true;
        }
        if (name.begins_with(prefix)) {
            // The number in the name counts from 1: "input_2/name" is cut to "2/name", then to
            // "2", and gives index 1. "input_0/name" gives -1, which the check below refuses.
            const int idx = name.get_slicec('_', 1).get_slicec('/', 0).to_int() - 1;
            if (input) {
                ERR_FAIL_INDEX_V(idx, inputports.size(), false);
            } else {
                ERR_FAIL_INDEX_V(idx, outputports.size(), false);
            }
            const String what = name.get_slicec('/', 1);
            if (what == "type") {
                // Tested while still an int, so that an invalid number returns false and the port
                // keeps its former type.
                const int type = p_value;
                ERR_FAIL_COND_V(!visual_script_valid_type(type), false);
                ports.write[idx].type = Variant::Type(type);
                ports_changed_notify();
                return true;
            }
            if (what == "name") {
                ports.write[idx].name = p_value;
                ports_changed_notify();
                return true;
            }
        }
    }
    if (name == "sequenced/sequenced") {
        // Accepts a value of whatever type and reduces it to true or false, so it cannot fail on a
        // stored number.
        sequenced = p_value.booleanize();
        ports_changed_notify();
        return true;
    }
    return false;
}

// Answers for the same names as _set and skips a side that cannot be edited in the same way, so a
// name that can be written can also be read.
bool VisualScriptLists::_get(const StringName &p_name, Variant &r_ret) const {
    const String name = p_name;
    for (int side = 0; side < 2; side++) {
        const bool input = side == 0;
        if (input ? !is_input_port_editable() : !is_output_port_editable()) {
            continue;
        }
        const Vector<Port> &ports = input ? inputports : outputports;
        const String prefix = input ? "input_" : "output_";
        if (name == prefix + "count") {
            r_ret = int64_t(ports.size());
            return true;
        }
        if (name.begins_with(prefix)) {
            // The same 1-based parsing as in _set; both have to agree with the names that
            // _get_property_list hands out.
            const int idx = name.get_slicec('_', 1).get_slicec('/', 0).to_int() - 1;
            if (input) {
                ERR_FAIL_INDEX_V(idx, inputports.size(), false);
            } else {
                ERR_FAIL_INDEX_V(idx, outputports.size(), false);
            }
            const String what = name.get_slicec('/', 1);
            if (what == "type") {
                r_ret = int64_t(ports[idx].type);
                return true;
            }
            if (what == "name") {
                r_ret = ports[idx].name;
                return true;
            }
        }
    }
    if (name == "sequenced/sequenced") {
        r_ret = sequenced;
        return true;
    }
    return false;
}

// For each editable side the count comes before the ports. Restoring in this order sizes the list
// first, so the entries that follow find their port. A side that cannot be edited is left out and
// is therefore not saved through these properties.
void VisualScriptLists::_get_property_list(List<PropertyInfo> *p_list) const {
    const String types = visual_script_type_list_hint();
    for (int side = 0; side < 2; side++) {
        const bool input = side == 0;
        if (input ? !is_input_port_editable() : !is_output_port_editable()) {
            continue;
        }
        const Vector<Port> &ports = input ? inputports : outputports;
        const String prefix = input ? "input_" : "output_";
        p_list->push_back(PropertyInfo(Variant::INT, prefix + "count", PROPERTY_HINT_RANGE, "0,256"));
        for (int i = 0; i < ports.size(); i++) {
            p_list->push_back(PropertyInfo(Variant::INT, prefix + itos(i + 1) + "/type", PROPERTY_HINT_ENUM, types));
            p_list->push_back(PropertyInfo(Variant::STRING, prefix + itos(i + 1) + "/name"));
        }
    }
    p_list->push_back(PropertyInfo(Variant::BOOL, "sequenced/sequenced"));
}

// An index outside the list is reported and answered with an empty description, as it is on the
// output side.
PropertyInfo VisualScriptLists::get_input_value_port_info(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, inputports.size(), PropertyInfo());
    return PropertyInfo(inputports[p_idx].type, inputports[p_idx].name);
}

PropertyInfo VisualScriptLists::get_output_value_port_info(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, outputports.size(), PropertyInfo());
    return PropertyInfo(outputports[p_idx].type, outputports[p_idx].name);
}

// A node that does not allow new inputs ignores the call without a report, while an invalid type
// or a full list is reported. A negative index appends and any other is the position to insert at:
// index 1 in a list a, b gives a, new, b.
void VisualScriptLists::add_input_data_port(Variant::Type p_type, const String &p_name, int p_index) {
    if (!is_input_port_editable()) {
        return;
    }
    ERR_FAIL_INDEX(p_type, Variant::VARIANT_MAX);
    ERR_FAIL_COND(inputports.size() >= VISUAL_SCRIPT_MAX_VALUE_PORTS);
    Port port;
    port.name = p_name;
    port.type = p_type;
    if (p_index >= 0) {
        (void)inputports.insert(p_index, port);
    } else {
        (void)inputports.push_back(port);
    }
    ports_changed_notify();
}

// Renaming, changing the type and adding or removing are guarded by three separate questions, so a
// node can allow new names while its number of ports stays fixed.
void VisualScriptLists::set_input_data_port_name(int p_idx, const String &p_name) {
    if (!is_input_port_name_editable()) {
        return;
    }
    ERR_FAIL_INDEX(p_idx, inputports.size());
    inputports.write[p_idx].name = p_name;
    ports_changed_notify();
}

// The port index and the type are both checked before the write, so a refused call changes nothing
// and notifies nobody.
void VisualScriptLists::set_input_data_port_type(int p_idx, Variant::Type p_type) {
    if (!is_input_port_type_editable()) {
        return;
    }
    ERR_FAIL_INDEX(p_idx, inputports.size());
    ERR_FAIL_INDEX(p_type, Variant::VARIANT_MAX);
    inputports.write[p_idx].type = p_type;
    ports_changed_notify();
}

// The ports behind the removed one move up by one place: with four ports, removing index 1 turns
// the old 2 and 3 into 1 and 2. Indices kept by a caller are stale after this call.
void VisualScriptLists::remove_input_data_port(int p_argidx) {
    if (!is_input_port_editable()) {
        return;
    }
    ERR_FAIL_INDEX(p_argidx, inputports.size());
    inputports.remove(p_argidx);
    ports_changed_notify();
}

// The output side follows the rules of add_input_data_port, but asks its own permission, so a node
// can have free inputs and fixed outputs.
void VisualScriptLists::add_output_data_port(Variant::Type p_type, const String &p_name, int p_index) {
    if (!is_output_port_editable()) {
        return;
    }
    ERR_FAIL_INDEX(p_type, Variant::VARIANT_MAX);
    ERR_FAIL_COND(outputports.size() >= VISUAL_SCRIPT_MAX_VALUE_PORTS);
    Port port;
    port.name = p_name;
    port.type = p_type;
    if (p_index >= 0) {
        (void)outputports.insert(p_index, port);
    } else {
        (void)outputports.push_back(port);
    }
    ports_changed_notify();
}

void VisualScriptLists::set_output_data_port_name(int p_idx, const String &p_name) {
    if (!is_output_port_name_editable()) {
        return;
    }
    ERR_FAIL_INDEX(p_idx, outputports.size());
    outputports.write[p_idx].name = p_name;
    ports_changed_notify();
}

// A port's type is a description for whoever connects to it. Changing it converts no value; it
// only causes the ports to be read again.
void VisualScriptLists::set_output_data_port_type(int p_idx, Variant::Type p_type) {
    if (!is_output_port_type_editable()) {
        return;
    }
    ERR_FAIL_INDEX(p_idx, outputports.size());
    ERR_FAIL_INDEX(p_type, Variant::VARIANT_MAX);
    outputports.write[p_idx].type = p_type;
    ports_changed_notify();
}

// Later outputs move up by one place here too, so several ports are best removed from the highest
// index down.
void VisualScriptLists::remove_output_data_port(int p_argidx) {
    if (!is_output_port_editable()) {
        return;
    }
    ERR_FAIL_INDEX(p_argidx, outputports.size());
    outputports.remove(p_argidx);
    ports_changed_notify();
}

// Registers methods but no properties. The property names depend on how many ports there are, so
// they are served at run time by _set, _get and _get_property_list.
void VisualScriptLists::_bind_methods() {
    ClassDB::bind_method("add_input_data_port", &VisualScriptLists::add_input_data_port);
    ClassDB::bind_method("set_input_data_port_name", &VisualScriptLists::set_input_data_port_name);
    ClassDB::bind_method("set_input_data_port_type", &VisualScriptLists::set_input_data_port_type);
    ClassDB::bind_method("remove_input_data_port", &VisualScriptLists::remove_input_data_port);
    ClassDB::bind_method("add_output_data_port", &VisualScriptLists::add_output_data_port);
    ClassDB::bind_method("set_output_data_port_name", &VisualScriptLists::set_output_data_port_name);
    ClassDB::bind_method("set_output_data_port_type", &VisualScriptLists::set_output_data_port_type);
    ClassDB::bind_method("remove_output_data_port", &VisualScriptLists::remove_output_data_port);
}

// -- VisualScriptComposeArray --------------------------------------------------------------------

namespace {

class VisualScriptComposeArrayNode : public VisualScriptNodeInstance {
public:
    int input_count = 0;

    int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
             Variant::CallError &r_error, String &r_error_str) override {
        (void)p_start_mode, (void)p_working_mem, (void)r_error, (void)r_error_str;
        if (input_count > 0) {
            // A new Array for each step. An Array is a handle to shared contents, so refilling one
            // kept from before would also change the results handed out earlier.
            Array array;
            for (int i = 0; i < input_count; i++) {
                (void)array.push_back(*p_inputs[i]);
            }
            *p_outputs[0] = array;
        }
        return 0;
    }
};

} // namespace

String VisualScriptComposeArray::get_caption() const {
    return RTR("Compose Array");
}

VisualScriptNodeInstance *VisualScriptComposeArray::create_instance(VisualScriptInstance *p_instance) {
    (void)p_instance;
    VisualScriptComposeArrayNode *instance = memnew(VisualScriptComposeArrayNode);
    // The number of inputs is fixed here, and the step reads exactly that many pointers, even if
    // ports are added to the node afterwards.
    instance->input_count = inputports.size();
    return instance;
}

// -- VisualScriptCustomNode ----------------------------------------------------------------------

namespace {

// The callback's result, or nil when the node's script does not define it.
Variant call_script(const Object *p_node, const StringName &p_method, const Variant &p_arg = Variant(),
                    bool p_with_arg = false) {
    // Nil can mean that there is no script, that the method is missing or that the method itself
    // returned nil. Callers that need to tell these apart ask has_script_method first.
    ScriptInstance *si = p_node->get_script_instance();
    if (!si || !si->has_method(p_method)) {
        return Variant();
    }
    // The argument pointer is always in place, and p_with_arg decides through the count of 1 or 0
    // whether the method gets to see it.
    const Variant *args[1] = {&p_arg};
    Variant::CallError ce;
    return si->call(p_method, args, p_with_arg ? 1 : 0, ce);
}

bool has_script_method(const Object *p_node, const StringName &p_method) {
    // A node without a script has no script instance, so the null test has to come before the
    // question.
    ScriptInstance *si = p_node->get_script_instance();
    return si && si->has_method(p_method);
}

// A count a script reports, cut to [0, p_max]: the interpreter sizes its frames by it.
int script_count(const Object *p_node, const StringName &p_method, int p_max) {
    // A callback that is not defined counts as 0, so a script needs to define only those for the
    // ports it has.
    if (!has_script_method(p_node, p_method)) {
        return 0;
    }
    // Kept at 64 bits until it has been compared, so that a huge number cannot wrap into the
    // allowed range. With a limit of 10, a reported -3 becomes 0 and a reported 12 becomes 10,
    // each with a message.
    const int64_t count = call_script(p_node, p_method);
    ERR_FAIL_COND_V_MSG(count < 0 || count > p_max, count < 0 ? 0 : p_max,
                        "The script reports " + itos(count) + " from " + String(p_method) + "; the limit is " +
                            itos(p_max) + ".");
    return int(count);
}

// The side, "input" or "output", is built into the names of the callbacks, as in
// "_get_input_value_port_type". Each of the four callbacks is optional, and one that is missing
// leaves its field at the default.
PropertyInfo script_port_info(const Object *p_node, const String &p_side, int p_idx) {
    PropertyInfo info;
    const StringName type_method = "_get_" + p_side + "_value_port_type";
    if (has_script_method(p_node, type_method)) {
        const int type = call_script(p_node, type_method, p_idx, true);
        // The number comes from a user's script, so it is tested before it is cast to the enum.
        if (visual_script_valid_type(type)) {
            info.type = Variant::Type(type);
        } else {
            // The port stays untyped, with its name and hints: its value is still passed on.
            ERR_PRINT("The script reports port type " + itos(type) + " from " + String(type_method) +
                      "; a port type lies in 0 to " + itos(Variant::VARIANT_MAX - 1) + ".");
        }
    }
    const StringName name_method = "_get_" + p_side + "_value_port_name";
    if (has_script_method(p_node, name_method)) {
        info.name = call_script(p_node, name_method, p_idx, true);
    }
    const StringName hint_method = "_get_" + p_side + "_value_port_hint";
    if (has_script_method(p_node, hint_method)) {
        info.hint = PropertyHint(int(call_script(p_node, hint_method, p_idx, true)));
    }
    const StringName hint_string_method = "_get_" + p_side + "_value_port_hint_string";
    if (has_script_method(p_node, hint_string_method)) {
        info.hint_string = call_script(p_node, hint_string_method, p_idx, true);
    }
    return info;
}

class VisualScriptNodeInstanceCustomNode : public VisualScriptNodeInstance {
public:
    VisualScriptInstance *instance = nullptr;
    // Needed at run time, unlike in most runtimes here: the script that does the work is attached
    // to the node and not to the running instance.
    VisualScriptCustomNode *node = nullptr;
    int in_count = 0;
    int out_count = 0;
    // Taken once when the runtime is built. The step copies exactly this many entries, so the size
    // must not follow later changes of the script.
    int work_mem_size = 0;

    int get_working_memory_size() const override { return work_mem_size; }

    int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
             Variant::CallError &r_error, String &r_error_str) override {
        ScriptInstance *si = node->get_script_instance();
        // Asked anew at each step, because the script may have been taken off the node since the
        // runtime was built. The step then does nothing and goes on through port 0.
        if (!si) {
            return 0;
        }
        // A script method can take Variants but no raw pointers, so inputs, outputs and working
        // memory are wrapped into Arrays for the call.
        Array inputs;
        (void)inputs.resize(in_count);
        for (int i = 0; i < in_count; i++) {
            inputs[i] = *p_inputs[i];
        }
        Array outputs;
        (void)outputs.resize(out_count);
        // Filled from the interpreter's memory before the call and copied back after it, which is
        // how a script keeps data from one step of the node to the next.
        Array work_mem;
        (void)work_mem.resize(work_mem_size);
        for (int i = 0; i < work_mem_size; i++) {
            work_mem[i] = p_working_mem[i];
        }
        const Variant start_mode = int64_t(p_start_mode);
        // These Variants share their contents with the Arrays above, so what the script writes
        // into outputs and working memory can be read from the local Arrays after the call.
        const Variant inputs_v = inputs, outputs_v = outputs, work_mem_v = work_mem;
        const Variant *args[4] = {&inputs_v, &outputs_v, &start_mode, &work_mem_v};
        Variant::CallError ce;
        const VisualScriptLanguage *language = VisualScriptLanguage::singleton;
        const Variant ret = si->call(language ? language->step_name : StringName("_step"), args, 4, ce);
        // A text as result is the script's own error message and ends the step. Nothing has been
        // copied back at this point, so outputs and working memory keep their former values.
        if (ret.get_type() == Variant::STRING) {
            return step_fail(r_error, r_error_str, ret);
        }
        // Catches a script that forgets to return a value as well, since nil is neither of the two
        // number types.
        if (ret.get_type() != Variant::INT && ret.get_type() != Variant::REAL) {
            return step_fail(r_error, r_error_str,
                             RTR("Invalid return value from _step(), must be integer (seq out), or string (error)."));
        }
        // The sequence port to continue with, possibly combined with the STEP_ bits that
        // _bind_methods makes known to scripts. A real number loses its fraction, so 1.0 selects
        // port 1.
        const int result = ret;
        // The script can resize the Array it was given, so both lengths limit the copy. Outputs
        // beyond a shortened Array keep their former value.
        for (int i = 0; i < out_count && i < outputs.size(); i++) {
            *p_outputs[i] = outputs[i];
        }
        for (int i = 0; i < work_mem_size && i < work_mem.size(); i++) {
            p_working_mem[i] = work_mem[i];
        }
        return result;
    }
};

} // namespace

// The node listens to its own signal. The connection finds its target by name, so _script_changed
// has to be bound in _bind_methods for it to be called.
VisualScriptCustomNode::VisualScriptCustomNode() {
    (void)connect("script_changed", this, "_script_changed");
}

// The script is asked each time, so the answer can differ from one call to the next;
// create_instance takes the value counts once and keeps them for the runtime.
int VisualScriptCustomNode::get_output_sequence_port_count() const {
    return script_count(this, "_get_output_sequence_port_count", VISUAL_SCRIPT_MAX_SEQUENCE_PORTS);
}

// A missing callback gives nil, which counts as false, so a node has an input sequence port only
// if its script says so.
bool VisualScriptCustomNode::has_input_sequence_port() const {
    return call_script(this, "_has_input_sequence_port").booleanize();
}

String VisualScriptCustomNode::get_output_sequence_port_text(int p_port) const {
    if (!has_script_method(this, "_get_output_sequence_port_text")) {
        return String();
    }
    return call_script(this, "_get_output_sequence_port_text", p_port, true);
}

int VisualScriptCustomNode::get_input_value_port_count() const {
    return script_count(this, "_get_input_value_port_count", VISUAL_SCRIPT_MAX_VALUE_PORTS);
}

int VisualScriptCustomNode::get_output_value_port_count() const {
    return script_count(this, "_get_output_value_port_count", VISUAL_SCRIPT_MAX_VALUE_PORTS);
}

PropertyInfo VisualScriptCustomNode::get_input_value_port_info(int p_idx) const {
    return script_port_info(this, "input", p_idx);
}

PropertyInfo VisualScriptCustomNode::get_output_value_port_info(int p_idx) const {
    return script_port_info(this, "output", p_idx);
}

// The fallback applies when the callback is missing. A script that defines it is taken at its
// word, even if it returns an empty text.
String VisualScriptCustomNode::get_caption() const {
    if (!has_script_method(this, "_get_caption")) {
        return RTR("CustomNode");
    }
    return call_script(this, "_get_caption");
}

String VisualScriptCustomNode::get_text() const {
    if (!has_script_method(this, "_get_text")) {
        return String();
    }
    return call_script(this, "_get_text");
}

String VisualScriptCustomNode::get_category() const {
    if (!has_script_method(this, "_get_category")) {
        return "Custom";
    }
    return call_script(this, "_get_category");
}

// Trusts the script's own description of the port. Only an object port with a resource type hint
// can say more than its bare type.
VisualScriptNode::GuessedType VisualScriptCustomNode::infer_output_type(const GuessedType *p_inputs,
                                                                        int p_output) const {
    (void)p_inputs;
    GuessedType guess;
    const PropertyInfo info = get_output_value_port_info(p_output);
    guess.type = info.type;
    if (info.type == Variant::OBJECT && info.hint == PROPERTY_HINT_RESOURCE_TYPE) {
        // The hint string can hold one of two things. A path to a resource file is loaded and used
        // if it turns out to be a script; otherwise the text counts as a class name if the engine
        // knows such a class. If neither fits, the guess stays a plain object.
        if (is_resource_file(info.hint_string)) {
            const Ref<Resource> resource = ResourceLoader::load(info.hint_string);
            Script *script = Object::cast_to<Script>(resource.ptr());
            if (script) {
                guess.script = Ref<Script>(script);
            }
        } else if (ClassDB::class_exists(info.hint_string)) {
            guess.class_name = info.hint_string;
        }
    }
    return guess;
}

VisualScriptNodeInstance *VisualScriptCustomNode::create_instance(VisualScriptInstance *p_instance) {
    VisualScriptNodeInstanceCustomNode *instance = memnew(VisualScriptNodeInstanceCustomNode);
    instance->instance = p_instance;
    instance->node = this;
    // These counts size the Arrays of the step. They are asked for once, so that a script whose
    // answers change later cannot make the step read or write past the pointer arrays it is given.
    instance->in_count = get_input_value_port_count();
    instance->out_count = get_output_value_port_count();
    instance->work_mem_size = script_count(this, "_get_working_memory_size", MAX_WORKING_MEMORY);
    return instance;
}

void VisualScriptCustomNode::_script_changed() {
    // The notification is queued instead of being sent from within the signal, so listeners read
    // the new ports when the queue is processed. It is called by name there, so the method has to
    // be registered under exactly that name.
    MessageQueue *queue = MessageQueue::get_singleton();
    if (!queue) {
        ports_changed_notify(); // nothing to defer to
        return;
    }
    (void)queue->push_call(this, "ports_changed_notify");
}

void VisualScriptCustomNode::_bind_methods() {
    ClassDB::bind_method("_script_changed", &VisualScriptCustomNode::_script_changed);
    const StringName self = get_class_static();
    // The first three values are what a script receives as the start mode of _step. The STEP_ bits
    // that follow are for the way back, to be combined with the port number that _step returns.
    ClassDB::bind_integer_constant(self, StringName(), "START_MODE_BEGIN_SEQUENCE", START_MODE_BEGIN_SEQUENCE);
    ClassDB::bind_integer_constant(self, StringName(), "START_MODE_CONTINUE_SEQUENCE", START_MODE_CONTINUE_SEQUENCE);
    ClassDB::bind_integer_constant(self, StringName(), "START_MODE_RESUME_YIELD", START_MODE_RESUME_YIELD);
    ClassDB::bind_integer_constant(self, StringName(), "STEP_PUSH_STACK_BIT",
                                   VisualScriptNodeInstance::STEP_PUSH_STACK_BIT);
    ClassDB::bind_integer_constant(self, StringName(), "STEP_GO_BACK_BIT", VisualScriptNodeInstance::STEP_GO_BACK_BIT);
    ClassDB::bind_integer_constant(self, StringName(), "STEP_NO_ADVANCE_BIT",
                                   VisualScriptNodeInstance::STEP_NO_ADVANCE_BIT);
    ClassDB::bind_integer_constant(self, StringName(), "STEP_EXIT_FUNCTION_BIT",
                                   VisualScriptNodeInstance::STEP_EXIT_FUNCTION_BIT);
    ClassDB::bind_integer_constant(self, StringName(), "STEP_YIELD_BIT", VisualScriptNodeInstance::STEP_YIELD_BIT);
}

// -- VisualScriptSubCall -------------------------------------------------------------------------

namespace {

class VisualScriptNodeInstanceSubCall : public VisualScriptNodeInstance {
public:
    VisualScriptInstance *instance = nullptr;
    VisualScriptSubCall *subcall = nullptr;
    // Taken from the same method that counts the input ports, so the call passes exactly the
    // inputs that exist.
    int argcount = 0;
    bool valid = false;

    int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
             Variant::CallError &r_error, String &r_error_str) override {
        (void)p_start_mode, (void)p_working_mem;
        // A missing script or method does not keep the runtime from being built; it is reported
        // here, when the node is run.
        if (!valid) {
            return step_fail(r_error, r_error_str, "Node requires a script with a _subcall(<args>) method to work.");
        }
        // Calls the method on the node itself, whose attached script supplies it. The
        // interpreter's error goes straight into the call, so an error from the call is passed on
        // unchanged and no text is added here.
        const VisualScriptLanguage *language = VisualScriptLanguage::singleton;
        *p_outputs[0] = subcall->call(language ? language->subcall_name : StringName("_subcall"), p_inputs, argcount,
                                      r_error);
        return 0;
    }
};

} // namespace

// Finds the method in the list of the attached script and fills r_info only when it returns true.
// Without a script or without the method the ports have nothing to describe, so the other methods
// here treat false as "no ports".
bool VisualScriptSubCall::_subcall_info(MethodInfo *r_info) const {
    Script *attached = Object::cast_to<Script>(get_script().operator Object *());
    const Ref<Script> script = attached ? Ref<Script>(attached) : Ref<Script>();
    if (script.is_null()) {
        return false;
    }
    List<MethodInfo> methods;
    script->get_script_method_list(&methods);
    for (const List<MethodInfo>::Element *E = methods.front(); E; E = E->next()) {
        if (E->get().name == "_subcall") {
            *r_info = E->get();
            return true;
        }
    }
    return false;
}

// Follows the script: adding an argument to its method adds an input port. Without the method
// there is none.
int VisualScriptSubCall::get_input_value_port_count() const {
    MethodInfo info;
    if (!_subcall_info(&info)) {
        return 0;
    }
    // Each argument is a value port of the graph.
    return MIN(info.arguments.size(), VISUAL_SCRIPT_MAX_VALUE_PORTS);
}

// The script may have changed since the caller counted the ports, so an index past the arguments
// gives an empty description and no report.
PropertyInfo VisualScriptSubCall::get_input_value_port_info(int p_idx) const {
    MethodInfo info;
    if (!_subcall_info(&info) || p_idx < 0 || p_idx >= info.arguments.size()) {
        return PropertyInfo();
    }
    return info.arguments[p_idx];
}

PropertyInfo VisualScriptSubCall::get_output_value_port_info(int p_idx) const {
    (void)p_idx;
    // The output port takes over the name, type and hints of the method's declared return value.
    MethodInfo info;
    if (!_subcall_info(&info)) {
        return PropertyInfo();
    }
    return info.return_val;
}

String VisualScriptSubCall::get_caption() const {
    return RTR("SubCall");
}

String VisualScriptSubCall::get_text() const {
    Script *attached = Object::cast_to<Script>(get_script().operator Object *());
    const Ref<Script> script = attached ? Ref<Script>(attached) : Ref<Script>();
    if (script.is_null()) {
        return String();
    }
    // The script's name comes first, then the bare file name without its folder, and last the
    // class of script. A script stored inside another file has no file name of its own and so ends
    // at the class.
    if (script->get_name() != String()) {
        return script->get_name();
    }
    if (is_resource_file(script->get_path())) {
        return script->get_path().get_file();
    }
    return script->get_class();
}

VisualScriptNodeInstance *VisualScriptSubCall::create_instance(VisualScriptInstance *p_instance) {
    VisualScriptNodeInstanceSubCall *instance = memnew(VisualScriptNodeInstanceSubCall);
    instance->instance = p_instance;
    instance->subcall = this;
    MethodInfo info;
    // The method is looked up once, here. The step relies on this result and does not search the
    // list again.
    instance->valid = _subcall_info(&info);
    if (instance->valid) {
        instance->argcount = get_input_value_port_count();
    }
    return instance;
}

// -- Node registry entries -----------------------------------------------------------------------------

template <class T> static Ref<VisualScriptNode> _create_node(const String &p_name) {
    (void)p_name;
    // Makes a new node for each call, so two nodes created from one entry share no settings. The
    // registry hands over the entry's name, which is not needed here as the class is fixed by the
    // template.
    Ref<T> node;
    node.instance();
    return node;
}

template <Variant::Operator OP> static Ref<VisualScriptNode> _create_operator_node(const String &p_name) {
    (void)p_name;
    // The registry passes a creator nothing but the name, so the operator is built into the
    // function as a template argument. Each operator entry thus has a creator of its own and no
    // name needs to be parsed.
    Ref<VisualScriptOperator> node;
    node.instance();
    node->set_operator(OP);
    return node;
}

// The constructor entries' types and constructors, by registry name.
static Map<String, Pair<Variant::Type, MethodInfo>> constructor_map;

Ref<VisualScriptNode> create_constructor_node(const String &p_name) {
    // One function serves all the constructor entries and tells them apart by name, so the name
    // has to be the exact text under which the entry was registered. A name that is not in the map
    // is reported and gives an empty reference.
    const Map<String, Pair<Variant::Type, MethodInfo>>::Element *E = constructor_map.find(p_name);
    ERR_FAIL_COND_V(!E, Ref<VisualScriptNode>());
    Ref<VisualScriptConstructor> node;
    node.instance();
    // The type and the argument list come from the same map entry, so here the two always belong
    // together.
    node->set_constructor_type(E->get().first);
    node->set_constructor(E->get().second);
    return node;
}

template <Variant::Type T> static Ref<VisualScriptNode> _create_deconstruct_node(const String &p_name) {
    (void)p_name;
    // As with the operators, the type is fixed at compile time. Setting it also builds the list of
    // output ports, so the new node is ready to be connected.
    Ref<VisualScriptDeconstruct> node;
    node.instance();
    node->set_deconstruct_type(T);
    return node;
}

static void _register_constructor_entries(VisualScriptLanguage *p_language) {
    // Starts at 1 because type 0 is NIL, which has nothing to construct.
    for (int i = 1; i < Variant::VARIANT_MAX; i++) {
        List<MethodInfo> constructors;
        Variant::get_constructor_list(Variant::Type(i), &constructors);
        for (const List<MethodInfo>::Element *E = constructors.front(); E; E = E->next()) {
            const MethodInfo &info = E->get();
            // A constructor without arguments only gives the type's default value and would make a
            // node without inputs, so it gets no entry.
            if (info.arguments.size() == 0) {
                continue;
            }
            String arguments;
            // With a single argument the type is shown instead of the name. Constructors of one
            // type that differ only in the type of their argument could share an argument name,
            // and would then end up with the same entry name.
            if (info.arguments.size() == 1) {
                arguments = Variant::get_type_name(info.arguments[0].type);
            } else {
                // Joins the argument names with a comma and a blank: a Vector2 constructor with
                // the arguments x and y is listed as "functions/constructors/Vector2(x, y)".
                for (int j = 0; j < info.arguments.size(); j++) {
                    arguments += (j ? ", " : "") + info.arguments[j].name;
                }
            }
            const String name = "functions/constructors/" + Variant::get_type_name(Variant::Type(i)) + "(" +
                                arguments + ")";
            p_language->add_register_func(name, create_constructor_node);
            // Stored under the same text as the registry entry, which is the only link between the
            // two. An equal name appearing later would replace the earlier constructor.
            constructor_map[name] = Pair<Variant::Type, MethodInfo>(Variant::Type(i), info);
        }
    }
}

// Empties the map now instead of leaving its contents to live until the program's static objects
// are destroyed. After this call the constructor entries can no longer create nodes, since their
// lookup finds nothing.
void unregister_node_entries() {
    constructor_map.clear();
}

// Needs the language object to exist, as it holds the registry; without it the call is reported
// and nothing is registered. The names are what nodes are later created by, so changing one breaks
// whoever asks for the old name.
void register_node_entries() {
    VisualScriptLanguage *language = VisualScriptLanguage::singleton;
    ERR_FAIL_NULL(language);
    language->add_register_func("data/set_variable", _create_node<VisualScriptVariableSet>);
    language->add_register_func("data/get_variable", _create_node<VisualScriptVariableGet>);
    language->add_register_func("data/engine_singleton", _create_node<VisualScriptEngineSingleton>);
    language->add_register_func("data/scene_node", _create_node<VisualScriptSceneNode>);
    language->add_register_func("data/scene_tree", _create_node<VisualScriptSceneTree>);
    language->add_register_func("data/resource_path", _create_node<VisualScriptResourcePath>);
    language->add_register_func("data/self", _create_node<VisualScriptSelf>);
    language->add_register_func("data/comment", _create_node<VisualScriptComment>);
    language->add_register_func("data/get_local_variable", _create_node<VisualScriptLocalVar>);
    language->add_register_func("data/set_local_variable", _create_node<VisualScriptLocalVarSet>);
    language->add_register_func("data/preload", _create_node<VisualScriptPreload>);
    language->add_register_func("data/action", _create_node<VisualScriptInputAction>);
    language->add_register_func("constants/constant", _create_node<VisualScriptConstant>);
    language->add_register_func("constants/math_constant", _create_node<VisualScriptMathConstant>);
    language->add_register_func("constants/class_constant", _create_node<VisualScriptClassConstant>);
    language->add_register_func("constants/global_constant", _create_node<VisualScriptGlobalConstant>);
    language->add_register_func("constants/basic_type_constant", _create_node<VisualScriptBasicTypeConstant>);
    language->add_register_func("custom/custom_node", _create_node<VisualScriptCustomNode>);
    language->add_register_func("custom/sub_call", _create_node<VisualScriptSubCall>);
    language->add_register_func("index/get_index", _create_node<VisualScriptIndexGet>);
    language->add_register_func("index/set_index", _create_node<VisualScriptIndexSet>);

    // The last part of each name is free text, and the template argument alone decides what the
    // node computes, so the two have to be kept in step by hand.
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

    // Lists types that are made up of named members. The creator asks each type for its members
    // itself, so an entry needs nothing beyond the type.
    language->add_register_func("functions/deconstruct/Vector2", _create_deconstruct_node<Variant::VECTOR2>);
    language->add_register_func("functions/deconstruct/Vector3", _create_deconstruct_node<Variant::VECTOR3>);
    language->add_register_func("functions/deconstruct/Color", _create_deconstruct_node<Variant::COLOR>);
    language->add_register_func("functions/deconstruct/Rect2", _create_deconstruct_node<Variant::RECT2>);
    language->add_register_func("functions/deconstruct/Transform2D", _create_deconstruct_node<Variant::TRANSFORM2D>);
    language->add_register_func("functions/deconstruct/Plane", _create_deconstruct_node<Variant::PLANE>);
    language->add_register_func("functions/deconstruct/Quat", _create_deconstruct_node<Variant::QUAT>);
    language->add_register_func("functions/deconstruct/AABB", _create_deconstruct_node<Variant::AABB>);
    language->add_register_func("functions/deconstruct/Basis", _create_deconstruct_node<Variant::BASIS>);
    language->add_register_func("functions/deconstruct/Transform", _create_deconstruct_node<Variant::TRANSFORM>);
    language->add_register_func("functions/compose_array", _create_node<VisualScriptComposeArray>);
    // Comes from a loop and not from a list, because the constructors are asked of the engine at
    // run time; it also fills the map that their creator depends on.
    _register_constructor_entries(language);
}
