/*
 * Looks up host names with getaddrinfo and collects the machine's addresses per interface with
 * getifaddrs. Each query walks the list the system hands back, skips entries that are neither IPv4
 * nor IPv6, turns the rest into IP_Address through one shared converter and frees the list
 * afterwards. Results go into a container owned by the caller, which stays as it was when the
 * query fails.
 */
#include "drivers/unix/ip_unix.h"

#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

IP_Address _sockaddr2ip(const struct sockaddr *p_addr) {
    IP_Address ip;
    if (p_addr->sa_family == AF_INET) {
        const struct sockaddr_in *addr = (const struct sockaddr_in *)p_addr;
        ip.set_ipv4((const uint8_t *)&(addr->sin_addr.s_addr));
    } else if (p_addr->sa_family == AF_INET6) {
        const struct sockaddr_in6 *addr6 = (const struct sockaddr_in6 *)p_addr;
        ip.set_ipv6(addr6->sin6_addr.s6_addr);
    }
    return ip;
}

// The same valid flag and the same bytes; unlike ==, two invalid addresses match.
bool same_address(const IP_Address &p_a, const IP_Address &p_b) {
    return p_a.is_valid() == p_b.is_valid() && memcmp(p_a.get_ipv6(), p_b.get_ipv6(), 16) == 0;
}

} // namespace

void IP_Unix::_resolve_hostname(List<IP_Address> &r_addresses, const String &p_hostname, Type p_type) const {
    struct addrinfo hints;
    struct addrinfo *result = nullptr;

    // getaddrinfo demands zero or null in the fields not set here. A zero socket type asks for
    // every type, which is why one address can come back several times.
    memset(&hints, 0, sizeof(struct addrinfo));
    if (p_type == TYPE_IPV4) {
        hints.ai_family = AF_INET;
    } else if (p_type == TYPE_IPV6) {
        hints.ai_family = AF_INET6;
        hints.ai_flags = 0;
    } else {
        // Only the families the machine has addresses for.
        hints.ai_family = AF_UNSPEC;
        hints.ai_flags = AI_ADDRCONFIG;
    }

    const int s = getaddrinfo(p_hostname.utf8().get_data(), nullptr, &hints, &result);
    if (s != 0) {
        ERR_PRINT("getaddrinfo failed! Cannot resolve hostname.");
        return;
    }
    if (result == nullptr || result->ai_addr == nullptr) {
        ERR_PRINT("Invalid response from getaddrinfo");
        if (result) {
            freeaddrinfo(result);
        }
        return;
    }

    // The system answers once per socket type: keep the first of each address.
    for (struct addrinfo *next = result; next; next = next->ai_next) {
        if (next->ai_addr == nullptr) {
            continue;
        }
        if (next->ai_addr->sa_family != AF_INET && next->ai_addr->sa_family != AF_INET6) {
            continue;
        }
        const IP_Address ip = _sockaddr2ip(next->ai_addr);
        bool found = false;
        // The search also covers entries the list held before the call, so they are not doubled.
        // Answers A, A, B append A, B, in the system's order.
        for (const List<IP_Address>::Element *E = r_addresses.front(); E && !found; E = E->next()) {
            found = same_address(E->get(), ip);
        }
        if (!found) {
            r_addresses.push_back(ip);
        }
    }
    freeaddrinfo(result);
}

void IP_Unix::get_local_interfaces(Map<String, Interface_Info> *r_interfaces) const {
    struct ifaddrs *ifAddrStruct = nullptr;
    if (getifaddrs(&ifAddrStruct) != 0 || ifAddrStruct == nullptr) {
        return;
    }

    for (struct ifaddrs *ifa = ifAddrStruct; ifa != nullptr; ifa = ifa->ifa_next) {
        // An interface may be listed without an address; if it has no other entry, it does not
        // reach the map.
        if (!ifa->ifa_addr) {
            continue;
        }
        const int family = ifa->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6) {
            continue;
        }

        // The name taken byte per character.
        String name;
        for (const char *c = ifa->ifa_name; *c; c++) {
            // The step through uint8_t keeps a byte such as 0xE9 at 233; where char is signed it
            // would otherwise widen from -23 to another character.
            name += (CharType)(uint8_t)*c;
        }
        // getifaddrs reports one entry per address: an interface with an IPv4 and an IPv6 address
        // comes by twice, and the second time only its address is added.
        Map<String, Interface_Info>::Element *E = r_interfaces->find(name);
        if (!E) {
            Interface_Info info;
            info.name = name;
            info.name_friendly = name;
            // The index is kept as decimal text, and the multicast code in NetSocketPosix parses
            // it back to a number.
            info.index = String::num_int64(if_nametoindex(ifa->ifa_name));
            r_interfaces->insert(name, info);
            E = r_interfaces->find(name);
            ERR_CONTINUE(!E);
        }
        // Adding at the front reverses the system's order, so a search from the front meets the
        // address reported last.
        E->get().ip_addresses.push_front(_sockaddr2ip(ifa->ifa_addr));
    }

    freeifaddrs(ifAddrStruct);
}

IP *IP_Unix::_create_unix() {
    return memnew(IP_Unix);
}

void IP_Unix::make_default() {
    IP::set_create_func(&_create_unix);
}

IP_Unix::~IP_Unix() {
    // Before this object stops being an IP_Unix: the thread calls its lookup.
    _stop_resolver();
}
