/*
 * Declares the two functions that register and unregister the JSONRPC module's class.
 */
#ifndef VEXEL_JSONRPC_REGISTER_TYPES_H
#define VEXEL_JSONRPC_REGISTER_TYPES_H

void register_jsonrpc_types();
void unregister_jsonrpc_types();

#endif // VEXEL_JSONRPC_REGISTER_TYPES_H
