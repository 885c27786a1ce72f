/*
 * Declares the register and unregister entry points of the UPnP module.
 */
#ifndef VEXEL_UPNP_REGISTER_TYPES_H
#define VEXEL_UPNP_REGISTER_TYPES_H

void register_upnp_types();
void unregister_upnp_types();

#endif // VEXEL_UPNP_REGISTER_TYPES_H
