#include "modules/jsonrpc/jsonrpc.h"

#include "core/io/json.h"
#include "core/object/class_db.h"
#include "core/variant/array.h"

Dictionary JSONRPC::make_response(const Variant &p_value, const Variant &p_id) {
    Dictionary dict;
    dict["jsonrpc"] = "2.0";
    dict["id"] = p_id;
    dict["result"] = p_value;
    return dict;
}

Dictionary JSONRPC::make_notification(const String &p_method, const Variant &p_params) {
    Dictionary dict;
    dict["jsonrpc"] = "2.0";
    dict["method"] = p_method;
    dict["params"] = p_params;
    return dict;
}

// A request is a notification with an id after its other keys.
Dictionary JSONRPC::make_request(const String &p_method, const Variant &p_params, const Variant &p_id) {
    Dictionary dict = make_notification(p_method, p_params);
    dict["id"] = p_id;
    return dict;
}

Dictionary JSONRPC::make_response_error(int p_code, const String &p_message, const Variant &p_id) const {
    Dictionary error;
    error["code"] = (int64_t)p_code;
    error["message"] = p_message;
    Dictionary dict;
    dict["jsonrpc"] = "2.0";
    dict["error"] = error;
    dict["id"] = p_id;
    return dict;
}

// Methods a peer may never reach by name: freeing, reference counting, Object's reflection (which
// would hand a peer any method, property, script or signal of the object), and every method that
// calls, sets or notifies by a name the peer would choose (on the object, its children, its tree
// items, a group, a remote peer or a function reference): propagated, a "free" or a
// NOTIFICATION_PREDELETE would free a node inside its own walk.
bool JSONRPC::is_reserved_method(const String &p_method) {
    static const char *const reserved[] = {
            // Freeing and reference counts.
            "free", "queue_free", "reference", "unreference", "init_ref",
            // Reflection.
            "call", "callv", "call_deferred", "set", "set_deferred", "set_indexed", "set_script", "set_meta",
            "remove_meta", "emit_signal", "connect", "disconnect", "notification", "add_user_signal",
            "set_block_signals", "set_message_translation",
            // Calls and notifications by name, passed on.
            "propagate_call", "propagate_notification", "call_recursive", "call_group", "call_group_flags",
            "notify_group", "notify_group_flags", "set_group", "set_group_flags", "rpc", "rpc_id",
            "rpc_unreliable", "rpc_unreliable_id", "rset", "rset_id", "rset_unreliable", "rset_unreliable_id",
            "rpc_config", "rset_config", "call_func", "call_funcv", "set_function",
    };
    for (const char *name : reserved) {
        if (p_method == name) {
            return true;
        }
    }
    return false;
}

Variant JSONRPC::process_action(const Variant &p_action, bool p_process_arr_elements) {
    if (p_action.get_type() == Variant::DICTIONARY) {
        const Dictionary message = p_action;
        String method = message.get("method", "");
        // "$/" names are protocol notifications the processor does not take part in.
        if (method.begins_with("$/")) {
            return Variant();
        }

        Array args;
        if (message.has("params")) {
            const Variant params = message.value_or_nil("params");
            if (params.get_type() == Variant::ARRAY) {
                args = params;
            } else {
                (void)args.push_back(params);
            }
        }

        Object *target = this;
        const String scope = method.get_base_dir();
        const Map<String, ObjectID>::Element *entry = scope_targets.find(scope);
        if (entry) {
            target = ObjectDB::get_instance(entry->get());
            method = method.get_file();
        }

        const Variant id = message.value_or_nil("id");
        if (target && target->has_method(method) && !is_reserved_method(method)) {
            // The call may free the processor or the target: only ids are looked at afterwards.
            const ObjectID self_id = get_instance_id();
            const Variant result = target->callv(method, args);
            if (id.get_type() == Variant::NIL || ObjectDB::get_instance(self_id) != this) {
                return Variant();
            }
            return make_response(result, id);
        }
        return make_response_error(METHOD_NOT_FOUND, "Method not found: " + method, id);
    }

    if (p_action.get_type() == Variant::ARRAY && p_process_arr_elements) {
        const Array batch = p_action;
        if (batch.size() == 0) {
            return make_response_error(INVALID_REQUEST, "Invalid Request");
        }
        Array replies;
        const ObjectID self_id = get_instance_id();
        for (int i = 0; i < batch.size(); i++) {
            (void)replies.push_back(process_action(batch[i], false));
            if (ObjectDB::get_instance(self_id) != this) {
                return Variant(); // a call freed the processor: the rest of the batch is not run
            }
        }
        return replies;
    }

    return make_response_error(INVALID_REQUEST, "Invalid Request");
}

String JSONRPC::process_string(const String &p_input) {
    if (p_input.empty()) {
        return String();
    }
    Variant parsed;
    String err_text;
    int err_line = 0;
    Variant reply;
    if (JSON::parse(p_input, parsed, err_text, err_line) != OK) {
        reply = make_response_error(PARSE_ERROR, "Parse error");
    } else {
        reply = process_action(parsed, true);
    }
    if (reply.get_type() == Variant::NIL) {
        return String();
    }
    return JSON::print(reply, "", true);
}

void JSONRPC::set_scope(const String &p_scope, Object *p_obj) {
    const Map<String, ObjectID>::Element *entry = scope_targets.insert(p_scope, p_obj ? p_obj->get_instance_id() : 0);
    ERR_FAIL_COND(!entry);
}

void JSONRPC::_bind_methods() {
    const StringName cls = get_class_static();
    ClassDB::bind_method("set_scope", &JSONRPC::set_scope);
    ClassDB::bind_method("process_action", &JSONRPC::process_action, false);
    ClassDB::bind_method("process_string", &JSONRPC::process_string);
    ClassDB::bind_method("make_request", &JSONRPC::make_request);
    ClassDB::bind_method("make_response", &JSONRPC::make_response);
    ClassDB::bind_method("make_notification", &JSONRPC::make_notification);
    ClassDB::bind_method("make_response_error", &JSONRPC::make_response_error, Variant());

    ClassDB::bind_integer_constant(cls, "", "PARSE_ERROR", PARSE_ERROR);
    ClassDB::bind_integer_constant(cls, "", "INVALID_REQUEST", INVALID_REQUEST);
    ClassDB::bind_integer_constant(cls, "", "METHOD_NOT_FOUND", METHOD_NOT_FOUND);
    ClassDB::bind_integer_constant(cls, "", "INVALID_PARAMS", INVALID_PARAMS);
    ClassDB::bind_integer_constant(cls, "", "INTERNAL_ERROR", INTERNAL_ERROR);
}
