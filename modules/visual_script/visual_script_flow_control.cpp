/*
 * Implements the control-flow nodes of a visual script, each as an editable node class paired with
 * a small runtime object. The node side describes ports, captions and properties, and its setters
 * call ports_changed_notify() once a change is stored. create_instance() builds the runtime object
 * from the settings as they stand. At run time step() returns the index of the output port to
 * follow, combined with flag bits for coming back or for leaving the function. Progress across
 * re-entries is read from the start mode or kept in working memory, never in the runtime object.
 * The factories registered at the end need the language singleton to exist first.
 */
#include "modules/visual_script/visual_script_flow_control.h"

#include "core/io/resource_loader.h"
#include "core/object/class_db.h"
#include "core/string/translation.h"
#include "modules/visual_script/visual_script_nodes.h"

// Sections: Return, Condition, While, Iterator, Sequence, Switch, Type cast, node registry entries. Each node's runtime object sits
// beside it; it copies the settings it needs when made, so later edits reach only new instances.

// -- Return --------------------------------------------------------------------------------------------

namespace {

class VisualScriptNodeInstanceReturn : public VisualScriptNodeInstance {
public:
    VisualScriptReturn *node = nullptr;
    VisualScriptInstance *instance = nullptr;
    // Must agree with the node's port count: step() reads p_inputs[0] when this is true, and the
    // node has that input only while its own with_value is set.
    bool with_value = false;

    // Slot 0 holds the value the interpreter returns on STEP_EXIT_FUNCTION_BIT.
    int get_working_memory_size() const override { return 1; }

    int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
             Variant::CallError &r_error, String &r_error_str) override {
        (void)p_outputs, (void)p_start_mode, (void)r_error, (void)r_error_str;
        // Both paths write slot 0, so a return without a value leaves nil there instead of
        // whatever the slot held before. The input may be read only inside this branch, because
        // without a value the node has no input port.
        if (with_value) {
            *p_working_mem = *p_inputs[0];
            return STEP_EXIT_FUNCTION_BIT;
        }
        *p_working_mem = Variant();
        return 0;
    }
};

} // namespace

PropertyInfo VisualScriptReturn::get_input_value_port_info(int p_idx) const {
    (void)p_idx;
    return PropertyInfo(type, "result");
}

String VisualScriptReturn::get_caption() const {
    return RTR("Return");
}

// The caller gets a raw memnew object; nothing in this function keeps or frees it. The declared
// return type is not handed over, since step() passes the value on unconverted.
VisualScriptNodeInstance *VisualScriptReturn::create_instance(VisualScriptInstance *p_instance) {
    VisualScriptNodeInstanceReturn *instance = memnew(VisualScriptNodeInstanceReturn);
    instance->node = this;
    instance->instance = p_instance;
    instance->with_value = with_value;
    return instance;
}

void VisualScriptReturn::set_return_type(Variant::Type p_type) {
    // The type comes from files and scripts too: only a Variant type types the "result" port.
    ERR_FAIL_INDEX(p_type, Variant::VARIANT_MAX);
    // Setting the same type again stops here, so listeners are not told of a change that did not
    // happen.
    if (type == p_type) {
        return;
    }
    // Stored before the notification, so a listener that reads the port info in response sees the
    // new type.
    type = p_type;
    ports_changed_notify();
}

// Switching this adds or removes the "result" input: the value port count goes between 0 and 1.
void VisualScriptReturn::set_enable_return_value(bool p_enable) {
    if (with_value == p_enable) {
        return;
    }
    with_value = p_enable;
    ports_changed_notify();
}

// Both properties are routed through the bound setters, so a value set by property name meets the
// same range check and port notification as a direct call.
void VisualScriptReturn::_bind_methods() {
    ClassDB::bind_method("set_return_type", &VisualScriptReturn::set_return_type);
    ClassDB::bind_method("get_return_type", &VisualScriptReturn::get_return_type);
    ClassDB::bind_method("set_enable_return_value", &VisualScriptReturn::set_enable_return_value);
    ClassDB::bind_method("is_return_value_enabled", &VisualScriptReturn::is_return_value_enabled);

    const StringName node = "VisualScriptReturn";
    ClassDB::add_property(node, PropertyInfo(Variant::BOOL, "return_enabled"), "set_enable_return_value",
                          "is_return_value_enabled");
    ClassDB::add_property(node,
                          PropertyInfo(Variant::INT, "return_type", PROPERTY_HINT_ENUM, visual_script_type_list_hint()),
                          "set_return_type", "get_return_type");
}

