/*
 * Tests the query slots, the cache and the script interface of IP through a resolver that answers
 * from a fixed table and counts its lookups, so that a cached answer can be told from a new one.
 * Without a thread, a queued query is finished before the call returns; with one, a worker does
 * the lookup and the test polls the slot's status. Two semaphores can hold the worker inside a
 * lookup while the test erases and reuses the slot it is working for.
 */
#include "core/io/ip.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "core/object/class_db.h"
#include "core/os/semaphore.h"
#include "core/os/thread.h"
#include "tests/test_utils/report_counter.h"
#include "tests/test_utils/thread_steps.h"

namespace {

// A resolver over a fixed table: "a.test" has two addresses, anything else none. With gate set the
// lookup waits for the test to open it, so a test can act while a lookup is in flight.
class TableIP : public IP {
public:
    // Mutable because the lookup is a const method, and atomic because the worker may write it
    // while the test thread reads.
    mutable std::atomic<int> lookups{0};
    // Read once at the start of a lookup. Clearing it lets later lookups pass but leaves one that
    // already waits at the gate where it is.
    mutable std::atomic<bool> gated{false};
    mutable Semaphore entered;
    mutable Semaphore gate;

    explicit TableIP(bool p_thread) : IP(p_thread) {}
    // The worker must be stopped here. When the base destructor runs, the semaphores are already
    // destroyed and the override of _resolve_hostname no longer applies.
    ~TableIP() override { _stop_resolver(); }

    void _resolve_hostname(List<IP_Address> &r_addresses, const String &p_hostname, Type p_type) const override {
        lookups++;
        if (gated) {
            // Posted before the wait, since the test opens the gate after it has seen this signal;
            // the other order would leave both threads waiting.
            entered.post();
            gate.wait();
        }
        if (p_hostname == "a.test") {
            if (p_type != TYPE_IPV6) {
                r_addresses.push_back(IP_Address("10.0.0.1"));
            }
            r_addresses.push_back(IP_Address("fe80::1"));
        } else if (p_hostname == "b.test") {
            r_addresses.push_back(IP_Address("10.0.0.2"));
        }
    }

    void get_local_interfaces(Map<String, Interface_Info> *r_interfaces) const override {
        const char *names[] = {"eth0", "lo"};
        for (const char *name : names) {
            Interface_Info info;
            info.name = name;
            info.name_friendly = name;
            info.index = name[0] == 'l' ? "1" : "2";
            info.ip_addresses.push_back(IP_Address(name[0] == 'l' ? "127.0.0.1" : "10.0.0.9"));
            info.ip_addresses.push_back(IP_Address(name[0] == 'l' ? "::1" : "fe80::9"));
            // The map is ordered by key, so eth0 comes before lo whatever the order of insertion.
            r_interfaces->insert(name, info);
        }
    }
};

std::string text(const Variant &p_value) {
    return String(p_value).utf8().get_data();
}

class IPTest : public testing::Test {};

// Goes through the bound method by name, as a script does, and fails the test if the call itself
// is rejected.
Variant call(Object *p_object, const char *p_method, const std::vector<Variant> &p_args = {}) {
    std::vector<const Variant *> pointers;
    // The pointers lead into p_args, which is not changed before the call returns, so they stay
    // valid.
    for (const Variant &arg : p_args) {
        pointers.push_back(&arg);
    }
    Variant::CallError error;
    const Variant result = p_object->call(p_method, pointers.data(), (int)pointers.size(), error);
    EXPECT_EQ(error.error, Variant::CallError::CALL_OK) << p_method;
    return result;
}

} // namespace

TEST_F(IPTest, BlockingLookupsAreCachedOnlyWhenSomethingWasFound) {
    TableIP ip(false);
    EXPECT_EQ(IP::get_singleton(), &ip);

    Array found = ip.resolve_hostname_addresses("a.test");
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(text(found[0]), "10.0.0.1");
    EXPECT_EQ(text(found[1]), "fe80:0:0:0:0:0:0:1");
    // Served from the entry that the list call made: both forms share one cache key, so the count
    // stays at 1.
    EXPECT_EQ(String(ip.resolve_hostname("a.test")), "10.0.0.1");
    EXPECT_EQ(ip.lookups, 1);

    // Another type is another key.
    EXPECT_EQ(String(ip.resolve_hostname("a.test", IP::TYPE_IPV6)), "fe80:0:0:0:0:0:0:1");
    EXPECT_EQ(ip.lookups, 2);

    // Failures are looked up again each time.
    EXPECT_TRUE(ip.resolve_hostname_addresses("none.test").empty());
    EXPECT_FALSE(ip.resolve_hostname("none.test").is_valid());
    EXPECT_EQ(ip.lookups, 4);

    // Dropping one name and dropping the whole cache each force one new lookup, taking the count
    // from 4 to 5 and then 6.
    ip.clear_cache("a.test");
    ip.resolve_hostname("a.test");
    EXPECT_EQ(ip.lookups, 5);
    ip.clear_cache();
    ip.resolve_hostname("a.test");
    EXPECT_EQ(ip.lookups, 6);
}

