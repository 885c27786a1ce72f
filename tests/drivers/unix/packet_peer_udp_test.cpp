/*
 * Sends datagrams between UDP peers over the loopback interface and checks what arrives, along
 * with the error codes and reports for calls made in the wrong state. The fixture opens listeners
 * on ports found at run time and wraps sending and reading in std::string, and the tests build on
 * those helpers. A test waits on a packet count before it reads, rather than assume that a sent
 * datagram has already arrived. The server tests also call poll() inside each wait, which sorts
 * the datagrams on the server's socket into one peer per sender.
 */
#include "core/io/packet_peer_udp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/io/udp_server.h"
#include "tests/drivers/unix/loopback.h"
#include "tests/test_utils/report_counter.h"

// UDP peers and the UDP server over the loopback interface.

namespace {

class UdpLoopbackTest : public LoopbackTest {
protected:
    // A peer listening on p_address at a free port.
    Ref<PacketPeerUDP> listening(const char *p_address, uint16_t &r_port, int p_buffer = 65536) {
        Ref<PacketPeerUDP> peer;
        peer.instance();
        // listen() is itself the probe, so the port that comes back is already held by this peer
        // and cannot be lost between finding and using it. 0 stands for failure, which round_trip
        // checks before going on.
        r_port = bind_any_port([&](uint16_t p) { return peer->listen(p, IP_Address(p_address), p_buffer); });
        EXPECT_NE(r_port, 0);
        return peer;
    }

    static std::string next(const Ref<PacketPeerUDP> &p_peer) {
        const uint8_t *data = nullptr;
        int size = 0;
        EXPECT_EQ(p_peer->get_packet(&data, size), OK);
        // The explicit size keeps an empty datagram as "" and would keep zero bytes inside a
        // longer one.
        return std::string((const char *)data, size);
    }

    static Error send(const Ref<PacketPeerUDP> &p_peer, const std::string &p_text) {
        return p_peer->put_packet((const uint8_t *)p_text.data(), (int)p_text.size());
    }

