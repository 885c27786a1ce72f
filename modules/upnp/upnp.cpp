/*
 * Finds UPnP devices on the local network through miniupnpc and forwards port mapping requests to
 * a gateway among them. A discovery replaces the device list, probes each device that passes the
 * filter, and keeps it whatever the probe's outcome. The address and mapping calls then look up
 * the first valid gateway in that list, so they need a discovery or an added device beforehand.
 * Library and router error numbers are translated into one result enum, whose values are also
 * bound as constants for scripts.
 */
#include "modules/upnp/upnp.h"

#include <cstdlib>
#include <cstring>

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/miniwget.h>
#include <miniupnpc/upnpcommands.h>

#include "core/object/class_db.h"

// Takes two kinds of number: the library's own command codes and the error numbers a router sends
// back. Several inputs may share a result, as 403 and 606 do, and a number not listed, such as
// 720, becomes the unknown error.
UPNP::UPNPResult UPNP::upnp_result(int p_in) {
    switch (p_in) {
    case UPNPCOMMAND_SUCCESS:
        return UPNP_RESULT_SUCCESS;
    case UPNPCOMMAND_UNKNOWN_ERROR:
        return UPNP_RESULT_UNKNOWN_ERROR;
    case UPNPCOMMAND_INVALID_ARGS:
        return UPNP_RESULT_INVALID_ARGS;
    case UPNPCOMMAND_HTTP_ERROR:
        return UPNP_RESULT_HTTP_ERROR;
    case UPNPCOMMAND_INVALID_RESPONSE:
        return UPNP_RESULT_INVALID_RESPONSE;
    case UPNPCOMMAND_MEM_ALLOC_ERROR:
        return UPNP_RESULT_MEM_ALLOC_ERROR;
    case 402:
        return UPNP_RESULT_INVALID_ARGS;
    case 403:
    case 606:
        return UPNP_RESULT_NOT_AUTHORIZED;
    case 501:
        return UPNP_RESULT_ACTION_FAILED;
    case 714:
        return UPNP_RESULT_NO_SUCH_ENTRY_IN_ARRAY;
    case 715:
        return UPNP_RESULT_SRC_IP_WILDCARD_NOT_PERMITTED;
    case 716:
        return UPNP_RESULT_EXT_PORT_WILDCARD_NOT_PERMITTED;
    case 718:
        return UPNP_RESULT_CONFLICT_WITH_OTHER_MAPPING;
    case 724:
        return UPNP_RESULT_SAME_PORT_VALUES_REQUIRED;
    case 725:
        return UPNP_RESULT_ONLY_PERMANENT_LEASE_SUPPORTED;
    case 726:
        return UPNP_RESULT_REMOTE_HOST_MUST_BE_WILDCARD;
    case 727:
        return UPNP_RESULT_EXT_PORT_MUST_BE_WILDCARD;
    case 728:
        return UPNP_RESULT_NO_PORT_MAPS_AVAILABLE;
    case 729:
        return UPNP_RESULT_CONFLICT_WITH_OTHER_MECHANISM;
    case 732:
        return UPNP_RESULT_INT_PORT_WILDCARD_NOT_PERMITTED;
    case 733:
        return UPNP_RESULT_INCONSISTENT_PARAMETERS;
    default:
        return UPNP_RESULT_UNKNOWN_ERROR;
    }
}