// -- Condition -----------------------------------------------------------------------------------------

namespace {

// Takes two steps per run. With a true "cond" the first returns port 0 with the push bit; when
// that branch has ended, the second returns port 2 without it, and the node is finished.
class VisualScriptNodeInstanceCondition : public VisualScriptNodeInstance {
public:
    VisualScriptCondition *node = nullptr;
    VisualScriptInstance *instance = nullptr;

    int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
             Variant::CallError &r_error, String &r_error_str) override {
        (void)p_outputs, (void)p_working_mem, (void)r_error, (void)r_error_str;
        // Has to come before the test of "cond": without it the re-entry would choose a branch
        // again, and the node would loop instead of reaching "done".
        if (p_start_mode == START_MODE_CONTINUE_SEQUENCE) {
            return 2; // the chosen branch has run: "done"
        }
        // Truth is decided by is_zero(), so a number works as well as a bool: 5 takes port 0 and 0
        // takes port 1.
        return (p_inputs[0]->is_zero() ? 1 : 0) | STEP_PUSH_STACK_BIT;
    }
};

} // namespace

// The port numbers must stay in line with those returned by the runtime step(): 0 and 1 for the
// branches, 2 after them.
String VisualScriptCondition::get_output_sequence_port_text(int p_port) const {
    switch (p_port) {
        case 0:
            return "true";
        case 1:
            return "false";
        case 2:
            return "done";
        default:
            return String();
    }
}

PropertyInfo VisualScriptCondition::get_input_value_port_info(int p_idx) const {
    (void)p_idx;
    return PropertyInfo(Variant::BOOL, "cond");
}

String VisualScriptCondition::get_caption() const {
    return RTR("Condition");
}

String VisualScriptCondition::get_text() const {
    return RTR("if (cond) is:");
}

VisualScriptNodeInstance *VisualScriptCondition::create_instance(VisualScriptInstance *p_instance) {
    VisualScriptNodeInstanceCondition *instance = memnew(VisualScriptNodeInstanceCondition);
    instance->node = this;
    instance->instance = p_instance;
    return instance;
}

// -- While ---------------------------------------------------------------------------------------------

namespace {

// Needs no working memory, because the input alone decides each pass. A condition that reads true,
// true, false gives port 0 with the push bit twice, then port 1. No pass limit is applied here.
class VisualScriptNodeInstanceWhile : public VisualScriptNodeInstance {
public:
    VisualScriptWhile *node = nullptr;
    VisualScriptInstance *instance = nullptr;

    // Every start mode alike: each re-entry after a pass reads the condition again.
    int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
             Variant::CallError &r_error, String &r_error_str) override {
        (void)p_outputs, (void)p_start_mode, (void)p_working_mem, (void)r_error, (void)r_error_str;
        // Leaves without the push bit, so the node is not stepped again after "exit". A condition
        // false at the start comes here at once and "repeat" never runs.
        if (p_inputs[0]->is_zero()) {
            return 1;
        }
        return 0 | STEP_PUSH_STACK_BIT;
    }
};

} // namespace

String VisualScriptWhile::get_output_sequence_port_text(int p_port) const {
    switch (p_port) {
        case 0:
            return "repeat";
        case 1:
            return "exit";
        default:
            return String();
    }
}

PropertyInfo VisualScriptWhile::get_input_value_port_info(int p_idx) const {
    (void)p_idx;
    return PropertyInfo(Variant::BOOL, "cond");
}

String VisualScriptWhile::get_caption() const {
    return RTR("While");
}

String VisualScriptWhile::get_text() const {
    return RTR("while (cond):");
}

VisualScriptNodeInstance *VisualScriptWhile::create_instance(VisualScriptInstance *p_instance) {
    VisualScriptNodeInstanceWhile *instance = memnew(VisualScriptNodeInstanceWhile);
    instance->node = this;
    instance->instance = p_instance;
    return instance;
}

// -- Iterator ------------------------------------------------------------------------------------------

