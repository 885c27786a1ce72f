#ifndef VEXEL_JSONRPC_H
#define VEXEL_JSONRPC_H

// JSONRPC: builds and answers JSON-RPC 2.0 messages for a script. It has no transport: the script
// hands in what it received and sends on what comes back (null or an empty text: nothing to send).
// An incoming method name "scope/method" is called on the object set for "scope", a name without a
// known scope on the processor itself. Methods that free, count references, reflect (call, set,
// set_script, emit_signal, connect...) or call, set or notify by a name passed on (propagate_call,
// propagate_notification, call_group, rpc, call_func...) are answered as missing. Not reference-counted; no locks, runs on the
// caller's thread.

#include "core/object/object.h"
#include "core/templates/map.h"
#include "core/variant/dictionary.h"

class JSONRPC : public Object {
    VXCLASS(JSONRPC, Object);

    // Scope name -> id of its target (0 for a null target). Ids, not pointers: the table does not
    // own its targets, and a target freed while its entry remains answers like a null one.
    Map<String, ObjectID> scope_targets;

    static bool is_reserved_method(const String &p_method);

protected:
    static void _bind_methods();

public:
    enum ErrorCode : int {
        PARSE_ERROR = -32700,
        INVALID_REQUEST = -32600,
        METHOD_NOT_FOUND = -32601,
        INVALID_PARAMS = -32602,
        INTERNAL_ERROR = -32603,
    };

    Dictionary make_request(const String &p_method, const Variant &p_params, const Variant &p_id);
    Dictionary make_response(const Variant &p_value, const Variant &p_id);
    Dictionary make_notification(const String &p_method, const Variant &p_params);
    Dictionary make_response_error(int p_code, const String &p_message, const Variant &p_id = Variant()) const;

    // Answers one parsed message: null (nothing to send), a response Dictionary, or with p_process_arr_elements
    // an Array of the replies to a batch, one per element (nulls keep their places).
    Variant process_action(const Variant &p_action, bool p_process_arr_elements = false);
    // Parses p_input, answers it (a top-level array is a batch) and returns the reply as compact JSON
    // with sorted keys; empty when there is nothing to send.
    String process_string(const String &p_input);

    // Adds the scope or replaces its target; p_obj may be null.
    void set_scope(const String &p_scope, Object *p_obj);
};

#endif // VEXEL_JSONRPC_H