// Downloads the device's description, lets the library choose a gateway, and records the outcome
// as the device's status. Each path sets a status; the control URL, service type and own address
// are set only on success.
void UPNP::probe_igd(const Ref<UPNPDevice> &p_device, UPNPDev *p_devlist) {
    const CharString url = p_device->get_description_url().utf8();
    int size = 0;
    // Starts at -1 so that a download which never gets an HTTP answer is also taken as an HTTP
    // error.
    int status_code = -1;
    char *description = (char *)miniwget(url.get_data(), &size, 0, &status_code);
    if (status_code != 200) {
        // The download is allocated by the library and freed here by the caller; it may be null,
        // which free accepts.
        free(description);
        p_device->set_igd_status(UPNPDevice::IGD_STATUS_HTTP_ERROR);
        return;
    }
    if (!description || size < 1) {
        free(description);
        p_device->set_igd_status(UPNPDevice::IGD_STATUS_HTTP_EMPTY);
        return;
    }

    // Zeroed, so that the string pointers are null until filled and FreeUPNPUrls can be called on
    // the record.
    UPNPUrls *urls = (UPNPUrls *)calloc(1, sizeof(UPNPUrls));
    if (!urls) {
        free(description);
        p_device->set_igd_status(UPNPDevice::IGD_STATUS_MALLOC_ERROR);
        return;
    }
    IGDdatas data;
    memset(&data, 0, sizeof(data));
    parserootdesc(description, size, &data);
    free(description);
    GetUPNPUrls(urls, &data, url.get_data(), 0);
    // The gateway choice fills the record again: the first fill's strings go first, so none leak.
    FreeUPNPUrls(urls);

    char lan_address[16] = {};
    const int i = UPNP_GetValidIGD(p_devlist, urls, &data, lan_address, sizeof(lan_address));
    lan_address[sizeof(lan_address) - 1] = 0; // the library's copy is bounded; keep it terminated

    UPNPDevice::IGDStatus status = UPNPDevice::IGD_STATUS_OK;
    // Only 1 stands for a connected gateway. The other answers become a status, and nothing from
    // the record is kept.
    if (i != 1) {
        switch (i) {
        case 0:
            status = UPNPDevice::IGD_STATUS_NO_IGD;
            break;
        case 2:
            status = UPNPDevice::IGD_STATUS_DISCONNECTED;
            break;
        case 3:
            status = UPNPDevice::IGD_STATUS_UNKNOWN_DEVICE;
            break;
        default:
            status = UPNPDevice::IGD_STATUS_UNKNOWN_ERROR;
            break;
        }
    } else if (!urls->controlURL || urls->controlURL[0] == 0) {
        status = UPNPDevice::IGD_STATUS_INVALID_CONTROL;
    } else {
        p_device->set_igd_control_url(urls->controlURL);
        p_device->set_igd_service_type(data.first.servicetype);
        p_device->set_igd_our_addr(lan_address);
    }
    // The first call frees the strings inside the record, the second the record itself. The
    // control URL is read above, while its string still exists.
    FreeUPNPUrls(urls);
    free(urls);
    p_device->set_igd_status(status);
}

// An index out of range reports an error and gives null.
Ref<UPNPDevice> UPNP::get_device(int index) const {
    ERR_FAIL_INDEX_V(index, devices.size(), nullptr);
    return devices[index];
}

void UPNP::add_device(Ref<UPNPDevice> device) {
    // Null is refused here and in set_device, so neither call can put an empty entry in the list.
    ERR_FAIL_COND(device == nullptr);
    devices.push_back(device);
}

void UPNP::set_device(int index, Ref<UPNPDevice> device) {
    ERR_FAIL_INDEX(index, devices.size());
    ERR_FAIL_COND(device == nullptr);
    devices.set(index, device);
}

void UPNP::remove_device(int index) {
    ERR_FAIL_INDEX(index, devices.size());
    devices.remove(index);
}

// Returns the first match in list order, so with several valid gateways the earliest one serves
// all requests. An empty list reports an error; a list without a valid gateway just gives null.
Ref<UPNPDevice> UPNP::get_gateway() const {
    ERR_FAIL_COND_V(devices.size() < 1, nullptr);
    for (int i = 0; i < devices.size(); i++) {
        const Ref<UPNPDevice> &device = devices[i];
        if (device.is_valid() && device->is_valid_gateway()) {
            return device;
        }
    }
    return nullptr;
}

