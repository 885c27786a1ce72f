#include "modules/register_module_types.h"

#include "modules/enet/register_types.h"
#include "modules/mbedtls/register_types.h"
#include "modules/navigation/register_types.h"
#include "modules/upnp/register_types.h"
#include "modules/vxscript/register_types.h"
#include "modules/websocket/register_types.h"

void register_module_types() {
    register_mbedtls_types();
    register_enet_types();
    register_navigation_types();
    register_vxscript_types();
    register_upnp_types();
    register_websocket_types();
}

void unregister_module_types() {
    unregister_enet_types();
    unregister_mbedtls_types();
    unregister_vxscript_types();
    unregister_navigation_types();
    unregister_upnp_types();
    unregister_websocket_types();
}
