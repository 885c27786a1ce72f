/*
 * Resolves host names for callers that block and for callers that poll a slot, and turns address
 * lists into script arrays. A queued query claims a slot under the mutex and posts the semaphore;
 * the worker copies the query, looks it up through the platform's virtual method without the lock,
 * then locks again to store the answer and publish the status. Blocking calls skip the slots but
 * share the cache. The worker must be joined before the resolver state or the platform object goes
 * away, which is why destruction starts with _stop_resolver.
 */
#include "core/io/ip.h"

#include <atomic>

#include "core/object/class_db.h"
#include "core/os/mutex.h"
#include "core/os/semaphore.h"
#include "core/os/thread.h"
#include "core/templates/hash_map.h"
#include "core/variant/array.h"
#include "core/variant/dictionary.h"

// State shared by the callers and the worker thread. The IP object allocates it in its constructor
// and frees it after the worker has been joined.
struct _IP_ResolverPrivate {
    struct QueueItem {
        // Read and written without the mutex by the status query, erase and the worker's first test.
        std::atomic<int> status{IP::RESOLVER_STATUS_NONE};
        List<IP_Address> response;
        String hostname;
        IP::Type type = IP::TYPE_NONE;
        // Bumped whenever the slot is queued, so that an answer looked up for an earlier query of a
        // reused slot is recognised and dropped.
        uint64_t generation = 0;

        void clear() {
            status.store(IP::RESOLVER_STATUS_NONE);
            response.clear();
            type = IP::TYPE_NONE;
            hostname = "";
        }
    };

    QueueItem queue[IP::RESOLVER_MAX_QUERIES];
    Mutex mutex; // recursive; guards the slots' contents and the cache
    // Posted once for each query left to the worker, and once more to stop it.
    Semaphore sem;
    Thread thread;
    std::atomic<bool> thread_abort{false};
    // Entries have no expiry: an address that changes later is still answered from here until
    // clear_cache removes it. Failed lookups are not stored, so they are tried again.
    HashMap<String, List<IP_Address>> cache;
    const IP *owner = nullptr;

    // The type is a single digit, 0 to 3, so the prefix cannot run into the name: TYPE_ANY with
    // "host" gives "3host".
    static String get_cache_key(const String &p_hostname, IP::Type p_type) { return itos(p_type) + p_hostname; }

    // Returns the lowest free slot without claiming it. The caller holds the mutex until it has
    // set a new status, otherwise two callers could get the same id.
    IP::ResolverID find_empty_id() const {
        for (int i = 0; i < IP::RESOLVER_MAX_QUERIES; i++) {
            if (queue[i].status.load() == IP::RESOLVER_STATUS_NONE) {
                return i;
            }
        }
        return IP::RESOLVER_INVALID_ID;
    }

    // The lookup runs with no lock held; its answer is stored only when the slot still waits for the
    // very query it was made for.
    void resolve_queues() {
        // One pass covers the whole queue, so a single wake-up may serve several queries; the
        // posts left over then lead to passes that find nothing waiting.
        for (int i = 0; i < IP::RESOLVER_MAX_QUERIES; i++) {
            if (queue[i].status.load() != IP::RESOLVER_STATUS_WAITING) {
                continue;
            }
            // The three values are copied together under the lock, since the slot can be erased
            // and queued again while the lookup runs.
            mutex.lock();
            const String hostname = queue[i].hostname;
            const IP::Type type = queue[i].type;
            const uint64_t generation = queue[i].generation;
            mutex.unlock();

            List<IP_Address> response;
            owner->_resolve_hostname(response, hostname, type);

            MutexLock lock(mutex);
            // Status alone is not enough. If slot 5 is erased and queued for another name during
            // the lookup, it is WAITING again, but its generation has gone from, say, 1 to 2. The
            // old answer is dropped, and the post made for the new query brings another pass.
            if (queue[i].status.load() != IP::RESOLVER_STATUS_WAITING || queue[i].generation != generation) {
                continue;
            }
            if (!response.empty()) {
                cache[get_cache_key(hostname, type)] = response;
            }
            queue[i].response = response;
            // A poller can see this status before the mutex is released; the address getters take
            // the mutex, so they still find the complete response.
            queue[i].status.store(response.empty() ? IP::RESOLVER_STATUS_ERROR : IP::RESOLVER_STATUS_DONE);
        }
    }

