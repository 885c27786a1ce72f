#ifndef VEXEL_ENET_REGISTER_TYPES_H
#define VEXEL_ENET_REGISTER_TYPES_H

// The ENet multiplayer peer.
void register_enet_types();
void unregister_enet_types();

#endif // VEXEL_ENET_REGISTER_TYPES_H
