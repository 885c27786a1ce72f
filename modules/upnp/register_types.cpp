/*
 * Registers the two UPnP classes with ClassDB; the unregister function does nothing.
 */
#include "modules/upnp/register_types.h"

#include "core/object/class_db.h"
#include "modules/upnp/upnp.h"
#include "modules/upnp/upnp_device.h"

void register_upnp_types() {
    ClassDB::register_class<UPNP>();
    ClassDB::register_class<UPNPDevice>();
}

void unregister_upnp_types() {}
