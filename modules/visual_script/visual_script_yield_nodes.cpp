/*
 * Suspends a visual-script function until a frame, a timer or a signal lets it go on, and
 * describes the two graph nodes that do so to the editor. The setters store settings and announce
 * each change, while the signal node works out its ports, text and list of choices from the class
 * database whenever it is asked. create_instance copies a node's settings into a runtime object,
 * whose step connects a new function state to the awaited signal, parks it in slot 0 and yields.
 * When the signal arrives, step runs again in resume mode and returns 0. Registration at the end
 * needs the language singleton to exist already.
 */
#include "modules/visual_script/visual_script_yield_nodes.h"

#include <cmath>

#include "core/object/class_db.h"
#include "core/os/os.h"
#include "core/string/translation.h"
#include "scene/main/node.h"
#include "scene/main/scene_tree.h"

// Sections:
//   VisualScriptYield        frame, physics frame, timer and yield-to-caller waits
//   VisualScriptYieldSignal  waits for a signal of self, a node by path or an input object
//   Runtime objects          their steps
//   Registration             the node factories

// Property hints the editor reads as "the hint text names a class" and "a path from the edited
// node"; the engine itself passes them through.
static const PropertyHint HINT_TYPE_STRING = PropertyHint(26);
static const PropertyHint HINT_NODE_PATH_FROM_EDITED = PropertyHint(27);

// -- VisualScriptYield ----------------------------------------------------------------------------

String VisualScriptYield::get_caption() const {
    // An integer outside the enum is captioned as a wait too, since only YIELD_TO_CALLER is
    // singled out.
    return yield_mode == YIELD_TO_CALLER ? RTR("Yield") : RTR("Wait");
}

String VisualScriptYield::get_text() const {
    switch (yield_mode) {
        case YIELD_TO_CALLER:
            return String();
        case YIELD_FRAME:
            return RTR("Next Frame");
        case YIELD_PHYSICS_FRAME:
            return RTR("Next Physics Frame");
        case YIELD_WAIT:
            return vformat(RTR("%s sec(s)"), String::num(wait_time));
    }
    // The switch has no default, so a stored integer outside the enum ends up here with an empty
    // text.
    return String();
}

void VisualScriptYield::set_yield_mode(YieldMode p_mode) {
    if (yield_mode == p_mode) {
        return;
    }
    yield_mode = p_mode;
    // Port counts are constants for this node; what a listener has to read again is the caption
    // and text, both of which depend on the mode.
    ports_changed_notify();
}

void VisualScriptYield::set_wait_time(float p_time) {
    // NaN equals nothing, itself included: storing one always notifies.
    if (wait_time == p_time) {
        return;
    }
    wait_time = p_time;
    ports_changed_notify();
}

// Because the time is not stored in the other modes, it does not survive a save there: with 5
// seconds set and the mode then changed to YIELD_FRAME, a reloaded node is back at the default of
// 1.0.
void VisualScriptYield::_validate_property(PropertyInfo &r_property) const {
    if (r_property.name == "wait_time" && yield_mode != YIELD_WAIT) {
        r_property.usage = 0; // neither shown nor stored
    }
}

void VisualScriptYield::_bind_methods() {
    // The properties below name these accessors as strings, so renaming one means changing it in
    // both places.
    ClassDB::bind_method("set_yield_mode", &VisualScriptYield::set_yield_mode);
    ClassDB::bind_method("get_yield_mode", &VisualScriptYield::get_yield_mode);
    ClassDB::bind_method("set_wait_time", &VisualScriptYield::set_wait_time);
    ClassDB::bind_method("get_wait_time", &VisualScriptYield::get_wait_time);

    const StringName yield = "VisualScriptYield";
    // Three labels for four modes: the mode is stored, never edited.
    ClassDB::add_property(yield,
                          PropertyInfo(Variant::INT, "mode", PROPERTY_HINT_ENUM, "Frame,Physics Frame,Time",
                                       PROPERTY_USAGE_NOEDITOR),
                          "set_yield_mode", "get_yield_mode");
    ClassDB::add_property(yield, PropertyInfo(Variant::REAL, "wait_time"), "set_wait_time", "get_wait_time");

    // YIELD_TO_CALLER gets no name here, but scripts can still pass it to set_yield_mode as the
    // integer 0.
    ClassDB::bind_integer_constant(yield, StringName(), "YIELD_FRAME", YIELD_FRAME);
    ClassDB::bind_integer_constant(yield, StringName(), "YIELD_PHYSICS_FRAME", YIELD_PHYSICS_FRAME);
    ClassDB::bind_integer_constant(yield, StringName(), "YIELD_WAIT", YIELD_WAIT);
}

