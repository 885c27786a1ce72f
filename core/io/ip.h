#ifndef VEXEL_IP_H
#define VEXEL_IP_H

// The host-name resolver singleton. Names resolve either at once on the caller's thread
// (resolve_hostname*) or through a queue of RESOLVER_MAX_QUERIES slots that one resolver thread works
// off while the caller polls the slot's status. Both ways share a cache of non-empty answers keyed by
// type and name. The platform subclass supplies the name lookup and the interface list.
//
// Queued use: id = resolve_hostname_queue_item(); poll get_resolve_item_status(id) until it is not
// WAITING; read get_resolve_item_address(es)(id); erase_resolve_item(id). A slot stays taken, whatever
// its status, until erased.

#include "core/io/ip_address.h"
#include "core/object/object.h"
#include "core/templates/list.h"
#include "core/templates/map.h"

struct _IP_ResolverPrivate;

class IP : public Object {
    VXCLASS(IP, Object);

public:
    enum ResolverStatus : int {
        RESOLVER_STATUS_NONE = 0,    // slot free
        RESOLVER_STATUS_WAITING = 1, // queued, not resolved yet
        RESOLVER_STATUS_DONE = 2,    // resolved to at least one address
        RESOLVER_STATUS_ERROR = 3,   // resolved to no address
    };

    enum Type : int {
        TYPE_NONE = 0,
        TYPE_IPV4 = 1,
        TYPE_IPV6 = 2,
        TYPE_ANY = 3, // IPv4 or IPv6
    };

    enum {
        RESOLVER_MAX_QUERIES = 256,
        RESOLVER_INVALID_ID = -1,
    };

    typedef int ResolverID; // a slot index, 0 to RESOLVER_MAX_QUERIES - 1

    struct Interface_Info {
        String name;
        String name_friendly;
        String index; // the system's interface index in decimal
        List<IP_Address> ip_addresses;
    };

private:
    _IP_ResolverPrivate *resolver = nullptr;

    static IP *singleton;
    static IP *(*_create)();

    Array _get_local_addresses() const;
    Array _get_local_interfaces() const;

protected:
    static void _bind_methods();

    // Sets the platform's creator, used by create(): the platform's initialisation calls it once.
    static void set_create_func(IP *(*p_func)()) { _create = p_func; }

    // Joins the resolver thread. A platform subclass calls it first in its destructor: the thread
    // calls the subclass's lookup, which must not run on a half-destroyed object.
    void _stop_resolver();

public:
    // Blocking: the first address found (empty when none).
    IP_Address resolve_hostname(const String &p_hostname, Type p_type = TYPE_ANY);
    // Blocking: the text form of every address found, in the system's order.
    Array resolve_hostname_addresses(const String &p_hostname, Type p_type = TYPE_ANY);

    // A slot id, or RESOLVER_INVALID_ID with a warning when all slots are taken. An answer in the
    // cache completes the slot at once.
    ResolverID resolve_hostname_queue_item(const String &p_hostname, Type p_type = TYPE_ANY);
    ResolverStatus get_resolve_item_status(ResolverID p_id) const;
    IP_Address get_resolve_item_address(ResolverID p_id) const;
    Array get_resolve_item_addresses(ResolverID p_id) const;
    void erase_resolve_item(ResolverID p_id);

    // Forgets the cached answers of p_hostname (every type), or of every name when it is empty.
    void clear_cache(const String &p_hostname = "");

    // Every address of every interface, inserted at the front: the reverse of the interface walk.
    virtual void get_local_addresses(List<IP_Address> *r_addresses) const;

    // Platform: appends the addresses of a name (nothing on failure, with the platform's report).
    virtual void _resolve_hostname(List<IP_Address> &r_addresses, const String &p_hostname,
                                   Type p_type = TYPE_ANY) const = 0;
    // Platform: fills the map of interfaces by name.
    virtual void get_local_interfaces(Map<String, Interface_Info> *r_interfaces) const = 0;

    static IP *get_singleton() { return singleton; }
    static bool has_create_func() { return _create != nullptr; }
    // Makes the platform's resolver; null with a report when one exists already or the platform set
    // no creator.
    static IP *create();

    // p_start_thread false: queued queries are resolved on the queuing thread before it returns.
    explicit IP(bool p_start_thread = true);
    ~IP() override;
};

VARIANT_ENUM_CAST(IP::Type)
VARIANT_ENUM_CAST(IP::ResolverStatus)

#endif // VEXEL_IP_H
