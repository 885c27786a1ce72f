/*
 * Registers the ENet multiplayer peer's class with ClassDB; unregistering does nothing.
 */
#include "modules/enet/register_types.h"

#include "core/object/class_db.h"
#include "modules/enet/networked_multiplayer_enet.h"

void register_enet_types() {
    ClassDB::register_class<NetworkedMultiplayerENet>();
}

void unregister_enet_types() {}
