#ifndef VEXEL_IP_UNIX_H
#define VEXEL_IP_UNIX_H

// The platform half of the resolver: name lookups with getaddrinfo and the interface list with
// getifaddrs. Keeps no state, so both run on any thread.

#include "core/io/ip.h"

class IP_Unix : public IP {
    static IP *_create_unix();

public:
    void _resolve_hostname(List<IP_Address> &r_addresses, const String &p_hostname,
                           Type p_type = TYPE_ANY) const override;
    void get_local_interfaces(Map<String, Interface_Info> *r_interfaces) const override;

    // Makes IP::create build an IP_Unix.
    static void make_default();

    explicit IP_Unix(bool p_start_thread = true) : IP(p_start_thread) {}
    ~IP_Unix() override;
};

#endif // VEXEL_IP_UNIX_H
