// A stock ENet 1.3 peer (Debian's libenet) for the interoperability tests of the engine's ENet.
//
//   stock_enet_peer server [range]       prints its port, echoes every packet on its channel with
//                                        its reliability, exits 0 when the client disconnects
//   stock_enet_peer client PORT [range]  connects to 127.0.0.1:PORT, sends the test packets,
//                                        checks their echoes, disconnects, exits 0 on success
// Exits 2 when 20 seconds pass without the script finishing, 1 on any other failure.

#include <enet/enet.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/peers/enet_test_packets.h"

namespace {

// Uses the steady clock, so a change of the system time can't end a run early or stretch it. Both
// loops ask between service calls that wait at most 10 ms, so the limit is overrun only slightly.
bool expired(std::chrono::steady_clock::time_point p_start) {
    return std::chrono::steady_clock::now() - p_start > std::chrono::seconds(20);
}

// Serves a single script: the first disconnect ends it with 0. Connect events need no answer and
// fall through both branches.
int run_server(bool p_range) {
    ENetAddress address;
    enet_address_set_host(&address, "127.0.0.1");
    // Port 0 lets the system choose a free port; the real number exists only after the bind and is
    // read back from the socket below.
    address.port = 0;
    ENetHost *host = enet_host_create(&address, 4, 4, 0, 0);
    if (!host) {
        return 1;
    }
    // Both ends must make the same choice: an ENet host without a compressor discards compressed
    // datagrams.
    if (p_range) {
        enet_host_compress_with_range_coder(host);
    }
    ENetAddress bound;
    enet_socket_get_address(host->socket, &bound);
    printf("%u\n", unsigned(bound.port));
    // Standard output is fully buffered when it is a pipe, so without this a parent waiting for
    // the port would get it only at exit.
    fflush(stdout);

    auto start = std::chrono::steady_clock::now();
    ENetEvent event;
    while (!expired(start)) {
        int result = enet_host_service(host, &event, 10);
        if (result < 0) {
            return 1;
        }
        if (result == 0) {
            continue;
        }
        if (event.type == ENET_EVENT_TYPE_RECEIVE) {
            // Keeps just the two bits that choose the kind of send; ENet may set others on a
            // received packet, such as the one for unreliable fragments.
            enet_uint32 flags = event.packet->flags & (ENET_PACKET_FLAG_RELIABLE | ENET_PACKET_FLAG_UNSEQUENCED);
            // Without the no-allocate flag ENet copies the bytes, so the received packet can be
            // destroyed while the echo is still queued.
            ENetPacket *echo = enet_packet_create(event.packet->data, event.packet->dataLength, flags);
            enet_peer_send(event.peer, event.channelID, echo);
            enet_packet_destroy(event.packet);
            enet_host_flush(host);
        } else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
            enet_host_destroy(host);
            return 0;
        }
    }
    return 2;
}

// Connects, sends everything on the connect event, ticks off each echo and disconnects after the
// last. An unreliable packet that gets lost is not sent again, so the run then ends with 2.
int run_client(int p_port, bool p_range) {
    // No address means the host accepts no connections. It needs one peer, and 4 channels cover
    // the test packets' channels 0 to 3.
    ENetHost *host = enet_host_create(nullptr, 1, 4, 0, 0);
    if (!host) {
        return 1;
    }
    if (p_range) {
        enet_host_compress_with_range_coder(host);
    }
    ENetAddress address;
    enet_address_set_host(&address, "127.0.0.1");
    address.port = enet_uint16(p_port);
    // This only starts the handshake; nothing may be sent until the connect event arrives.
    ENetPeer *peer = enet_host_connect(host, &address, 4, 0);
    if (!peer) {
        return 1;
    }
    std::vector<TestPacket> packets = enet_test_packets();
    // One flag per test packet; remaining is the number of flags still false, so the two must
    // change together.
    std::vector<bool> echoed(packets.size(), false);
    size_t remaining = packets.size();
    bool disconnecting = false;

    auto start = std::chrono::steady_clock::now();
    ENetEvent event;
    while (!expired(start)) {
        int result = enet_host_service(host, &event, 10);
        if (result < 0) {
            return 1;
        }
        if (result == 0) {
            continue;
        }
        switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT:
                for (const TestPacket &packet : packets) {
                    ENetPacket *p = enet_packet_create(packet.data.data(), packet.data.size(), packet.flags);
                    enet_peer_send(peer, packet.channel, p);
                }
                break;
            case ENET_EVENT_TYPE_RECEIVE: {
                // Echoes from different channels may arrive in any order, so they are matched by
                // channel and content. This must come before the destroy, which frees the data.
                int index = enet_test_packet_match(packets, event.channelID, event.packet->data,
                                                   event.packet->dataLength);
                enet_packet_destroy(event.packet);
                // Fails on altered content, a wrong channel, or a second echo of the same packet.
                if (index < 0 || echoed[size_t(index)]) {
                    fprintf(stderr, "unexpected echo on channel %d\n", event.channelID);
                    return 1;
                }
                echoed[size_t(index)] = true;
                if (--remaining == 0 && !disconnecting) {
                    disconnecting = true;
                    // Disconnecting is a handshake too: the loop must keep servicing the host
                    // until the disconnect event, which is what gives the exit code 0.
                    enet_peer_disconnect(peer, 0);
                }
            } break;
            case ENET_EVENT_TYPE_DISCONNECT:
                enet_host_destroy(host);
                // A disconnect before all echoes are in, including a connection attempt that timed
                // out, is a failure.
                return disconnecting ? 0 : 1;
            default:
                break;
        }
    }
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2 || enet_initialize() != 0) {
        return 1;
    }
    // Stays 1 for an unknown mode or a client without a port.
    int result = 1;
    if (strcmp(argv[1], "server") == 0) {
        result = run_server(argc > 2 && strcmp(argv[2], "range") == 0);
    } else if (strcmp(argv[1], "client") == 0 && argc > 2) {
        result = run_client(atoi(argv[2]), argc > 3 && strcmp(argv[3], "range") == 0);
    }
    enet_deinitialize();
    return result;
}