// -- VisualScriptYieldSignal ----------------------------------------------------------------------

StringName VisualScriptYieldSignal::_resolve_base_type() const {
    // Port count, port info, node text and the list of signals all ask here, which keeps them in
    // agreement about one class. A node that is not yet in a script falls through to base_type
    // even in this mode.
    if (call_mode == CALL_MODE_SELF) {
        Ref<VisualScript> script = get_visual_script();
        if (script.is_valid()) {
            return script->get_instance_base_type();
        }
    }
    return base_type;
}

int VisualScriptYieldSignal::get_output_value_port_count() const {
    MethodInfo sr;
    // A failed lookup is normal while the node is half configured, for example before a signal is
    // chosen, so it gives no ports instead of an error. A signal with two arguments gives 2, and
    // get_output_value_port_info then accepts indexes 0 and 1.
    if (!ClassDB::get_signal(_resolve_base_type(), signal, &sr)) {
        return 0;
    }
    return sr.arguments.size();
}

PropertyInfo VisualScriptYieldSignal::get_input_value_port_info(int p_idx) const {
    (void)p_idx; // every index answers alike
    // The port is declared as a plain object: base_type only serves the signal lookup and does not
    // restrict what may be connected.
    if (call_mode == CALL_MODE_INSTANCE) {
        return PropertyInfo(Variant::OBJECT, "instance");
    }
    return PropertyInfo();
}

PropertyInfo VisualScriptYieldSignal::get_output_value_port_info(int p_idx) const {
    MethodInfo sr;
    if (!ClassDB::get_signal(_resolve_base_type(), signal, &sr)) {
        return PropertyInfo();
    }
    // An unknown signal has already returned quietly above, so an error here means that the caller
    // went past the count reported for a signal that does exist.
    ERR_FAIL_INDEX_V(p_idx, sr.arguments.size(), PropertyInfo());
    return sr.arguments[p_idx];
}

String VisualScriptYieldSignal::get_caption() const {
    switch (call_mode) {
        case CALL_MODE_SELF:
            return RTR("WaitSignal");
        case CALL_MODE_NODE_PATH:
            return RTR("WaitNodeSignal");
        case CALL_MODE_INSTANCE:
            return RTR("WaitInstanceSignal");
    }
    // Reached only when call_mode holds an integer outside the enum.
    return String();
}

String VisualScriptYieldSignal::get_text() const {
    // In this mode the class is left out, as it is the script's own. For a signal "pressed" the
    // text is "  pressed()", and with base type "Button" in another mode it is "
    // Button.pressed()".
    if (call_mode == CALL_MODE_SELF) {
        return "  " + String(signal) + "()";
    }
    return "  " + String(_resolve_base_type()) + "." + String(signal) + "()";
}

void VisualScriptYieldSignal::set_base_type(const StringName &p_type) {
    if (base_type == p_type) {
        return;
    }
    // The outputs are looked up on this class, so the same signal name can have other arguments,
    // or none, after the change.
    base_type = p_type;
    ports_changed_notify();
}

void VisualScriptYieldSignal::set_signal(const StringName &p_signal) {
    if (signal == p_signal) {
        return;
    }
    // The name is stored without checking that the class has such a signal. No setter here looks
    // at another setting, so a loader may apply the properties in any order.
    signal = p_signal;
    ports_changed_notify();
}

void VisualScriptYieldSignal::set_call_mode(CallMode p_mode) {
    if (call_mode == p_mode) {
        return;
    }
    // Entering or leaving CALL_MODE_INSTANCE adds or removes the input port, and entering or
    // leaving CALL_MODE_SELF can change the class from which the outputs are taken.
    call_mode = p_mode;
    ports_changed_notify();
}