namespace {

// Walks a container one element per step. For an array [10, 20] the first step outputs 10 and runs
// "each", the second outputs 20 and runs it again, and the third finds nothing more and leaves by
// "exit".
class VisualScriptNodeInstanceIterator : public VisualScriptNodeInstance {
public:
    VisualScriptIterator *node = nullptr;
    VisualScriptInstance *instance = nullptr;

    // Slot 0: the container being walked; slot 1: the iterator state.
    int get_working_memory_size() const override { return 2; }

    int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
             Variant::CallError &r_error, String &r_error_str) override {
        // The two flags answer different questions: valid says whether the value can be iterated
        // at all, has_element whether there is an element to hand out. An empty array is valid but
        // has no element.
        bool valid = false;
        bool has_element = false;
        // Only a fresh entry reads the container from the input. Later passes walk the value
        // stored in slot 0, so the input being given another value during the loop does not switch
        // containers halfway.
        if (p_start_mode == START_MODE_BEGIN_SEQUENCE) {
            p_working_mem[0] = *p_inputs[0];
            has_element = p_inputs[0]->iter_init(p_working_mem[1], valid);
            if (!valid) {
                r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
                r_error_str = RTR("Input type not iterable:") + " " + Variant::get_type_name(p_inputs[0]->get_type());
                return 0;
            }
        } else {
            // A count, the commonest loop, goes on without the general iteration.
            int result = 0;
            // True means the helper has dealt with this pass completely, including the output and
            // the port to take, so its result is returned as it is. On false the general path
            // below advances the iterator.
            if (count_next_step(p_working_mem, p_outputs, result)) {
                return result;
            }
            // Advances the state in slot 1 against the stored container, so the two slots must be
            // kept as a pair.
            has_element = p_working_mem[0].iter_next(p_working_mem[1], valid);
            if (!valid) {
                r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
                r_error_str =
                    RTR("Iterator became invalid:") + " " + Variant::get_type_name(p_inputs[0]->get_type());
                return 0;
            }
        }
        // Reached from both entry paths. An empty container therefore exits on the first step, and
        // after a full walk "elem" is left untouched by this last step.
        if (!has_element) {
            return 1; // "exit"
        }
        *p_outputs[0] = p_working_mem[0].iter_get(p_working_mem[1], valid);
        // Fetching can fail even after a successful advance, so it is checked before the push bit
        // is returned; otherwise the loop body would run with an element that was never obtained.
        if (!valid) {
            r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
            r_error_str = RTR("Iterator became invalid");
            return 0;
        }
        return 0 | STEP_PUSH_STACK_BIT; // "each", then back here for the next element
    }
};

} // namespace

String VisualScriptIterator::get_output_sequence_port_text(int p_port) const {
    switch (p_port) {
        case 0:
            return "each";
        case 1:
            return "exit";
        default:
            return String();
    }
}

PropertyInfo VisualScriptIterator::get_input_value_port_info(int p_idx) const {
    (void)p_idx;
    return PropertyInfo(Variant::NIL, "input");
}

PropertyInfo VisualScriptIterator::get_output_value_port_info(int p_idx) const {
    (void)p_idx;
    return PropertyInfo(Variant::NIL, "elem");
}

String VisualScriptIterator::get_caption() const {
    return RTR("Iterator");
}

String VisualScriptIterator::get_text() const {
    return RTR("for (elem) in (input):");
}

VisualScriptNodeInstance *VisualScriptIterator::create_instance(VisualScriptInstance *p_instance) {
    VisualScriptNodeInstanceIterator *instance = memnew(VisualScriptNodeInstanceIterator);
    // Of the runtime objects made in this file, this is the only one given a quick_step tag; the
    // others keep the base class default.
    instance->quick_step = VisualScriptNodeInstance::QUICK_STEP_ITERATOR;
    instance->node = this;
    instance->instance = p_instance;
    return instance;
}

// -- Sequence ------------------------------------------------------------------------------------------

namespace {

// Runs its outputs in turn by storing the next index before each return. With steps = 3 the
// results are 0 with the push bit, 1 with the push bit, then plain 2.
class VisualScriptNodeInstanceSequence : public VisualScriptNodeInstance {
public:
    VisualScriptSequence *node = nullptr;
    VisualScriptInstance *instance = nullptr;
    // Must be at least 1, which set_steps() ensures on the node: step() ends on equality with
    // current + 1, and that sum starts at 1, so a count of 0 would never match.
    int steps = 1;

