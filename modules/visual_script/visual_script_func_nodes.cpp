/*
 * Implements the visual script nodes that call a function, read or write a property and emit a
 * signal. While a script is edited, the setters store settings and announce port changes, and the
 * port and hint methods derive what to show from ClassDB, the Variant type tables or a cached
 * script. To run, create_instance copies the settings into a separate runtime object, whose step
 * method does the work on each execution and reports failures through r_error. The port order
 * given while editing must match the order in which step reads its inputs. At the end, the nodes
 * are registered with the language.
 */
#include "modules/visual_script/visual_script_func_nodes.h"

#include "core/config/engine.h"
#include "core/io/resource_loader.h"
#include "core/object/class_db.h"
#include "core/string/translation.h"
#include "scene/main/node.h"

// -- Shared helpers ------------------------------------------------------------------------------------

namespace {

// Stored, not shown: "base_type" outside instance mode, the caches.
constexpr uint32_t USAGE_STORED_HIDDEN = PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL;

// "Nil,bool,int,..." for every type, so that an entry's position is its type number.
String type_name_list() {
    String list;
    for (int i = 0; i < Variant::VARIANT_MAX; i++) {
        // The comma goes before each entry except the first. A leading comma would add an empty
        // first entry and shift every name one place away from its type number.
        if (i > 0) {
            list += ",";
        }
        list += Variant::get_type_name(Variant::Type(i));
    }
    return list;
}

// "*.vx,*.vs,...": the extensions that load as scripts, for the base script's file picker.
String script_extension_list() {
    List<String> extensions;
    // The extensions come from the resource loaders registered at this moment, so the list
    // reflects what can be loaded when the properties are bound.
    ResourceLoader::get_recognized_extensions_for_type("Script", &extensions);
    String list;
    for (const List<String>::Element *E = extensions.front(); E; E = E->next()) {
        if (!list.empty()) {
            list += ",";
        }
        list += "*." + E->get();
    }
    return list;
}

// The object published under p_name; null (reported by the engine) when none is.
Object *singleton_object(const StringName &p_name) {
    const Engine *engine = Engine::get_singleton();
    ERR_FAIL_NULL_V(engine, nullptr);
    return engine->get_singleton_object(String(p_name));
}

// The script cached at p_path, or null; nothing is loaded.
Ref<Script> cached_script(const String &p_path) {
    if (p_path.empty() || !ResourceCache::has(p_path)) {
        return Ref<Script>();
    }
    // The local reference keeps the resource alive until the returned Ref has taken its own. A
    // resource at that path which is not a script fails the cast and gives null, the same result
    // as an uncached path.
    const Ref<Resource> resource = ResourceCache::lookup(p_path);
    Script *script = Object::cast_to<Script>(resource.ptr());
    return script ? Ref<Script>(script) : Ref<Script>();
}

// Stores p_value; true when that changed the field (the setters then announce new ports).
template <class T> bool store_changed(T &r_field, const T &p_value) {
    if (r_field == p_value) {
        return false;
    }
    r_field = p_value;
    return true;
}

// The rules both nodes share for their base settings: each is edited only in its own mode, and
// "base_type" is still saved outside it. False when r_property is none of them.
bool validate_base_setting(PropertyInfo &r_property, bool p_instance_mode, bool p_basic_mode, bool p_path_mode) {
    const String &name = r_property.name;
    if (name == "base_type") {
        // Outside instance mode "base_type" is hidden yet kept, because other modes still read it:
        // node path mode uses it for the editor hints, and self and singleton modes write the
        // class they found into it.
        if (!p_instance_mode) {
            r_property.usage = USAGE_STORED_HIDDEN;
        }
    } else if (name == "base_script") {
        if (!p_instance_mode) {
            // Usage 0 carries neither the editor flag nor the storage flag, so a setting that does
            // not belong to the current mode is neither shown nor saved.
            r_property.usage = 0;
        }
    } else if (name == "basic_type") {
        if (!p_basic_mode) {
            r_property.usage = 0;
        }
    } else if (name == "node_path") {
        if (!p_path_mode) {
            r_property.usage = 0;
        }
    } else {
        return false;
    }
    return true;
}

// The "property" and "index" hints both property nodes give: "property" names what lists the
// properties, "index" offers the members of the value type. False when r_property is neither.
// The call modes of both nodes share their values.
bool validate_property_setting(PropertyInfo &r_property, int p_call_mode, Variant::Type p_basic_type,
                               const StringName &p_base_type, const String &p_base_script,
                               const Ref<VisualScript> &p_script, Variant::Type p_value_type) {
    const String &name = r_property.name;
    if (name == "property") {
        // The cases are plain numbers because each node has its own CallMode enum and one switch
        // serves both. Renumbering a mode in either enum, or adding one, needs a matching change
        // here.
        switch (p_call_mode) {
        case 3: // basic type
            r_property.hint = PropertyHint(VISUAL_SCRIPT_HINT_PROPERTY_OF_VARIANT_TYPE);
            r_property.hint_string = Variant::get_type_name(p_basic_type);
            break;
        case 0: // self
            // Without an owning script the hint stays as it was registered, since there is no
            // object whose properties could be listed.
            if (p_script.is_valid()) {
                r_property.hint = PropertyHint(VISUAL_SCRIPT_HINT_PROPERTY_OF_SCRIPT);
                // Hints that point at a live object carry its instance id as text, because
                // hint_string can hold only a string.
                r_property.hint_string = itos(p_script->get_instance_id());
            }
            break;
        case 2: { // instance
            // The base type hint is set first as the fallback. It is replaced only when the script
            // at p_base_script is already in the resource cache, so showing the property never
            // loads a script from disk.
            r_property.hint = PropertyHint(VISUAL_SCRIPT_HINT_PROPERTY_OF_BASE_TYPE);
            r_property.hint_string = p_base_type;
            const Ref<Script> script = cached_script(p_base_script);
            if (script.is_valid()) {
                r_property.hint = PropertyHint(VISUAL_SCRIPT_HINT_PROPERTY_OF_SCRIPT);
                r_property.hint_string = itos(script->get_instance_id());
            }
        } break;
        case 1: // node path
            r_property.hint = PropertyHint(VISUAL_SCRIPT_HINT_PROPERTY_OF_BASE_TYPE);
            r_property.hint_string = p_base_type;
            break;
        default:
            break;
        }
        return true;
    }
    if (name == "index") {
        Variant::CallError ce;
        // A default value of the type is built only to ask which members it has. A Vector2 lists x
        // and y, so the options become ",x,y": the empty choice, then x, then y.
        const Variant value = Variant::construct(p_value_type, nullptr, 0, ce);
        List<PropertyInfo> members;
        value.get_property_list(&members);
        // A leading "," makes the empty name (the whole value) the first option.
        String options;
        for (const List<PropertyInfo>::Element *E = members.front(); E; E = E->next()) {
            options += "," + E->get().name;
        }
        r_property.hint = PROPERTY_HINT_ENUM;
        r_property.hint_string = options;
        r_property.type = Variant::STRING;
        // A type without members, such as int, leaves the options empty, and the setting is then
        // hidden because there is nothing to index into.
        if (options.empty()) {
            r_property.usage = 0;
        }
        return true;
    }
    return false;
}

// The port for the value a basic type node works on is named after the type in lower case, so a
// Vector2 base shows as "vector2".
PropertyInfo base_value_port(Variant::Type p_type) {
    return PropertyInfo(p_type, Variant::get_type_name(p_type).to_lower());
}

} // namespace

// -- VisualScriptFunctionCall: settings ----------------------------------------------------------------

StringName VisualScriptFunctionCall::_effective_base_type() const {
    // In self mode the class is asked from the owning script each time rather than taken from
    // base_type, which is a saved copy and may be older than the script's current base. Without a
    // script, the saved copy is the fallback.
    if (call_mode == CALL_MODE_SELF) {
        const Ref<VisualScript> script = get_visual_script();
        if (script.is_valid()) {
            return script->get_instance_base_type();
        }
    }
    return base_type;
}

// The result is null while the script is not loaded, so callers need a fallback: the function hint
// falls back on base_type, and the argument cache keeps what it held.
Ref<Script> VisualScriptFunctionCall::_cached_base_script() const {
    return cached_script(base_script);
}

void VisualScriptFunctionCall::set_base_type(const StringName &p_type) {
    if (store_changed(base_type, p_type)) {
        ports_changed_notify();
    }
}

void VisualScriptFunctionCall::set_base_script(const String &p_path) {
    if (store_changed(base_script, p_path)) {
        ports_changed_notify();
    }
}

void VisualScriptFunctionCall::set_basic_type(Variant::Type p_type) {
    // The type number can come from a saved file or a script call. A value outside the Variant
    // types is refused before it is stored, so later type name and method lookups get a valid
    // type.
    ERR_FAIL_INDEX(p_type, Variant::VARIANT_MAX);
    if (store_changed(basic_type, p_type)) {
        ports_changed_notify();
    }
}

void VisualScriptFunctionCall::set_singleton(const StringName &p_name) {
    if (singleton == p_name) {
        return;
    }
    singleton = p_name;
    // The singleton's class is copied into base_type because _effective_base_type returns that
    // field in singleton mode, and the port counts look the method up there. If nothing is
    // published under the name, the earlier base_type stays.
    if (Object *object = singleton_object(singleton)) {
        base_type = object->get_class();
    }
    ports_changed_notify();
}

// Picking a function also resets use_default_args to the number of defaults the method has, if the
// method is found. Call mode and base must therefore be set before the function, and a custom
// default count after it.
void VisualScriptFunctionCall::set_function(const StringName &p_name) {
    if (function == p_name) {
        return;
    }
    function = p_name;
    if (call_mode == CALL_MODE_BASIC_TYPE) {
        // Methods of basic types are known to Variant and not to ClassDB, so their defaults are
        // counted there and argument_cache is left untouched.
        use_default_args = Variant::get_method_default_arguments(basic_type, function).size();
    } else {
        // The cache is refreshed before the ports are announced, because the port counts read its
        // flags and arguments.
        _update_argument_cache();
    }
    ports_changed_notify();
}