    static void _thread_function(void *p_self) {
        _IP_ResolverPrivate *self = static_cast<_IP_ResolverPrivate *>(p_self);
        // The flag is looked at between passes, so a stop request waits for the lookups of the
        // current pass.
        while (!self->thread_abort.load()) {
            self->sem.wait();
            self->resolve_queues();
        }
    }
};

IP *IP::singleton = nullptr;
IP *(*IP::_create)() = nullptr;

namespace {

// Converts addresses to their text form, in list order. The queued getter skips invalid entries;
// the blocking and local-address callers keep them. A failed push gives an empty array, not a
// partial one.
Array addresses_to_array(const List<IP_Address> &p_list, bool p_valid_only) {
    Array out;
    for (const List<IP_Address>::Element *E = p_list.front(); E; E = E->next()) {
        if (p_valid_only && !E->get().is_valid()) {
            continue;
        }
        ERR_FAIL_COND_V(out.push_back(String(E->get())) != OK, Array());
    }
    return out;
}

} // namespace

// Expects a p_id in the calling method and returns m_retval when it is out of range, which
// includes RESOLVER_INVALID_ID (-1). The argument is left empty in a void method.
#define RESOLVER_ID_CHECK(m_retval)                                                                                    \
    ERR_FAIL_INDEX_V_MSG(p_id, IP::RESOLVER_MAX_QUERIES, m_retval,                                                     \
                         vformat("Too many concurrent DNS resolver queries (%d, but should be %d at most). Try "       \
                                 "performing less network requests at once.",                                         \
                                 p_id, IP::RESOLVER_MAX_QUERIES))

Array IP::resolve_hostname_addresses(const String &p_hostname, Type p_type) {
    List<IP_Address> res;
    const String key = _IP_ResolverPrivate::get_cache_key(p_hostname, p_type);

    resolver->mutex.lock();
    // The pointer leads into the cache, which another thread may change once the mutex is free, so
    // the list is copied before unlocking.
    const List<IP_Address> *cached = resolver->cache.getptr(key);
    if (cached) {
        res = *cached;
        resolver->mutex.unlock();
    } else {
        // The lookup holds no lock: a slow name blocks neither the queue nor other lookups.
        resolver->mutex.unlock();
        _resolve_hostname(res, p_hostname, p_type);
        if (!res.empty()) {
            MutexLock lock(resolver->mutex);
            resolver->cache[key] = res;
        }
    }
    return addresses_to_array(res, false);
}

// Takes the first entry of the array form and parses its text back into an address.
IP_Address IP::resolve_hostname(const String &p_hostname, Type p_type) {
    const Array addresses = resolve_hostname_addresses(p_hostname, p_type);
    return addresses.empty() ? IP_Address() : IP_Address(String(addresses[0]));
}

IP::ResolverID IP::resolve_hostname_queue_item(const String &p_hostname, Type p_type) {
    // Held to the end, so the slot is claimed and filled as one step. Without a worker,
    // resolve_queues locks this mutex again on the same thread, which works because it is
    // recursive.
    MutexLock lock(resolver->mutex);

    const ResolverID id = resolver->find_empty_id();
    if (id == RESOLVER_INVALID_ID) {
        WARN_PRINT("Out of resolver queries");
        return id;
    }

    _IP_ResolverPrivate::QueueItem &item = resolver->queue[id];
    const String key = _IP_ResolverPrivate::get_cache_key(p_hostname, p_type);
    item.hostname = p_hostname;
    item.type = p_type;
    // Bumped for cached answers too, so a worker still busy with the slot's former query cannot
    // match it.
    item.generation++;
    const List<IP_Address> *cached = resolver->cache.getptr(key);
    if (cached) {
        item.response = *cached;
        item.status.store(RESOLVER_STATUS_DONE);
        return id;
    }
    // Erasing a slot leaves its old addresses behind; they are dropped here.
    item.response.clear();
    // The worker may see WAITING at once, but it needs the mutex to read the query and so gets the
    // finished one.
    item.status.store(RESOLVER_STATUS_WAITING);
    if (resolver->thread.is_started()) {
        resolver->sem.post();
    } else {
        // Here the lookup runs with the mutex held, so other threads that need the mutex wait
        // until it ends.
        resolver->resolve_queues();
    }
    return id;
}

