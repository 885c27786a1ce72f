/*
 * Sends port-mapping and external-address requests to one gateway through miniupnpc and turns the
 * library's answers into engine results. A probe or a script first stores the control URL, service
 * type, local address and status; the requests read those fields and change none of them. Each
 * request validates its arguments, converts them to UTF-8 C strings, makes the library call and
 * reports a non-zero answer. The binding method at the end exposes the requests, the stored fields
 * and the status names to scripts.
 */
#include "modules/upnp/upnp_device.h"

#include <miniupnpc/upnpcommands.h>

#include "core/object/class_db.h"
#include "modules/upnp/upnp.h"

String UPNPDevice::query_external_address() const {
    ERR_FAIL_COND_V(!is_valid_gateway(), "");
    char addr[16] = {};
    const int i = UPNP_GetExternalIPAddress(igd_control_url.utf8().get_data(), igd_service_type.utf8().get_data(),
                                            addr);
    // The library returns 0 for success; the address is read only after that check.
    ERR_FAIL_COND_V(i != (0), "");
    addr[sizeof(addr) - 1] = 0;
    return String(addr);
}

int UPNPDevice::add_port_mapping(int port, int port_internal, String desc, String proto, int duration) const {
    // The checks run before any string is built or sent, and each has its own result code, so a
    // caller can tell a bad port from a bad protocol. An internal port of 0 passes here because it
    // is replaced below.
    ERR_FAIL_COND_V(!is_valid_gateway(), UPNP::UPNP_RESULT_INVALID_GATEWAY);
    ERR_FAIL_COND_V(port < 1 || port > 65535, UPNP::UPNP_RESULT_INVALID_PORT);
    ERR_FAIL_COND_V(port_internal < 0 || port_internal > 65535, UPNP::UPNP_RESULT_INVALID_PORT);
    ERR_FAIL_COND_V(proto != "UDP" && proto != "TCP", UPNP::UPNP_RESULT_INVALID_PROTOCOL);
    ERR_FAIL_COND_V(duration < 0, UPNP::UPNP_RESULT_INVALID_DURATION);

    // With port 7777 and an internal port of 0, both sides of the mapping become 7777.
    if (port_internal < 1) {
        port_internal = port;
    }
    // The converted strings are kept in named locals because the library receives raw pointers
    // into them, and they have to stay alive until the call returns.
    const CharString control = igd_control_url.utf8();
    const CharString service = igd_service_type.utf8();
    const CharString external_port = itos(port).utf8();
    const CharString internal_port = itos(port_internal).utf8();
    const CharString client = igd_our_addr.utf8();
    const CharString description = desc.utf8();
    const CharString protocol = proto.utf8();
    const CharString lease = itos(duration).utf8();
    const int i = UPNP_AddPortMapping(control.get_data(), service.get_data(), external_port.get_data(),
                                      internal_port.get_data(), client.get_data(),
                                      desc.empty() ? nullptr : description.get_data(), protocol.get_data(), nullptr,
                                      duration > 0 ? lease.get_data() : nullptr);
    // The library's own code is translated by UPNP::upnp_result, so callers see the same result
    // codes as for the argument checks above.
    ERR_FAIL_COND_V(i != (0), UPNP::upnp_result(i));
    return UPNP::UPNP_RESULT_SUCCESS;
}

int UPNPDevice::delete_port_mapping(int port, String proto) const {
    ERR_FAIL_COND_V(port < 1 || port > 65535, UPNP::UPNP_RESULT_INVALID_PORT);
    ERR_FAIL_COND_V(proto != "UDP" && proto != "TCP", UPNP::UPNP_RESULT_INVALID_PROTOCOL);
    const int i = UPNP_DeletePortMapping(igd_control_url.utf8().get_data(), igd_service_type.utf8().get_data(),
                                         itos(port).utf8().get_data(), proto.utf8().get_data(), nullptr);
    ERR_FAIL_COND_V(i != (0), UPNP::upnp_result(i));
    return UPNP::UPNP_RESULT_SUCCESS;
}

void UPNPDevice::_bind_methods() {
    ClassDB::bind_method("is_valid_gateway", &UPNPDevice::is_valid_gateway);
    ClassDB::bind_method("query_external_address", &UPNPDevice::query_external_address);
    // The values after the method pointer are defaults for the last parameters and repeat those in
    // the class declaration; the two lists have to be changed together.
    ClassDB::bind_method("add_port_mapping", &UPNPDevice::add_port_mapping, 0, String(), String("UDP"), 0);
    ClassDB::bind_method("delete_port_mapping", &UPNPDevice::delete_port_mapping, String("UDP"));

    const StringName cls = get_class_static();
    ClassDB::bind_method("set_description_url", &UPNPDevice::set_description_url);
    ClassDB::bind_method("get_description_url", &UPNPDevice::get_description_url);
    ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "description_url"), "set_description_url",
                          "get_description_url");
    ClassDB::bind_method("set_service_type", &UPNPDevice::set_service_type);
    ClassDB::bind_method("get_service_type", &UPNPDevice::get_service_type);
    ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "service_type"), "set_service_type", "get_service_type");
    ClassDB::bind_method("set_igd_control_url", &UPNPDevice::set_igd_control_url);
    ClassDB::bind_method("get_igd_control_url", &UPNPDevice::get_igd_control_url);
    ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "igd_control_url"), "set_igd_control_url",
                          "get_igd_control_url");
    ClassDB::bind_method("set_igd_service_type", &UPNPDevice::set_igd_service_type);
    ClassDB::bind_method("get_igd_service_type", &UPNPDevice::get_igd_service_type);
    ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "igd_service_type"), "set_igd_service_type",
                          "get_igd_service_type");
    ClassDB::bind_method("set_igd_our_addr", &UPNPDevice::set_igd_our_addr);
    ClassDB::bind_method("get_igd_our_addr", &UPNPDevice::get_igd_our_addr);
    ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "igd_our_addr"), "set_igd_our_addr", "get_igd_our_addr");
    ClassDB::bind_method("set_igd_status", &UPNPDevice::set_igd_status);
    ClassDB::bind_method("get_igd_status", &UPNPDevice::get_igd_status);
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "igd_status", PROPERTY_HINT_ENUM, ""), "set_igd_status",
                          "get_igd_status");

    // The position in this list is the bound value, so the order has to follow IGDStatus: element
    // 5, IGD_STATUS_DISCONNECTED, is bound as 5. A new status needs its name at the matching
    // index.
    static const char *const names[] = {
        "IGD_STATUS_OK",         "IGD_STATUS_HTTP_ERROR",     "IGD_STATUS_HTTP_EMPTY",      "IGD_STATUS_NO_URLS",
        "IGD_STATUS_NO_IGD",     "IGD_STATUS_DISCONNECTED",   "IGD_STATUS_UNKNOWN_DEVICE",  "IGD_STATUS_INVALID_CONTROL",
        "IGD_STATUS_MALLOC_ERROR", "IGD_STATUS_UNKNOWN_ERROR",
    };
    for (int i = 0; i < (int)(sizeof(names) / sizeof(names[0])); i++) {
        ClassDB::bind_integer_constant(cls, "", names[i], i);
    }
}