    // Slot 0: the index of the next output to run.
    int get_working_memory_size() const override { return 1; }

    int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
             Variant::CallError &r_error, String &r_error_str) override {
        (void)p_inputs, (void)r_error, (void)r_error_str;
        // Without this reset, entering the node a second time, for example from a loop body, would
        // start at the index left by the previous run, which is its last output.
        if (p_start_mode == START_MODE_BEGIN_SEQUENCE) {
            p_working_mem[0] = 0;
        }
        const int current = p_working_mem[0];
        *p_outputs[0] = current;
        // With a single step this holds on the first entry, so the node passes straight through
        // port 0 and is not stepped again.
        if (current + 1 == steps) {
            return current; // the last output runs without coming back
        }
        p_working_mem[0] = current + 1;
        return current | STEP_PUSH_STACK_BIT;
    }
};

} // namespace

// "current" counts from 0 while the port labels count from 1: during the output labelled "1" it
// reads 0.
PropertyInfo VisualScriptSequence::get_output_value_port_info(int p_idx) const {
    (void)p_idx;
    return PropertyInfo(Variant::INT, "current");
}

String VisualScriptSequence::get_caption() const {
    return RTR("Sequence");
}

String VisualScriptSequence::get_text() const {
    return RTR("in order:");
}

VisualScriptNodeInstance *VisualScriptSequence::create_instance(VisualScriptInstance *p_instance) {
    VisualScriptNodeInstanceSequence *instance = memnew(VisualScriptNodeInstanceSequence);
    instance->node = this;
    instance->instance = p_instance;
    instance->steps = steps;
    return instance;
}

// The upper bound matters to step() as well, which merges the port index with flag bits in one
// int; an unlimited index could run into those bits.
void VisualScriptSequence::set_steps(int p_steps) {
    ERR_FAIL_COND(p_steps < 1);
    ERR_FAIL_COND(p_steps > VISUAL_SCRIPT_MAX_SEQUENCE_PORTS);
    if (steps == p_steps) {
        return;
    }
    steps = p_steps;
    ports_changed_notify();
}

void VisualScriptSequence::_bind_methods() {
    ClassDB::bind_method("set_steps", &VisualScriptSequence::set_steps);
    ClassDB::bind_method("get_steps", &VisualScriptSequence::get_steps);
    // The range hint only guides an editor. The limits that hold for values set from scripts or
    // files are the checks in set_steps().
    ClassDB::add_property("VisualScriptSequence", PropertyInfo(Variant::INT, "steps", PROPERTY_HINT_RANGE, "1,64,1"),
                          "set_steps", "get_steps");
}

// -- Switch --------------------------------------------------------------------------------------------

namespace {

// Compares the cases in order and takes the first match. With case values 1, 2, 2 and input 2 it
// returns port 1 with the push bit, then port 3 on re-entry; the second 2 is never reached.
class VisualScriptNodeInstanceSwitch : public VisualScriptNodeInstance {
public:
    VisualScriptInstance *instance = nullptr;
    // Serves as three things at once: the number of cases, the index of the "input" value port,
    // and the index of the "done" sequence port. A change to the port layout must keep these
    // together.
    int case_count = 0;

    // Inputs 0 .. case_count-1 are the case values, input case_count the value switched on.
    int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
             Variant::CallError &r_error, String &r_error_str) override {
        (void)p_outputs, (void)p_working_mem, (void)r_error, (void)r_error_str;
        // Checked before any comparison, otherwise the returning flow would match the same case
        // again and repeat it without end.
        if (p_start_mode == START_MODE_CONTINUE_SEQUENCE) {
            return case_count; // the matched case has run: "done"
        }
        const Variant &input = *p_inputs[case_count];
        for (int i = 0; i < case_count; i++) {
            // Values of different types never match: an int case does not take a float input.
            if (p_inputs[i]->get_type() != input.get_type()) {
                continue;
            }
            Variant equal;
            bool valid = false;
            Variant::evaluate(Variant::OP_EQUAL, *p_inputs[i], input, equal, valid);
            if (!equal.is_zero()) {
                return i | STEP_PUSH_STACK_BIT;
            }
        }
        // No case matched, so the flow goes directly to "done", the same port that follows a
        // matched case.
        return case_count;
    }
};

} // namespace