// Reads the atomic status without the mutex, so polling does not wait for other resolver work. A
// free slot is reported as an error, because its id was erased or not handed out.
IP::ResolverStatus IP::get_resolve_item_status(ResolverID p_id) const {
    RESOLVER_ID_CHECK(RESOLVER_STATUS_NONE);
    const ResolverStatus status = (ResolverStatus)resolver->queue[p_id].status.load();
    if (status == RESOLVER_STATUS_NONE) {
        ERR_PRINT("Condition status == IP::RESOLVER_STATUS_NONE");
        return RESOLVER_STATUS_NONE;
    }
    return status;
}

IP_Address IP::get_resolve_item_address(ResolverID p_id) const {
    RESOLVER_ID_CHECK(IP_Address());
    MutexLock lock(resolver->mutex);
    const _IP_ResolverPrivate::QueueItem &item = resolver->queue[p_id];
    // Any status but DONE is refused with a report, RESOLVER_STATUS_ERROR included, so callers
    // check the status first.
    if (item.status.load() != RESOLVER_STATUS_DONE) {
        ERR_PRINT("Resolve of '" + item.hostname + "'' didn't complete yet.");
        return IP_Address();
    }
    for (const List<IP_Address>::Element *E = item.response.front(); E; E = E->next()) {
        if (E->get().is_valid()) {
            return E->get();
        }
    }
    return IP_Address();
}

// Like get_resolve_item_address, but returns the text of each valid address instead of the first
// one. The mutex is held while the slot's list is walked.
Array IP::get_resolve_item_addresses(ResolverID p_id) const {
    RESOLVER_ID_CHECK(Array());
    MutexLock lock(resolver->mutex);
    const _IP_ResolverPrivate::QueueItem &item = resolver->queue[p_id];
    if (item.status.load() != RESOLVER_STATUS_DONE) {
        ERR_PRINT("Resolve of '" + item.hostname + "'' didn't complete yet.");
        return Array();
    }
    return addresses_to_array(item.response, true);
}

// Frees the slot without waiting for a lookup in progress; the worker's second status test then
// discards that answer. The id may be handed out again at once, so the caller must not use it
// afterwards.
void IP::erase_resolve_item(ResolverID p_id) {
    RESOLVER_ID_CHECK();
    resolver->queue[p_id].status.store(RESOLVER_STATUS_NONE);
}

// A lookup already under way can still store its answer after this returns.
void IP::clear_cache(const String &p_hostname) {
    MutexLock lock(resolver->mutex);
    if (p_hostname.empty()) {
        resolver->cache.clear();
        return;
    }
    // Answers are cached per type, so one name can have four entries, "0host" to "3host". A new
    // type must stay inside this range to be cleared.
    for (int type = TYPE_NONE; type <= TYPE_ANY; type++) {
        resolver->cache.erase(_IP_ResolverPrivate::get_cache_key(p_hostname, (Type)type));
    }
}

void IP::get_local_addresses(List<IP_Address> *r_addresses) const {
    Map<String, Interface_Info> interfaces;
    get_local_interfaces(&interfaces);
    for (Map<String, Interface_Info>::Element *E = interfaces.front(); E; E = E->next()) {
        for (const List<IP_Address>::Element *F = E->get().ip_addresses.front(); F; F = F->next()) {
            // Entries the caller already had in the list stay, behind the new ones.
            r_addresses->push_front(F->get());
        }
    }
}

Array IP::_get_local_addresses() const {
    List<IP_Address> addresses;
    get_local_addresses(&addresses);
    return addresses_to_array(addresses, false);
}

// Builds one dictionary per interface. Both lists are filled from the front, so interfaces and
// their addresses come out reversed: addresses A, B are returned as B, A.
Array IP::_get_local_interfaces() const {
    Array results;
    Map<String, Interface_Info> interfaces;
    get_local_interfaces(&interfaces);
    for (Map<String, Interface_Info>::Element *E = interfaces.front(); E; E = E->next()) {
        const Interface_Info &c = E->get();
        Dictionary rc;
        rc["name"] = c.name;
        rc["friendly"] = c.name_friendly;
        rc["index"] = c.index;
        Array ips;
        for (const List<IP_Address>::Element *F = c.ip_addresses.front(); F; F = F->next()) {
            ips.push_front(String(F->get()));
        }
        rc["addresses"] = ips;
        results.push_front(rc);
    }
    return results;
}

