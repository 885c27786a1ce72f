#ifndef VEXEL_UPNP_DEVICE_H
#define VEXEL_UPNP_DEVICE_H

// One UPnP device as a search reported it, and, once probed as a usable Internet Gateway Device
// (igd_status IGD_STATUS_OK), the control data for asking it to map ports and for its external
// address. Every request is one blocking SOAP exchange on the caller's thread; no lock.

#include "core/object/reference.h"

class UPNPDevice : public Reference {
    VXCLASS(UPNPDevice, Reference);

public:
    enum IGDStatus : int {
        IGD_STATUS_OK = 0,
        IGD_STATUS_HTTP_ERROR = 1,
        IGD_STATUS_HTTP_EMPTY = 2,
        IGD_STATUS_NO_URLS = 3,
        IGD_STATUS_NO_IGD = 4,
        IGD_STATUS_DISCONNECTED = 5,
        IGD_STATUS_UNKNOWN_DEVICE = 6,
        IGD_STATUS_INVALID_CONTROL = 7,
        IGD_STATUS_MALLOC_ERROR = 8,
        IGD_STATUS_UNKNOWN_ERROR = 9,
    };

private:
    String description_url;
    String service_type;
    String igd_control_url;
    String igd_service_type;
    String igd_our_addr;
    IGDStatus igd_status = IGD_STATUS_UNKNOWN_ERROR;

protected:
    static void _bind_methods();

public:
    bool is_valid_gateway() const { return igd_status == IGD_STATUS_OK; }
    // The gateway's external address; empty, with a report, when this is no valid gateway or the
    // request fails.
    String query_external_address() const;
    // UPNP result codes (see UPNP). port_internal 0 maps to the same port; duration 0 asks for no
    // lease; an empty description lets the library name the mapping.
    int add_port_mapping(int port, int port_internal = 0, String desc = "", String proto = "UDP",
                         int duration = 0) const;
    int delete_port_mapping(int port, String proto = "UDP") const;

    void set_description_url(const String &p_url) { description_url = p_url; }
    String get_description_url() const { return description_url; }
    void set_service_type(const String &p_type) { service_type = p_type; }
    String get_service_type() const { return service_type; }
    void set_igd_control_url(const String &p_url) { igd_control_url = p_url; }
    String get_igd_control_url() const { return igd_control_url; }
    void set_igd_service_type(const String &p_type) { igd_service_type = p_type; }
    String get_igd_service_type() const { return igd_service_type; }
    void set_igd_our_addr(const String &p_addr) { igd_our_addr = p_addr; }
    String get_igd_our_addr() const { return igd_our_addr; }
    void set_igd_status(IGDStatus p_status) { igd_status = p_status; }
    IGDStatus get_igd_status() const { return igd_status; }
};

VARIANT_ENUM_CAST(UPNPDevice::IGDStatus)

#endif // VEXEL_UPNP_DEVICE_H
