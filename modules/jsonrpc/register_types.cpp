/*
 * Registers JSONRPC with ClassDB; the matching unregister function has nothing to undo.
 */
#include "modules/jsonrpc/register_types.h"

#include "core/object/class_db.h"
#include "modules/jsonrpc/jsonrpc.h"

void register_jsonrpc_types() {
    ClassDB::register_class<JSONRPC>();
}

void unregister_jsonrpc_types() {}