// Blocks while it searches and while it downloads a description for each match. The timeout is in
// milliseconds. Success means that the search found something: if the filter then drops every
// device, the result is still success and the list is empty.
int UPNP::discover(int timeout, int ttl, const String &device_filter) {
    ERR_FAIL_COND_V(timeout < 0, UPNP_RESULT_INVALID_PARAM);
    ERR_FAIL_COND_V(ttl < 0, UPNP_RESULT_INVALID_PARAM);
    // The value is passed on as an unsigned char, where 256 would turn into 0.
    ERR_FAIL_COND_V(ttl > 255, UPNP_RESULT_INVALID_PARAM);

    // Comes after the argument checks, so a call with bad arguments keeps the old list, while a
    // search that fails later leaves it empty.
    devices.clear();

    // Holds the text that interface points into, so it has to live until the search returns. An
    // empty setting becomes null, which lets the library use the default interface.
    const CharString multicast_if = discover_multicast_if.utf8();
    const char *interface = discover_multicast_if.empty() ? nullptr : multicast_if.get_data();
    int error = 0;
    UPNPDev *devlist;
    // upnpDiscover asks only for gateway-related types, so it serves an empty filter or one naming
    // such a type. Another filter, such as "MediaRenderer", needs upnpDiscoverAll, which asks for
    // all devices.
    if (device_filter.empty() || device_filter.find("InternetGatewayDevice") >= 0 ||
        device_filter.find("WANIPConnection") >= 0 || device_filter.find("WANPPPConnection") >= 0 ||
        device_filter.find("rootdevice") >= 0) {
        devlist = upnpDiscover(timeout, interface, nullptr, discover_local_port, discover_ipv6, (unsigned char)ttl,
                               &error);
    } else {
        devlist = upnpDiscoverAll(timeout, interface, nullptr, discover_local_port, discover_ipv6,
                                  (unsigned char)ttl, &error);
    }

    if (error != 0) {
        // A list that came with an error is the library's to free as well.
        freeUPNPDevlist(devlist);
        if (error == UPNPDISCOVER_SOCKET_ERROR) {
            return UPNP_RESULT_SOCKET_ERROR;
        }
        if (error == UPNPDISCOVER_MEMORY_ERROR) {
            return UPNP_RESULT_MEM_ALLOC_ERROR;
        }
        return UPNP_RESULT_UNKNOWN_ERROR;
    }
    // No error and no list: the search itself worked, but nothing answered.
    if (!devlist) {
        return UPNP_RESULT_NO_DEVICES;
    }

    const CharString filter = device_filter.utf8();
    for (UPNPDev *dev = devlist; dev; dev = dev->pNext) {
        // The filter matches a part of the search target text. A device without that text is
        // dropped when there is a filter and kept when there is none.
        if (!device_filter.empty() && (!dev->st || !strstr(dev->st, filter.get_data()))) {
            continue;
        }
        Ref<UPNPDevice> device;
        device.instance();
        device->set_description_url(dev->descURL ? dev->descURL : "");
        device->set_service_type(dev->st ? dev->st : "");
        // Each probe is given the whole list, so the list can be freed only after the loop.
        probe_igd(device, devlist);
        devices.push_back(device);
    }
    freeUPNPDevlist(devlist);
    return UPNP_RESULT_SUCCESS;
}

// Returns an empty string when there is no valid gateway.
String UPNP::query_external_address() const {
    const Ref<UPNPDevice> gateway = get_gateway();
    if (gateway.is_null()) {
        return "";
    }
    return gateway->query_external_address();
}

int UPNP::add_port_mapping(int port, int port_internal, String desc, String proto, int duration) const {
    const Ref<UPNPDevice> gateway = get_gateway();
    if (gateway.is_null()) {
        return UPNP_RESULT_NO_GATEWAY;
    }
    // An old mapping of the port would make the gateway refuse the new one.
    (void)gateway->delete_port_mapping(port, proto);
    return gateway->add_port_mapping(port, port_internal, desc, proto, duration);
}

int UPNP::delete_port_mapping(int port, String proto) const {
    const Ref<UPNPDevice> gateway = get_gateway();
    if (gateway.is_null()) {
        return UPNP_RESULT_NO_GATEWAY;
    }
    return gateway->delete_port_mapping(port, proto);
}