void VisualScriptFunctionCall::set_call_mode(CallMode p_mode) {
    if (store_changed(call_mode, p_mode)) {
        ports_changed_notify();
    }
}

void VisualScriptFunctionCall::set_base_path(const NodePath &p_path) {
    if (store_changed(base_path, p_path)) {
        ports_changed_notify();
    }
}

void VisualScriptFunctionCall::set_use_default_args(int p_amount) {
    if (store_changed(use_default_args, p_amount)) {
        ports_changed_notify();
    }
}

void VisualScriptFunctionCall::set_rpc_call_mode(RPCCallMode p_mode) {
    if (store_changed(rpc_call_mode, p_mode)) {
        ports_changed_notify();
    }
}

// Restores a signature saved with the node. This keeps the argument count known after loading when
// the method cannot be looked up, for example because its script is not in the resource cache.
void VisualScriptFunctionCall::_set_argument_cache(const Dictionary &p_cache) {
    argument_cache = MethodInfo::from_dict(p_cache);
}

// The MethodInfo is turned into a Dictionary by its conversion operator, which gives the form that
// _set_argument_cache reads back.
Dictionary VisualScriptFunctionCall::_get_argument_cache() const {
    return argument_cache;
}

// Looks up the chosen method's signature, first among the native methods of the base class and
// then in the script's method list. When neither has it, argument_cache and use_default_args keep
// their previous values, so a saved signature survives a base that cannot be resolved.
void VisualScriptFunctionCall::_update_argument_cache() {
    StringName type;
    Ref<Script> script;
    switch (call_mode) {
    case CALL_MODE_SELF: {
        const Ref<VisualScript> visual_script = get_visual_script();
        if (visual_script.is_valid()) {
            type = visual_script->get_instance_base_type();
            // The field is brought up to date along the way, so the saved "base_type" matches the
            // script's base from the last time a function was chosen.
            base_type = type;
            script = visual_script;
        }
    } break;
    case CALL_MODE_SINGLETON: {
        if (Object *object = singleton_object(singleton)) {
            type = object->get_class();
            // A singleton may carry a script of its own. That script is kept as the second place
            // to search when the native class lacks the method.
            if (Script *own = Object::cast_to<Script>(object->get_script().operator Object *())) {
                script = Ref<Script>(own);
            }
        }
    } break;
    case CALL_MODE_INSTANCE: {
        type = base_type;
        script = _cached_base_script();
    } break;
    default:
        break; // node path: the base's class is not known here, so the cache stays
    }

    // Native methods take precedence: a method found here ends the search, even if the script has
    // one of the same name.
    if (MethodBind *bind = ClassDB::get_method(type, function)) {
        use_default_args = bind->get_default_argument_count();
        // The old cache is dropped completely before it is refilled, so that arguments and flags
        // of the previously chosen function do not carry over.
        argument_cache = MethodInfo();
        for (int i = 0; i < bind->get_argument_count(); i++) {
            // The entry is left blank on purpose: for fixed native arguments only the number of
            // entries and the const flag are recorded.
            argument_cache.arguments.push_back(PropertyInfo());
        }
        if (bind->is_const()) {
            // The const flag is what get_output_sequence_port_count reads to decide whether the
            // node needs sequence ports.
            argument_cache.flags |= METHOD_FLAG_CONST;
        }
        if (bind->is_vararg()) {
            // A few optional extra arguments, all defaulted until the user exposes them.
            for (int i = 0; i < 10; i++) {
                argument_cache.arguments.push_back(PropertyInfo(Variant::NIL, "arg" + itos(i)));
                use_default_args++;
            }
        }
        return;
    }
    if (script.is_null()) {
        return;
    }
    List<MethodInfo> methods;
    script->get_script_method_list(&methods);
    for (const List<MethodInfo>::Element *E = methods.front(); E; E = E->next()) {
        // The script's own MethodInfo is taken over whole, so names, flags and defaults come from
        // the script. The first entry with a matching name wins.
        if (E->get().name == String(function)) {
            argument_cache = E->get();
            use_default_args = argument_cache.default_arguments.size();
            return;
        }
    }
}

// Adapts each property to the current call mode before it is shown or saved. The shared base
// settings are dealt with first, and the settings specific to calls follow.
void VisualScriptFunctionCall::_validate_property(PropertyInfo &r_property) const {
    if (validate_base_setting(r_property, call_mode == CALL_MODE_INSTANCE, call_mode == CALL_MODE_BASIC_TYPE,
                              call_mode == CALL_MODE_NODE_PATH)) {
        return;
    }
    const String &name = r_property.name;
    if (name == "singleton") {
        if (call_mode != CALL_MODE_SINGLETON) {
            r_property.usage = 0;
            return;
        }
        List<Engine::Singleton> singletons;
        // Properties may be listed when no Engine object exists. The option list is then empty
        // instead of the call going through a null pointer.
        if (Engine::get_singleton()) {
            Engine::get_singleton()->get_singletons(&singletons);
        }
        String options;
        for (const List<Engine::Singleton>::Element *E = singletons.front(); E; E = E->next()) {
            if (!options.empty()) {
                options += ",";
            }
            options += String(E->get().name);
        }
        r_property.hint = PROPERTY_HINT_ENUM;
        r_property.hint_string = options;
    } else if (name == "function") {
        switch (call_mode) {
        case CALL_MODE_BASIC_TYPE:
            r_property.hint = PropertyHint(VISUAL_SCRIPT_HINT_METHOD_OF_VARIANT_TYPE);
            r_property.hint_string = Variant::get_type_name(basic_type);
            break;
        case CALL_MODE_SELF: {
            const Ref<VisualScript> script = get_visual_script();
            if (script.is_valid()) {
                r_property.hint = PropertyHint(VISUAL_SCRIPT_HINT_METHOD_OF_SCRIPT);
                r_property.hint_string = itos(script->get_instance_id());
            }
        } break;
        case CALL_MODE_SINGLETON:
            // A live singleton lets the editor list the methods of that very object, including
            // those from an attached script. When it is not published, the class last stored in
            // base_type is used.
            if (Object *object = singleton_object(singleton)) {
                r_property.hint = PropertyHint(VISUAL_SCRIPT_HINT_METHOD_OF_INSTANCE);
                r_property.hint_string = itos(object->get_instance_id());
            } else {
                r_property.hint = PropertyHint(VISUAL_SCRIPT_HINT_METHOD_OF_BASE_TYPE);
                r_property.hint_string = base_type;
            }
            break;
        case CALL_MODE_INSTANCE: {
            r_property.hint = PropertyHint(VISUAL_SCRIPT_HINT_METHOD_OF_BASE_TYPE);
            r_property.hint_string = base_type;
            const Ref<Script> script = _cached_base_script();
            // As with properties, the script hint replaces the base type hint only if the script
            // is already cached.
            if (script.is_valid()) {
                r_property.hint = PropertyHint(VISUAL_SCRIPT_HINT_METHOD_OF_SCRIPT);
                r_property.hint_string = itos(script->get_instance_id());
            }
        } break;
        case CALL_MODE_NODE_PATH:
            r_property.hint = PropertyHint(VISUAL_SCRIPT_HINT_METHOD_OF_BASE_TYPE);
            r_property.hint_string = base_type;
            break;
        }
    } else if (name == "use_default_args") {
        r_property.hint = PROPERTY_HINT_RANGE;
        int most = 0;
        if (call_mode == CALL_MODE_BASIC_TYPE) {
            most = Variant::get_method_default_arguments(basic_type, function).size();
        } else {
            MethodBind *bind = ClassDB::get_method(_effective_base_type(), function);
            // Only native methods are looked up here. For a script method the setting is hidden,
            // and the count found by _update_argument_cache stays in effect.
            if (!bind) {
                r_property.usage = 0;
                return;
            }
            most = bind->get_default_argument_count();
        }
        if (most == 0) {
            r_property.usage = 0;
        } else {
            // The hint string reads minimum, maximum, step. A method with two defaulted arguments
            // gives "0,2,1", so the user can leave out none, one or both.
            r_property.hint_string = "0," + itos(most) + ",1";
        }
    } else if (name == "rpc_call_mode") {
        // Basic type mode works on plain values, while a remote call needs a Node as its target,
        // so the setting is hidden there.
        if (call_mode == CALL_MODE_BASIC_TYPE) {
            r_property.usage = 0;
        }
    }
}

// -- VisualScriptFunctionCall: ports and texts ---------------------------------------------------------

int VisualScriptFunctionCall::get_output_sequence_port_count() const {
    if (argument_cache.flags & METHOD_FLAG_CONST) {
        return call_mode == CALL_MODE_INSTANCE ? 1 : 0;
    }
    if (call_mode == CALL_MODE_BASIC_TYPE && Variant::is_method_const(basic_type, function)) {
        return 0;
    }
    return 1;
}

// The input follows the output count, so a node has both sequence ports or neither.
bool VisualScriptFunctionCall::has_input_sequence_port() const {
    return get_output_sequence_port_count() == 1;
}

// Adds up the base, the peer id and the arguments, then takes away those left at their defaults.
// In instance mode, a method with 4 arguments, 2 of them defaulted and no peer id, gives 4 + 1 + 0
// - 2 = 3 ports. Defaulted arguments are the last ones, so the remaining ports still line up with
// the first arguments.
int VisualScriptFunctionCall::get_input_value_port_count() const {
    // The comparison relies on the two modes with a peer id being the highest RPCCallMode values.
    // A new mode without a peer id has to be placed below RPC_RELIABLE_TO_ID.
    const int peer_port = rpc_call_mode >= RPC_RELIABLE_TO_ID ? 1 : 0;
    if (call_mode == CALL_MODE_BASIC_TYPE) {
        return Variant::get_method_argument_types(basic_type, function).size() + 1 + peer_port;
    }
    MethodBind *bind = ClassDB::get_method(_effective_base_type(), function);
    // A native method is asked directly. For a script method, or when the class is unknown, the
    // cached signature supplies the count.
    const int arguments = bind ? bind->get_argument_count() : argument_cache.arguments.size();
    const int base_port = call_mode == CALL_MODE_INSTANCE ? 1 : 0;
    // MIN keeps the result from dropping below the base and peer ports when use_default_args is
    // larger than the number of arguments.
    return arguments + base_port + peer_port - MIN(arguments, use_default_args);
}