TEST_F(IPTest, QueueWithoutThreadResolvesAtOnceAndFromTheCache) {
    TableIP ip(false);
    const IP::ResolverID id = ip.resolve_hostname_queue_item("a.test");
    ASSERT_EQ(id, 0);
    EXPECT_EQ(ip.get_resolve_item_status(id), IP::RESOLVER_STATUS_DONE);
    EXPECT_EQ(String(ip.get_resolve_item_address(id)), "10.0.0.1");
    EXPECT_EQ(ip.get_resolve_item_addresses(id).size(), 2);

    // A cached answer still takes a slot of its own; the slot is done at once and the lookup count
    // does not move.
    const IP::ResolverID again = ip.resolve_hostname_queue_item("a.test");
    EXPECT_EQ(again, 1);
    EXPECT_EQ(ip.get_resolve_item_status(again), IP::RESOLVER_STATUS_DONE);
    EXPECT_EQ(ip.lookups, 1);

    ReportCounter reports;
    const IP::ResolverID failed = ip.resolve_hostname_queue_item("none.test");
    // A failed query keeps its slot. Queueing it, asking its status and reading its address make
    // one report between them.
    EXPECT_EQ(ip.get_resolve_item_status(failed), IP::RESOLVER_STATUS_ERROR);
    EXPECT_FALSE(ip.get_resolve_item_address(failed).is_valid());
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Resolve of 'none.test'' didn't complete yet.");
    EXPECT_TRUE(ip.get_resolve_item_addresses(failed).empty());

    ip.erase_resolve_item(id);
    // Cleared after the erase, so the one report counted below belongs to the status query on the
    // freed slot.
    reports.clear();
    EXPECT_EQ(ip.get_resolve_item_status(id), IP::RESOLVER_STATUS_NONE);
    EXPECT_EQ(reports.count(), 1);
}

TEST_F(IPTest, FullQueueWarnsAndFreedSlotsAreReused) {
    TableIP ip(false);
    // Finishing a query does not free its slot. Each one here is done at once, yet 256 of them
    // fill the queue, with ids handed out in ascending order.
    for (int i = 0; i < IP::RESOLVER_MAX_QUERIES; i++) {
        ASSERT_EQ(ip.resolve_hostname_queue_item("a.test"), i);
    }
    ReportCounter reports;
    EXPECT_EQ(ip.resolve_hostname_queue_item("a.test"), IP::RESOLVER_INVALID_ID);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Out of resolver queries");
    EXPECT_EQ(reports.last().type, ERR_HANDLER_WARNING);

    // Slot 5 is now the one free slot, so the next query must take it and show the address of
    // b.test, not the old answer.
    ip.erase_resolve_item(5);
    EXPECT_EQ(ip.resolve_hostname_queue_item("b.test"), 5);
    EXPECT_EQ(String(ip.get_resolve_item_address(5)), "10.0.0.2");
}

TEST_F(IPTest, IdsOutOfRangeAreReported) {
    TableIP ip(false);
    // Valid ids run from 0 to 255, so these are the nearest ones outside on either side.
    for (int id : {-1, 256}) {
        ReportCounter reports;
        EXPECT_FALSE(ip.get_resolve_item_address(id).is_valid());
        EXPECT_TRUE(ip.get_resolve_item_addresses(id).empty());
        EXPECT_EQ(ip.get_resolve_item_status(id), IP::RESOLVER_STATUS_NONE);
        ip.erase_resolve_item(id);
        // One report for each of the four calls, the erase included.
        ASSERT_EQ(reports.count(), 4);
        EXPECT_EQ(reports.error(0), "Index p_id = " + std::to_string(id) +
                                        " is out of bounds (IP::RESOLVER_MAX_QUERIES = 256).");
        EXPECT_EQ(reports.reports()[0].message,
                  "Too many concurrent DNS resolver queries (" + std::to_string(id) +
                      ", but should be 256 at most). Try performing less network requests at once.");
    }
}