// Returning true means the name belongs to this node, even if the count was refused; unknown names
// return false. "case_count" has to be set before any "case/N", because the index is checked
// against the current number of cases.
bool VisualScriptSwitch::_set(const StringName &p_name, const Variant &p_value) {
    if (p_name == "case_count") {
        // A negative count is refused (and reported) by the resize; listeners hear of it all the same.
        const int64_t new_count = p_value;
        // The cases and "input" are value ports.
        ERR_FAIL_COND_V(new_count >= VISUAL_SCRIPT_MAX_VALUE_PORTS, true);
        // Remembered before the resize, so that the loop below touches only the added entries and
        // existing case types survive.
        const int old_count = case_values.size();
        // The clamp to -1 comes before narrowing to int. Without it -4294967291 would lose its
        // upper bits and become 5, a count that looks valid.
        if (case_values.resize(int(MAX(new_count, int64_t(-1)))) == OK) {
            // Growing from 2 to 4 sets entries 2 and 3 to NIL; when shrinking, the loop body does
            // not run.
            for (int i = old_count; i < case_values.size(); i++) {
                case_values.write[i] = Variant::NIL;
            }
        }
        ports_changed_notify();
        return true;
    }
    const String name = p_name;
    if (name.begins_with("case/")) {
        // The part after the slash is the index: "case/3" gives 3, which is accepted only if at
        // least four cases exist.
        const int idx = name.get_slice("/", 1).to_int();
        ERR_FAIL_INDEX_V(idx, case_values.size(), false);
        // Each case types an input port: only a Variant type does.
        const int type = p_value;
        ERR_FAIL_INDEX_V(type, int(Variant::VARIANT_MAX), false);
        case_values.write[idx] = Variant::Type(type);
        ports_changed_notify();
        return true;
    }
    return false;
}

// Mirrors _set(): the same names are understood and the type is handed out as a plain int, so a
// value read here can be written back there.
bool VisualScriptSwitch::_get(const StringName &p_name, Variant &r_ret) const {
    if (p_name == "case_count") {
        r_ret = case_values.size();
        return true;
    }
    const String name = p_name;
    if (name.begins_with("case/")) {
        const int idx = name.get_slice("/", 1).to_int();
        ERR_FAIL_INDEX_V(idx, case_values.size(), false);
        r_ret = int(case_values[idx]);
        return true;
    }
    return false;
}

// Built from the current count, so two cases give "case_count", "case/0", "case/1". The count is
// listed first, which suits _set(): restoring in this order creates the cases before their types
// are assigned.
void VisualScriptSwitch::_get_property_list(List<PropertyInfo> *p_list) const {
    p_list->push_back(PropertyInfo(Variant::INT, "case_count", PROPERTY_HINT_RANGE, "0,128"));
    const String types = visual_script_type_list_hint();
    for (int i = 0; i < case_values.size(); i++) {
        p_list->push_back(PropertyInfo(Variant::INT, "case/" + itos(i), PROPERTY_HINT_ENUM, types));
    }
}

// Case i uses index i for both its value input and its sequence output, and only the port after
// the last case gets a text.
String VisualScriptSwitch::get_output_sequence_port_text(int p_port) const {
    if (p_port == case_values.size()) {
        return "done";
    }
    return String();
}

// Indexes beyond the cases are described as "input", which is the port just after the last case;
// its NIL type goes with accepting a value to be compared with cases of different types.
PropertyInfo VisualScriptSwitch::get_input_value_port_info(int p_idx) const {
    if (p_idx >= 0 && p_idx < case_values.size()) {
        return PropertyInfo(case_values[p_idx], " =");
    }
    return PropertyInfo(Variant::NIL, "input");
}

String VisualScriptSwitch::get_caption() const {
    return RTR("Switch");
}

String VisualScriptSwitch::get_text() const {
    return RTR("'input' is:");
}

VisualScriptNodeInstance *VisualScriptSwitch::create_instance(VisualScriptInstance *p_instance) {
    VisualScriptNodeInstanceSwitch *instance = memnew(VisualScriptNodeInstanceSwitch);
    instance->instance = p_instance;
    instance->case_count = case_values.size();
    return instance;
}