// In instance mode the base is passed on as output 0 and a result becomes output 1. A void native
// method therefore has one output there and a returning one has two. In the other modes the
// result, if there is one, is output 0.
int VisualScriptFunctionCall::get_output_value_port_count() const {
    if (call_mode == CALL_MODE_BASIC_TYPE) {
        bool returns = false;
        (void)Variant::get_method_return_type(basic_type, function, &returns);
        return returns ? 1 : 0;
    }
    MethodBind *bind = ClassDB::get_method(_effective_base_type(), function);
    // Without a bind the method is the script's: a result is assumed.
    const int result = bind ? (bind->has_return() ? 1 : 0) : 1;
    return result + (call_mode == CALL_MODE_INSTANCE ? 1 : 0);
}

// Ports come in the order base, peer id, arguments. Each optional port that is present takes index
// 0 and moves the rest down by one, and step and call_rpc consume the inputs in the same order.
PropertyInfo VisualScriptFunctionCall::get_input_value_port_info(int p_idx) const {
    if (call_mode == CALL_MODE_INSTANCE || call_mode == CALL_MODE_BASIC_TYPE) {
        if (p_idx == 0) {
            if (call_mode == CALL_MODE_INSTANCE) {
                return PropertyInfo(Variant::OBJECT, "instance");
            }
            return base_value_port(basic_type);
        }
        p_idx--;
    }
    if (rpc_call_mode >= RPC_RELIABLE_TO_ID) {
        if (p_idx == 0) {
            return PropertyInfo(Variant::INT, "peer_id");
        }
        p_idx--;
    }
    // The method's arguments carry no description of their own.
    return PropertyInfo();
}

// The outputs are neither named nor typed here. For the passed-on base in instance mode,
// infer_output_type supplies the type from the connected input.
PropertyInfo VisualScriptFunctionCall::get_output_value_port_info(int p_idx) const {
    (void)p_idx;
    return PropertyInfo();
}

String VisualScriptFunctionCall::get_caption() const {
    return "  " + String(function) + "()";
}

// A short line describing the target. An RPC mode adds " RPC", and the two unreliable modes add "
// UNREL" after it, so an unreliable call on the owner reads "On Self RPC UNREL" before
// translation.
String VisualScriptFunctionCall::get_text() const {
    String text;
    switch (call_mode) {
    case CALL_MODE_SELF:
        text = RTR("On Self");
        break;
    case CALL_MODE_NODE_PATH:
        text = "[" + String(base_path.normalized()) + "]";
        break;
    case CALL_MODE_INSTANCE:
        text = vformat(RTR("On %s"), base_type);
        break;
    case CALL_MODE_BASIC_TYPE:
        text = vformat(RTR("On %s"), Variant::get_type_name(basic_type));
        break;
    case CALL_MODE_SINGLETON:
        text = String(singleton) + ":" + String(function) + "()";
        break;
    }
    if (rpc_call_mode != RPC_DISABLED) {
        text += " RPC";
        if (rpc_call_mode == RPC_UNRELIABLE || rpc_call_mode == RPC_UNRELIABLE_TO_ID) {
            text += " UNREL";
        }
    }
    return text;
}

VisualScriptNode::GuessedType VisualScriptFunctionCall::infer_output_type(const GuessedType *p_inputs,
                                                                          int p_output) const {
    // Output 0 in instance mode is the unchanged base, so its type is whatever was guessed for
    // input 0. p_inputs may be null, and the general rule then applies.
    if (p_output == 0 && call_mode == CALL_MODE_INSTANCE && p_inputs) {
        return p_inputs[0];
    }
    return VisualScriptNode::infer_output_type(p_inputs, p_output);
}

// Copies the settings into a newly allocated runtime, so later edits do not change the copied
// fields of runtimes that already exist. The port counts are worked out once here rather than on
// every step.
VisualScriptNodeInstance *VisualScriptFunctionCall::create_instance(VisualScriptInstance *p_instance) {
    VisualScriptNodeInstanceFunctionCall *runtime = memnew(VisualScriptNodeInstanceFunctionCall);
    runtime->node = this;
    runtime->instance = p_instance;
    runtime->owner = p_instance ? p_instance->get_owner_ptr() : nullptr;
    runtime->call_mode = call_mode;
    runtime->base_path = base_path;
    runtime->argument_count = get_input_value_port_count();
    if (call_mode == CALL_MODE_INSTANCE || call_mode == CALL_MODE_BASIC_TYPE) {
        // The base has a port but is not an argument. With 3 ports in instance mode the count
        // becomes 2. A peer id stays included, and call_rpc takes it off.
        runtime->argument_count--;
    }
    runtime->validate = validate;
    runtime->output_count = get_output_value_port_count();
    runtime->rpc_mode = rpc_call_mode;
    runtime->function = function;
    runtime->singleton = singleton;
    return runtime;
}

// Property names are the keys used in saved files and are compared as text in the validate
// functions, so renaming one here means changing it there too. Two differ from their accessors:
// "node_path" uses set_base_path, and "argument_cache" uses methods with a leading underscore.
void VisualScriptFunctionCall::_bind_methods() {
    const StringName self = get_class_static();
    ClassDB::bind_method("set_base_type", &VisualScriptFunctionCall::set_base_type);
    ClassDB::bind_method("get_base_type", &VisualScriptFunctionCall::get_base_type);
    ClassDB::bind_method("set_base_script", &VisualScriptFunctionCall::set_base_script);
    ClassDB::bind_method("get_base_script", &VisualScriptFunctionCall::get_base_script);
    ClassDB::bind_method("set_basic_type", &VisualScriptFunctionCall::set_basic_type);
    ClassDB::bind_method("get_basic_type", &VisualScriptFunctionCall::get_basic_type);
    ClassDB::bind_method("set_singleton", &VisualScriptFunctionCall::set_singleton);
    ClassDB::bind_method("get_singleton", &VisualScriptFunctionCall::get_singleton);
    ClassDB::bind_method("set_function", &VisualScriptFunctionCall::set_function);
    ClassDB::bind_method("get_function", &VisualScriptFunctionCall::get_function);
    ClassDB::bind_method("set_call_mode", &VisualScriptFunctionCall::set_call_mode);
    ClassDB::bind_method("get_call_mode", &VisualScriptFunctionCall::get_call_mode);
    ClassDB::bind_method("set_base_path", &VisualScriptFunctionCall::set_base_path);
    ClassDB::bind_method("get_base_path", &VisualScriptFunctionCall::get_base_path);
    ClassDB::bind_method("set_use_default_args", &VisualScriptFunctionCall::set_use_default_args);
    ClassDB::bind_method("get_use_default_args", &VisualScriptFunctionCall::get_use_default_args);
    ClassDB::bind_method("_set_argument_cache", &VisualScriptFunctionCall::_set_argument_cache);
    ClassDB::bind_method("_get_argument_cache", &VisualScriptFunctionCall::_get_argument_cache);
    ClassDB::bind_method("set_rpc_call_mode", &VisualScriptFunctionCall::set_rpc_call_mode);
    ClassDB::bind_method("get_rpc_call_mode", &VisualScriptFunctionCall::get_rpc_call_mode);
    ClassDB::bind_method("set_validate", &VisualScriptFunctionCall::set_validate);
    ClassDB::bind_method("get_validate", &VisualScriptFunctionCall::get_validate);

    // The names in the hint must stay in the order of the CallMode values, because an enum choice
    // is stored as its position: "Instance" is 2.
    ClassDB::add_property(self,
                          PropertyInfo(Variant::INT, "call_mode", PROPERTY_HINT_ENUM,
                                       "Self,Node Path,Instance,Basic Type,Singleton"),
                          "set_call_mode", "get_call_mode");
    ClassDB::add_property(self,
                          PropertyInfo(Variant::STRING, "base_type", PropertyHint(VISUAL_SCRIPT_HINT_BASE_TYPE),
                                       "Object"),
                          "set_base_type", "get_base_type");
    ClassDB::add_property(self,
                          PropertyInfo(Variant::STRING, "base_script", PROPERTY_HINT_FILE, script_extension_list()),
                          "set_base_script", "get_base_script");
    ClassDB::add_property(self, PropertyInfo(Variant::STRING, "singleton"), "set_singleton", "get_singleton");
    ClassDB::add_property(self, PropertyInfo(Variant::INT, "basic_type", PROPERTY_HINT_ENUM, type_name_list()),
                          "set_basic_type", "get_basic_type");
    ClassDB::add_property(self,
                          PropertyInfo(Variant::NODE_PATH, "node_path",
                                       PropertyHint(VISUAL_SCRIPT_HINT_NODE_PATH_TO_EDIT)),
                          "set_base_path", "get_base_path");
    ClassDB::add_property(self,
                          PropertyInfo(Variant::DICTIONARY, "argument_cache", PROPERTY_HINT_NONE, "",
                                       USAGE_STORED_HIDDEN),
                          "_set_argument_cache", "_get_argument_cache");
    // "function" follows the mode, the base settings and the argument cache, and
    // "use_default_args" follows "function". Applied in this order, set_function finds its base
    // already set, and a stored default count then replaces the one it computed.
    ClassDB::add_property(self, PropertyInfo(Variant::STRING, "function"), "set_function", "get_function");
    ClassDB::add_property(self, PropertyInfo(Variant::INT, "use_default_args"), "set_use_default_args",
                          "get_use_default_args");
    ClassDB::add_property(self, PropertyInfo(Variant::BOOL, "validate"), "set_validate", "get_validate");
    ClassDB::add_property(self,
                          PropertyInfo(Variant::INT, "rpc_call_mode", PROPERTY_HINT_ENUM,
                                       "Disabled,Reliable,Unreliable,ReliableToID,UnreliableToID"),
                          "set_rpc_call_mode", "get_rpc_call_mode");

    const StringName call_modes = "CallMode";
    ClassDB::bind_integer_constant(self, call_modes, "CALL_MODE_SELF", CALL_MODE_SELF);
    ClassDB::bind_integer_constant(self, call_modes, "CALL_MODE_NODE_PATH", CALL_MODE_NODE_PATH);
    ClassDB::bind_integer_constant(self, call_modes, "CALL_MODE_INSTANCE", CALL_MODE_INSTANCE);
    ClassDB::bind_integer_constant(self, call_modes, "CALL_MODE_BASIC_TYPE", CALL_MODE_BASIC_TYPE);
    ClassDB::bind_integer_constant(self, call_modes, "CALL_MODE_SINGLETON", CALL_MODE_SINGLETON);
    const StringName rpc_modes = "RPCCallMode";
    ClassDB::bind_integer_constant(self, rpc_modes, "RPC_DISABLED", RPC_DISABLED);
    ClassDB::bind_integer_constant(self, rpc_modes, "RPC_RELIABLE", RPC_RELIABLE);
    ClassDB::bind_integer_constant(self, rpc_modes, "RPC_UNRELIABLE", RPC_UNRELIABLE);
    ClassDB::bind_integer_constant(self, rpc_modes, "RPC_RELIABLE_TO_ID", RPC_RELIABLE_TO_ID);
    ClassDB::bind_integer_constant(self, rpc_modes, "RPC_UNRELIABLE_TO_ID", RPC_UNRELIABLE_TO_ID);
}