TEST_F(IPTest, ResolverThreadAnswersQueuedQueries) {
    TableIP ip(true);
    const IP::ResolverID id = ip.resolve_hostname_queue_item("b.test");
    // Waits for the slot to leave WAITING instead of for DONE, so a failed lookup shows in the
    // next check and doesn't keep the test polling.
    wait_until([&]() { return ip.get_resolve_item_status(id) != IP::RESOLVER_STATUS_WAITING; });
    EXPECT_EQ(ip.get_resolve_item_status(id), IP::RESOLVER_STATUS_DONE);
    EXPECT_EQ(String(ip.get_resolve_item_address(id)), "10.0.0.2");
}

// A slot erased and queued again for another name while the first lookup runs must not get the
// first name's answer.
TEST_F(IPTest, AnAnswerNeverReachesAReusedSlot) {
    TableIP ip(true);
    // Set before the query is queued, or the worker could pass the check before the gate is in
    // force.
    ip.gated = true;
    const IP::ResolverID id = ip.resolve_hostname_queue_item("a.test");
    ip.entered.wait(); // the worker is inside the lookup of a.test
    ip.erase_resolve_item(id);
    // Cleared before b.test is queued, because the single post below frees the first lookup and a
    // second gated one would wait without end.
    ip.gated = false;
    // This call has to return while the worker is still held at the gate, as the post comes after
    // it. A lock shared with the running lookup would hang the test here. The equal id proves that
    // the slot is reused.
    EXPECT_EQ(ip.resolve_hostname_queue_item("b.test"), id);
    ip.gate.post();
    wait_until([&]() { return ip.get_resolve_item_status(id) != IP::RESOLVER_STATUS_WAITING; });
    ASSERT_EQ(ip.get_resolve_item_status(id), IP::RESOLVER_STATUS_DONE);
    EXPECT_EQ(String(ip.get_resolve_item_address(id)), "10.0.0.2");
    // The answer for a.test would have brought two addresses, so the size also shows a mixture of
    // both answers.
    EXPECT_EQ(ip.get_resolve_item_addresses(id).size(), 1);
}

TEST_F(IPTest, LocalAddressesAndInterfacesInTheirDocumentedOrder) {
    TableIP ip(false);
    List<IP_Address> addresses;
    ip.get_local_addresses(&addresses);
    ASSERT_EQ(addresses.size(), 4);
    // Interfaces by ascending name (eth0, lo), each address pushed to the front.
    EXPECT_EQ(String(addresses.front()->get()), "0:0:0:0:0:0:0:1");
    EXPECT_EQ(String(addresses.back()->get()), "10.0.0.9");

    const Array interfaces = call(&ip, "get_local_interfaces");
    ASSERT_EQ(interfaces.size(), 2);
    // The array for scripts is reversed on both levels: lo comes before eth0, and within lo ::1
    // comes before 127.0.0.1.
    Dictionary first = interfaces[0];
    EXPECT_EQ(text(first["name"]), "lo");
    EXPECT_EQ(text(first["index"]), "1");
    EXPECT_EQ(text(first["friendly"]), "lo");
    const Array lo = first["addresses"];
    ASSERT_EQ(lo.size(), 2);
    EXPECT_EQ(text(lo[0]), "0:0:0:0:0:0:0:1");
    EXPECT_EQ(text(lo[1]), "127.0.0.1");

    EXPECT_EQ(Array(call(&ip, "get_local_addresses")).size(), 4);
}

TEST_F(IPTest, ScriptsSeeAddressesAsText) {
    TableIP ip(false);
    EXPECT_EQ(call(&ip, "resolve_hostname", {"a.test"}), Variant("10.0.0.1"));
    // A failed lookup reaches scripts as empty text, not as null.
    EXPECT_EQ(call(&ip, "resolve_hostname", {"none.test"}), Variant(""));
    EXPECT_EQ(call(&ip, "resolve_hostname", {"a.test", IP::TYPE_IPV6}), Variant("fe80:0:0:0:0:0:0:1"));
    EXPECT_EQ(ClassDB::get_integer_constant("IP", "RESOLVER_MAX_QUERIES"), 256);
    EXPECT_EQ(ClassDB::get_integer_constant("IP", "TYPE_ANY"), 3);
    EXPECT_EQ(ClassDB::get_integer_constant("IP", "RESOLVER_INVALID_ID"), -1);
}
