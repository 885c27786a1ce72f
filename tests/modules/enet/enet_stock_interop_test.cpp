/*
 * Runs the engine's ENet host in this process against a child process started with popen, and
 * passes packets between them until the connection closes. When the child is the server, the test
 * sends the whole packet set on connect, ticks off the echoes and then starts the disconnect; when
 * the child is the client, the test echoes what arrives and waits for the disconnect. Both loops
 * poll the host without blocking and stop polling after 20 seconds. The child's exit status is the
 * final check, and no test is compiled unless VEXEL_STOCK_ENET_PEER is defined.
 */
#include "modules/enet/enet.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "drivers/unix/net_socket_posix.h"
#include "modules/enet/enet_socket.h"
#include "tests/drivers/unix/loopback.h"
#include "tests/peers/enet_test_packets.h"

// The engine's ENet against stock ENet 1.3 (Debian's libenet) on 127.0.0.1, both as client and as
// server, plain and with the range coder on both sides: connect, every kind of packet both ways on
// four channels with one of 100 KB in fragments, disconnect.

#ifdef VEXEL_STOCK_ENET_PEER

namespace {

struct InteropCase {
    bool range_coder;
};

class ENetStockInteropTest : public LoopbackTest, public ::testing::WithParamInterface<InteropCase> {
protected:
    // Kept in the fixture because a failed ASSERT returns from the test at once, and TearDown
    // still runs to destroy the host.
    ENetHost *host = nullptr;

    void TearDown() override {
        enet_host_destroy(host);
        LoopbackTest::TearDown();
    }

    static std::string peer_command(const std::string &p_arguments) {
        return std::string(VEXEL_STOCK_ENET_PEER) + " " + p_arguments;
    }
    static bool expired(std::chrono::steady_clock::time_point p_start) {
        return std::chrono::steady_clock::now() - p_start > std::chrono::seconds(20);
    }
};

TEST_P(ENetStockInteropTest, EngineClientTalksToAStockServer) {
    const bool range = GetParam().range_coder;
    FILE *server = popen(peer_command(range ? "server range" : "server").c_str(), "r");
    ASSERT_NE(server, nullptr);
    char line[32] = {};
    // Blocks until the server prints its port, so connecting cannot start before the port is
    // known. Text that is not a number makes atoi give 0, which the check below rejects.
    ASSERT_NE(fgets(line, sizeof(line), server), nullptr);
    uint16_t port = uint16_t(atoi(line));
    ASSERT_NE(port, 0);

    host = enet_host_create(nullptr, 1, 4, 0, 0);
    ASSERT_NE(host, nullptr);
    if (range) {
        enet_host_compress_with_range_coder(host);
    }
    ENetAddress address;
    enet_address_set_ip(address, IP_Address("127.0.0.1"));
    address.port = port;
    // Only starts the handshake; the connection is made during the enet_host_service calls below
    // and is reported as a CONNECT event.
    ENetPeer *peer = enet_host_connect(host, &address, 4, 0);
    ASSERT_NE(peer, nullptr);

    std::vector<TestPacket> packets = enet_test_packets();
    std::vector<bool> echoed(packets.size(), false);
    size_t remaining = packets.size();
    bool connected = false, disconnected = false;
    auto start = std::chrono::steady_clock::now();
    ENetEvent event;
    while (!disconnected && !expired(start)) {
        int result = enet_host_service(host, &event, 0);
        ASSERT_GE(result, 0);
        if (result == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        if (event.type == ENET_EVENT_TYPE_CONNECT) {
            connected = true;
            for (const TestPacket &packet : packets) {
                // A successful send hands the packet to ENet, so it is not destroyed here.
                ENetPacket *p = enet_packet_create(packet.data.data(), packet.data.size(), packet.flags);
                ASSERT_EQ(enet_peer_send(peer, packet.channel, p), 0);
            }
        } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
            // Matching reads the packet's data, so it comes before the destroy; the destroy comes
            // before the ASSERT so that a failure does not skip it.
            int index = enet_test_packet_match(packets, event.channelID, event.packet->data, event.packet->dataLength);
            enet_packet_destroy(event.packet);
            ASSERT_GE(index, 0) << "an echo that was never sent, on channel " << int(event.channelID);
            EXPECT_FALSE(echoed[size_t(index)]);
            echoed[size_t(index)] = true;
            if (--remaining == 0) {
                enet_peer_disconnect(peer, 0);
            }
        } else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
            disconnected = true;
        }
    }
    EXPECT_TRUE(connected);
    EXPECT_EQ(remaining, 0u);
    EXPECT_TRUE(disconnected);
    int status = pclose(server);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "stock server status " << status;
}

TEST_P(ENetStockInteropTest, StockClientTalksToAnEngineServer) {
    const bool range = GetParam().range_coder;
    uint16_t port = 0;
    // A random port may be taken, in which case the create fails and another is tried, up to 50
    // times. The loop ends on the first success, so port is the one the host is bound to.
    for (int attempt = 0; attempt < 50 && host == nullptr; ++attempt) {
        ENetAddress address;
        enet_address_set_ip(address, IP_Address("127.0.0.1"));
        address.port = random_port();
        host = enet_host_create(&address, 4, 4, 0, 0);
        port = address.port;
    }
    ASSERT_NE(host, nullptr);
    if (range) {
        enet_host_compress_with_range_coder(host);
    }
    FILE *client = popen(peer_command("client " + std::to_string(port) + (range ? " range" : "")).c_str(), "r");
    ASSERT_NE(client, nullptr);

    bool connected = false, disconnected = false;
    size_t echoed = 0;
    auto start = std::chrono::steady_clock::now();
    ENetEvent event;
    while (!disconnected && !expired(start)) {
        int result = enet_host_service(host, &event, 0);
        ASSERT_GE(result, 0);
        if (result == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        if (event.type == ENET_EVENT_TYPE_CONNECT) {
            connected = true;
        } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
            // Keeps just the two delivery bits, so the echo travels the way the packet came. With
            // no other flag set, enet_packet_create copies the data and the original can be
            // destroyed afterwards.
            uint32_t flags = event.packet->flags & (ENET_PACKET_FLAG_RELIABLE | ENET_PACKET_FLAG_UNSEQUENCED);
            ENetPacket *echo = enet_packet_create(event.packet->data, event.packet->dataLength, flags);
            ASSERT_EQ(enet_peer_send(event.peer, event.channelID, echo), 0);
            enet_packet_destroy(event.packet);
            ++echoed;
        } else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
            disconnected = true;
        }
    }
    // Let the acknowledgement of the disconnect leave before the host goes.
    enet_host_flush(host);
    EXPECT_TRUE(connected);
    EXPECT_EQ(echoed, enet_test_packets().size());
    EXPECT_TRUE(disconnected);
    int status = pclose(client);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "stock client status " << status;
}

// Each of these two lines runs both tests once, four runs in all, and its prefix shows in the
// report whether the coder was on.
INSTANTIATE_TEST_SUITE_P(Plain, ENetStockInteropTest, ::testing::Values(InteropCase{false}));
INSTANTIATE_TEST_SUITE_P(RangeCoder, ENetStockInteropTest, ::testing::Values(InteropCase{true}));

} // namespace

#endif // VEXEL_STOCK_ENET_PEER