// -- VisualScriptNodeInstanceFunctionCall ------------------------------------------------------------

void VisualScriptNodeInstanceFunctionCall::call_rpc(Object *p_target, const Variant **p_args, int p_argcount) {
    Node *target = Object::cast_to<Node>(p_target);
    if (!target) {
        return;
    }
    // Peer 0 addresses all peers in the engine's RPC calls. It stays 0 in the modes without a peer
    // id port.
    int peer_id = 0;
    bool unreliable = rpc_mode == VisualScriptFunctionCall::RPC_UNRELIABLE;
    if (rpc_mode == VisualScriptFunctionCall::RPC_RELIABLE_TO_ID ||
        rpc_mode == VisualScriptFunctionCall::RPC_UNRELIABLE_TO_ID) {
        // The "peer_id" port is always there in these modes; a stale count still reads nothing past it.
        if (p_argcount > 0) {
            peer_id = *p_args[0];
            // Moves past the peer id so that only the function's own arguments are sent. With
            // inputs 7, "a" and "b", peer 7 receives the arguments "a" and "b". The pointer is a
            // local copy, so the caller's array is untouched.
            p_args++;
            p_argcount--;
        }
        unreliable = rpc_mode == VisualScriptFunctionCall::RPC_UNRELIABLE_TO_ID;
    }
    target->rpcp(peer_id, unreliable, function, p_args, p_argcount);
}

// Runs the call once. The cases without a base port hand all inputs to call_on, while instance and
// basic type modes take the base from input 0. With an RPC mode set, the call is only sent and the
// result outputs are not written.
int VisualScriptNodeInstanceFunctionCall::step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode,
                                               Variant *p_working_mem, Variant::CallError &r_error,
                                               String &r_error_str) {
    (void)p_start_mode;
    (void)p_working_mem;
    const bool remote = rpc_mode != VisualScriptFunctionCall::RPC_DISABLED;

    // Calls function on an object base; the result goes to output 0 when the node has one.
    auto call_on = [&](Object *p_object) {
        if (remote) {
            call_rpc(p_object, p_inputs, argument_count);
            return;
        }
        if (!p_object) {
            r_error.error = Variant::CallError::CALL_ERROR_INSTANCE_IS_NULL;
            return;
        }
        Variant result = p_object->call(function, p_inputs, argument_count, r_error);
        // The result is written only if the node was given an output for it. Without that port
        // there is no slot 0 that may be touched.
        if (output_count > 0) {
            *p_outputs[0] = result;
        }
    };

    switch (call_mode) {
    case VisualScriptFunctionCall::CALL_MODE_SELF:
        call_on(owner);
        break;
    case VisualScriptFunctionCall::CALL_MODE_NODE_PATH: {
        // The path is resolved from the owner on every step, so a node that was moved or replaced
        // in the meantime is found by its current place in the tree.
        Node *base = Object::cast_to<Node>(owner);
        if (!base) {
            r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
            r_error_str = "Base object is not a Node!";
            return 0;
        }
        Node *target = base->get_node(base_path);
        if (!target) {
            r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
            r_error_str = "Path does not lead Node!";
            return 0;
        }
        call_on(target);
    } break;
    case VisualScriptFunctionCall::CALL_MODE_INSTANCE:
    case VisualScriptFunctionCall::CALL_MODE_BASIC_TYPE: {
        // The method may change the value it runs on: that is this copy, not the input.
        Variant base = *p_inputs[0];
        // Input 0 is the base, so the arguments start one further on. argument_count was already
        // reduced by one in create_instance and matches this shifted pointer.
        const Variant **arguments = p_inputs + 1;
        if (remote) {
            // Only an object can be the target of a remote call. Any other base value becomes
            // null, which call_rpc skips.
            call_rpc(base.get_type() == Variant::OBJECT ? base.operator Object *() : nullptr, arguments,
                     argument_count);
        } else {
            Variant result = base.call(function, arguments, argument_count, r_error);
            // The two modes place the result differently. Basic type mode has no passed-on base,
            // so the result goes to output 0. Instance mode keeps output 0 for the base and puts
            // the result in output 1, if that port exists.
            if (call_mode == VisualScriptFunctionCall::CALL_MODE_BASIC_TYPE) {
                if (output_count > 0) {
                    *p_outputs[0] = result;
                }
            } else if (output_count >= 2) {
                *p_outputs[1] = result;
            }
        }
        // The original input is passed on after local and remote calls alike, so further nodes can
        // be chained on the same instance.
        if (call_mode == VisualScriptFunctionCall::CALL_MODE_INSTANCE) {
            *p_outputs[0] = *p_inputs[0];
        }
    } break;
    case VisualScriptFunctionCall::CALL_MODE_SINGLETON: {
        Object *object = singleton_object(singleton);
        if (!object) {
            r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
            r_error_str = "Invalid singleton name: '" + String(singleton) + "'";
            return 0;
        }
        call_on(object);
    } break;
    default:
        // A mode from a damaged file: it has no ports to read, so nothing is called.
        r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
        r_error_str = "Invalid call mode: " + itos(call_mode) + ".";
        return 0;
    }

    // With validation off, a failed call does not stop the script: the error is cleared and
    // execution continues. The early returns above skip this, so a missing node, an unknown
    // singleton or an invalid mode is reported either way.
    if (!validate) {
        r_error.error = Variant::CallError::CALL_OK;
        r_error_str = String();
    }
    return 0;
}

// -- VisualScriptPropertyGet ---------------------------------------------------------------------------

StringName VisualScriptPropertyGet::_effective_base_type() const {
    if (call_mode == CALL_MODE_SELF) {
        const Ref<VisualScript> script = get_visual_script();
        if (script.is_valid()) {
            return script->get_instance_base_type();
        }
    }
    return base_type;
}

// Copies the script's base class into the saved field for self mode. Without an owning script, for
// example before the node is added to one, the field keeps its value.
void VisualScriptPropertyGet::_refresh_base_type() {
    const Ref<VisualScript> script = get_visual_script();
    if (script.is_valid()) {
        base_type = script->get_instance_base_type();
    }
}

// Works out the type of the chosen property and stores it in type_cache. Each failed lookup leaves
// the cache alone, so a type saved with the node remains in use when the base cannot be inspected.
void VisualScriptPropertyGet::_refresh_type_cache() {
    if (call_mode == CALL_MODE_BASIC_TYPE) {
        Variant::CallError ce;
        // Member types of a basic type are read from a default value. For Vector2 and property
        // "x", the list entry named "x" supplies the type.
        const Variant value = Variant::construct(basic_type, nullptr, 0, ce);
        List<PropertyInfo> members;
        value.get_property_list(&members);
        for (const List<PropertyInfo>::Element *E = members.front(); E; E = E->next()) {
            if (E->get().name == String(property)) {
                type_cache = E->get().type;
                return;
            }
        }
        return;
    }

    Ref<Script> script;
    if (call_mode == CALL_MODE_SELF) {
        const Ref<VisualScript> visual_script = get_visual_script();
        if (visual_script.is_valid()) {
            base_type = visual_script->get_instance_base_type();
            script = visual_script;
        }
    } else if (call_mode == CALL_MODE_INSTANCE && !base_script.empty()) {
        // The script is not loaded just to learn a type. While it is absent from the cache, the
        // stored type is kept and the native lookup below is skipped too.
        if (!ResourceCache::has(base_script)) {
            return;
        }
        script = cached_script(base_script);
    }

    bool valid = false;
    // The native class is asked first. The script is consulted only when the class does not have
    // the property.
    Variant::Type type = ClassDB::get_property_type(base_type, property, &valid);
    if (valid) {
        type_cache = type;
        return;
    }
    if (script.is_null()) {
        return;
    }
    type = ClassDB::get_property_type(script->get_class(), property, &valid);
    if (valid) {
        type_cache = type;
        return;
    }
    // A script that runs a script of its own describes the property through that instance.
    ScriptInstance *script_instance = script->get_script_instance();
    if (!script_instance) {
        return;
    }
    List<PropertyInfo> properties;
    script_instance->get_property_list(&properties);
    for (const List<PropertyInfo>::Element *E = properties.front(); E; E = E->next()) {
        if (E->get().name == String(property)) {
            type_cache = E->get().type;
            return;
        }
    }
}

void VisualScriptPropertyGet::set_base_type(const StringName &p_type) {
    if (store_changed(base_type, p_type)) {
        ports_changed_notify();
    }
}

void VisualScriptPropertyGet::set_base_script(const String &p_path) {
    if (store_changed(base_script, p_path)) {
        ports_changed_notify();
    }
}