    // Runs one exchange for either address family. The client has no port of its own choosing, so
    // the server can answer only by using the address and port of a packet it has read.
    void round_trip(const char *p_address) {
        uint16_t port = 0;
        Ref<PacketPeerUDP> server = listening(p_address, port);
        ASSERT_NE(port, 0);
        Ref<PacketPeerUDP> client;
        client.instance();
        ASSERT_EQ(client->set_dest_address(IP_Address(p_address), port), OK);
        ASSERT_EQ(send(client, "one"), OK);
        ASSERT_EQ(send(client, ""), OK);
        std::string big(2000, 'x'); // above get_max_packet_size, still one datagram
        ASSERT_EQ(send(client, big), OK);
        // The count must reach 3, which shows that the empty datagram is queued as a packet of its
        // own and not swallowed.
        ASSERT_TRUE(wait_until([&] { return server->get_available_packet_count() == 3; }));
        EXPECT_EQ(next(server), "one");
        EXPECT_TRUE(server->get_packet_address() == IP_Address(p_address));
        EXPECT_EQ(next(server), "");
        EXPECT_EQ(next(server), big);
        EXPECT_EQ(server->get_max_packet_size(), 512);

        // Answer the sender of the last packet.
        ASSERT_EQ(server->set_dest_address(server->get_packet_address(), server->get_packet_port()), OK);
        ASSERT_EQ(send(server, "back"), OK);
        ASSERT_TRUE(wait_until([&] { return client->get_available_packet_count() == 1; }));
        EXPECT_EQ(next(client), "back");
        EXPECT_EQ(client->get_packet_port(), port);
    }
};

TEST_F(UdpLoopbackTest, RoundTripOverIPv4) {
    round_trip("127.0.0.1");
}

TEST_F(UdpLoopbackTest, RoundTripOverIPv6) {
    if (!has_ipv6_loopback()) {
        GTEST_SKIP() << "no IPv6 loopback";
    }
    round_trip("::1");
}

// A peer that was never opened and one that is open but empty answer differently: the first gives
// -1 and FAILED, the second 0 and ERR_UNAVAILABLE. Callers can tell the two states apart by these
// values.
TEST_F(UdpLoopbackTest, ChecksBeforeAnySocketWork) {
    Ref<PacketPeerUDP> peer;
    peer.instance();
    EXPECT_EQ(peer->get_available_packet_count(), -1);
    const uint8_t *data = nullptr;
    int size = 0;
    EXPECT_EQ(peer->get_packet(&data, size), FAILED);
    ReportCounter reports;
    EXPECT_EQ(send(peer, "x"), ERR_UNCONFIGURED);
    EXPECT_EQ(reports.error(0), "Condition \"!peer_addr.is_valid()\" is true. Returned: ERR_UNCONFIGURED");
    // The argument checks decide the result here: a default-constructed address and a buffer size
    // of -1 are both refused as bad parameters, whatever binding port 1 would have given.
    EXPECT_EQ(peer->listen(1, IP_Address()), ERR_INVALID_PARAMETER);
    EXPECT_EQ(peer->listen(1, IP_Address("127.0.0.1"), -1), ERR_INVALID_PARAMETER);
    EXPECT_EQ(peer->leave_multicast_group(IP_Address("224.0.0.1"), "lo"), ERR_UNCONFIGURED);

    uint16_t port = 0;
    Ref<PacketPeerUDP> bound = listening("127.0.0.1", port);
    EXPECT_TRUE(bound->is_listening());
    EXPECT_EQ(bound->listen(port, IP_Address("127.0.0.1")), ERR_ALREADY_IN_USE);
    EXPECT_EQ(bound->get_packet(&data, size), ERR_UNAVAILABLE);
    EXPECT_EQ(bound->get_available_packet_count(), 0);
    bound->close();
    EXPECT_FALSE(bound->is_listening());

    // Broadcast can be switched on an IPv4 peer; nothing is sent anywhere.
    bound->set_broadcast_enabled(true);
    // The port was released by close(), so the same peer can bind it again, now with broadcast
    // switched on while it was closed.
    EXPECT_EQ(bound->listen(port, IP_Address("127.0.0.1")), OK);
}

TEST_F(UdpLoopbackTest, AConnectedPeerReadsOnlyItsHostAndKeepsItsDestination) {
    uint16_t port_a = 0;
    uint16_t port_b = 0;
    Ref<PacketPeerUDP> a = listening("127.0.0.1", port_a);
    Ref<PacketPeerUDP> b = listening("127.0.0.1", port_b);
    Ref<PacketPeerUDP> peer;
    peer.instance();
    ASSERT_EQ(peer->connect_to_host(IP_Address("127.0.0.1"), port_a), OK);
    EXPECT_TRUE(peer->is_connected_to_host());
    ASSERT_EQ(send(peer, "hi"), OK);
    ASSERT_TRUE(wait_until([&] { return a->get_available_packet_count() == 1; }));
    EXPECT_EQ(next(a), "hi");

    // b's datagram to the connected peer is filtered by the system; a's answer arrives.
    ASSERT_EQ(a->set_dest_address(a->get_packet_address(), a->get_packet_port()), OK);
    // b learns where the connected peer lives from the source of the "hi" that a has read. Reading
    // that packet first is what fills in the address and port.
    ASSERT_EQ(b->set_dest_address(a->get_packet_address(), a->get_packet_port()), OK);
    ASSERT_EQ(send(b, "stranger"), OK);
    ASSERT_EQ(send(a, "answer"), OK);
    // Waiting for at least one packet, not exactly one, lets a "stranger" that slipped through
    // show up as wrong text in the next check instead of as a timeout. It was sent before
    // "answer", so it would be first in the queue.
    ASSERT_TRUE(wait_until([&] { return peer->get_available_packet_count() >= 1; }));
    EXPECT_EQ(next(peer), "answer");
    EXPECT_EQ(peer->get_available_packet_count(), 0);

    // The destination of a connected peer cannot change: reported and refused.
    ReportCounter reports;
    EXPECT_EQ(peer->set_dest_address(IP_Address("127.0.0.1"), port_b), ERR_UNAVAILABLE);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "Destination address cannot be set for connected sockets");
}

