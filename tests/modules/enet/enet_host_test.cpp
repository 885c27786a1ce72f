/*
 * Runs hosts against each other through the system's network stack, so real time and real buffer
 * sizes count here. Hosts passed to keep live in the fixture's list until TearDown. Client and
 * server normally share one thread: service_all polls every kept host in turn, and wait_until
 * repeats that until the expected events have been counted. The wake-up test is the exception,
 * with a second thread that sends while the server sleeps.
 */
#include "modules/enet/enet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <vector>

#include "modules/enet/enet_socket.h"
#include "tests/drivers/unix/loopback.h"

// ENet hosts on real sockets over 127.0.0.1: the socket options a host applies, servicing with a
// timeout, and a burst of many peers' reliable traffic.

namespace {

ENetAddress loopback_address(uint16_t p_port) {
    ENetAddress address;
    enet_address_set_ip(address, IP_Address("127.0.0.1"));
    address.port = p_port;
    return address;
}

// A server host on a free port of 127.0.0.1; null when none could be bound.
ENetHost *make_server(size_t p_peer_count, uint16_t &r_port) {
    ENetHost *host = nullptr;
    // Each call tries one port and overwrites host, so a failed try leaves it null and a
    // successful one leaves the host that belongs to the port returned.
    r_port = bind_any_port([&](uint16_t p_port) {
        const ENetAddress address = loopback_address(p_port);
        host = enet_host_create(&address, p_peer_count, 1, 0, 0);
        return host ? OK : ERR_UNAVAILABLE;
    });
    return host;
}

// The descriptor of this process's UDP socket bound to p_port (the host's socket object keeps
// its own private), or -1.
int udp_socket_on_port(uint16_t p_port) {
    // Linux lists one entry here for each open descriptor. The names . and .. turn into 0 with
    // atoi and fall to the fd <= 2 test along with the standard streams; plain files and the
    // directory's own descriptor fail the socket query.
    DIR *dir = opendir("/proc/self/fd");
    if (!dir) {
        return -1;
    }
    int found = -1;
    while (dirent *entry = readdir(dir)) {
        const int fd = atoi(entry->d_name);
        int type = 0;
        socklen_t type_size = sizeof(type);
        if (fd <= 2 || getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &type_size) != 0 || type != SOCK_DGRAM) {
            continue;
        }
        sockaddr_storage address = {};
        socklen_t size = sizeof(address);
        if (getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) != 0) {
            continue;
        }
        uint16_t port = 0;
        if (address.ss_family == AF_INET6) {
            port = ntohs(reinterpret_cast<sockaddr_in6 *>(&address)->sin6_port);
        } else if (address.ss_family == AF_INET) {
            port = ntohs(reinterpret_cast<sockaddr_in *>(&address)->sin_port);
        }
        if (port == p_port) {
            found = fd;
            break;
        }
    }
    closedir(dir);
    return found;
}

// 0 stands for a file that can't be opened or read as a number; the caller checks for it before
// using the value as a cap.
int read_sysctl(const char *p_path) {
    FILE *file = fopen(p_path, "r");
    int value = 0;
    if (file) {
        if (fscanf(file, "%d", &value) != 1) {
            value = 0;
        }
        fclose(file);
    }
    return value;
}

int socket_option(int p_fd, int p_option) {
    int value = 0;
    socklen_t size = sizeof(value);
    // EXPECT_EQ, since ASSERT_EQ returns without a value and does not compile in a function that
    // returns an int. After a failed query the result is normally still 0.
    EXPECT_EQ(getsockopt(p_fd, SOL_SOCKET, p_option, &value, &size), 0);
    return value;
}

double milliseconds_since(std::chrono::steady_clock::time_point p_start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - p_start).count();
}

class ENetHostTest : public LoopbackTest {
protected:
    // Owned here: TearDown destroys whatever keep added, so a test must not destroy these hosts
    // itself.
    std::vector<ENetHost *> hosts;

    void TearDown() override {
        for (ENetHost *host : hosts) {
            enet_host_destroy(host);
        }
        hosts.clear();
        LoopbackTest::TearDown();
    }

    // Null is passed on but not stored, so the test can assert on the result and TearDown meets
    // only real hosts.
    ENetHost *keep(ENetHost *p_host) {
        if (p_host) {
            hosts.push_back(p_host);
        }
        return p_host;
    }

