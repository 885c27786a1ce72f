/*
 * Lets ENet hosts talk to each other inside one process, with no network and no real time. A host
 * made by the fixture has its socket swapped for one that stores each send in a list and takes
 * receives from a queue, so nothing crosses until a test calls deliver or inject and then services
 * the receiver. ENet reads its time from a shared counter that the shown helpers never advance, so
 * time-outs come only when a test steps it.
 */
#ifndef VEXEL_TESTS_ENET_WIRE_H
#define VEXEL_TESTS_ENET_WIRE_H

// ENet hosts over an in-memory wire with a stepped clock: every datagram a host sends is kept,
// so tests can check its bytes, drop it, duplicate it or hand it over in another order.

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <vector>

#include "drivers/unix/net_socket_posix.h"
#include "modules/enet/enet.h"
#include "modules/enet/enet_socket.h"

typedef std::vector<uint8_t> Bytes;

struct WireDatagram {
    Bytes data;
    IP_Address to;
    uint16_t to_port = 0;
};

// A socket that keeps what is sent and answers receives from an inbox.
class WireSocket : public ENetVexelSocket {
public:
    std::vector<WireDatagram> sent;
    std::deque<WireDatagram> inbox; // `to` holds the sender here
    // Set to another value to make sends fail; a failed send leaves no entry in sent and does not
    // touch r_sent.
    Error send_result = OK;

    Error bind(IP_Address, uint16_t) override { return OK; }
    Error sendto(const uint8_t *p_buffer, int p_len, int &r_sent, const IP_Address &p_ip, uint16_t p_port) override {
        if (send_result != OK) {
            return send_result;
        }
        WireDatagram datagram;
        datagram.data.assign(p_buffer, p_buffer + p_len);
        datagram.to = p_ip;
        datagram.to_port = p_port;
        sent.push_back(datagram);
        r_sent = p_len;
        return OK;
    }
    Error recvfrom(uint8_t *p_buffer, int p_len, int &r_read, IP_Address &r_ip, uint16_t &r_port) override {
        if (inbox.empty()) {
            return ERR_BUSY;
        }
        WireDatagram datagram = inbox.front();
        inbox.pop_front();
        // A datagram longer than the buffer is cut and its tail is lost, since it has already left
        // the inbox: 1500 bytes into a 1000-byte buffer read as 1000.
        r_read = int(datagram.data.size() < size_t(p_len) ? datagram.data.size() : size_t(p_len));
        memcpy(p_buffer, datagram.data.data(), size_t(r_read));
        r_ip = datagram.to;
        r_port = datagram.to_port;
        return OK;
    }
    int set_option(int, int) override { return 0; }
    void close() override {}
};

inline ENetAddress wire_address(uint16_t p_port) {
    ENetAddress address;
    enet_address_set_ip(address, IP_Address("127.0.0.1"));
    address.port = p_port;
    return address;
}

class ENetWireTest : public ::testing::Test {
protected:
    // Static because the time source is a plain function pointer, which carries no fixture object.
    static uint32_t now;
    static uint32_t clock() { return now; }

    NetSocket *(*saved_create)() = nullptr;
    std::vector<ENetHost *> hosts;

    void SetUp() override {
        // Saved before make_default, so that TearDown can put the earlier factory back.
        saved_create = NetSocket::get_create_func();
        NetSocketPosix::make_default();
        now = 1000;
        enet_time_set_source(&ENetWireTest::clock);
    }
    void TearDown() override {
        // Hosts go first, while the stepped clock is still in force.
        for (ENetHost *host : hosts) {
            enet_host_destroy(host);
        }
        enet_time_set_source(nullptr);
        NetSocket::set_create_func(saved_create);
    }

    // A host on the wire at 127.0.0.1:p_port.
    ENetHost *make_host(uint16_t p_port, size_t p_peers = 4, size_t p_channels = 4) {
        ENetHost *host = enet_host_create(nullptr, p_peers, p_channels, 0, 0);
        EXPECT_NE(host, nullptr);
        // enet_host_create has opened a socket of its own; the wire replaces it and from then on
        // belongs to the host.
        enet_socket_destroy(host->socket);
        host->socket = memnew(WireSocket);
        host->address = wire_address(p_port);
        hosts.push_back(host);
        return host;
    }
    // Only for hosts from make_host: the cast is unchecked.
    static WireSocket *wire(ENetHost *p_host) { return static_cast<WireSocket *>(p_host->socket); }

    // Hands every datagram p_from sent to p_to, in order; returns how many.
    static size_t deliver(ENetHost *p_from, ENetHost *p_to) {
        std::vector<WireDatagram> &sent = wire(p_from)->sent;
        size_t count = sent.size();
        for (WireDatagram &datagram : sent) {
            // inject touches only the receiver's inbox, so the list being walked does not change.
            inject(p_from, p_to, datagram.data);
        }
        sent.clear();
        return count;
    }
    static void inject(ENetHost *p_from, ENetHost *p_to, const Bytes &p_bytes) {
        WireDatagram datagram;
        datagram.data = p_bytes;
        datagram.to = enet_address_to_ip(p_from->address);
        datagram.to_port = p_from->address.port;
        wire(p_to)->inbox.push_back(datagram);
    }

    // Services p_host until it reports no more events; the events, in order.
    static std::vector<ENetEvent> service(ENetHost *p_host) {
        std::vector<ENetEvent> events;
        ENetEvent event;
        // The bound keeps a host that never runs out of events from hanging the test.
        for (int i = 0; i < 1000 && enet_host_service(p_host, &event, 0) > 0; ++i) {
            events.push_back(event);
        }
        return events;
    }

    // Connects p_client to p_server over the wire; the two peers.
    void handshake(ENetHost *p_client, ENetHost *p_server, size_t p_channels, ENetPeer **r_client_peer,
                   ENetPeer **r_server_peer) {
        ENetPeer *peer = enet_host_connect(p_client, &p_server->address, p_channels, 7);
        // A failed ASSERT leaves only this helper, with both out parameters unset.
        ASSERT_NE(peer, nullptr);
        enet_host_flush(p_client);
        deliver(p_client, p_server);
        // The server only answers here; its own connect event waits for the client's
        // acknowledgement, delivered below.
        service(p_server);
        deliver(p_server, p_client);
        std::vector<ENetEvent> client_events = service(p_client);
        ASSERT_EQ(client_events.size(), 1u);
        EXPECT_EQ(client_events[0].type, ENET_EVENT_TYPE_CONNECT);
        deliver(p_client, p_server);
        std::vector<ENetEvent> server_events = service(p_server);
        ASSERT_EQ(server_events.size(), 1u);
        EXPECT_EQ(server_events[0].type, ENET_EVENT_TYPE_CONNECT);
        EXPECT_EQ(server_events[0].data, 7u);
        *r_client_peer = peer;
        *r_server_peer = server_events[0].peer;
    }
};

inline uint32_t ENetWireTest::now = 1000;

#endif // VEXEL_TESTS_ENET_WIRE_H