TEST_F(UdpLoopbackTest, TheQueueDropsWhatDoesNotFit) {
    uint16_t port = 0;
    // 1000 gives a 1024-byte queue.
    Ref<PacketPeerUDP> peer = listening("127.0.0.1", port, 1000);
    uint8_t payload[1024] = {};
    const IP_Address from("127.0.0.1");
    // A stored packet costs its payload plus 24 bytes: 976 + 24 = 1000. A 1024-byte queue can fill
    // at most 1023, which leaves 23, so even an empty payload no longer fits.
    EXPECT_EQ(peer->store_packet(from, 1, payload, 1000 - 24), OK); // 1000 used, 23 free
    EXPECT_EQ(peer->store_packet(from, 1, payload, 0), ERR_OUT_OF_MEMORY);
    EXPECT_EQ(peer->get_available_packet_count(), 1);

    // A zero-sized queue holds nothing: every datagram is dropped.
    uint16_t port0 = 0;
    Ref<PacketPeerUDP> none = listening("127.0.0.1", port0, 0);
    Ref<PacketPeerUDP> client;
    client.instance();
    ASSERT_EQ(client->set_dest_address(from, port0), OK);
    ASSERT_EQ(send(client, "x"), OK);
    // The count stays 0 whether the datagram is still on its way or was dropped, so it cannot
    // signal arrival. wait() is used for that before the count is checked.
    ASSERT_EQ(none->wait(), OK);
    EXPECT_EQ(none->get_available_packet_count(), 0);
}

TEST_F(UdpLoopbackTest, ServerSortsSendersIntoPeers) {
    Ref<UDPServer> server;
    server.instance();
    const uint16_t port = bind_any_port([&](uint16_t p) { return server->listen(p, IP_Address("127.0.0.1")); });
    ASSERT_NE(port, 0);
    EXPECT_TRUE(server->is_listening());

    Ref<PacketPeerUDP> c1, c2;
    c1.instance();
    c2.instance();
    ASSERT_EQ(c1->connect_to_host(IP_Address("127.0.0.1"), port), OK);
    ASSERT_EQ(c2->connect_to_host(IP_Address("127.0.0.1"), port), OK);
    ASSERT_EQ(send(c1, "a"), OK);
    ASSERT_EQ(send(c1, "b"), OK);
    ASSERT_EQ(send(c2, "c"), OK);

    Ref<PacketPeerUDP> p1;
    // One sender is enough to go on. c1 sent first, so the first peer taken is expected to be
    // c1's, with "a" at its head.
    ASSERT_TRUE(wait_until([&] {
        (void)server->poll();
        return server->is_connection_available();
    }));
    p1 = server->take_connection();
    ASSERT_TRUE(p1.is_valid());
    EXPECT_TRUE(p1->is_connected_to_host());
    ASSERT_TRUE(wait_until([&] {
        (void)server->poll();
        // Both conditions are needed: "b" must join the peer already taken instead of opening a
        // second one, and c2 must appear as a new pending sender.
        return p1->get_available_packet_count() == 2 && server->is_connection_available();
    }));
    EXPECT_EQ(next(p1), "a");
    EXPECT_EQ(next(p1), "b");
    Ref<PacketPeerUDP> p2 = server->take_connection();
    ASSERT_TRUE(p2.is_valid());
    EXPECT_EQ(next(p2), "c");
    EXPECT_FALSE(server->is_connection_available());

    // A taken peer gets its sender's next datagrams and answers through the server's socket.
    ASSERT_EQ(send(c1, "d"), OK);
    ASSERT_TRUE(wait_until([&] {
        (void)server->poll();
        return p1->get_available_packet_count() == 1;
    }));
    EXPECT_FALSE(server->is_connection_available());
    EXPECT_EQ(next(p1), "d");
    ASSERT_EQ(send(p1, "reply"), OK);
    ASSERT_TRUE(wait_until([&] { return c1->get_available_packet_count() == 1; }));
    EXPECT_EQ(next(c1), "reply");

    ReportCounter reports;
    // A peer handed out by the server shares the server's socket, so it may neither be connected
    // elsewhere nor change the socket's broadcast setting. Each attempt is reported, which makes
    // the two reports counted below.
    EXPECT_EQ(p1->connect_to_host(IP_Address("127.0.0.1"), port), ERR_LOCKED);
    p1->set_broadcast_enabled(true);
    EXPECT_EQ(reports.count(), 2);

    // Stopping detaches the taken peers; they live on, closed and empty.
    server->stop();
    EXPECT_FALSE(server->is_listening());
    EXPECT_FALSE(p1->is_connected_to_host());
    // -1 is the same answer that a peer gives when it was never opened.
    EXPECT_EQ(p2->get_available_packet_count(), -1);
}