void VisualScriptYieldSignal::set_base_path(const NodePath &p_path) {
    if (base_path == p_path) {
        return;
    }
    // Runtime objects hold their own copy of the path, so one that already exists goes on using
    // the path it was created with.
    base_path = p_path;
    ports_changed_notify();
}

void VisualScriptYieldSignal::_validate_property(PropertyInfo &r_property) const {
    if (r_property.name == "base_type") {
        if (call_mode != CALL_MODE_INSTANCE) {
            // CALL_MODE_NODE_PATH still looks up the signal's arguments by base_type. If it were
            // not stored, a reloaded node would search on "Object" and could lose its outputs.
            r_property.usage = PROPERTY_USAGE_NOEDITOR; // still stored
        }
        return;
    }
    if (r_property.name == "node_path") {
        if (call_mode != CALL_MODE_NODE_PATH) {
            // Outside CALL_MODE_NODE_PATH the path is neither shown nor saved, so it is gone after
            // a reload.
            r_property.usage = 0;
        }
        return;
    }
    if (r_property.name != "signal") {
        return;
    }

    List<MethodInfo> signals;
    // The choices are rebuilt at each query because they depend on the class, which changes with
    // the call mode, the base type and the owning script.
    ClassDB::get_signal_list(_resolve_base_type(), &signals);
    List<String> names;
    for (const List<MethodInfo>::Element *E = signals.front(); E; E = E->next()) {
        const String &name = E->get().name;
        if (name.begins_with("_")) {
            continue; // internal signals are not offered
        }
        const int colon = name.find(":");
        // Only the part before a colon is offered, so "hit:int" becomes "hit".
        names.push_back(colon < 0 ? name : name.substr(0, colon));
    }
    names.sort();

    String hint_string;
    for (const List<String>::Element *E = names.front(); E; E = E->next()) {
        // The test keeps a comma from leading the list. Signals "hit:int", "_tick" and "died" end
        // up as "died,hit", and a class with nothing to offer gives an empty hint.
        if (!hint_string.empty()) {
            hint_string += ",";
        }
        hint_string += E->get();
    }
    r_property.hint = PROPERTY_HINT_ENUM;
    r_property.hint_string = hint_string;
}

void VisualScriptYieldSignal::_bind_methods() {
    ClassDB::bind_method("set_base_type", &VisualScriptYieldSignal::set_base_type);
    ClassDB::bind_method("get_base_type", &VisualScriptYieldSignal::get_base_type);
    ClassDB::bind_method("set_signal", &VisualScriptYieldSignal::set_signal);
    ClassDB::bind_method("get_signal", &VisualScriptYieldSignal::get_signal);
    ClassDB::bind_method("set_call_mode", &VisualScriptYieldSignal::set_call_mode);
    ClassDB::bind_method("get_call_mode", &VisualScriptYieldSignal::get_call_mode);
    ClassDB::bind_method("set_base_path", &VisualScriptYieldSignal::set_base_path);
    ClassDB::bind_method("get_base_path", &VisualScriptYieldSignal::get_base_path);

    const StringName yield_signal = "VisualScriptYieldSignal";
    // The labels stand in enum order, Self for 0, Node Path for 1 and Instance for 2, so a
    // reordered enum needs its labels moved as well.
    ClassDB::add_property(yield_signal,
                          PropertyInfo(Variant::INT, "call_mode", PROPERTY_HINT_ENUM, "Self,Node Path,Instance"),
                          "set_call_mode", "get_call_mode");
    ClassDB::add_property(yield_signal, PropertyInfo(Variant::STRING, "base_type", HINT_TYPE_STRING, "Object"),
                          "set_base_type", "get_base_type");
    // The property is called node_path although its accessors say base_path. _validate_property
    // compares against the property name, so a rename has to reach it too.
    ClassDB::add_property(yield_signal, PropertyInfo(Variant::NODE_PATH, "node_path", HINT_NODE_PATH_FROM_EDITED),
                          "set_base_path", "get_base_path");
    // Registered without a hint, because _validate_property fills in the list of signals for each
    // node.
    ClassDB::add_property(yield_signal, PropertyInfo(Variant::STRING, "signal"), "set_signal", "get_signal");

    ClassDB::bind_integer_constant(yield_signal, StringName(), "CALL_MODE_SELF", CALL_MODE_SELF);
    ClassDB::bind_integer_constant(yield_signal, StringName(), "CALL_MODE_NODE_PATH", CALL_MODE_NODE_PATH);
    ClassDB::bind_integer_constant(yield_signal, StringName(), "CALL_MODE_INSTANCE", CALL_MODE_INSTANCE);
}