void VisualScriptPropertyGet::set_basic_type(Variant::Type p_type) {
    ERR_FAIL_INDEX(p_type, Variant::VARIANT_MAX);
    if (store_changed(basic_type, p_type)) {
        ports_changed_notify();
    }
}

void VisualScriptPropertyGet::set_property(const StringName &p_name) {
    if (store_changed(property, p_name)) {
        // The type must be known before the ports are announced, since the output port and the
        // member choices of "index" are built from type_cache.
        _refresh_type_cache();
        ports_changed_notify();
    }
}

void VisualScriptPropertyGet::set_call_mode(CallMode p_mode) {
    if (call_mode == p_mode) {
        return;
    }
    call_mode = p_mode;
    if (call_mode == CALL_MODE_SELF) {
        // The saved base is refreshed when self mode is entered, so the editor hints and the file
        // hold the script's class instead of one chosen for an earlier mode.
        _refresh_base_type();
    }
    ports_changed_notify();
}

void VisualScriptPropertyGet::set_base_path(const NodePath &p_path) {
    if (base_path == p_path) {
        return;
    }
    base_path = p_path;
    if (call_mode == CALL_MODE_SELF) {
        _refresh_base_type();
    }
    ports_changed_notify();
}

void VisualScriptPropertyGet::set_index(const StringName &p_index) {
    if (store_changed(index, p_index)) {
        _refresh_type_cache();
        ports_changed_notify();
    }
}

// The value type given for the "index" choices is type_cache, so the members offered belong to the
// property's type and not to the base's.
void VisualScriptPropertyGet::_validate_property(PropertyInfo &r_property) const {
    if (validate_base_setting(r_property, call_mode == CALL_MODE_INSTANCE, call_mode == CALL_MODE_BASIC_TYPE,
                              call_mode == CALL_MODE_NODE_PATH)) {
        return;
    }
    (void)validate_property_setting(r_property, call_mode, basic_type, base_type, base_script, get_visual_script(),
                                    type_cache);
}

int VisualScriptPropertyGet::get_input_value_port_count() const {
    return call_mode == CALL_MODE_INSTANCE || call_mode == CALL_MODE_BASIC_TYPE ? 1 : 0;
}

PropertyInfo VisualScriptPropertyGet::get_input_value_port_info(int p_idx) const {
    if (p_idx == 0 && call_mode == CALL_MODE_INSTANCE) {
        return PropertyInfo(Variant::OBJECT, "instance");
    }
    if (p_idx == 0 && call_mode == CALL_MODE_BASIC_TYPE) {
        return base_value_port(basic_type);
    }
    return PropertyInfo();
}

// Gives the output port its final type. With an index, a default value of the property's type is
// built and the member's type is read from it, so a Vector2 property with index "x" gives a
// floating-point port. Without an index the type stays and the port is named after the property.
void VisualScriptPropertyGet::_apply_index_to_output(PropertyInfo &r_info) const {
    if (index == StringName()) {
        r_info.name = property;
        return;
    }
    Variant::CallError ce;
    const Variant value = Variant::construct(r_info.type, nullptr, 0, ce);
    r_info.type = value.get(String(index)).get_type();
}

// Describes the value by looking the property up in the class's property list, and falls back on
// type_cache when it is not listed there, as for a script variable.
PropertyInfo VisualScriptPropertyGet::get_output_value_port_info(int p_idx) const {
    (void)p_idx;
    List<PropertyInfo> properties;
    ClassDB::get_property_list(_effective_base_type(), &properties);
    for (const List<PropertyInfo>::Element *E = properties.front(); E; E = E->next()) {
        const PropertyInfo &entry = E->get();
        if (entry.name != String(property)) {
            continue;
        }
        // The joined name suits an indexed read, such as "position.x". Without an index it would
        // be "position.", and _apply_index_to_output then replaces it with "position".
        PropertyInfo info(entry.type, String(property) + "." + String(index), entry.hint, entry.hint_string);
        _apply_index_to_output(info);
        return info;
    }
    PropertyInfo info(type_cache, "value");
    _apply_index_to_output(info);
    return info;
}

String VisualScriptPropertyGet::get_caption() const {
    String name = property;
    if (index != StringName()) {
        name += "." + String(index);
    }
    return vformat(RTR("Get %s"), name);
}

String VisualScriptPropertyGet::get_text() const {
    switch (call_mode) {
    case CALL_MODE_BASIC_TYPE:
        return vformat(RTR("On %s"), Variant::get_type_name(basic_type));
    case CALL_MODE_INSTANCE:
        return vformat(RTR("On %s"), base_type);
    case CALL_MODE_NODE_PATH:
        return " [" + String(base_path.normalized()) + "]";
    default:
        return RTR("On Self");
    }
}

// The runtime gets its own copy of everything step needs. The cached type and the base class serve
// only the editor and are not passed on.
VisualScriptNodeInstance *VisualScriptPropertyGet::create_instance(VisualScriptInstance *p_instance) {
    VisualScriptNodeInstancePropertyGet *runtime = memnew(VisualScriptNodeInstancePropertyGet);
    runtime->node = this;
    runtime->instance = p_instance;
    runtime->owner = p_instance ? p_instance->get_owner_ptr() : nullptr;
    runtime->call_mode = call_mode;
    runtime->node_path = base_path;
    runtime->property = property;
    runtime->index = index;
    return runtime;
}

void VisualScriptPropertyGet::_bind_methods() {
    const StringName self = get_class_static();
    ClassDB::bind_method("set_base_type", &VisualScriptPropertyGet::set_base_type);
    ClassDB::bind_method("get_base_type", &VisualScriptPropertyGet::get_base_type);
    ClassDB::bind_method("set_base_script", &VisualScriptPropertyGet::set_base_script);
    ClassDB::bind_method("get_base_script", &VisualScriptPropertyGet::get_base_script);
    ClassDB::bind_method("set_basic_type", &VisualScriptPropertyGet::set_basic_type);
    ClassDB::bind_method("get_basic_type", &VisualScriptPropertyGet::get_basic_type);
    ClassDB::bind_method("_set_type_cache", &VisualScriptPropertyGet::_set_type_cache);
    ClassDB::bind_method("_get_type_cache", &VisualScriptPropertyGet::_get_type_cache);
    ClassDB::bind_method("set_property", &VisualScriptPropertyGet::set_property);
    ClassDB::bind_method("get_property", &VisualScriptPropertyGet::get_property);
    ClassDB::bind_method("set_call_mode", &VisualScriptPropertyGet::set_call_mode);
    ClassDB::bind_method("get_call_mode", &VisualScriptPropertyGet::get_call_mode);
    ClassDB::bind_method("set_base_path", &VisualScriptPropertyGet::set_base_path);
    ClassDB::bind_method("get_base_path", &VisualScriptPropertyGet::get_base_path);
    ClassDB::bind_method("set_index", &VisualScriptPropertyGet::set_index);
    ClassDB::bind_method("get_index", &VisualScriptPropertyGet::get_index);

    // The call mode is stored under the name "set_mode", and saved files depend on that key. It is
    // registered first, so applying the properties in order lets set_property look in the right
    // kind of base.
    ClassDB::add_property(self,
                          PropertyInfo(Variant::INT, "set_mode", PROPERTY_HINT_ENUM,
                                       "Self,Node Path,Instance,Basic Type"),
                          "set_call_mode", "get_call_mode");
    ClassDB::add_property(self,
                          PropertyInfo(Variant::STRING, "base_type", PropertyHint(VISUAL_SCRIPT_HINT_BASE_TYPE),
                                       "Object"),
                          "set_base_type", "get_base_type");
    ClassDB::add_property(self,
                          PropertyInfo(Variant::STRING, "base_script", PROPERTY_HINT_FILE, script_extension_list()),
                          "set_base_script", "get_base_script");
    // "type_cache" comes before "property". When the values are applied in this order,
    // set_property may replace the stored type with a freshly found one, and otherwise the stored
    // one remains.
    ClassDB::add_property(self, PropertyInfo(Variant::INT, "type_cache", PROPERTY_HINT_NONE, "", USAGE_STORED_HIDDEN),
                          "_set_type_cache", "_get_type_cache");
    ClassDB::add_property(self, PropertyInfo(Variant::INT, "basic_type", PROPERTY_HINT_ENUM, type_name_list()),
                          "set_basic_type", "get_basic_type");
    ClassDB::add_property(self,
                          PropertyInfo(Variant::NODE_PATH, "node_path",
                                       PropertyHint(VISUAL_SCRIPT_HINT_NODE_PATH_TO_EDIT)),
                          "set_base_path", "get_base_path");
    ClassDB::add_property(self, PropertyInfo(Variant::STRING, "property"), "set_property", "get_property");
    ClassDB::add_property(self, PropertyInfo(Variant::STRING, "index", PROPERTY_HINT_ENUM), "set_index",
                          "get_index");

    const StringName call_modes = "CallMode";
    ClassDB::bind_integer_constant(self, call_modes, "CALL_MODE_SELF", CALL_MODE_SELF);
    ClassDB::bind_integer_constant(self, call_modes, "CALL_MODE_NODE_PATH", CALL_MODE_NODE_PATH);
    ClassDB::bind_integer_constant(self, call_modes, "CALL_MODE_INSTANCE", CALL_MODE_INSTANCE);
    ClassDB::bind_integer_constant(self, call_modes, "CALL_MODE_BASIC_TYPE", CALL_MODE_BASIC_TYPE);
}

// -- VisualScriptNodeInstancePropertyGet ---------------------------------------------------------------