// The extra last argument of a binding is the default for the method's last parameter and has to
// agree with the default in the class declaration.
void IP::_bind_methods() {
    ClassDB::bind_method("resolve_hostname", &IP::resolve_hostname, IP::TYPE_ANY);
    ClassDB::bind_method("resolve_hostname_addresses", &IP::resolve_hostname_addresses, IP::TYPE_ANY);
    ClassDB::bind_method("resolve_hostname_queue_item", &IP::resolve_hostname_queue_item, IP::TYPE_ANY);
    ClassDB::bind_method("get_resolve_item_status", &IP::get_resolve_item_status);
    ClassDB::bind_method("get_resolve_item_address", &IP::get_resolve_item_address);
    ClassDB::bind_method("get_resolve_item_addresses", &IP::get_resolve_item_addresses);
    ClassDB::bind_method("erase_resolve_item", &IP::erase_resolve_item);
    ClassDB::bind_method("get_local_addresses", &IP::_get_local_addresses);
    ClassDB::bind_method("get_local_interfaces", &IP::_get_local_interfaces);
    ClassDB::bind_method("clear_cache", &IP::clear_cache, String());

    const StringName cls = get_class_static();
    ClassDB::bind_integer_constant(cls, "", "RESOLVER_STATUS_NONE", RESOLVER_STATUS_NONE);
    ClassDB::bind_integer_constant(cls, "", "RESOLVER_STATUS_WAITING", RESOLVER_STATUS_WAITING);
    ClassDB::bind_integer_constant(cls, "", "RESOLVER_STATUS_DONE", RESOLVER_STATUS_DONE);
    ClassDB::bind_integer_constant(cls, "", "RESOLVER_STATUS_ERROR", RESOLVER_STATUS_ERROR);
    ClassDB::bind_integer_constant(cls, "", "RESOLVER_MAX_QUERIES", RESOLVER_MAX_QUERIES);
    ClassDB::bind_integer_constant(cls, "", "RESOLVER_INVALID_ID", RESOLVER_INVALID_ID);
    ClassDB::bind_integer_constant(cls, "", "TYPE_NONE", TYPE_NONE);
    ClassDB::bind_integer_constant(cls, "", "TYPE_IPV4", TYPE_IPV4);
    ClassDB::bind_integer_constant(cls, "", "TYPE_IPV6", TYPE_IPV6);
    ClassDB::bind_integer_constant(cls, "", "TYPE_ANY", TYPE_ANY);
}

IP *IP::create() {
    // The constructor sets singleton, so a second call fails until the first object is destroyed.
    ERR_FAIL_COND_V_MSG(singleton, nullptr, "IP singleton already exist.");
    ERR_FAIL_COND_V(!_create, nullptr);
    return _create();
}

IP::IP(bool p_start_thread) {
    singleton = this;
    resolver = memnew(_IP_ResolverPrivate);
    // Set before the thread starts, because the worker makes its lookups through owner.
    resolver->owner = this;
    if (p_start_thread) {
        // The subclass is not constructed yet at this point. The worker blocks on the semaphore
        // first, so it does not reach the virtual lookup until a query is queued.
        resolver->thread.start(&_IP_ResolverPrivate::_thread_function, resolver);
    }
}

void IP::_stop_resolver() {
    // The thread finishes the step it is in (or one more) and sees the request.
    if (resolver->thread_abort.exchange(true)) {
        return;
    }
    // Wakes a worker blocked in wait. The flag must already be set, or the worker could go back to
    // waiting and the join would not end.
    resolver->sem.post();
    resolver->thread.wait_to_finish();
}

IP::~IP() {
    // The join comes before memdelete because the worker uses the resolver's mutex, semaphore and
    // slots.
    _stop_resolver();
    memdelete(resolver);
    if (singleton == this) {
        singleton = nullptr;
    }
}