// -- Runtime objects -------------------------------------------------------------------------------

namespace {

// Runtime side of VisualScriptYield. It keeps plain copies of the settings and no link to the
// node, so later edits of the node do not reach it.
class VisualScriptNodeInstanceYield : public VisualScriptNodeInstance {
public:
    VisualScriptYield::YieldMode mode = VisualScriptYield::YIELD_FRAME;
    float wait_time = 1.0f;

    // Slot 0: the function state while suspended, then the Array of the signal's arguments.
    int get_working_memory_size() const override { return 1; }

    int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
             Variant::CallError &r_error, String &r_error_str) override {
        (void)p_inputs, (void)p_outputs;
        // The end of the wait brings execution back to this same step. Without this test it would
        // build another state and suspend again, and the function would never get past the node.
        if (p_start_mode == START_MODE_RESUME_YIELD) {
            return 0; // resumed: go on through the output sequence port
        }
        SceneTree *tree = Object::cast_to<SceneTree>(OS::get_singleton()->get_main_loop());
        // The tree is checked before the mode is looked at, so YIELD_TO_CALLER also fails without
        // a SceneTree, although it connects to nothing.
        if (!tree) {
            r_error_str = "Main Loop is not SceneTree";
            r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
            return 0;
        }

        Ref<VisualScriptFunctionState> state;
        state.instance();
        // Suspending is the normal outcome; only YIELD_TO_CALLER replaces it.
        int result = STEP_YIELD_BIT;
        switch (mode) {
            case VisualScriptYield::YIELD_TO_CALLER:
                // This ends the call instead of suspending it, so there is no signal to wait for
                // and nothing is connected.
                result = STEP_EXIT_FUNCTION_BIT;
                break;
            case VisualScriptYield::YIELD_FRAME:
                state->connect_to_signal(tree, "idle_frame", Array());
                break;
            case VisualScriptYield::YIELD_PHYSICS_FRAME:
                state->connect_to_signal(tree, "physics_frame", Array());
                break;
            case VisualScriptYield::YIELD_WAIT: {
                // The tree keeps the timer until it times out; the connection keeps the state.
                Ref<SceneTreeTimer> timer = tree->create_timer(wait_time, true);
                state->connect_to_signal(timer.ptr(), "timeout", Array());
            } break;
            default:
                break; // an unknown mode yields with nothing to resume it
        }
        *p_working_mem = Variant(static_cast<Object *>(state.ptr())); // holds a reference
        // In YIELD_TO_CALLER no connection holds the state, so the reference in the slot is what
        // keeps it alive once the local one goes out of scope.
        return result;
    }
};

// Runtime side of VisualScriptYieldSignal. It finds the object to wait on at each start of the
// step, not when it is created. The node and script instance are held as raw pointers without
// ownership, and step dereferences instance, so the script instance has to outlive this object.
class VisualScriptNodeInstanceYieldSignal : public VisualScriptNodeInstance {
public:
    VisualScriptYieldSignal::CallMode call_mode = VisualScriptYieldSignal::CALL_MODE_SELF;
    NodePath node_path;
    int output_count = 0; // the node's output ports when this was made; resuming writes none
    StringName signal;
    VisualScriptYieldSignal *node = nullptr;
    VisualScriptInstance *instance = nullptr;

    int get_working_memory_size() const override { return 1; }

