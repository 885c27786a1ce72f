/*
 * Entry points that set up WebSocket support and clear its hooks.
 */
#ifndef VEXEL_WEBSOCKET_REGISTER_TYPES_H
#define VEXEL_WEBSOCKET_REGISTER_TYPES_H

void register_websocket_types();
void unregister_websocket_types();

#endif // VEXEL_WEBSOCKET_REGISTER_TYPES_H