void UPNP::_bind_methods() {
    const StringName cls = get_class_static();
    ClassDB::bind_method("get_device_count", &UPNP::get_device_count);
    ClassDB::bind_method("get_device", &UPNP::get_device);
    ClassDB::bind_method("add_device", &UPNP::add_device);
    ClassDB::bind_method("set_device", &UPNP::set_device);
    ClassDB::bind_method("remove_device", &UPNP::remove_device);
    ClassDB::bind_method("clear_devices", &UPNP::clear_devices);
    ClassDB::bind_method("get_gateway", &UPNP::get_gateway);
    // Default values belong to the last parameters. Here all three have one; add_port_mapping has
    // four for five parameters, so its port must be given, as must the port of
    // delete_port_mapping.
    ClassDB::bind_method("discover", &UPNP::discover, 2000, 2, String("InternetGatewayDevice"));
    ClassDB::bind_method("query_external_address", &UPNP::query_external_address);
    ClassDB::bind_method("add_port_mapping", &UPNP::add_port_mapping, 0, String(), String("UDP"), 0);
    ClassDB::bind_method("delete_port_mapping", &UPNP::delete_port_mapping, String("UDP"));

    ClassDB::bind_method("set_discover_multicast_if", &UPNP::set_discover_multicast_if);
    ClassDB::bind_method("get_discover_multicast_if", &UPNP::get_discover_multicast_if);
    ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "discover_multicast_if"), "set_discover_multicast_if",
                          "get_discover_multicast_if");
    ClassDB::bind_method("set_discover_local_port", &UPNP::set_discover_local_port);
    ClassDB::bind_method("get_discover_local_port", &UPNP::get_discover_local_port);
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "discover_local_port", PROPERTY_HINT_RANGE, "0,65535"),
                          "set_discover_local_port", "get_discover_local_port");
    ClassDB::bind_method("set_discover_ipv6", &UPNP::set_discover_ipv6);
    ClassDB::bind_method("is_discover_ipv6", &UPNP::is_discover_ipv6);
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "discover_ipv6"), "set_discover_ipv6", "is_discover_ipv6");

    // The position in this list is the value a script sees: UPNP_RESULT_SUCCESS is 0 and
    // UPNP_RESULT_UNKNOWN_ERROR is 28. The order must therefore match the enum values the methods
    // return; a name added in the middle shifts all those after it.
    static const char *const names[] = {
        "UPNP_RESULT_SUCCESS",
        "UPNP_RESULT_NOT_AUTHORIZED",
        "UPNP_RESULT_PORT_MAPPING_NOT_FOUND",
        "UPNP_RESULT_INCONSISTENT_PARAMETERS",
        "UPNP_RESULT_NO_SUCH_ENTRY_IN_ARRAY",
        "UPNP_RESULT_ACTION_FAILED",
        "UPNP_RESULT_SRC_IP_WILDCARD_NOT_PERMITTED",
        "UPNP_RESULT_EXT_PORT_WILDCARD_NOT_PERMITTED",
        "UPNP_RESULT_INT_PORT_WILDCARD_NOT_PERMITTED",
        "UPNP_RESULT_REMOTE_HOST_MUST_BE_WILDCARD",
        "UPNP_RESULT_EXT_PORT_MUST_BE_WILDCARD",
        "UPNP_RESULT_NO_PORT_MAPS_AVAILABLE",
        "UPNP_RESULT_CONFLICT_WITH_OTHER_MECHANISM",
        "UPNP_RESULT_CONFLICT_WITH_OTHER_MAPPING",
        "UPNP_RESULT_SAME_PORT_VALUES_REQUIRED",
        "UPNP_RESULT_ONLY_PERMANENT_LEASE_SUPPORTED",
        "UPNP_RESULT_INVALID_GATEWAY",
        "UPNP_RESULT_INVALID_PORT",
        "UPNP_RESULT_INVALID_PROTOCOL",
        "UPNP_RESULT_INVALID_DURATION",
        "UPNP_RESULT_INVALID_ARGS",
        "UPNP_RESULT_INVALID_RESPONSE",
        "UPNP_RESULT_INVALID_PARAM",
        "UPNP_RESULT_HTTP_ERROR",
        "UPNP_RESULT_SOCKET_ERROR",
        "UPNP_RESULT_MEM_ALLOC_ERROR",
        "UPNP_RESULT_NO_GATEWAY",
        "UPNP_RESULT_NO_DEVICES",
        "UPNP_RESULT_UNKNOWN_ERROR",
    };
    for (int i = 0; i < (int)(sizeof(names) / sizeof(names[0])); i++) {
        ClassDB::bind_integer_constant(cls, "", names[i], i);
    }
}