int VisualScriptNodeInstancePropertyGet::step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode,
                                              Variant *p_working_mem, Variant::CallError &r_error,
                                              String &r_error_str) {
    (void)p_start_mode;
    (void)p_working_mem;
    bool valid = false;
    Node *base_node = nullptr;
    switch (call_mode) {
    case VisualScriptPropertyGet::CALL_MODE_SELF:
        // Without an owner nothing is read and valid stays false, so the step ends in the error
        // below.
        if (owner) {
            *p_outputs[0] = owner->get(property, &valid);
        }
        break;
    case VisualScriptPropertyGet::CALL_MODE_NODE_PATH: {
        Node *owner_node = Object::cast_to<Node>(owner);
        if (!owner_node) {
            r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
            r_error_str = RTR("Base object is not a Node!");
            return 0;
        }
        base_node = owner_node->get_node(node_path);
        if (!base_node) {
            r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
            r_error_str = RTR("Path does not lead to Node!");
            return 0;
        }
        *p_outputs[0] = base_node->get(property, &valid);
    } break;
    case VisualScriptPropertyGet::CALL_MODE_INSTANCE:
    case VisualScriptPropertyGet::CALL_MODE_BASIC_TYPE: {
        const Variant base = *p_inputs[0];
        *p_outputs[0] = base.get(String(property), &valid);
    } break;
    default:
        // A mode from a damaged file has no input port: nothing may be read.
        r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
        r_error_str = RTR("Invalid call mode.");
        return 0;
    }

    // The member is taken from the value already in the output slot, so this has to come after the
    // read and overwrites the whole value with the member.
    if (index != StringName()) {
        *p_outputs[0] = p_outputs[0]->get_named(index);
    }
    if (!valid) {
        r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
        // base_node is set in node path mode only, where a null node has already returned. That is
        // why its name may be used in this branch and in no other.
        if (call_mode == VisualScriptPropertyGet::CALL_MODE_NODE_PATH) {
            r_error_str = vformat(RTR("Invalid index property name '%s' in node %s."), property, base_node->get_name());
        } else {
            r_error_str = RTR("Invalid index property name.");
        }
    }
    return 0;
}

// -- VisualScriptPropertySet ---------------------------------------------------------------------------

namespace {

// Indexed by AssignOp, so the order must match the enum, as must the captions, the constant names
// and the "assign_op" hint further down. The first entry is never evaluated: _combine is reached
// with ASSIGN_OP_NONE only when an index is set, and it then returns before using this table.
const Variant::Operator assign_op_operators[VisualScriptPropertySet::ASSIGN_OP_MAX] = {
    Variant::OP_MAX, // a plain write
    Variant::OP_ADD,
    Variant::OP_SUBTRACT,
    Variant::OP_MULTIPLY,
    Variant::OP_DIVIDE,
    Variant::OP_MODULE,
    Variant::OP_SHIFT_LEFT,
    Variant::OP_SHIFT_RIGHT,
    Variant::OP_BIT_AND,
    Variant::OP_BIT_OR,
    Variant::OP_BIT_XOR,
};

} // namespace

StringName VisualScriptPropertySet::_effective_base_type() const {
    if (call_mode == CALL_MODE_SELF) {
        const Ref<VisualScript> script = get_visual_script();
        if (script.is_valid()) {
            return script->get_instance_base_type();
        }
    }
    return base_type;
}

void VisualScriptPropertySet::_refresh_base_type() {
    const Ref<VisualScript> script = get_visual_script();
    if (script.is_valid()) {
        base_type = script->get_instance_base_type();
    }
}

// Takes the whole PropertyInfo from the saved dictionary, so the value port keeps its name and
// hint as well as its type when the class does not list the property.
void VisualScriptPropertySet::_set_type_cache(const Dictionary &p_type) {
    PropertyInfo info = PropertyInfo::from_dict(p_type);
    // A type from a file outside the Variant types would build no value: refused, the cache stays.
    ERR_FAIL_INDEX(int(info.type), int(Variant::VARIANT_MAX));
    type_cache = info;
}

Dictionary VisualScriptPropertySet::_get_type_cache() const {
    return type_cache;
}

void VisualScriptPropertySet::set_base_type(const StringName &p_type) {
    if (store_changed(base_type, p_type)) {
        ports_changed_notify();
    }
}

void VisualScriptPropertySet::set_base_script(const String &p_path) {
    if (store_changed(base_script, p_path)) {
        ports_changed_notify();
    }
}

void VisualScriptPropertySet::set_basic_type(Variant::Type p_type) {
    ERR_FAIL_INDEX(p_type, Variant::VARIANT_MAX);
    if (!store_changed(basic_type, p_type)) {
        return;
    }
    if (call_mode == CALL_MODE_SELF) {
        _refresh_base_type();
    }
    ports_changed_notify();
}

void VisualScriptPropertySet::set_property(const StringName &p_name) {
    if (store_changed(property, p_name)) {
        // An index names a member of the previous property's value and may not exist on the new
        // one, so it is cleared. Code that sets both must set the property first and the index
        // second.
        index = StringName();
        ports_changed_notify();
    }
}

void VisualScriptPropertySet::set_call_mode(CallMode p_mode) {
    // An out-of-range mode is refused here, so a runtime made from this node gets one of the modes
    // its step handles.
    ERR_FAIL_INDEX(p_mode, CALL_MODE_MAX);
    if (!store_changed(call_mode, p_mode)) {
        return;
    }
    if (call_mode == CALL_MODE_SELF) {
        _refresh_base_type();
    }
    ports_changed_notify();
}

void VisualScriptPropertySet::set_base_path(const NodePath &p_path) {
    if (base_path == p_path) {
        return;
    }
    base_path = p_path;
    if (call_mode == CALL_MODE_SELF) {
        _refresh_base_type();
    }
    ports_changed_notify();
}

void VisualScriptPropertySet::set_index(const StringName &p_index) {
    if (store_changed(index, p_index)) {
        ports_changed_notify();
    }
}

void VisualScriptPropertySet::set_assign_op(AssignOp p_op) {
    // The operator indexes the caption and operator tables directly, so a number outside the enum
    // must not be stored.
    ERR_FAIL_INDEX(p_op, ASSIGN_OP_MAX);
    if (store_changed(assign_op, p_op)) {
        ports_changed_notify();
    }
}

void VisualScriptPropertySet::_validate_property(PropertyInfo &r_property) const {
    if (validate_base_setting(r_property, call_mode == CALL_MODE_INSTANCE, call_mode == CALL_MODE_BASIC_TYPE,
                              call_mode == CALL_MODE_NODE_PATH)) {
        return;
    }
    (void)validate_property_setting(r_property, call_mode, basic_type, base_type, base_script, get_visual_script(),
                                    type_cache.type);
}

// The value to assign always has a port. Instance and basic type modes add the base in front of
// it, which makes the value input 1 there and input 0 in the other modes.
int VisualScriptPropertySet::get_input_value_port_count() const {
    return call_mode == CALL_MODE_INSTANCE || call_mode == CALL_MODE_BASIC_TYPE ? 2 : 1;
}

// A base that comes in through a port is handed on as "pass". In self and node path modes the
// target is reached without a port, so nothing is passed on.
int VisualScriptPropertySet::get_output_value_port_count() const {
    return call_mode == CALL_MODE_INSTANCE || call_mode == CALL_MODE_BASIC_TYPE ? 1 : 0;
}

// Replaces the type of the whole value with that of the indexed member, read from a default value,
// so a port for "position.x" asks for a number and not for a vector.
void VisualScriptPropertySet::_apply_index_type(PropertyInfo &r_info) const {
    if (index == StringName()) {
        return;
    }
    Variant::CallError ce;
    const Variant value = Variant::construct(r_info.type, nullptr, 0, ce);
    r_info.type = value.get(String(index)).get_type();
}

// Describes the value port from the class's property list, with type_cache as the fallback for
// properties the class does not list, such as script variables. In instance and basic type modes,
// port 0 is the base instead.
PropertyInfo VisualScriptPropertySet::get_input_value_port_info(int p_idx) const {
    if (p_idx == 0 && (call_mode == CALL_MODE_INSTANCE || call_mode == CALL_MODE_BASIC_TYPE)) {
        PropertyInfo info = call_mode == CALL_MODE_INSTANCE ? PropertyInfo(Variant::OBJECT, "instance")
                                                            : base_value_port(basic_type);
        _apply_index_type(info);
        return info;
    }
    List<PropertyInfo> properties;
    ClassDB::get_property_list(_effective_base_type(), &properties);
    for (const List<PropertyInfo>::Element *E = properties.front(); E; E = E->next()) {
        const PropertyInfo &entry = E->get();
        if (entry.name != String(property)) {
            continue;
        }
        String port_name = property;
        if (index != StringName()) {
            port_name += "." + String(index);
        }
        // The property's hint is carried over, so the value port can offer the same kind of
        // editing as the property itself.
        PropertyInfo info(entry.type, port_name, entry.hint, entry.hint_string);
        _apply_index_type(info);
        return info;
    }
    PropertyInfo info = type_cache;
    _apply_index_type(info);
    return info;
}

PropertyInfo VisualScriptPropertySet::get_output_value_port_info(int p_idx) const {
    (void)p_idx;
    if (call_mode == CALL_MODE_BASIC_TYPE) {
        return PropertyInfo(basic_type, "pass");
    }
    // The base type goes along as a hint, so whatever is connected to "pass" can tell the class of
    // the object and not just that it is one.
    if (call_mode == CALL_MODE_INSTANCE) {
        return PropertyInfo(Variant::OBJECT, "pass", PropertyHint(VISUAL_SCRIPT_HINT_BASE_TYPE), base_type);
    }
    return PropertyInfo();
}

VisualScriptNode::GuessedType VisualScriptPropertySet::infer_output_type(const GuessedType *p_inputs,
                                                                         int p_output) const {
    // The instance leaves the node as it came in, so output 0 has the type guessed for input 0.
    if (p_output == 0 && call_mode == CALL_MODE_INSTANCE) {
        return p_inputs[0];
    }
    return VisualScriptNode::infer_output_type(p_inputs, p_output);
}