    // Services every host once without waiting, handing each event to p_handle.
    void service_all(const std::function<void(ENetHost *, ENetEvent &)> &p_handle) {
        for (ENetHost *host : hosts) {
            ENetEvent event;
            int result;
            // Above 0 means one event was filled in and more may wait; 0 ends this host's turn,
            // and a negative result fails the check below. A received packet is destroyed once
            // p_handle returns, so a handler that needs the bytes later must copy them.
            while ((result = enet_host_service(host, &event, 0)) > 0) {
                p_handle(host, event);
                if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                    enet_packet_destroy(event.packet);
                }
            }
            ASSERT_EQ(result, 0);
        }
    }
};

TEST_F(ENetHostTest, TheHostsSocketGetsTheBufferSizesItAsksFor) {
    // Linux caps a request at its configured maximum and reports twice what it keeps.
    const int receive_cap = read_sysctl("/proc/sys/net/core/rmem_max");
    const int send_cap = read_sysctl("/proc/sys/net/core/wmem_max");
    ASSERT_GT(receive_cap, 0);
    ASSERT_GT(send_cap, 0);
    // A host for many peers asks for 2 KB of receive buffer a peer slot, from 256 KB up to 8 MB.
    const struct {
        size_t peers;
        int receive;
    } cases[] = {{4, 256 * 1024}, {128, 256 * 1024}, {1000, 2048000}, {4095, 8386560}};
    // 4 * 2048 = 8192 is raised to 262144, which 128 peers reach exactly; 1000 peers give 2048000,
    // and 4095 give 8386560, one slot short of 8 MB.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.peers);
        EXPECT_EQ(enet_host_receive_buffer_size(c.peers), uint32_t(c.receive));
        uint16_t port = 0;
        ENetHost *host = make_server(c.peers, port);
        ASSERT_NE(host, nullptr);
        const int fd = udp_socket_on_port(port);
        ASSERT_GE(fd, 0);
        // With a cap of 212992, for instance, the 1000-peer request is cut to that and read back
        // as 425984.
        EXPECT_EQ(socket_option(fd, SO_RCVBUF), 2 * std::min(c.receive, receive_cap));
        EXPECT_EQ(socket_option(fd, SO_SNDBUF), 2 * std::min(int(ENET_HOST_SEND_BUFFER_SIZE), send_cap));
        enet_host_destroy(host);
    }
    EXPECT_EQ(enet_host_receive_buffer_size(100000), 8u * 1024 * 1024);
}

TEST_F(ENetHostTest, AServiceWaitsUpToItsTimeoutOnAnIdleHost) {
    uint16_t port = 0;
    ENetHost *host = keep(make_server(4, port));
    ASSERT_NE(host, nullptr);
    ENetEvent event;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(enet_host_service(host, &event, 200), 0);
    // The 50 ms below the timeout leave room for coarse timers; a service that returned at once
    // would still fail.
    EXPECT_GE(milliseconds_since(start), 150.0);
    EXPECT_EQ(event.type, ENET_EVENT_TYPE_NONE);
}

// A plain UDP socket that says when a service starts waiting on it.
class WatchedUDP : public ENetUDP {
public:
    std::atomic<bool> waiting{false};
    Error wait(uint32_t p_timeout_msec) override {
        // Set before the call that blocks, and atomic because another thread reads it. A datagram
        // that arrives between the two lines is held by the socket, so the wait still ends at
        // once.
        waiting = true;
        return ENetUDP::wait(p_timeout_msec);
    }
};

