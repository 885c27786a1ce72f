/*
 * Checks name lookups and the interface list of the Unix resolver, using loopback names and
 * addresses. Direct lookups fill a list owned by the caller, while a queued one is followed
 * through its id until it is done and then erased.
 */
#include "drivers/unix/ip_unix.h"

#include <gtest/gtest.h>

#include "tests/drivers/unix/loopback.h"
#include "tests/test_utils/report_counter.h"

namespace {

class IPUnixTest : public LoopbackTest {};

TEST_F(IPUnixTest, LocalhostResolvesOncePerAddress) {
    List<IP_Address> found;
    ip->_resolve_hostname(found, "localhost", IP::TYPE_IPV4);
    // getaddrinfo can list one address several times, once per socket type, so repeats must be
    // dropped.
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(String(found.front()->get()), "127.0.0.1");
    EXPECT_TRUE(found.front()->get().is_ipv4());

    // Resolving into a list that holds the address already adds nothing.
    ip->_resolve_hostname(found, "127.0.0.1", IP::TYPE_IPV4);
    EXPECT_EQ(found.size(), 1);
}

TEST_F(IPUnixTest, AFailedLookupAddsNothing) {
    List<IP_Address> found;
    ReportCounter reports;
    ip->_resolve_hostname(found, "", IP::TYPE_ANY);
    EXPECT_TRUE(found.empty());
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "getaddrinfo failed! Cannot resolve hostname.");
}

TEST_F(IPUnixTest, QueuedLookupOfANumericAddress) {
    const IP::ResolverID id = ip->resolve_hostname_queue_item("127.0.0.1", IP::TYPE_IPV4);
    ASSERT_NE(id, IP::RESOLVER_INVALID_ID);
    // At once without a resolver thread; soon with one.
    wait_until([&] { return ip->get_resolve_item_status(id) != IP::RESOLVER_STATUS_WAITING; });
    EXPECT_EQ(ip->get_resolve_item_status(id), IP::RESOLVER_STATUS_DONE);
    EXPECT_EQ(String(ip->get_resolve_item_address(id)), "127.0.0.1");
    // The resolver may be shared with later tests, so the slot is given back.
    ip->erase_resolve_item(id);
}

TEST_F(IPUnixTest, LoopbackInterfaceIsListed) {
    Map<String, IP::Interface_Info> interfaces;
    ip->get_local_interfaces(&interfaces);
    Map<String, IP::Interface_Info>::Element *lo = interfaces.find("lo");
    ASSERT_NE(lo, nullptr);
    EXPECT_EQ(lo->get().name, "lo");
    EXPECT_EQ(lo->get().name_friendly, "lo");
    // The index is kept as text; the system numbers interfaces from 1.
    EXPECT_GT(lo->get().index.to_int(), 0);
    bool has_v4 = false;
    // The interface can carry other addresses as well, such as ::1, so the whole list is searched.
    for (const List<IP_Address>::Element *E = lo->get().ip_addresses.front(); E; E = E->next()) {
        has_v4 = has_v4 || String(E->get()) == "127.0.0.1";
    }
    EXPECT_TRUE(has_v4);
}

} // namespace