String VisualScriptPropertySet::get_caption() const {
    // One caption per AssignOp, in enum order. With ASSIGN_OP_ADD, property "position" and index
    // "x", the caption is "Add position.x" before translation.
    static const char *const captions[ASSIGN_OP_MAX] = {
        "Set %s",        "Add %s",       "Subtract %s",   "Multiply %s", "Divide %s", "Mod %s",
        "ShiftLeft %s",  "ShiftRight %s", "BitAnd %s",    "BitOr %s",    "BitXor %s",
    };
    // Translated once and kept: the caption is asked for often.
    static const Vector<String> table = [] {
        Vector<String> texts;
        for (int i = 0; i < ASSIGN_OP_MAX; i++) {
            (void)texts.push_back(RTR(captions[i]));
        }
        return texts;
    }();
    String name = property;
    if (index != StringName()) {
        name += "." + String(index);
    }
    return vformat(table[assign_op], name);
}

String VisualScriptPropertySet::get_text() const {
    switch (call_mode) {
    case CALL_MODE_BASIC_TYPE:
        return String();
    case CALL_MODE_INSTANCE:
        return vformat(RTR("On %s"), base_type);
    case CALL_MODE_NODE_PATH:
        return " [" + String(base_path.normalized()) + "]";
    default:
        return RTR("On Self");
    }
}

namespace {

// Runtime of the property set node. It either writes the operand straight to the property, or
// reads the property, lets _combine work on the value and writes the whole value back. needs_read
// chooses between the two.
class VisualScriptNodeInstancePropertySet : public VisualScriptNodeInstance {
public:
    VisualScriptInstance *instance = nullptr;
    VisualScriptPropertySet::CallMode call_mode = VisualScriptPropertySet::CALL_MODE_SELF;
    NodePath node_path;
    StringName property;
    VisualScriptPropertySet::AssignOp assign_op = VisualScriptPropertySet::ASSIGN_OP_NONE;
    StringName index;
    // Set once in create_instance: true when an index or an operator is in use, because both need
    // the property's current value.
    bool needs_read = false;

    // Fills in the error and returns 0, so a caller can report and leave in one statement. A
    // successful step returns 0 as well, so failure shows only in r_error.
    static int fail(Variant::CallError &r_error, String &r_error_str, const String &p_text) {
        r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
        r_error_str = p_text;
        return 0;
    }

    // Combines the current value W with the operand as index and assign_op say. False, with the
    // failure described, when a member read or write or the operation is invalid: then nothing may
    // be written back, or the property would take a value nobody computed.
    bool _combine(Variant &r_value, const Variant &p_operand, String &r_error_str) const {
        bool valid = true;
        // Replacing one member needs no arithmetic: the operand goes directly into that member and
        // the others keep their values.
        if (index != StringName() && assign_op == VisualScriptPropertySet::ASSIGN_OP_NONE) {
            r_value.set_named(index, p_operand, &valid);
            if (!valid) {
                r_error_str = "Invalid set value '" + String(p_operand) + "' on member '" + String(index) +
                              "' of property '" + String(property) + "' of type " +
                              Variant::get_type_name(r_value.get_type());
            }
            return valid;
        }
        // Without an index the left operand is the whole property value, and with one it is the
        // member alone. With value (1, 2), index "x", addition and operand 5, current is 1,
        // combined is 6 and r_value becomes (6, 2).
        Variant current = r_value;
        if (index != StringName()) {
            current = r_value.get_named(index, &valid);
            if (!valid) {
                r_error_str = "Invalid get index '" + String(index) + "' on property '" + String(property) +
                              "' of type " + Variant::get_type_name(r_value.get_type());
                return false;
            }
        }
        Variant combined;
        // The current value is the left operand and the input is the right one. Order matters for
        // subtraction, division, modulo and shifts: a property of 10 with operand 3 gives 10 - 3 =
        // 7.
        Variant::evaluate(assign_op_operators[assign_op], current, p_operand, combined, valid);
        if (!valid) {
            r_error_str = "Invalid operands to operator " + Variant::get_operator_name(assign_op_operators[assign_op]) +
                          ": " + Variant::get_type_name(current.get_type()) + " and " +
                          Variant::get_type_name(p_operand.get_type()) + ".";
            return false;
        }
        if (index != StringName()) {
            r_value.set_named(index, combined, &valid);
            if (!valid) {
                r_error_str = "Invalid set value '" + String(combined) + "' on member '" + String(index) +
                              "' of property '" + String(property) + "' of type " +
                              Variant::get_type_name(r_value.get_type());
                return false;
            }
        } else {
            r_value = combined;
        }
        return true;
    }

    int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
             Variant::CallError &r_error, String &r_error_str) override {
        (void)p_start_mode, (void)p_working_mem;
        Object *owner = instance ? instance->get_owner_ptr() : nullptr;
        switch (call_mode) {
        case VisualScriptPropertySet::CALL_MODE_SELF:
        case VisualScriptPropertySet::CALL_MODE_NODE_PATH: {
            Object *base = owner;
            if (call_mode == VisualScriptPropertySet::CALL_MODE_NODE_PATH) {
                Node *owner_node = Object::cast_to<Node>(owner);
                if (!owner_node) {
                    return fail(r_error, r_error_str, "Base object is not a Node!");
                }
                base = owner_node->get_node(node_path);
                if (!base) {
                    return fail(r_error, r_error_str, "Path does not lead Node!");
                }
            }
            // Node path mode has already returned on a null node, so this catches self mode
            // without an owner before base is used.
            if (!base) {
                return fail(r_error, r_error_str, "Base object is not a Node!");
            }
            const Variant &operand = *p_inputs[0];
            bool valid = false;
            // A plain assignment skips the read, so the property's getter is not run and a
            // property that cannot be read may still be written.
            if (!needs_read) {
                base->set(property, operand, &valid);
            } else {
                Variant value = base->get(property, &valid);
                // A failed read ends the step before anything is combined or written, so the
                // property keeps its value.
                if (!valid) {
                    return fail(r_error, r_error_str,
                                "Invalid get of property '" + String(property) + "' of type " + base->get_class());
                }
                String text;
                if (!_combine(value, operand, text)) {
                    return fail(r_error, r_error_str, text);
                }
                // The whole property is written back even when one member changed, because get
                // returned a separate value. A setter on the property thus runs once, with the
                // complete new value.
                base->set(property, value, &valid);
            }
            if (!valid) {
                return fail(r_error, r_error_str,
                            "Invalid set value '" + String(operand) + "' on property '" + String(property) +
                                "' of type " + base->get_class());
            }
        } break;
        case VisualScriptPropertySet::CALL_MODE_INSTANCE:
        case VisualScriptPropertySet::CALL_MODE_BASIC_TYPE: {
            // The change is made on this local Variant. A basic value is a copy, so setting x to 9
            // on (1, 2) leaves the input as it is and passes on (9, 2). An object is held by
            // reference, so the object itself is changed.
            Variant base = *p_inputs[0];
            const Variant &operand = *p_inputs[1];
            bool valid = false;
            String text;
            if (!needs_read) {
                base.set_named(property, operand, &valid);
            } else {
                Variant value = base.get_named(property, &valid);
                if (!valid) {
                    text = "Invalid get of property '" + String(property) + "' of type " +
                           Variant::get_type_name(base.get_type());
                } else if (_combine(value, operand, text)) {
                    base.set_named(property, value, &valid);
                } else {
                    valid = false;
                }
            }
            // The general message is built only if no text was set before, so a failed read or
            // operation keeps its more precise description. The base is passed on even after a
            // failure, and the error is raised after that.
            if (!valid && text.empty()) {
                text = "Invalid set value '" + String(operand) + "' (" + Variant::get_type_name(operand.get_type()) +
                       ") on property '" + String(property) + "' of type " + Variant::get_type_name(base.get_type());
            }
            *p_outputs[0] = base;
            if (!valid) {
                return fail(r_error, r_error_str, text);
            }
        } break;
        default:
            break;
        }
        return 0;
    }
};

} // namespace

VisualScriptNodeInstance *VisualScriptPropertySet::create_instance(VisualScriptInstance *p_instance) {
    VisualScriptNodeInstancePropertySet *runtime = memnew(VisualScriptNodeInstancePropertySet);
    runtime->instance = p_instance;
    runtime->call_mode = call_mode;
    runtime->node_path = base_path;
    runtime->property = property;
    runtime->assign_op = assign_op;
    runtime->index = index;
    // Must agree with the cases _combine handles: with neither an index nor an operator it must be
    // false, because the operator table has no usable entry for a plain write.
    runtime->needs_read = index != StringName() || assign_op != ASSIGN_OP_NONE;
    return runtime;
}