// -- Type cast -----------------------------------------------------------------------------------------

namespace {

// Answers with port 0 for a match and port 1 for no match. An empty script path selects the class
// test; otherwise the object's script and its bases are searched for the given script.
class VisualScriptNodeInstanceTypeCast : public VisualScriptNodeInstance {
public:
    static constexpr int MAX_BASE_SCRIPT_DEPTH = 1024;
    StringName base_type;
    String script;

    int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
             Variant::CallError &r_error, String &r_error_str) override {
        (void)p_start_mode, (void)p_working_mem;
        Object *object = *p_inputs[0];
        *p_outputs[0] = Variant();
        // A null instance is reported as an error and not treated as "no". The output was set to
        // nil beforehand, so only the two matching paths leave an object on it.
        if (!object) {
            r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
            r_error_str = "Instance is null";
            return 0;
        }
        if (script.empty()) {
            if (ClassDB::is_parent_class(object->get_class_name(), base_type)) {
                *p_outputs[0] = *p_inputs[0];
                return 0;
            }
            return 1;
        }
        // An object without a script cannot match any script, so this is an ordinary "no" without
        // an error.
        Script *object_script = Object::cast_to<Script>(object->get_script().operator Object *());
        if (!object_script) {
            return 1;
        }
        // A script nobody has loaded cannot be the object's script.
        if (!ResourceCache::has(script)) {
            return 1;
        }
        // The reference must live until the walk is over: cast_script is a raw pointer into it and
        // does not keep the script alive itself.
        const Ref<Resource> cached = ResourceCache::lookup(script);
        Script *cast_script = Object::cast_to<Script>(cached.ptr());
        // Unlike a path that is not loaded, a cached resource of another kind points to a wrong
        // setting on the node, so it is reported as an error.
        if (!cast_script) {
            r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
            r_error_str = "Script path is not a script: " + script;
            return 1;
        }
        // The chain is bounded: a script whose bases loop back is not followed for ever.
        Ref<Script> walk = Ref<Script>(object_script);
        // Starts with the object's own script and moves towards its bases. If C extends B and B
        // extends A, a test for A matches at depth 2; a chain that runs out ends the loop and
        // gives "no".
        for (int depth = 0; walk.is_valid(); depth++) {
            // Tested before the comparison, so depths 0 to 1023 are compared, 1024 scripts in all.
            // A chain of exactly that length still ends normally, because walk is then no longer
            // valid.
            if (depth == MAX_BASE_SCRIPT_DEPTH) {
                r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
                r_error_str = "The base scripts of the object's script nest deeper than " +
                              itos(MAX_BASE_SCRIPT_DEPTH) + " or loop back.";
                return 1;
            }
            // Compares identity, not paths: the object's chain must contain the very script object
            // that the cache holds for the path.
            if (walk.ptr() == cast_script) {
                *p_outputs[0] = *p_inputs[0];
                return 0;
            }
            walk = walk->get_base_script();
        }
        return 1;
    }
};

} // namespace

String VisualScriptTypeCast::get_output_sequence_port_text(int p_port) const {
    return p_port == 0 ? "yes" : "no";
}

PropertyInfo VisualScriptTypeCast::get_input_value_port_info(int p_idx) const {
    (void)p_idx;
    return PropertyInfo(Variant::OBJECT, "instance");
}

// Carries base_type even when a script is set; the script reaches type inference through
// infer_output_type() instead.
PropertyInfo VisualScriptTypeCast::get_output_value_port_info(int p_idx) const {
    (void)p_idx;
    return PropertyInfo(Variant::OBJECT, "", PropertyHint(26), base_type);
}

String VisualScriptTypeCast::get_caption() const {
    return RTR("Type Cast");
}

// Follows the same precedence as step(): a script path hides the class name. Only the file name is
// shown, without its folders.
String VisualScriptTypeCast::get_text() const {
    if (script.empty()) {
        return vformat(RTR("Is %s?"), base_type);
    }
    return vformat(RTR("Is %s?"), script.get_file());
}