TEST_F(ENetHostTest, AnArrivingPacketEndsTheWaitEarly) {
    ENetHost *server = keep(enet_host_create(nullptr, 4, 1, 0, 0));
    ASSERT_NE(server, nullptr);
    WatchedUDP *socket = memnew(WatchedUDP);
    enet_socket_destroy(server->socket);
    server->socket = socket;
    const uint16_t port = bind_any_port([&](uint16_t p_port) {
        socket->close();
        IP::Type type = IP::TYPE_ANY;
        if (socket->sock->open(NetSocket::TYPE_UDP, type) != OK) {
            return FAILED;
        }
        return socket->bind(IP_Address("127.0.0.1"), p_port);
    });
    ASSERT_NE(port, 0);
    // The replacement socket did not go through enet_host_create, so its non-blocking mode is set
    // here; otherwise reading it while empty could block service_all.
    ASSERT_EQ(enet_socket_set_option(socket, ENET_SOCKOPT_NONBLOCK, 1), 0);

    ENetHost *client = keep(enet_host_create(nullptr, 1, 1, 0, 0));
    ASSERT_NE(client, nullptr);
    const ENetAddress address = loopback_address(port);
    ENetPeer *peer = enet_host_connect(client, &address, 1, 0);
    ASSERT_NE(peer, nullptr);
    int connects = 0;
    ASSERT_TRUE(wait_until([&] {
        service_all([&](ENetHost *, ENetEvent &p_event) { connects += p_event.type == ENET_EVENT_TYPE_CONNECT; });
        return connects == 2;
    }));

    // The client sends once the server sleeps on its socket: the service returns the packet
    // instead of sleeping on to its 30-second limit.
    socket->waiting = false;
    // Until join, only this thread uses the client and only the main thread services the server,
    // because ENet hosts have no locking of their own. If the server never starts waiting, nothing
    // is sent and the service runs into its limit.
    std::thread sender([&] {
        if (!wait_until([&] { return socket->waiting.load(); })) {
            return;
        }
        const char text[] = "wake up";
        (void)enet_peer_send(peer, 0, enet_packet_create(text, sizeof(text), ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(client);
    });
    ENetEvent event;
    const int result = enet_host_service(server, &event, 30000);
    // Joined before any assertion: a failing one would return with the thread still joinable, and
    // its destructor would end the whole program.
    sender.join();
    ASSERT_EQ(result, 1);
    ASSERT_EQ(event.type, ENET_EVENT_TYPE_RECEIVE);
    EXPECT_STREQ(reinterpret_cast<const char *>(event.packet->data), "wake up");
    enet_packet_destroy(event.packet);
}

// A burst of every peer's reliable packets at once: each must arrive and come back. With the
// system's default socket buffers the server lost so many datagrams that retransmissions backed
// off until peers fell far behind.
TEST_F(ENetHostTest, ABurstOfManyPeersReliablePacketsAllArriveAndEchoBack) {
    // That makes 5000 packets of 256 bytes, or 1280000 bytes of payload in each direction.
    const int peer_count = 100;
    const int packets_per_peer = 50;
    const size_t packet_size = 256;
    uint16_t port = 0;
    ENetHost *server = keep(make_server(peer_count, port));
    ASSERT_NE(server, nullptr);
    const ENetAddress address = loopback_address(port);
    std::vector<ENetPeer *> peers;
    for (int i = 0; i < peer_count; ++i) {
        ENetHost *client = keep(enet_host_create(nullptr, 1, 1, 0, 0));
        ASSERT_NE(client, nullptr);
        peers.push_back(enet_host_connect(client, &address, 1, 0));
        ASSERT_NE(peers.back(), nullptr);
    }
    int connects = 0;
    ASSERT_TRUE(wait_until([&] {
        service_all([&](ENetHost *, ENetEvent &p_event) { connects += p_event.type == ENET_EVENT_TYPE_CONNECT; });
        return connects == 2 * peer_count;
    }));

    const std::vector<uint8_t> data(packet_size, 0xA5);
    // Sending only queues the packets; they go out when service_all runs, so all clients burst
    // within the same rounds.
    for (ENetPeer *peer : peers) {
        for (int i = 0; i < packets_per_peer; ++i) {
            ASSERT_EQ(enet_peer_send(peer, 0, enet_packet_create(data.data(), data.size(), ENET_PACKET_FLAG_RELIABLE)),
                      0);
        }
    }
    int received = 0;
    int echoed = 0;
    int disconnects = 0;
    const bool done = wait_until([&] {
        service_all([&](ENetHost *p_host, ENetEvent &p_event) {
            disconnects += p_event.type == ENET_EVENT_TYPE_DISCONNECT;
            if (p_event.type != ENET_EVENT_TYPE_RECEIVE) {
                return;
            }
            // An echo that has reached its client ends here; answering it would keep packets going
            // round for ever.
            if (p_host != server) {
                ++echoed;
                return;
            }
            ++received;
            // A new packet with its own copy of the data, since service_all destroys the received
            // one after this handler.
            ENetPacket *echo = enet_packet_create(p_event.packet->data, p_event.packet->dataLength,
                                                  ENET_PACKET_FLAG_RELIABLE);
            EXPECT_EQ(enet_peer_send(p_event.peer, 0, echo), 0);
        });
        return echoed == peer_count * packets_per_peer;
    });
    // Expected, not asserted, so that after a timeout the counts below still show how far the
    // burst got and whether peers were dropped.
    EXPECT_TRUE(done);
    EXPECT_EQ(received, peer_count * packets_per_peer);
    EXPECT_EQ(echoed, peer_count * packets_per_peer);
    EXPECT_EQ(disconnects, 0);
}

} // namespace