void VisualScriptPropertySet::_bind_methods() {
    const StringName self = get_class_static();
    ClassDB::bind_method("set_base_type", &VisualScriptPropertySet::set_base_type);
    ClassDB::bind_method("get_base_type", &VisualScriptPropertySet::get_base_type);
    ClassDB::bind_method("set_base_script", &VisualScriptPropertySet::set_base_script);
    ClassDB::bind_method("get_base_script", &VisualScriptPropertySet::get_base_script);
    ClassDB::bind_method("set_basic_type", &VisualScriptPropertySet::set_basic_type);
    ClassDB::bind_method("get_basic_type", &VisualScriptPropertySet::get_basic_type);
    ClassDB::bind_method("_set_type_cache", &VisualScriptPropertySet::_set_type_cache);
    ClassDB::bind_method("_get_type_cache", &VisualScriptPropertySet::_get_type_cache);
    ClassDB::bind_method("set_property", &VisualScriptPropertySet::set_property);
    ClassDB::bind_method("get_property", &VisualScriptPropertySet::get_property);
    ClassDB::bind_method("set_call_mode", &VisualScriptPropertySet::set_call_mode);
    ClassDB::bind_method("get_call_mode", &VisualScriptPropertySet::get_call_mode);
    ClassDB::bind_method("set_base_path", &VisualScriptPropertySet::set_base_path);
    ClassDB::bind_method("get_base_path", &VisualScriptPropertySet::get_base_path);
    ClassDB::bind_method("set_index", &VisualScriptPropertySet::set_index);
    ClassDB::bind_method("get_index", &VisualScriptPropertySet::get_index);
    ClassDB::bind_method("set_assign_op", &VisualScriptPropertySet::set_assign_op);
    ClassDB::bind_method("get_assign_op", &VisualScriptPropertySet::get_assign_op);

    ClassDB::add_property(self,
                          PropertyInfo(Variant::INT, "set_mode", PROPERTY_HINT_ENUM,
                                       "Self,Node Path,Instance,Basic Type"),
                          "set_call_mode", "get_call_mode");
    ClassDB::add_property(self,
                          PropertyInfo(Variant::STRING, "base_type", PropertyHint(VISUAL_SCRIPT_HINT_BASE_TYPE),
                                       "Object"),
                          "set_base_type", "get_base_type");
    ClassDB::add_property(self,
                          PropertyInfo(Variant::STRING, "base_script", PROPERTY_HINT_FILE, script_extension_list()),
                          "set_base_script", "get_base_script");
    ClassDB::add_property(self,
                          PropertyInfo(Variant::DICTIONARY, "type_cache", PROPERTY_HINT_NONE, "",
                                       USAGE_STORED_HIDDEN),
                          "_set_type_cache", "_get_type_cache");
    ClassDB::add_property(self, PropertyInfo(Variant::INT, "basic_type", PROPERTY_HINT_ENUM, type_name_list()),
                          "set_basic_type", "get_basic_type");
    ClassDB::add_property(self,
                          PropertyInfo(Variant::NODE_PATH, "node_path",
                                       PropertyHint(VISUAL_SCRIPT_HINT_NODE_PATH_TO_EDIT)),
                          "set_base_path", "get_base_path");
    ClassDB::add_property(self, PropertyInfo(Variant::STRING, "property"), "set_property", "get_property");
    // "index" is registered after "property" because set_property clears the index. Applied the
    // other way round, a stored index would be lost.
    ClassDB::add_property(self, PropertyInfo(Variant::STRING, "index"), "set_index", "get_index");
    ClassDB::add_property(self,
                          PropertyInfo(Variant::INT, "assign_op", PROPERTY_HINT_ENUM,
                                       "Assign,Add,Sub,Mul,Div,Mod,ShiftLeft,ShiftRight,BitAnd,BitOr,Bitxor"),
                          "set_assign_op", "get_assign_op");

    const StringName call_modes = "CallMode";
    ClassDB::bind_integer_constant(self, call_modes, "CALL_MODE_SELF", CALL_MODE_SELF);
    ClassDB::bind_integer_constant(self, call_modes, "CALL_MODE_NODE_PATH", CALL_MODE_NODE_PATH);
    ClassDB::bind_integer_constant(self, call_modes, "CALL_MODE_INSTANCE", CALL_MODE_INSTANCE);
    ClassDB::bind_integer_constant(self, call_modes, "CALL_MODE_BASIC_TYPE", CALL_MODE_BASIC_TYPE);
    const StringName assign_ops = "AssignOp";
    // In AssignOp order, because the loop below binds each name to its position in the array.
    static const char *const op_names[ASSIGN_OP_MAX] = {
        "ASSIGN_OP_NONE",       "ASSIGN_OP_ADD",         "ASSIGN_OP_SUB",     "ASSIGN_OP_MUL",
        "ASSIGN_OP_DIV",        "ASSIGN_OP_MOD",         "ASSIGN_OP_SHIFT_LEFT", "ASSIGN_OP_SHIFT_RIGHT",
        "ASSIGN_OP_BIT_AND",    "ASSIGN_OP_BIT_OR",      "ASSIGN_OP_BIT_XOR",
    };
    for (int i = 0; i < ASSIGN_OP_MAX; i++) {
        ClassDB::bind_integer_constant(self, assign_ops, op_names[i], i);
    }
}

// -- VisualScriptEmitSignal ----------------------------------------------------------------------------

void VisualScriptEmitSignal::set_signal(const StringName &p_name) {
    // The signal's name decides how many value ports the node has and what they are called, so a
    // new name has to announce new ports.
    if (store_changed(name, p_name)) {
        ports_changed_notify();
    }
}

// The ports mirror the arguments the script declares for its custom signal. An unknown signal or a
// node without a script has none, so the node stays usable while the signal is still to be
// declared.
int VisualScriptEmitSignal::get_input_value_port_count() const {
    const Ref<VisualScript> script = get_visual_script();
    if (script.is_null() || !script->has_custom_signal(name)) {
        return 0;
    }
    return script->custom_signal_get_argument_count(name);
}

// Repeats the check made for the count, so a port asked for after the signal was removed gets an
// empty description and not a lookup of an unknown name.
PropertyInfo VisualScriptEmitSignal::get_input_value_port_info(int p_idx) const {
    const Ref<VisualScript> script = get_visual_script();
    if (script.is_null() || !script->has_custom_signal(name)) {
        return PropertyInfo();
    }
    return PropertyInfo(script->custom_signal_get_argument_type(name, p_idx),
                        script->custom_signal_get_argument_name(name, p_idx));
}

String VisualScriptEmitSignal::get_caption() const {
    return vformat(RTR("Emit %s"), name);
}

void VisualScriptEmitSignal::_validate_property(PropertyInfo &r_property) const {
    if (r_property.name != "signal") {
        return;
    }
    r_property.hint = PROPERTY_HINT_ENUM;
    String names;
    const Ref<VisualScript> script = get_visual_script();
    if (script.is_valid()) {
        List<MethodInfo> signals;
        // The choices come from the owning script's signal list, joined with commas for the enum
        // hint. Without a script the list is empty.
        script->get_script_signal_list(&signals);
        for (const List<MethodInfo>::Element *E = signals.front(); E; E = E->next()) {
            if (!names.empty()) {
                names += ",";
            }
            names += E->get().name;
        }
    }
    r_property.hint_string = names;
}

namespace {

// Runtime of the emit node: sends the signal from the script's owner with the input values as
// arguments.
class VisualScriptNodeInstanceEmitSignal : public VisualScriptNodeInstance {
public:
    VisualScriptInstance *instance = nullptr;
    int argument_count = 0; // as the script declared the signal when this runtime was made
    StringName name;

    int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
             Variant::CallError &r_error, String &r_error_str) override {
        (void)p_outputs, (void)p_start_mode, (void)p_working_mem, (void)r_error, (void)r_error_str;
        Object *owner = instance ? instance->get_owner_ptr() : nullptr;
        // Without an owner there is nothing to emit from, and the step passes quietly. The result
        // of emit_signal is not turned into a script error either.
        if (owner) {
            (void)owner->emit_signal(name, p_inputs, argument_count);
        }
        return 0;
    }
};

} // namespace

VisualScriptNodeInstance *VisualScriptEmitSignal::create_instance(VisualScriptInstance *p_instance) {
    VisualScriptNodeInstanceEmitSignal *runtime = memnew(VisualScriptNodeInstanceEmitSignal);
    runtime->instance = p_instance;
    // Counted once when the runtime is made, and it is 0 for an undeclared signal, so step then
    // reads no inputs.
    runtime->argument_count = get_input_value_port_count();
    runtime->name = name;
    return runtime;
}

void VisualScriptEmitSignal::_bind_methods() {
    ClassDB::bind_method("set_signal", &VisualScriptEmitSignal::set_signal);
    ClassDB::bind_method("get_signal", &VisualScriptEmitSignal::get_signal);
    ClassDB::add_property(get_class_static(), PropertyInfo(Variant::STRING, "signal"), "set_signal", "get_signal");
}

// -- Node registry entries -----------------------------------------------------------------------------

namespace {

// Factory for the plain registry entries. The entry's name is not needed because the template
// argument already fixes the node class.
template <class T> Ref<VisualScriptNode> create_default_node(const String &p_name) {
    (void)p_name;
    Ref<T> node;
    node.instance();
    return node;
}

} // namespace

// Builds a ready-made call node from its registry name. "functions/by_type/Vector2/length" splits
// into four parts: part 2 is the type name and part 3 the method. The names are put together in
// register_function_node_entries, and both places must agree on this layout.
Ref<VisualScriptNode> create_basic_type_call_node(const String &p_name) {
    const Vector<String> parts = p_name.split("/");
    ERR_FAIL_COND_V(parts.size() < 4, Ref<VisualScriptNode>());
    Ref<VisualScriptFunctionCall> node;
    node.instance();
    int type = -1;
    for (int i = 0; i < Variant::VARIANT_MAX; i++) {
        // Turns the type name back into its number by comparing it with every type's name. An
        // unknown name leaves type at -1, and the function then returns a null node.
        if (Variant::get_type_name(Variant::Type(i)) == parts[2]) {
            type = i;
            break;
        }
    }
    ERR_FAIL_COND_V(type < 0, Ref<VisualScriptNode>());
    // Mode and type go first because set_function reads both to count the method's default
    // arguments.
    node->set_call_mode(VisualScriptFunctionCall::CALL_MODE_BASIC_TYPE);
    node->set_basic_type(Variant::Type(type));
    node->set_function(parts[3]);
    return node;
}

// Adds the four general nodes and one entry for every method of every Variant type. The language
// singleton must exist by then, or nothing is registered.
void register_function_node_entries() {
    VisualScriptLanguage *language = VisualScriptLanguage::singleton;
    ERR_FAIL_NULL(language);
    language->add_register_func("functions/call", create_default_node<VisualScriptFunctionCall>);
    language->add_register_func("functions/set", create_default_node<VisualScriptPropertySet>);
    language->add_register_func("functions/get", create_default_node<VisualScriptPropertyGet>);
    language->add_register_func("functions/emit_signal", create_default_node<VisualScriptEmitSignal>);
    for (int i = 0; i < Variant::VARIANT_MAX; i++) {
        const Variant::Type type = Variant::Type(i);
        Variant::CallError ce;
        // Methods are listed through a default value of each type. A type that reports no methods
        // simply adds no entries.
        const Variant value = Variant::construct(type, nullptr, 0, ce);
        List<MethodInfo> methods;
        value.get_method_list(&methods);
        const String prefix = "functions/by_type/" + Variant::get_type_name(type) + "/";
        for (const List<MethodInfo>::Element *E = methods.front(); E; E = E->next()) {
            language->add_register_func(prefix + E->get().name, create_basic_type_call_node);
        }
    }
}