// Loads the script if necessary, whereas step() only looks in the cache. If the load yields no
// script, the guess remains a plain OBJECT; base_type is not part of the guess in either case.
VisualScriptNode::GuessedType VisualScriptTypeCast::infer_output_type(const GuessedType *p_inputs,
                                                                      int p_output) const {
    (void)p_inputs, (void)p_output;
    GuessedType guess;
    guess.type = Variant::OBJECT;
    if (!script.empty()) {
        const Ref<Resource> resource = ResourceLoader::load(script);
        Script *loaded = Object::cast_to<Script>(resource.ptr());
        if (loaded) {
            guess.script = Ref<Script>(loaded);
        }
    }
    return guess;
}

// The owning script instance is not passed on, because the test needs nothing but the two copied
// settings and the input object.
VisualScriptNodeInstance *VisualScriptTypeCast::create_instance(VisualScriptInstance *p_instance) {
    (void)p_instance;
    VisualScriptNodeInstanceTypeCast *instance = memnew(VisualScriptNodeInstanceTypeCast);
    instance->base_type = base_type;
    instance->script = script;
    return instance;
}

void VisualScriptTypeCast::set_base_type(const StringName &p_type) {
    if (base_type == p_type) {
        return;
    }
    base_type = p_type;
    ports_changed_notify();
}

// The path is stored without being checked; whether it leads to a script shows when step() runs.
// An empty path brings back the class test.
void VisualScriptTypeCast::set_base_script(const String &p_path) {
    if (script == p_path) {
        return;
    }
    script = p_path;
    ports_changed_notify();
}

void VisualScriptTypeCast::_bind_methods() {
    ClassDB::bind_method("set_base_type", &VisualScriptTypeCast::set_base_type);
    ClassDB::bind_method("get_base_type", &VisualScriptTypeCast::get_base_type);
    ClassDB::bind_method("set_base_script", &VisualScriptTypeCast::set_base_script);
    ClassDB::bind_method("get_base_script", &VisualScriptTypeCast::get_base_script);

    // Builds the file filter from the script extensions known at the moment of binding; extensions
    // added later do not appear in it. Two extensions "a" and "b" become "*.a,*.b".
    List<String> extensions;
    ResourceLoader::get_recognized_extensions_for_type("Script", &extensions);
    String list;
    for (const List<String>::Element *E = extensions.front(); E; E = E->next()) {
        list += (list.empty() ? "*." : ",*.") + E->get();
    }
    const StringName self = get_class_static();
    ClassDB::add_property(self, PropertyInfo(Variant::STRING, "base_type", PropertyHint(26), "Object"),
                          "set_base_type", "get_base_type");
    ClassDB::add_property(self, PropertyInfo(Variant::STRING, "base_script", PROPERTY_HINT_FILE, list),
                          "set_base_script", "get_base_script");
}

// -- Node registry entries -----------------------------------------------------------------------------

template <class T> static Ref<VisualScriptNode> _create_node(const String &p_name) {
    (void)p_name;
    // Created as the concrete type and converted to the base reference on return, which lets one
    // template serve every node that needs no setup.
    Ref<T> node;
    node.instance();
    return node;
}

// The factory signature takes nothing but a name, so the choice is made at compile time: each
// value of the flag yields a separate function, and both create the same node class.
template <bool WITH_VALUE> static Ref<VisualScriptNode> _create_return_node(const String &p_name) {
    (void)p_name;
    Ref<VisualScriptReturn> node;
    node.instance();
    // A new node starts with the value disabled, so for false the setter returns early and only
    // true changes anything.
    node->set_enable_return_value(WITH_VALUE);
    return node;
}

// Without a language object this reports an error and adds no entries, so it has to be called
// after the singleton has been set up.
void register_flow_control_node_entries() {
    VisualScriptLanguage *language = VisualScriptLanguage::singleton;
    ERR_FAIL_NULL(language);
    language->add_register_func("flow_control/return", _create_return_node<false>);
    language->add_register_func("flow_control/return_with_value", _create_return_node<true>);
    language->add_register_func("flow_control/condition", _create_node<VisualScriptCondition>);
    language->add_register_func("flow_control/while", _create_node<VisualScriptWhile>);
    language->add_register_func("flow_control/iterator", _create_node<VisualScriptIterator>);
    language->add_register_func("flow_control/sequence", _create_node<VisualScriptSequence>);
    language->add_register_func("flow_control/switch", _create_node<VisualScriptSwitch>);
    language->add_register_func("flow_control/type_cast", _create_node<VisualScriptTypeCast>);
}