    int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
             Variant::CallError &r_error, String &r_error_str) override {
        (void)p_outputs;
        // Returning before any lookup means that a path or input which stopped resolving during
        // the wait cannot raise an error on resume.
        if (p_start_mode == START_MODE_RESUME_YIELD) {
            return 0;
        }

        Object *object = nullptr;
        switch (call_mode) {
            case VisualScriptYieldSignal::CALL_MODE_SELF:
                object = instance->get_owner_ptr();
                break;
            case VisualScriptYieldSignal::CALL_MODE_NODE_PATH: {
                // Paths are resolved from the script's owner, so this mode works only for scripts
                // that run on a Node.
                Node *base = Object::cast_to<Node>(instance->get_owner_ptr());
                if (!base) {
                    r_error_str = "Base object is not a Node!";
                    r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
                    return 0;
                }
                // The lookup is repeated each time the step starts, so the wait attaches to
                // whichever node the path leads to at that moment.
                object = base->get_node(node_path);
                if (!object) {
                    r_error_str = "Path does not lead Node!";
                    r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
                    return 0;
                }
            } break;
            case VisualScriptYieldSignal::CALL_MODE_INSTANCE:
                // Input port 0 exists only in CALL_MODE_INSTANCE, so p_inputs may be read only in
                // this case.
                object = *p_inputs[0];
                if (!object) {
                    r_error_str = "Supplied instance input is null.";
                    r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
                    return 0;
                }
                break;
            default:
                break; // no object: the state below is never resumed
        }

        Ref<VisualScriptFunctionState> state;
        state.instance();
        state->connect_to_signal(object, String(signal), Array());
        *p_working_mem = Variant(static_cast<Object *>(state.ptr())); // holds a reference
        return STEP_YIELD_BIT;
    }
};

} // namespace

VisualScriptNodeInstance *VisualScriptYield::create_instance(VisualScriptInstance *p_instance) {
    (void)p_instance;
    // Nothing here keeps the new object, so ownership passes to the caller.
    VisualScriptNodeInstanceYield *instance = memnew(VisualScriptNodeInstanceYield);
    instance->mode = yield_mode;
    instance->wait_time = wait_time;
    return instance;
}

VisualScriptNodeInstance *VisualScriptYieldSignal::create_instance(VisualScriptInstance *p_instance) {
    // The settings are copied as they are now; ownership of the result passes to the caller.
    VisualScriptNodeInstanceYieldSignal *instance = memnew(VisualScriptNodeInstanceYieldSignal);
    instance->signal = signal;
    instance->call_mode = call_mode;
    instance->node_path = base_path;
    // The count depends on the resolved class and the signal, so it is taken once here and does
    // not follow later edits.
    instance->output_count = get_output_value_port_count();
    instance->node = this;
    instance->instance = p_instance;
    return instance;
}

// -- Registration ---------------------------------------------------------------------------------

template <VisualScriptYield::YieldMode MODE>
static Ref<VisualScriptNode> make_yield_node(const String &p_name) {
    (void)p_name;
    // A factory receives nothing but a name, so the mode is fixed as a template argument and each
    // mode gets a function of its own to register.
    Ref<VisualScriptYield> node;
    node.instance();
    // For YIELD_FRAME this equals the default, so the setter returns at once without notifying.
    node->set_yield_mode(MODE);
    return node;
}

static Ref<VisualScriptNode> make_yield_signal_node(const String &p_name) {
    (void)p_name;
    Ref<VisualScriptYieldSignal> node;
    // The new node waits on self with no signal chosen, so it starts without value ports.
    node.instance();
    return node;
}

void register_visual_script_yield_nodes() {
    VisualScriptLanguage *language = VisualScriptLanguage::singleton;
    // If the language has not been created yet, this reports an error and none of the nodes is
    // registered.
    ERR_FAIL_NULL(language);
    language->add_register_func("functions/wait/wait_frame", make_yield_node<VisualScriptYield::YIELD_FRAME>);
    language->add_register_func("functions/wait/wait_physics_frame",
                                make_yield_node<VisualScriptYield::YIELD_PHYSICS_FRAME>);
    language->add_register_func("functions/wait/wait_time", make_yield_node<VisualScriptYield::YIELD_WAIT>);
    language->add_register_func("functions/yield", make_yield_node<VisualScriptYield::YIELD_TO_CALLER>);
    language->add_register_func("functions/yield_signal", make_yield_signal_node);
}