// Exposes the number of senders waiting to be taken.
class CountingUDPServer : public UDPServer {
public:
    int pending_count() const { return pending.size(); }
};

TEST_F(UdpLoopbackTest, PendingSendersAreBounded) {
    Ref<CountingUDPServer> server;
    server.instance();
    const uint16_t port = bind_any_port([&](uint16_t p) { return server->listen(p, IP_Address("127.0.0.1")); });
    ASSERT_NE(port, 0);
    // The default limit leaves room for all five clients below, so none is refused until the test
    // lowers it.
    EXPECT_EQ(server->get_max_pending_connections(), 16);

    std::vector<Ref<PacketPeerUDP>> clients(5);
    for (Ref<PacketPeerUDP> &c : clients) {
        c.instance();
        ASSERT_EQ(c->connect_to_host(IP_Address("127.0.0.1"), port), OK);
        ASSERT_EQ(send(c, "x"), OK);
    }
    ASSERT_TRUE(wait_until([&] {
        (void)server->poll();
        return server->pending_count() == 5;
    }));
    // Two datagrams of one sender stay one pending peer.
    ASSERT_EQ(send(clients[0], "again"), OK);
    ASSERT_TRUE(wait_until([&] {
        (void)server->poll();
        return server->pending_count() == 5;
    }));

    // Lowering the limit drops the newest senders; raising it drops nothing.
    server->set_max_pending_connections(2);
    // Of five waiting senders the first two stay, clients[0] and clients[1]. The next one taken is
    // therefore clients[0], holding "x" and "again".
    EXPECT_EQ(server->pending_count(), 2);
    server->set_max_pending_connections(16);
    EXPECT_EQ(server->pending_count(), 2);
    Ref<PacketPeerUDP> first = server->take_connection();
    ASSERT_TRUE(first.is_valid());
    EXPECT_EQ(first->get_available_packet_count(), 2);

    // With 0 no new sender is admitted.
    server->set_max_pending_connections(0);
    EXPECT_EQ(server->pending_count(), 0);
    // "y" goes out before "z", so once the taken peer reports its third packet ("x", "again", "z")
    // the refused sender's datagram has had its turn too.
    ASSERT_EQ(send(clients[4], "y"), OK);
    ASSERT_EQ(send(clients[0], "z"), OK); // a taken sender still gets through
    ASSERT_TRUE(wait_until([&] {
        (void)server->poll();
        return first->get_available_packet_count() == 3;
    }));
    EXPECT_FALSE(server->is_connection_available());

    ReportCounter reports;
    server->set_max_pending_connections(-1);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message,
              "Max pending connections value must be a positive number (0 means refuse new connections).");
    // The refused value leaves the limit at 0, as it was set before.
    EXPECT_EQ(server->get_max_pending_connections(), 0);
}

} // namespace
